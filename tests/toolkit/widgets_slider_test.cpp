// The slider on Xvfb under the real pointer (XTest): every pixel of the track belongs to one
// value, a press and drag set the value under the pointer as they go with one gesture event
// at the end, and the wheel steps by one.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/extensions/XTest.h>

#include <memory>
#include <utility>
#include <vector>

#include "toolkit/gui/widgets/SSlider.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;

class SliderListener : public SWindow {
 public:
  std::vector<std::pair<int, int>> events;  // type, value
  void ParseEvent(SEvent* e) override { events.emplace_back(e->type, e->value); }
};

constexpr int kSliderLeft = 300;
constexpr int kSliderTop = 200;

class SliderTest : public ToolkitTest {
 protected:
  std::unique_ptr<SSlider> Make(int width, int low, int high) {
    auto s = std::make_unique<SSlider>(nullptr, nullptr, 9, "(VGRT2) Slider: Test", 0, kSliderLeft, kSliderTop, width, 20, 0);
    s->SetRange(low, high);
    s->AddEventListener(&listener, kEventClick);
    s->AddEventListener(&listener, kEventGesture);
    s->Show();
    Pump();
    return s;
  }
  void Pointer(int x) {
    XTestFakeMotionEvent(X(), DefaultScreen(X()), kSliderLeft + x, kSliderTop + 10, CurrentTime);
    Pump();
  }
  void Button(unsigned int button, bool press) {
    XTestFakeButtonEvent(X(), button, press ? True : False, CurrentTime);
    Pump();
  }

  SliderListener listener;
};

TEST_F(SliderTest, EveryPixelOfTheTrackBelongsToExactlyOneValue) {
  const struct {
    int width, low, high;
  } cases[] = {{256, 0, 127}, {210, -3, 3}, {100, -3, 3}, {130, 0, 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " pixels for " << c.low << " to " << c.high);
    auto s = Make(c.width, c.low, c.high);
    EXPECT_EQ(s->StepLeft(c.low), 0);
    EXPECT_EQ(s->StepLeft(c.high + 1), c.width);
    int previous = c.low;
    for (int x = 0; x < c.width; ++x) {
      const int v = s->ValueAt(x);
      ASSERT_LE(s->StepLeft(v), x) << "at " << x;
      ASSERT_GT(s->StepLeft(v + 1), x) << "at " << x;
      ASSERT_GE(v, previous) << "at " << x;
      previous = v;
    }
    EXPECT_EQ(s->ValueAt(0), c.low);
    EXPECT_EQ(s->ValueAt(c.width - 1), c.high);
    EXPECT_EQ(s->ValueAt(-40), c.low);
    EXPECT_EQ(s->ValueAt(c.width + 40), c.high);
  }
}

TEST_F(SliderTest, APressAndDragFollowThePointerAndEndInOneGesture) {
  auto s = Make(256, 0, 127);
  Pointer(2 * 10);
  Button(1, true);
  Pointer(2 * 20 + 1);
  Pointer(2 * 30);
  Pointer(400);  // past the end, the grab keeps it: the maximum
  Button(1, false);
  EXPECT_EQ(listener.events, (std::vector<std::pair<int, int>>{
                                 {kEventClick, 10}, {kEventClick, 20}, {kEventClick, 30}, {kEventClick, 127},
                                 {kEventGesture, 127}}));
  listener.events.clear();

  Pointer(2 * 127);  // a press on the value it has changes nothing and tells nothing
  Button(1, true);
  Button(1, false);
  EXPECT_TRUE(listener.events.empty());

  Button(5, true);  // the wheel down: one step, one gesture
  Button(5, false);
  EXPECT_EQ(s->GetValue(), 126);
  EXPECT_EQ(listener.events, (std::vector<std::pair<int, int>>{{kEventClick, 126}, {kEventGesture, 126}}));
  listener.events.clear();
  EXPECT_TRUE(s->SetValue(500, true)) << "brought into the range: the maximum";
  EXPECT_EQ(s->GetValue(), 127);
  EXPECT_EQ(listener.events, (std::vector<std::pair<int, int>>{{kEventClick, 127}}));
}

}  // namespace
}  // namespace velgate::testing
