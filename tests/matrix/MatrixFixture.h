// What the matrix tests share: the test display as the toolkit's own connection with the
// built-in colours, a mapped 512 x 512 matrix under the root bound to a program the test
// owns, a listener for its type-3 events, and pixels read back from its layers.
#pragma once

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool, Status) clash with gtest names.
#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "editor/SButtonMatrix.h"
#include "plugin/VSTPluginProgram.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SWindow.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SStaticData.h"

namespace velgate::testing {

// The pixels of a drawable, read with one XGetImage.
class Pixels {
 public:
  Pixels(Display* display, Drawable drawable, int w, int h);
  unsigned long At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  int Count(unsigned long pixel, int left, int top, int right, int bottom) const;
  bool operator==(const Pixels& other) const { return pixels_ == other.pixels_; }

 private:
  int width_ = 0;
  std::vector<unsigned long> pixels_;
};

// Records the values of the type-3 events it gets.
class MatrixListener : public quil::gui::SWindow {
 public:
  std::vector<int> values;
  void ParseEvent(quil::gui::SEvent* e) override;
};

// The panel's matrix, with the protected node painter and the area repaints it handles.
class TestMatrix : public SButtonMatrix128 {
 public:
  using SButtonMatrix::DrawNode;
  std::vector<unsigned int> areas;
  TestMatrix(SGlobals* g, int x, int y);
  void DrawArea(unsigned int index) override;
};

class MatrixTest : public ::testing::Test {
 public:
  static unsigned long Rgb(int r, int g, int b);

 protected:
  static constexpr int kLeft = 100;  // the matrix's place under the root
  static constexpr int kTop = 80;

  void SetUp() override;
  void TearDown() override;

  // Waits for the server, then dispatches everything that came back.
  void Pump();
  Pixels Compose() const;
  Pixels Background() const;
  void Connect(int x, int y, std::uint16_t mask = 0);
  bool Connected(int x, int y) const;

  Display* display_ = nullptr;
  SGlobals globals_;
  VSTPluginProgram program_{};
  std::unique_ptr<quil::gui::context::SDrawFont> labelFont_;
  std::unique_ptr<quil::gui::context::SDrawFont> infoFont_;
  std::unique_ptr<quil::gui::SLabel<false>> inLabel_;
  std::unique_ptr<quil::gui::SLabel<false>> outLabel_;
  std::unique_ptr<TestMatrix> matrix_;
  MatrixListener listener_;
};

}  // namespace velgate::testing
