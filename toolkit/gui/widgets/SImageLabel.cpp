/*
 * Shows one image by copying it from a memory device to the window, and passes mouse presses to
 * the label's ReportClick. LoadBackground replaces image and device as a pair; until it has run,
 * Draw paints nothing.
 */
#include "toolkit/gui/widgets/SImageLabel.h"

#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/widgets/SLabel.h"

namespace quil::gui {

SImageLabel::SImageLabel(SGlobals* g, SControl* p, int i, const char* n, int st, int x, int y, int w, int h,
                         Window parentXWindow)
    : SWindow(g, p, static_cast<unsigned int>(i), n, st, x, y, w, h, parentXWindow, false) {}

SImageLabel::~SImageLabel() { DeleteImage(); }

// The device first: it draws from the image.
void SImageLabel::DeleteImage() {
  delete imageDevice;
  imageDevice = nullptr;
  delete image;
  image = nullptr;
}

// Does not repaint: the new image appears at the next Draw. The old pair is deleted first, so the
// pointers never refer to a mix of old and new.
void SImageLabel::LoadBackground(void* xpm, int w, int h) {
  DeleteImage();
  image = new context::SDrawBitmap(xpm, w, h, false);
  context::SDrawDevice* const device = drawing != nullptr ? drawing->GetDevice() : nullptr;
  imageDevice = new context::SDrawMemoryDevice(device, image);
}

void SImageLabel::Draw(const Rect2&) {
  if (drawing == nullptr || imageDevice == nullptr) return;
  drawing->DrawMemory(imageDevice, Point2{0, 0}, clientRect);
}

void SImageLabel::MouseStateChanged(bool* state, int code) {
  SControl::MouseStateChanged(state, code);
  ReportClick(*this, code);
}

}  // namespace quil::gui
