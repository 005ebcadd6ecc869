/*
 * Gives matrix tests a live widget on a real X display, bound to a program they can edit directly.
 * A global environment installs the shared connection and colours before the tests run; the
 * fixture then builds fonts, labels and matrix, each needing the ones before it. Tests change the
 * program or send input, call Pump so that events reach the widget, and compare Pixels snapshots
 * of its layers.
 */
#include "tests/matrix/MatrixFixture.h"

#include <X11/Xutil.h>

#include "tests/support/XvfbServer.h"
#include "toolkit/gui/SDispatch.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SStaticData.h"

namespace velgate::testing {
namespace {

// The test display becomes the toolkit's own connection for the whole program, and the
// built-in colours are allocated once, as at load.
class MatrixEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dps = SharedTestDisplay();
    ASSERT_NE(dps, nullptr) << "no X server for the matrix tests";
    statdata.AddColours();
  }
  void TearDown() override {
    statdata.Release();
    dps = nullptr;
  }
};

// Registering during static initialisation puts the environment in place before main runs the
// tests; googletest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MatrixEnvironment);

}  // namespace

Pixels::Pixels(Display* display, Drawable drawable, int w, int h) : width_(w) {
  XImage* const image = XGetImage(display, drawable, 0, 0, static_cast<unsigned int>(w),
                                  static_cast<unsigned int>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return;
  pixels_.reserve(static_cast<std::size_t>(w * h));
  // Row by row, matching the y * width_ + x index in At.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixels_.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
}

// Right and bottom are exclusive: 256, 28, 260, 32 covers one 4 x 4 cell, 16 pixels.
int Pixels::Count(unsigned long pixel, int left, int top, int right, int bottom) const {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) n += At(x, y) == pixel ? 1 : 0;
  }
  return n;
}

void MatrixListener::ParseEvent(quil::gui::SEvent* e) {
  if (e->type == 3) values.push_back(e->value);
}

TestMatrix::TestMatrix(SGlobals* g, int x, int y)
    : SButtonMatrix128(g, nullptr, 9, "(VGRT2) Matrix: CC Routings", 8, x, y, 512, 512, 0) {}

void TestMatrix::DrawArea(unsigned int index) {
  // Recorded in call order, repeats included, before the real repaint runs.
  areas.push_back(index);
  SButtonMatrix128::DrawArea(index);
}

void MatrixTest::SetUp() {
  display_ = dps;
  ASSERT_NE(display_, nullptr);
  program_.selectedCell = -1;
  labelFont_ = std::make_unique<quil::gui::context::SDrawFont>(24, true, false, false, nullptr);
  infoFont_ = std::make_unique<quil::gui::context::SDrawFont>(8, false, false, false, "misc-fixed");
  inLabel_ = std::make_unique<quil::gui::SLabel<false>>(&globals_, nullptr, 1, "(VGRT2) Label: Matrix Infos", 0, 700,
                                                        700, 60, 20, 0, false);
  outLabel_ = std::make_unique<quil::gui::SLabel<false>>(&globals_, nullptr, 2, "(VGRT2) Label: Matrix Infos", 0,
                                                         780, 700, 60, 20, 0, false);
  inLabel_->SetLabel("", infoFont_.get(), 0);
  outLabel_->SetLabel("", infoFont_.get(), 0);
  // Set up as the panel does.
  matrix_ = std::make_unique<TestMatrix>(&globals_, kLeft, kTop);
  matrix_->Bind(program_);
  matrix_->labelFont = labelFont_.get();
  matrix_->SetColours(statdata.GetColour(20), statdata.GetColour(23), statdata.GetColour(24), 0, 0, 0, 0);
  matrix_->inLabel = inLabel_.get();
  matrix_->outLabel = outLabel_.get();
  matrix_->nodeSelection = true;
  matrix_->showLabels = false;
  matrix_->highlightColour = statdata.GetColour(3);
  // DrawLabels paints only the background layer; DrawAll then carries it into the compose layer,
  // so it has to come second.
  matrix_->DrawLabels();
  matrix_->DrawAll();
  matrix_->AddEventListener(&listener_, 3);
  matrix_->Show();
  Pump();
  // Forget the repaints of the setup, so that a test sees only its own.
  matrix_->areas.clear();
}

void MatrixTest::TearDown() {
  // The matrix goes first: it holds raw pointers to both labels and labelFont_, and the labels
  // were given infoFont_.
  matrix_.reset();
  inLabel_.reset();
  outLabel_.reset();
  if (display_ != nullptr) Pump();
  labelFont_.reset();
  infoFont_.reset();
}

void MatrixTest::Pump() {
  // False keeps the queued events for the dispatch; the second sync waits until the server has
  // carried out what the handlers requested.
  XSync(display_, False);
  quil::gui::DispatchPendingEvents(display_);
  XSync(display_, False);
}

Pixels MatrixTest::Compose() const { return Pixels(display_, matrix_->composeBitmap->pixmap, 512, 512); }

Pixels MatrixTest::Background() const { return Pixels(display_, matrix_->backgroundBitmap->pixmap, 512, 512); }

unsigned long MatrixTest::Rgb(int r, int g, int b) { return quil::gui::XPixel(quil::gui::SCOL(r, g, b)); }

// Writes the program behind the matrix's back, so nothing is repainted and no event is sent. Each
// column has a bit per row in 32-bit words: y = 40 is bit 8 of word 1.
void MatrixTest::Connect(int x, int y, std::uint16_t mask) {
  program_.routes[x][y / 32] |= 1u << (y % 32);
  program_.channelMasks[x][y] = mask;
}

bool MatrixTest::Connected(int x, int y) const { return (program_.routes[x][y / 32] & (1u << (y % 32))) != 0; }

}  // namespace velgate::testing
