/*
 * Checks how colours become X pixels and how shared tables hand them out again. SCOL maps
 * components to an int pixel through the current display, SColourTable stores such pixels by
 * index, and SStaticData looks up pens and brushes by them, adding one on a miss. The global
 * statdata is only read here; tests that add or release entries build an SStaticData of their own
 * and leave the shared one undisturbed.
 */
#include "tests/drawing/DrawingFixture.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SColour.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SStaticData.h"

namespace velgate::testing {
namespace {

using quil::gui::SCOL;
using quil::gui::context::SDrawBrush;

TEST(ColourTest, SameComponentsSamePixel) {
  EXPECT_EQ(SCOL(12, 34, 56), SCOL(12, 34, 56));
  EXPECT_EQ(quil::gui::XPixel(SCOL(255, 128, 0)) & 0xFFFFFF, 0xFF8000u);  // the test server is true colour
}

TEST(ColourTest, NoDisplayGivesPixelZero) {
  // This has to exist before SCOL and AddColours run, and its effect lasts until it leaves scope
  // at the end of the test.
  const NoDisplay none;
  EXPECT_EQ(SCOL(255, 255, 255), 0);
  SStaticData empty;
  empty.AddColours();
  EXPECT_EQ(empty.colours.count, 0);
  for (const int id : {0, 23, 28, -1, 29}) EXPECT_EQ(empty.GetColour(id), 0) << id;
}

// Ids name the built-in colours in table order; the table holds exactly 29.
TEST(ColourTest, BuiltinTable) {
  EXPECT_EQ(statdata.colours.count, 29);
  EXPECT_EQ(statdata.GetColour(23), SCOL(138, 145, 150));
  EXPECT_EQ(statdata.GetColour(0), SCOL(255, 255, 255));
  EXPECT_EQ(statdata.GetColour(20), SCOL(0, 0, 0));
  EXPECT_EQ(statdata.GetColour(28), SCOL(90, 90, 90));
  EXPECT_EQ(statdata.GetColour(29), 0);
  EXPECT_EQ(statdata.GetColour(-1), 0);
}

TEST(ColourTest, TableKeepsItsFirst29) {
  SColourTable table;
  // The values run from 100 to 139, but entry 28 stays 128: appends from 129 on find the table
  // full and are dropped, not wrapped round to the start.
  for (int i = 0; i < 40; ++i) table.Append(100 + i);
  EXPECT_EQ(table.count, 29);
  EXPECT_EQ(table.Get(0), 100);
  EXPECT_EQ(table.Get(28), 128);
  EXPECT_EQ(table.read, 0);
}

TEST(ColourTest, ValueColoursAndSimpleList) {
  const quil::gui::SColour white;
  EXPECT_EQ(white.red, 255.0f);
  EXPECT_EQ(white.alpha, 255.0f);
  using Byte = unsigned char;
  // Components keep the 0 to 255 scale as floats, so byte 3 becomes 3.0 and is not divided by 255.
  const quil::gui::SColour bytes(Byte{1}, Byte{2}, Byte{3}, Byte{4});
  EXPECT_EQ(bytes.blue, 3.0f);
  const quil::gui::SColourListSimple list;
  ASSERT_EQ(list.pixels.size(), 8u);
  EXPECT_EQ(list.pixels[1], SCOL(0, 0, 255));
  EXPECT_EQ(list.pixels[7], SCOL(255, 236, 200));
}

// One shared pen and brush per colour: asking again returns the same one.
TEST(SharedResourcesTest, PensAndBrushesGrowOnlyOnANewColour) {
  SStaticData data;
  auto* const pen = data.FindPen(SCOL(1, 2, 3));
  EXPECT_EQ(data.FindPen(SCOL(1, 2, 3)), pen);
  EXPECT_EQ(data.pens.Count(), 1);
  EXPECT_EQ(pen->width, 1);
  EXPECT_FALSE(pen->dashed);
  EXPECT_NE(data.FindPen(SCOL(3, 2, 1)), pen);
  EXPECT_EQ(data.pens.Count(), 2);

  auto* const brush = data.FindBrush(SCOL(1, 2, 3));
  EXPECT_EQ(brush->style, SDrawBrush::kSolid);
  EXPECT_EQ(data.FindBrush(SCOL(1, 2, 3)), brush);
  EXPECT_EQ(data.brushes.Count(), 1);
  // A patterned brush is found by its alternate colour, not by its colour field.
  auto* const patterned = new SDrawBrush(SCOL(9, 9, 9), 0, new quil::gui::context::SDrawBitmap(nullptr, 4, 4, false));
  patterned->alternateColour = SCOL(7, 7, 7);
  data.brushes.Add(patterned);
  EXPECT_EQ(data.FindBrush(SCOL(7, 7, 7)), patterned);
  EXPECT_NE(data.FindBrush(SCOL(9, 9, 9)), patterned);
  // 7, 7, 7 matched the patterned brush and added nothing; 9, 9, 9 matched none and added one. The
  // first, the patterned and the new brush make 3.
  EXPECT_EQ(data.brushes.Count(), 3);
  data.Release();
  EXPECT_EQ(data.pens.Count(), 0);
  EXPECT_EQ(data.brushes.Count(), 0);
}

// Handed-over fonts belong to the list: releasing it unloads them and empties it.
TEST(SharedResourcesTest, HandedOverFontsGoWithTheList) {
  SStaticData data;
  data.fonts.Add(new quil::gui::context::SDrawFont(8, false, false, false, nullptr));
  data.fonts.Add(new quil::gui::context::SDrawFont(24, true, false, false, nullptr));
  ASSERT_EQ(data.fonts.Count(), 2);
  EXPECT_EQ(data.fonts.Get(2), nullptr);
  data.Release();
  EXPECT_EQ(data.fonts.Count(), 0);
  // Xlib reports errors late, so waiting for the server here makes an error from unloading the
  // fonts show up inside this test.
  XSync(dps, False);
}

}  // namespace
}  // namespace velgate::testing
