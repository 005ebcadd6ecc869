/*
 * Creates and frees the graphics contexts used for drawing and copies pen, font and brush settings
 * into them. The setters reach the context through the virtual Get, so the same code serves a
 * window device and a memory device with its own context. Pen and brush both write the one
 * foreground colour, so whichever was set last decides it.
 */
#include "toolkit/gui/context/SDrawDevice.h"

#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawBrush.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawPen.h"

namespace quil::gui::context {

namespace {

// Null means there is no display or no drawable; the setters then return 0 without sending a
// request.
GC CreateDefaultGc(Drawable target) {
  Display* const display = CurrentDisplay();
  if (display == nullptr || target == 0) return nullptr;
  return XCreateGC(display, target, 0, nullptr);
}

}  // namespace

SDrawDevice::SDrawDevice() : drawable(0), gc(nullptr) {}

SDrawDevice::SDrawDevice(Drawable target) : drawable(target), gc(nullptr) {
  gc = CreateDefaultGc(drawable);
}

SDrawDevice::~SDrawDevice() {
  Display* const display = CurrentDisplay();
  if (display != nullptr) {
    // Sends the buffered drawing requests to the server now instead of leaving them queued.
    XFlush(display);
    if (gc != nullptr) XFreeGC(display, gc);
  }
  gc = nullptr;
  drawable = 0;
}

Display* SDrawDevice::GcDisplay() { return Get() != nullptr ? CurrentDisplay() : nullptr; }

int SDrawDevice::SetPen(SDrawPen* pen) {
  Display* const display = GcDisplay();
  if (pen == nullptr || display == nullptr) return 0;
  // Negative widths become 0, which X takes as its thin line, drawn one pixel wide.
  const unsigned int width = pen->width > 0 ? static_cast<unsigned int>(pen->width) : 0;
  XSetLineAttributes(display, Get(), width, pen->dashed ? LineOnOffDash : LineSolid, CapNotLast, JoinRound);
  XSetForeground(display, Get(), XPixel(pen->colour));
  return 1;
}

int SDrawDevice::SetFont(SDrawFont* font) {
  Display* const display = GcDisplay();
  // Font 0 is no font to the server: setting it would be refused with an error, so a
  // font that did not load (or the server's default font, which a fresh GC already
  // has) leaves the GC's font as it is.
  if (font == nullptr || display == nullptr || font->fontId == 0) return 0;
  XSetFont(display, Get(), font->fontId);
  return 1;
}

int SDrawDevice::SetBrush(SDrawBrush* brush) {
  Display* const display = GcDisplay();
  if (brush == nullptr || display == nullptr) return 0;
  XSetForeground(display, Get(), XPixel(brush->EffectiveColour()));
  return 1;
}

SDrawMemoryDevice::SDrawMemoryDevice(SDrawDevice* parentDevice, SDrawBitmap* target)
    : parent(parentDevice), bitmap(target), ownGc(nullptr) {
  // Without a bitmap the context stays null until Select supplies one.
  if (bitmap != nullptr) CreateOwnGc();
}

SDrawMemoryDevice::~SDrawMemoryDevice() { FreeOwnGc(); }

Drawable SDrawMemoryDevice::GetDrawable() { return bitmap != nullptr ? bitmap->pixmap : 0; }

void SDrawMemoryDevice::Select(SDrawBitmap* target) {
  if (target == nullptr) return;
  bitmap = target;
  // The old context must be freed before its pointer is overwritten. The new one has default
  // attributes, even when the same bitmap is selected again, so pen, font and brush have to be set
  // anew.
  FreeOwnGc();
  CreateOwnGc();
}

void SDrawMemoryDevice::CreateOwnGc() { ownGc = CreateDefaultGc(GetDrawable()); }

void SDrawMemoryDevice::FreeOwnGc() {
  Display* const display = CurrentDisplay();
  if (display != nullptr && ownGc != nullptr) XFreeGC(display, ownGc);
  ownGc = nullptr;
}

}  // namespace quil::gui::context
