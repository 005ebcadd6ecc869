#include <cstring>
#include <memory>

#include "tests/drawing/DrawingFixture.h"
#include "tests/support/XvfbServer.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SDrawFont.h"

namespace velgate::testing {
namespace {

using quil::gui::context::SDrawFont;

struct FontCase {
  int size;
  bool bold;
  bool italic;
  const char* family;
  const char* name;
};

class FontNameTest : public ::testing::TestWithParam<FontCase> {};

// The name built for each size and style, and that the server's core fonts load it.
TEST_P(FontNameTest, BuildsTheNameAndLoadsTheFont) {
  const FontCase& c = GetParam();
  const SDrawFont font(c.size, c.bold, c.italic, false, c.family);
  EXPECT_STREQ(font.name.Text(), c.name);
  EXPECT_EQ(font.size, c.size);
  EXPECT_EQ(font.bold, c.bold);
  ASSERT_TRUE(font.Loaded()) << c.name;
  EXPECT_EQ(font.fontId, font.metrics->fid);
  EXPECT_GT(font.metrics->ascent + font.metrics->descent, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FontNameTest,
    ::testing::Values(FontCase{0, false, false, nullptr, "-misc-fixed-medium-r-*--0-*-*-*-*-*-iso8859-1"},
                      FontCase{5, false, false, nullptr, "-misc-fixed-medium-r-*--6-*-*-*-*-*-iso8859-1"},
                      FontCase{5, true, true, nullptr, "-misc-fixed-medium-r-*--6-*-*-*-*-*-iso8859-1"},
                      FontCase{7, false, false, nullptr, "-adobe-helvetica-medium-r-*--8-*-*-*-*-*-iso8859-1"},
                      FontCase{8, false, false, nullptr, "-adobe-helvetica-medium-r-*--10-*-*-*-*-*-iso8859-1"},
                      FontCase{8, false, true, nullptr, "-adobe-helvetica-medium-o-*--10-*-*-*-*-*-iso8859-1"},
                      FontCase{10, false, false, nullptr, "-adobe-helvetica-medium-r-*--12-*-*-*-*-*-iso8859-1"},
                      FontCase{10, true, false, nullptr, "-adobe-helvetica-bold-r-*--12-*-*-*-*-*-iso8859-1"},
                      FontCase{24, true, false, nullptr, "-adobe-helvetica-bold-r-normal--34-*-*-*-*-*-iso8859-1"},
                      FontCase{10, false, true, "adobe-times", "-adobe-times-medium-i-normal--12-*-*-*-*-*-iso8859-1"},
                      FontCase{10, true, false, "adobe-times", "-adobe-times-bold-r-normal--12-*-*-*-*-*-iso8859-1"}));

TEST(FontTest, PixelSizeIsSizePlusAQuarterRoundedDown) {
  EXPECT_EQ(SDrawFont::PixelSize(0), 0);
  EXPECT_EQ(SDrawFont::PixelSize(7), 8);
  EXPECT_EQ(SDrawFont::PixelSize(8), 10);
  EXPECT_EQ(SDrawFont::PixelSize(10), 12);
  EXPECT_EQ(SDrawFont::PixelSize(24), 30);
}

// A large size tries helvetica from n + 4 down and keeps the first that loads: the 24
// bold font is the 34-pixel one, the largest installed. On a server with no helvetica
// at all the search ends at 13 pixels and the 34-pixel fallback fails as well.
TEST(FontTest, LargeSizesSearchLargestFirstThenFallBack) {
  const SDrawFont font(24, true, false, false, nullptr);
  ASSERT_TRUE(font.Loaded());
  EXPECT_GE(font.metrics->ascent + font.metrics->descent, 30);

  XvfbServer bare({"-fp", "/usr/share/fonts/X11/misc"});
  ASSERT_TRUE(bare.Running());
  Display* const other = XOpenDisplay(bare.Name().c_str());
  ASSERT_NE(other, nullptr);
  Display* const saved = dps;
  dps = other;
  {
    const SDrawFont missing(24, true, false, false, nullptr);
    EXPECT_STREQ(missing.name.Text(), "-adobe-helvetica-bold-r-normal--13-*-*-*-*-*-iso8859-1");
    EXPECT_FALSE(missing.Loaded());
    const SDrawFont fixed(5, false, false, false, nullptr);
    EXPECT_TRUE(fixed.Loaded());
    XSync(other, False);
  }
  dps = saved;
  XCloseDisplay(other);
}

// A name that matches no installed font leaves the font without metrics and without a
// server font, and the process lives on (no X error reaches the default handler).
TEST(FontTest, UnknownFamilyLoadsNothing) {
  const SDrawFont font(10, false, false, false, "nobody-nosuchfamily");
  EXPECT_STREQ(font.name.Text(), "-nobody-nosuchfamily-medium-r-normal--12-*-*-*-*-*-iso8859-1");
  EXPECT_FALSE(font.Loaded());
  EXPECT_EQ(font.fontId, 0u);
  XSync(dps, False);
}

TEST(FontTest, DefaultFontIsTheServersAndNotOurs) {
  const SDrawFont font(true);
  EXPECT_EQ(font.size, 10);
  EXPECT_STREQ(font.name.Text(), "");
  ASSERT_TRUE(font.Loaded());
  EXPECT_EQ(font.fontId, 0u) << "the default GC's font is never unloaded by us";
}

TEST(FontTest, NameOnlyConstructorLoadsNothing) {
  const SDrawFont font(1, 2, 3, 4, true, true, 1, 2, 3, 4, 5, 6, 7, "-misc-fixed-*");
  EXPECT_STREQ(font.name.Text(), "-misc-fixed-*");
  EXPECT_FALSE(font.Loaded());
}

TEST(FontTest, NoDisplayLoadsNothing) {
  const NoDisplay none;
  const SDrawFont font(10, false, false, false, nullptr);
  EXPECT_STREQ(font.name.Text(), "-adobe-helvetica-medium-r-*--12-*-*-*-*-*-iso8859-1");
  EXPECT_FALSE(font.Loaded());
  const SDrawFont large(24, true, false, false, nullptr);
  EXPECT_FALSE(large.Loaded());
  const SDrawFont fallback(true);
  EXPECT_FALSE(fallback.Loaded());
}

}  // namespace
}  // namespace velgate::testing
