// Buttons on Xvfb under the real pointer (XTest): the action, switch and click types,
// SetValue and Reset with and without notification, and face images.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/gui/SInput.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/widgets/SButton.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;

// Keeps the value of each event in order of arrival, so a test can compare the whole sequence and
// catch a surplus or missing event, not just a wrong last value.
class ButtonListener : public SWindow {
 public:
  std::vector<int> values;
  void ParseEvent(SEvent* e) override { values.push_back(e->value); }
};

// The button sits under the root at (kButtonLeft, kButtonTop), 45 x 20.
constexpr int kButtonLeft = 300;
constexpr int kButtonTop = 200;

// Drives a button through the server's own pointer, so crossings, presses and releases reach the
// toolkit as they would from a mouse. The listener is a member of the fixture while each button is
// a local of the test body, so the button is gone before the listener and before TearDown runs.
class ButtonTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone; without this check the
    // lines below would go on with a display that may not be there.
    if (HasFatalFailure()) return;
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(X(), &event, &error, &major, &minor));
    // Parks the pointer outside the button's area, x 300 to 344 and y 200 to 219, so that a button
    // shown later starts without the pointer over it.
    MovePointer(5, 5);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, hence the null check. The pointer position belongs
    // to the server, so it is put back for whatever runs next.
    if (X() != nullptr) MovePointer(5, 5);
    ToolkitTest::TearDown();
  }
  std::unique_ptr<SButton<false>> Make(int type) {
    auto b = std::make_unique<SButton<false>>(nullptr, nullptr, 7, "(VGRT2) Button: Test", 0, kButtonLeft, kButtonTop, 45, 20, 0,
                                              false);
    // The tests pass 2 for the action type, 4 for the switch and 8 for the click type.
    b->SetType(type);
    b->AddEventListener(&listener, kEventClick);
    b->Show();
    Pump();
    return b;
  }
  void MovePointer(int x, int y) {
    // The coordinates are absolute on the screen. Pump follows each injected event so that the
    // toolkit has handled it before the test looks at the button.
    XTestFakeMotionEvent(X(), DefaultScreen(X()), x, y, CurrentTime);
    Pump();
  }
  void Button(unsigned int button, bool press) {
    XTestFakeButtonEvent(X(), button, press ? True : False, CurrentTime);
    Pump();
  }
  void Click(unsigned int button) {
    Button(button, true);
    Button(button, false);
  }
  // Into the button from outside, so that it sees the pointer enter and move.
  void Enter() {
    // The first move, to (320, 210), crosses the border and the second, to (322, 211), is plain
    // motion inside. With the pointer already over the button there would be no crossing.
    MovePointer(kButtonLeft + 20, kButtonTop + 10);
    MovePointer(kButtonLeft + 22, kButtonTop + 11);
  }

  ButtonListener listener;
};

TEST_F(ButtonTest, ActionButtonSendsOnePressAndSpringsBackSilently) {
  auto b = Make(2);
  Enter();
  EXPECT_TRUE(b->hovering);
  Button(1, true);
  EXPECT_EQ(b->GetValue(), 1);
  Button(1, false);
  // The release adds nothing to the list although it takes the value from 1 back to 0.
  EXPECT_EQ(listener.values, (std::vector<int>{1}));
  EXPECT_EQ(b->GetValue(), 0);

  // Leaving while pressed turns it off without an event, as a release would.
  Button(1, true);
  MovePointer(kButtonLeft + 100, kButtonTop + 100);
  EXPECT_EQ(b->GetValue(), 0);
  EXPECT_FALSE(b->hovering);
  Button(1, false);
  // The second 1 comes from the second press; neither leaving nor the release outside adds an
  // entry.
  EXPECT_EQ(listener.values, (std::vector<int>{1, 1}));

  // Right and middle presses only hover.
  Enter();
  Click(3);
  Click(2);
  EXPECT_EQ(listener.values, (std::vector<int>{1, 1}));
  EXPECT_EQ(b->GetValue(), 0);
  EXPECT_TRUE(b->hovering);
}

TEST_F(ButtonTest, SwitchFlipsOnEveryLeftPress) {
  auto b = Make(4);
  Enter();
  Click(1);
  EXPECT_EQ(b->GetValue(), 1);
  Click(1);
  EXPECT_EQ(b->GetValue(), 0);
  Click(3);
  // The right click is missing from the list: the switch reports its new value for left presses, 1
  // and then 0.
  EXPECT_EQ(listener.values, (std::vector<int>{1, 0}));
}

TEST_F(ButtonTest, ClickButtonReportsEachButtonAndStaysReleased) {
  auto b = Make(8);
  Enter();
  Click(1);
  EXPECT_EQ(b->GetValue(), 0);
  Click(3);
  EXPECT_EQ(b->GetValue(), 0);
  Click(2);
  EXPECT_EQ(b->GetValue(), 0);
  // The event carries the number of the mouse button here, not the button's value, which stays 0
  // throughout.
  EXPECT_EQ(listener.values, (std::vector<int>{1, 3, 2}));
  EXPECT_TRUE(b->hovering) << "the pointer is still over it";
  EXPECT_TRUE(b->MouseState()[context::kMouseInside]);
}

TEST_F(ButtonTest, SetValueResetAndToggleNotifyAsAsked) {
  auto b = Make(4);
  struct Step {
    const char* what;
    void (*act)(SButton<false>&);
    bool changed;
    int value;
    std::vector<int> events;
  };
  // Static because the steps are plain function pointers, and a lambda that converts to one cannot
  // capture a local variable.
  static bool result = false;
  // The steps share one button, so their order matters: each starts from the value the one before
  // left. The value runs 0, 1, 1, 0, 0, 1, 0, 2, 0. Steps for Reset and Toggle fill in result by
  // hand, so for them the value and the events are the real check.
  const Step steps[] = {
      {"silent set", [](SButton<false>& x) { result = x.SetValue(1, false); }, true, 1, {}},
      {"the same value again", [](SButton<false>& x) { result = x.SetValue(1, true); }, false, 1, {}},
      {"notified set", [](SButton<false>& x) { result = x.SetValue(0, true); }, true, 0, {0}},
      {"reset of a switch that is off", [](SButton<false>& x) { x.Reset(); result = false; }, false, 0, {}},
      {"toggle on", [](SButton<false>& x) { x.Toggle(); result = true; }, true, 1, {1}},
      {"reset of a switch that is on", [](SButton<false>& x) { x.Reset(); result = true; }, true, 0, {0}},
      {"through the value interface", [](SButton<false>& x) {
         SIValueHolder<int>& holder = x;
         // Goes through the base interface and uses 2 to show that a switch stores a value above 1
         // unchanged and reports it as it is.
         result = holder.SetValue(2, true);
       }, true, 2, {2}},
      {"reset to the default", [](SButton<false>& x) {
         SIValueHolder<int>& holder = x;
         result = holder.ResetValue();
       }, true, 0, {0}},
  };
  for (const Step& s : steps) {
    listener.values.clear();
    s.act(*b);
    EXPECT_EQ(result, s.changed) << s.what;
    EXPECT_EQ(b->GetValue(), s.value) << s.what;
    EXPECT_EQ(listener.values, s.events) << s.what;
  }
  EXPECT_TRUE(b->resetFlag);
}

TEST_F(ButtonTest, ActionButtonSwitchesOffSilentlyAndClearStateRestsIt) {
  auto b = Make(2);
  b->SetValue(1, false);
  // Toggling from 1 to 0 sends no event for this type, whereas a switch reports its 0.
  b->Toggle();
  EXPECT_EQ(b->GetValue(), 0);
  EXPECT_TRUE(listener.values.empty());

  b->SetValue(1, false);
  // Set by hand because the pointer is parked elsewhere; ClearState then has both a value and a
  // hover state to clear.
  b->hovering = true;
  b->ClearState();
  EXPECT_EQ(b->GetValue(), 0);
  EXPECT_FALSE(b->hovering);
  EXPECT_TRUE(listener.values.empty());
}

// The frame pixel on the left edge, read back from the server.
unsigned long FramePixel(Display* x, const SControl& c) {
  XSync(x, False);
  // Reads a single pixel in column 0, halfway down the 20 pixel high button, where the frame is
  // drawn.
  XImage* const image = XGetImage(x, c.window, 0, 10, 1, 1, AllPlanes, ZPixmap);
  // All bits set is a value no 24-bit pixel has, so a failed read shows up as a failed comparison
  // in the caller.
  if (image == nullptr) return ~0ul;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p;
}

TEST_F(ButtonTest, FrameShowsHoverValueAndHighlight) {
  // The colour table is shared, so it is filled only if it is still empty.
  if (statdata.colours.count == 0) statdata.AddColours();
  auto b = Make(4);
  const int parentBackground = SCOL(10, 20, 30);
  b->SetColours(SCOL(40, 40, 40), SCOL(90, 90, 90), parentBackground, 0, 0, 0, 0);
  // Each role gets a colour of its own, so the one pixel read back tells which role the frame
  // took.
  const int hoverNormal = SCOL(200, 0, 0);
  const int hoverActive = SCOL(0, 200, 0);
  const int highlight = SCOL(0, 0, 200);
  b->SetHoverColours(hoverNormal, hoverActive);
  struct Case {
    const char* what;
    bool hovering;
    int value;
    bool highlighted;
    int frame;
  };
  const Case cases[] = {
      {"at rest the frame blends into the parent", false, 0, false, parentBackground},
      {"hovering while off", true, 0, false, hoverNormal},
      {"hovering while on", true, 1, false, hoverActive},
      {"the highlight wins", true, 1, true, highlight},
  };
  for (const Case& c : cases) {
    b->SetValue(c.value, false);
    b->hovering = c.hovering;
    // The highlight colour is passed in every case, so the first three also show that it has no
    // effect while the flag is false.
    b->Highlight(c.highlighted, highlight, 0, 0);
    b->Refresh();
    Pump();
    EXPECT_EQ(FramePixel(X(), *b), XPixel(c.frame)) << c.what;
  }
}

TEST_F(ButtonTest, FaceImagesNeedBothPixmaps) {
  auto b = Make(4);
  static const char* kFace[] = {"2 2 1 1", ". c #FF8000", "..", ".."};
  b->SetBitmaps(const_cast<char**>(kFace), const_cast<char**>(kFace), 2, 2);
  EXPECT_NE(b->type & kButtonFaces, 0);
  ASSERT_NE(b->faceNormal, nullptr);
  EXPECT_NE(b->faceNormal->pixmap, 0u);
  ASSERT_NE(b->faceActiveDevice, nullptr);

  // A bitmap without a pixmap turns the image look off and is deleted with its partner.
  b->SetBitmaps(new context::SDrawBitmap(), new context::SDrawBitmap(const_cast<char**>(kFace), 2, 2, false));
  EXPECT_EQ(b->type & kButtonFaces, 0);
  EXPECT_EQ(b->faceNormal, nullptr);
  EXPECT_EQ(b->faceActiveDevice, nullptr);
  // The image look is one flag within type; masking it out shows that the switch behaviour, 4,
  // survives the loss of the images.
  EXPECT_EQ(b->type & ~kButtonFaces, 4);

  // Handing back the images it holds keeps them.
  b->SetBitmaps(const_cast<char**>(kFace), const_cast<char**>(kFace), 2, 2);
  context::SDrawBitmap* const normal = b->faceNormal;
  context::SDrawBitmap* const active = b->faceActive;
  // The arguments are the very images the button owns, so deleting the old ones before storing the
  // new ones would leave it with dangling pointers.
  b->SetBitmaps(normal, active);
  EXPECT_EQ(b->faceNormal, normal);
  EXPECT_NE(b->type & kButtonFaces, 0);
}

// The text colour follows the state: disabled wins, the active colour is for value 1 only.
TEST_F(ButtonTest, LabelColourFollowsEnabledAndValue) {
  auto b = Make(4);
  // 11, 22 and 33 are just distinct numbers for the normal, disabled and active colours; the test
  // compares them and reads no pixels.
  b->SetLabelColours(11, 22);
  EXPECT_EQ(b->labelColourActive, 11) << "the active colour follows the normal one";
  b->SetLabelColourActive(33);
  struct Case {
    bool enabled;
    int value;
    int colour;
  };
  const Case cases[] = {{true, 0, 11}, {true, 1, 33}, {true, 2, 11}, {false, 1, 22}, {false, 0, 22}};
  for (const Case& c : cases) {
    b->Enable(c.enabled);
    b->SetValue(c.value, false);
    EXPECT_EQ(b->GetLabelColour(), c.colour) << "enabled " << c.enabled << ", value " << c.value;
  }
}

// A 45 x 20 XPM image of one colour.
struct Face {
  std::vector<std::string> rows;
  // Points into the strings of rows, so rows must stay unchanged once this is filled, and a copied
  // Face would still point at the strings of the original.
  std::vector<const char*> data;
  explicit Face(const char* colour) {
    rows.push_back("45 20 1 1");
    rows.push_back(std::string(". c ") + colour);
    for (int y = 0; y < 20; ++y) rows.push_back(std::string(45, '.'));
    // Runs after the last row is added: a growing vector moves its strings, and pointers taken
    // earlier to short ones would dangle.
    for (const std::string& row : rows) data.push_back(row.c_str());
  }
  void* Xpm() { return const_cast<char**>(data.data()); }
};

TEST_F(ButtonTest, FaceImagesAreDrawnForTheValue) {
  if (statdata.colours.count == 0) statdata.AddColours();
  auto b = Make(4);
  Face normal("#FF0000");
  Face active("#0000FF");
  b->SetBitmaps(normal.Xpm(), active.Xpm(), 45, 20);
  ASSERT_NE(b->type & kButtonFaces, 0);
  // Redraws and then reads the pixel at (20, 10), near the middle and well away from the frame, so
  // the colour comes from the face image.
  const auto inner = [&] {
    b->Refresh();
    Pump();
    XImage* const image = XGetImage(X(), b->window, 20, 10, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
  };
  EXPECT_EQ(inner(), XPixel(SCOL(255, 0, 0))) << "value 0: the normal face";
  b->SetValue(1, false);
  EXPECT_EQ(inner(), XPixel(SCOL(0, 0, 255))) << "value 1: the active face";
  // The face counts 2 as on, unlike the label colour, which takes its active colour for exactly 1.
  b->SetValue(2, false);
  EXPECT_EQ(inner(), XPixel(SCOL(0, 0, 255))) << "any value above 0: the active face";
}

}  // namespace
}  // namespace velgate::testing
