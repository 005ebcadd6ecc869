/*
 * Checks the built-in XPM images as data, then the bitmaps, memory devices and client images made
 * from them or from blank memory. The data test establishes the table layout that the logo's pixel
 * test later relies on to turn keys into colours. The other tests draw or create something through
 * the fixture's display and compare sizes, handles or captured pixels with values worked out by
 * hand. Rectangles exclude their right and bottom edges throughout.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "tests/drawing/DrawingFixture.h"
// After the fixture, which brings in gtest before Xlib.
#include <X11/Xutil.h>
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawImage.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/images/BuiltinImages.h"

namespace velgate::testing {
namespace {

using quil::gui::context::SDrawBitmap;
using quil::gui::context::SDrawBitmapMask;
using quil::gui::context::SDrawImage;
using quil::gui::context::SDrawMemoryDevice;

// The four numbers in the first string of an XPM. They stay 0 where the string doesn't supply
// them.
struct XpmHeader {
  int width = 0, height = 0, colours = 0, perPixel = 0;
};

XpmHeader HeaderOf(const char* const* xpm) {
  XpmHeader h;
  std::sscanf(xpm[0], "%d %d %d %d", &h.width, &h.height, &h.colours, &h.perPixel);
  return h;
}

// The expected header of one image, next to its data.
struct ImageCase {
  const char* name;
  const char** data;
  int width, height, colours, perPixel;
};

// The built-in images have the sizes and formats their users rely on, every row has its
// full width, and every pixel names a colour of the table.
TEST(BuiltinImagesTest, HeadersRowsAndColours) {
  const ImageCase cases[] = {
      {"text_logo", quil::images::text_logo, 378, 30, 283, 2},
      {"cursor_arrow_AND", quil::images::cursor_arrow_AND, 24, 24, 2, 1},
      {"cursor_arrow_XOR", quil::images::cursor_arrow_XOR, 24, 24, 116, 2},
  };
  for (const ImageCase& c : cases) {
    const XpmHeader h = HeaderOf(c.data);
    EXPECT_EQ(h.width, c.width) << c.name;
    EXPECT_EQ(h.height, c.height) << c.name;
    EXPECT_EQ(h.colours, c.colours) << c.name;
    EXPECT_EQ(h.perPixel, c.perPixel) << c.name;
    std::set<std::string> keys;
    std::set<std::string> values;
    // String 0 is the header, strings 1 to colours are the table and the pixel rows follow. An
    // entry is the key, three characters of separator and the value, so with two characters per
    // pixel the value starts at index 5.
    for (int i = 1; i <= h.colours; ++i) {
      const std::string entry = c.data[i];
      keys.insert(entry.substr(0, static_cast<std::size_t>(h.perPixel)));
      values.insert(entry.substr(static_cast<std::size_t>(h.perPixel) + 3));
    }
    // A set drops repeats, so a key defined twice would make it smaller than the header's count.
    EXPECT_EQ(static_cast<int>(keys.size()), h.colours) << c.name;
    std::set<std::string> used;
    for (int row = 0; row < h.height; ++row) {
      const std::string line = c.data[1 + h.colours + row];
      // Must hold before the row is cut into keys: a short row would yield a partial key at its
      // end. The logo's rows have 378 * 2 = 756 characters.
      ASSERT_EQ(static_cast<int>(line.size()), h.width * h.perPixel) << c.name << " row " << row;
      for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(h.perPixel)) {
        const std::string key = line.substr(at, static_cast<std::size_t>(h.perPixel));
        EXPECT_TRUE(keys.count(key)) << c.name << " row " << row;
        used.insert(key);
      }
    }
    // Each used key was found in the table above, so equal sizes mean that no table entry is left
    // over.
    EXPECT_EQ(used.size(), keys.size()) << c.name << ": every colour is used";
    // LogoPixelsMatchItsColourTable parses these values as hexadecimal numbers, so a colour name
    // or None would break it.
    if (c.data == quil::images::text_logo) {
      for (const std::string& v : values) EXPECT_EQ(v[0], '#') << "opaque hexadecimal colours only: " << v;
    }
    if (c.data == quil::images::cursor_arrow_XOR) {
      EXPECT_TRUE(values.count("None"));
      EXPECT_TRUE(values.count("Black"));
    }
  }
}

// Each test gets a new window and drawing from the fixture.
class BitmapTest : public DrawingTest {};

// The logo's own size comes from its XPM header, whatever size the caller passed.
TEST_F(BitmapTest, LogoBitmapTakesItsSizeFromTheHeader) {
  SDrawBitmap logo(quil::images::text_logo, 10, 10, false);
  ASSERT_NE(logo.pixmap, 0u);
  EXPECT_EQ(logo.Width(), 378);
  EXPECT_EQ(logo.Height(), 30);
  Window root = 0;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(display_, logo.pixmap, &root, &x, &y, &w, &h, &border, &depth));
  EXPECT_EQ(w, 378u);
  EXPECT_EQ(h, 30u);
  // A second Create keeps the pixmap and its size.
  const Pixmap first = logo.pixmap;
  logo.Create(quil::images::cursor_arrow_AND, 24, 24, true);
  EXPECT_EQ(logo.pixmap, first);
  EXPECT_EQ(logo.Width(), 378);
  EXPECT_FALSE(logo.flag);
}

TEST_F(BitmapTest, LogoPixelsMatchItsColourTable) {
  SDrawBitmap logo(quil::images::text_logo, 378, 30, false);
  const Capture c(display_, logo.pixmap, 0, 0, 378, 30);
  const XpmHeader h = HeaderOf(quil::images::text_logo);
  // Each pixel of the first pixel row and the middle row: the colour its key names.
  for (const int row : {0, 15}) {
    const std::string line = quil::images::text_logo[1 + h.colours + row];
    // Every seventh column is enough of a sample: 54 pixels in each of the two rows.
    for (int x = 0; x < h.width; x += 7) {
      const std::string key = line.substr(static_cast<std::size_t>(x * 2), 2);
      for (int i = 1; i <= h.colours; ++i) {
        const std::string entry = quil::images::text_logo[i];
        if (entry.compare(0, 2, key) != 0) continue;
        // The hexadecimal digits start at index 6: two characters of key, three of separator and
        // the '#'.
        const unsigned long rgb = std::strtoul(entry.c_str() + 6, nullptr, 16);
        // Only the low 24 bits hold the colour; the mask drops whatever the server returns above
        // them.
        EXPECT_EQ(c.At(x, row) & 0xFFFFFF, rgb) << x << "," << row;
      }
    }
  }
}

TEST_F(BitmapTest, BlankBitmapsAndFailures) {
  // Null data gives a blank bitmap of the size asked for.
  SDrawBitmap blank(nullptr, 40, 20, true);
  EXPECT_NE(blank.pixmap, 0u);
  EXPECT_EQ(blank.Width(), 40);
  EXPECT_EQ(blank.Height(), 20);
  EXPECT_TRUE(blank.flag);
  EXPECT_FALSE(blank.Use());

  // With no numbers to read in the header, the requested 40 by 20 is not kept: the size fields
  // become 1 by 1. Width() reports that only if a pixmap exists, and 0 otherwise, so the test
  // accepts either outcome.
  const char* broken[] = {"not an xpm header"};
  SDrawBitmap failed(broken, 40, 20, false);
  EXPECT_EQ(failed.width, 1);
  EXPECT_EQ(failed.height, 1);
  EXPECT_EQ(failed.Width(), failed.pixmap != 0 ? 1 : 0);

  SDrawBitmap empty(nullptr, 0, 20, false);
  EXPECT_EQ(empty.pixmap, 0u) << "no pixmap without an area";
  EXPECT_EQ(empty.Width(), 0);
  SDrawBitmap unused(5);
  EXPECT_EQ(unused.pixmap, 0u);
  XSync(display_, False);
}

TEST_F(BitmapTest, MaskBitmaps) {
  // Passing 0 by 0 shows that the size of 24 comes from the image's header.
  SDrawBitmapMask mask(reinterpret_cast<unsigned char*>(quil::images::cursor_arrow_XOR), 0, 0);
  EXPECT_EQ(mask.Width(), 24);
  EXPECT_FALSE(mask.Use());
  mask.use = true;
  EXPECT_TRUE(mask.Use());
  // Setting a null mask turns masking off again but still records the index.
  mask.SetMask(nullptr, 3);
  EXPECT_FALSE(mask.Use());
  EXPECT_EQ(mask.maskIndex, 3);
  const SDrawBitmapMask none;
  EXPECT_EQ(none.pixmap, 0u);
}

// DrawMemory copies (right - left) x (bottom - top) of the source to the destination
// point with the source's own GC, whatever the drawing's colours and logic.
TEST_F(BitmapTest, DrawMemoryCopiesTheSourceArea) {
  SDrawBitmap source(nullptr, 30, 30, false);
  SDrawMemoryDevice memory(drawing_->GetDevice(), &source);
  quil::gui::context::SDrawDevice* const window = drawing_->GetDevice();
  const unsigned long red = Rgb(255, 0, 0);
  drawing_->SetDevice(&memory);
  // FillRect takes its colour from the pen here, so the whole source becomes red.
  drawing_->SetPen(statdata.FindPen(static_cast<int>(red)));
  drawing_->FillRect(0, 0, 30, 30);
  // The memory device is a local and is gone before teardown deletes the drawing, so the drawing
  // must be given its window device back.
  drawing_->SetDevice(window);
  drawing_->SetLogic(0);  // clear: would blank the copy if the drawing's GC were used

  // The last four numbers are source edges, not a size: 17 - 5 = 12 wide and 12 - 5 = 7 high,
  // landing on 50, 40 to 62, 47.
  drawing_->DrawMemory(&memory, 50, 40, 5, 5, 17, 12);
  // A null source must draw nothing; the total count below would show it.
  drawing_->DrawMemory(nullptr, 0, 0, 0, 0, 30, 30);
  drawing_->DrawMemory(&memory, Point{100, 100}, Rect{0, 0, 4, 3}, static_cast<unsigned char>(128));
  drawing_->DrawMemory(&memory, 150, 100, 0, 0, 2, 2, 0, nullptr);
  const Capture c = Grab();
  // The box spans all three copies, from the first one's corner at 50, 40 to 152 on the right and
  // 103 at the bottom. The areas add up to 84 + 12 + 4 = 100 red pixels, so the total also rules
  // out red anywhere else.
  EXPECT_EQ(c.BoundsOf(red), (Rect{50, 40, 152, 103}));
  EXPECT_EQ(c.Count(red, Rect{50, 40, 62, 47}), 12 * 7);
  EXPECT_EQ(c.Count(red, Rect{100, 100, 104, 103}), 12);
  EXPECT_EQ(c.Count(red, Rect{150, 100, 152, 102}), 4);
  EXPECT_EQ(c.Count(red), 12 * 7 + 12 + 4);
}

// A memory device moved to another bitmap draws there with a fresh GC; a null bitmap
// is ignored.
TEST_F(BitmapTest, MemoryDeviceSelect) {
  SDrawBitmap first(nullptr, 10, 10, false);
  SDrawBitmap second(nullptr, 10, 10, false);
  SDrawMemoryDevice memory(drawing_->GetDevice(), &first);
  EXPECT_EQ(memory.GetDrawable(), first.pixmap);
  EXPECT_EQ(memory.drawable, 0u) << "the base part stays empty";
  memory.Select(nullptr);
  EXPECT_EQ(memory.GetDrawable(), first.pixmap);
  memory.Select(&second);
  EXPECT_EQ(memory.GetDrawable(), second.pixmap);
  EXPECT_NE(memory.Get(), nullptr);
}

TEST_F(BitmapTest, ClientImages) {
  const int w = 8;
  const int h = 4;
  // Allocated with malloc because Xlib's XDestroyImage releases an image's data with free.
  void* const pixels = std::malloc(static_cast<std::size_t>(w * h * 4));
  // A non-zero fill, so that the check below can tell that the constructor cleared the buffer.
  std::memset(pixels, 0xAB, static_cast<std::size_t>(w * h * 4));
  SDrawImage image(pixels, w, h, w * 4, 32);
  ASSERT_NE(image.image, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(pixels)[0], 0) << "the buffer is cleared";
  XPutPixel(image.image, 2, 1, Rgb(0, 255, 0));
  // Only the left and top of the destination count, since its right and bottom are 0 here. The
  // pixel at (2, 1) lands at 20 + 2, 30 + 1.
  drawing_->DrawImage(&image, Rect{0, 0, 8, 4}, Rect{20, 30, 0, 0});
  drawing_->DrawImage(nullptr, Rect{0, 0, 8, 4}, Rect{0, 0, 0, 0});
  const Capture c = Grab();
  EXPECT_EQ(c.BoundsOf(Rgb(0, 255, 0)), (Rect{22, 31, 23, 32}));

  // A width of 0 is raised to 1. The buffer fits that: five rows of 4 bytes, one 32-bit pixel
  // each.
  SDrawImage narrow(std::malloc(5 * 4), 0, 5, 4, 32);
  EXPECT_EQ(narrow.width, 1);
  EXPECT_EQ(narrow.height, 5);
}

}  // namespace
}  // namespace velgate::testing
