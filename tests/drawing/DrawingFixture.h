// What the drawing tests share: the test display as the toolkit's own connection, the
// built-in colours, a mapped window with a drawing on it, and reading back pixels.
#pragma once

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool, Status) clash with gtest names.
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/math/geom.h"

namespace velgate::testing {

using Point = quil::math::geom::Point<int, 2>;
using Rect = quil::math::geom::Rectangle<int, 2>;

// Pixels read back from a drawable.
class Capture {
 public:
  Capture(Display* display, Drawable drawable, int x, int y, int w, int h);

  int Width() const { return width_; }
  int Height() const { return height_; }
  unsigned long At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  // Pixels equal to pixel in r (the whole capture by default).
  int Count(unsigned long pixel) const;
  int Count(unsigned long pixel, const Rect& r) const;
  // The smallest rectangle (right and bottom exclusive) holding every pixel that passes;
  // all zero when none does.
  Rect Bounds(const std::function<bool(unsigned long)>& test) const;
  Rect BoundsOf(unsigned long pixel) const;
  Rect BoundsNot(unsigned long pixel) const;
  // One line per row, '#' for pixel and '.' for anything else: for failure messages.
  std::string Picture(unsigned long pixel) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<unsigned long> pixels_;
};

// A mapped, undecorated window on the test display with a drawing whose device is on it.
class DrawingTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 160;

  void SetUp() override;
  void TearDown() override;

  // Creates a mapped window of the given size, filled with black.
  Window MapWindow(int w, int h);
  // Fills the whole window with the pixel, under the drawing's own GC state.
  void Clear(unsigned long pixel);
  Capture Grab(int x = 0, int y = 0, int w = kWidth, int h = kHeight);

  static unsigned long Rgb(int r, int g, int b);

  Display* display_ = nullptr;
  Window window_ = 0;
  SGlobals globals_;
  quil::gui::context::SDrawing* drawing_ = nullptr;
};

// Swaps the toolkit's display connection out for the life of the object.
class NoDisplay {
 public:
  NoDisplay();
  ~NoDisplay();
  NoDisplay(const NoDisplay&) = delete;
  NoDisplay& operator=(const NoDisplay&) = delete;

 private:
  Display* saved_;
};

}  // namespace velgate::testing
