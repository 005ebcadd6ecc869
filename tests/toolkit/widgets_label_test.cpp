// Labels on Xvfb: the layout of one and several lines, line feeds at the end and in a
// row, the alignments, resizing, and the clicks a label reports.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/gui/SInput.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/images/BuiltinImages.h"
#include "toolkit/gui/widgets/SImageLabel.h"
#include "toolkit/gui/widgets/SLabel.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;
using quil::gui::context::SDrawFont;

// Records the toolkit events it receives.
class LabelListener : public SWindow {
 public:
  // Grows in step with senders: the same index in both belongs to the same event.
  std::vector<int> values;
  std::vector<SControl*> senders;
  void ParseEvent(SEvent* e) override {
    values.push_back(e->value);
    senders.push_back(e->sender);
  }
};

class LabelTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    if (HasFatalFailure()) return;
    // The 6 x 10 fixed font: every character 6 wide, ascent 8 + descent 2.
    font_ = std::make_unique<SDrawFont>(8, false, false, false, "misc-fixed");
    // Stops the test here if the font is missing, since with other metrics each multi-line layout
    // would differ from the expected numbers.
    ASSERT_TRUE(font_->Loaded()) << font_->name.Text();
    ASSERT_EQ(font_->Ascent() + font_->Descent(), 10);
  }
  void TearDown() override {
    // Releases the font while the base fixture is still up, rather than later with the fixture's
    // members.
    font_.reset();
    ToolkitTest::TearDown();
  }
  std::unique_ptr<SLabel<false>> Make(int w, int h) {
    return std::make_unique<SLabel<false>>(nullptr, nullptr, 1, "(VGRT2) Label: Test", 0, 10, 10, w, h, 0, false);
  }
  SDrawFont* Font() { return font_.get(); }

 private:
  std::unique_ptr<SDrawFont> font_;
};

// Copies the toolkit strings into standard ones, so that the vectors compare by content and print
// readably on failure.
std::vector<std::string> Texts(const std::vector<SLabel<false>::String>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.emplace_back(l.Text());
  return out;
}

TEST_F(LabelTest, LayoutOfLinesAndAlignments) {
  struct Case {
    const char* what;
    const char* text;
    int align;
    std::vector<std::string> lines;
    int textWidth;  // 1 and 1 stay for a single line
    // Counts 10 per line feed plus 10, so "a\n\nb" is 30 high although it yields two lines.
    int textHeight;
    // The block is placed as a whole and its height shared evenly among the lines. "ab\ncd" in 100
    // x 50 is 12 x 20: centred, it starts at x (100 - 12) / 2 = 44 and y (50 - 20) / 2 = 15, and
    // each line gets 10. For "a\n\nb" the 30 are split between two lines, 15 each, from y 10.
    std::vector<Rect2> rects;
  };
  const Case cases[] = {
      {"one line fills the label", "Thru", 0, {"Thru"}, 1, 1, {{0, 0, 100, 50}}},
      {"tabs stay in a single line", "a\tb", 0, {"a\tb"}, 1, 1, {{0, 0, 100, 50}}},
      {"empty text is one empty line", "", 0, {""}, 1, 1, {{0, 0, 100, 50}}},
      {"two lines centred", "ab\ncd", 0, {"ab", "cd"}, 12, 20, {{44, 15, 56, 25}, {44, 25, 56, 35}}},
      {"the widest line sets the width", "ab\ncdef", 0, {"ab", "cdef"}, 24, 20, {{38, 15, 62, 25}, {38, 25, 62, 35}}},
      {"a trailing line feed adds a line height", "ab\n", 0, {"ab"}, 12, 20, {{44, 15, 56, 35}}},
      {"a double line feed keeps the empty line's height", "a\n\nb", 0, {"a", "b"}, 6, 30, {{47, 10, 53, 25}, {47, 25, 53, 40}}},
      {"a tab after a line feed is dropped", "a\n\tb", 0, {"a", "b"}, 12, 20, {{44, 15, 56, 25}, {44, 25, 56, 35}}},
      {"left and top", "ab\ncd", 1 | 2, {"ab", "cd"}, 12, 20, {{0, 0, 12, 10}, {0, 10, 12, 20}}},
      {"left, centred vertically", "ab\ncd", 1, {"ab", "cd"}, 12, 20, {{0, 15, 12, 25}, {0, 25, 12, 35}}},
      {"right, centred vertically", "ab\ncd", 4, {"ab", "cd"}, 12, 20, {{88, 15, 100, 25}, {88, 25, 100, 35}}},
      {"right and top", "ab\ncd", 4 | 2, {"ab", "cd"}, 12, 20, {{88, 0, 100, 10}, {88, 10, 100, 20}}},
      {"left and bottom sits on the bottom edge", "ab\ncd", 1 | 8, {"ab", "cd"}, 12, 20, {{0, 30, 12, 40}, {0, 40, 12, 50}}},
      {"three lines share the block", "a\nb\nc", 0, {"a", "b", "c"}, 6, 30, {{47, 10, 53, 20}, {47, 20, 53, 30}, {47, 30, 53, 40}}},
  };
  for (const Case& c : cases) {
    // A new label for each case, so no text, font or alignment carries over from the one before.
    auto label = Make(100, 50);
    label->SetLabel(c.text, Font(), c.align);
    EXPECT_STREQ(label->label.Text(), c.text) << c.what;
    EXPECT_EQ(Texts(label->lines), c.lines) << c.what;
    EXPECT_EQ(label->textWidth, c.textWidth) << c.what;
    EXPECT_EQ(label->textHeight, c.textHeight) << c.what;
    EXPECT_EQ(label->lineRects, c.rects) << c.what;
  }
}

TEST_F(LabelTest, WithoutAFontNothingChanges) {
  auto label = Make(100, 50);
  // Without a font even the text is not stored, so the label stays as it was made.
  label->SetLabel("ab\ncd");
  EXPECT_STREQ(label->label.Text(), "");
  EXPECT_TRUE(label->lines.empty());
  EXPECT_TRUE(label->lineRects.empty());
  // Redrawing and resizing must both cope with a label that has no lines and no font.
  label->RedrawLabel();
  label->SetSize(80, 40);
  EXPECT_TRUE(label->lineRects.empty());
}

TEST_F(LabelTest, ResizingRebuildsTheRectanglesAndAlignmentWaitsForTheNextLayout) {
  auto label = Make(100, 50);
  label->SetLabel("ab\n", Font(), 0);
  // The trailing line feed makes the text 20 high, so its one rectangle is the centred block, y 15
  // to 35, not the whole label.
  ASSERT_EQ(label->lineRects, (std::vector<Rect2>{{44, 15, 56, 35}}));
  label->SetSize(60, 30);  // one line: the whole client rectangle
  EXPECT_EQ(label->lineRects, (std::vector<Rect2>{{0, 0, 60, 30}}));

  // No font is passed, yet the text is laid out with the 6 x 10 metrics: the font from the earlier
  // call stays in use.
  label->SetLabel("ab\ncd");
  label->SetSize(100, 40);
  // The resize lays the 12 x 20 block out anew in 100 x 40: x (100 - 12) / 2 = 44, y (40 - 20) / 2
  // = 10.
  EXPECT_EQ(label->lineRects, (std::vector<Rect2>{{44, 10, 56, 20}, {44, 20, 56, 30}}));
  label->SetAlignment(1 | 2);
  EXPECT_EQ(label->lineRects[0], (Rect2{44, 10, 56, 20})) << "the alignment alone keeps the layout";
  // The redraw is what applies the stored alignment, moving the block to the top left corner.
  label->RedrawLabel();
  EXPECT_EQ(label->lineRects, (std::vector<Rect2>{{0, 0, 12, 10}, {0, 10, 12, 20}}));

  // The size reaches the server too.
  XSync(X(), False);
  XWindowAttributes a{};
  XGetWindowAttributes(X(), label->window, &a);
  EXPECT_EQ(a.width, 100);
  EXPECT_EQ(a.height, 40);
}

TEST_F(LabelTest, ClicksAreReportedWithTheMouseButton) {
  auto label = Make(40, 20);
  std::unique_ptr<SImageLabel> image =
      std::make_unique<SImageLabel>(nullptr, nullptr, 2, "(VGRT2) Image: Test", 0, 60, 10, 40, 20, 0);
  LabelListener listener;
  label->AddEventListener(&listener, kEventClick);
  image->AddEventListener(&listener, kEventClick);
  struct Press {
    unsigned int button;
    // Server time in milliseconds, chosen by the test so that the gap between presses does not
    // depend on how fast it runs. The left presses are 100 apart, the later ones 1900 and 2000.
    unsigned long time;
    int value;
  };
  // The second left press comes within the double-press time, the last ones do not.
  const Press presses[] = {{Button1, 1000, 1}, {Button1, 1100, 1}, {Button3, 3000, 3}, {Button2, 5000, 2}};
  // Both kinds of label get the same events through their common base and must report the same.
  for (SControl* c : std::vector<SControl*>{label.get(), image.get()}) {
    listener.values.clear();
    listener.senders.clear();
    for (const Press& p : presses) {
      Send(ButtonEvent(*c, ButtonPress, p.button, p.time));
      // The release 20 ms later must add nothing, and neither must the enter and motion events
      // after the loop: four presses give four values.
      Send(ButtonEvent(*c, ButtonRelease, p.button, p.time + 20));
    }
    Send(PointerEvent(*c, EnterNotify));
    Send(PointerEvent(*c, MotionNotify, 7, 7));
    EXPECT_EQ(listener.values, (std::vector<int>{1, 1, 3, 2})) << c->name.Text();
    EXPECT_EQ(listener.senders, std::vector<SControl*>(4, c)) << c->name.Text();
  }
}

TEST_F(LabelTest, ImageLabelShowsItsImage) {
  // The label is exactly as large as the logo, 378 x 30, so window and pixmap can be compared
  // pixel by pixel.
  SImageLabel logo(nullptr, nullptr, 3, "(VGRT2) Image: Title", 0, 10, 10, 378, 30, 0);
  logo.LoadBackground(const_cast<char**>(quil::images::text_logo), 378, 30);
  ASSERT_NE(logo.image, nullptr);
  ASSERT_NE(logo.image->pixmap, 0u);
  logo.LoadBackground(const_cast<char**>(quil::images::text_logo), 378, 30);  // replaces the first
  // The window has to be mapped and painted before its content can be read back from the server.
  logo.Show();
  Pump();
  XImage* const shown = XGetImage(X(), logo.window, 0, 0, 378, 30, AllPlanes, ZPixmap);
  XImage* const source = XGetImage(X(), logo.image->pixmap, 0, 0, 378, 30, AllPlanes, ZPixmap);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(source, nullptr);
  int different = 0;
  int colours = 0;
  // The reference for the flatness check: two blank images would also match each other, so at
  // least one source pixel must differ from this one.
  const unsigned long first = XGetPixel(source, 0, 0);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 378; ++x) {
      different += XGetPixel(shown, x, y) != XGetPixel(source, x, y) ? 1 : 0;
      colours += XGetPixel(source, x, y) != first ? 1 : 0;
    }
  }
  EXPECT_EQ(different, 0);
  EXPECT_GT(colours, 0) << "the logo is not one flat colour";
  XDestroyImage(shown);
  XDestroyImage(source);
}

TEST_F(LabelTest, HighlightRedrawsTheFrameOnlyWhenItChanges) {
  class Outlines : public SLabel<false> {
   public:
    using SLabel<false>::SLabel;
    int outlines = 0;
    // Counts the calls in place of drawing, which makes each frame redraw visible to the test.
    void DrawOutlines(const Rect2&) override { ++outlines; }
  };
  Outlines label(nullptr, nullptr, 1, "(VGRT2) Label: Highlight", 0, 10, 10, 40, 20, 0, false);
  label.Show();
  Pump();
  // Showing the label may draw the frame already, so counting starts after that.
  label.outlines = 0;
  label.Highlight(true, 111, 0, 0);
  // The label is highlighted already, so this call stores the new colour, 222, without drawing the
  // frame again; the count stays at 1.
  label.Highlight(true, 222, 0, 0);
  Pump();
  EXPECT_EQ(label.outlines, 1);
  EXPECT_TRUE(label.highlighted);
  EXPECT_EQ(label.highlightColour, 222);
  // Switching off is a change, so the frame is drawn a second time, and the colour passed is
  // stored even though the highlight is now off.
  label.Highlight(false, 333, 0, 0);
  Pump();
  EXPECT_EQ(label.outlines, 2);
  EXPECT_EQ(label.highlightColour, 333);
}

}  // namespace
}  // namespace velgate::testing
