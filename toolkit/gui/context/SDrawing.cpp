// Construction, devices, colour state, pen, brush and font of the drawing context.
#include "toolkit/gui/context/SDrawing.h"

#include <cstring>

#include "toolkit/gui/SControl.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/context/TextExtents.h"

namespace quil::gui::context {

namespace {

// One past the last index of kFunctions, so XFunctionOf turns it into GXcopy.
constexpr int kLogicCopy = 15;

// The disabled frame of every drawing: colour 23 of the built-in table.
int DisabledFrameColour() { return SCOL(138, 145, 150); }

// Without an owner the drawable is 0, which makes a DrawTarget test false.
Drawable WindowOf(const SControl* owner) { return owner != nullptr ? owner->window : 0; }

// Code 1 gives GXxor and 14 gives GXset, while -1 or 15 falls outside the table and gives GXcopy.
int XFunctionOf(int code) {
  static constexpr int kFunctions[] = {GXclear,        GXxor,  GXinvert, GXorReverse, GXandReverse,
                                       GXand,          GXor,   GXandInverted, GXnoop, GXnor,
                                       GXequiv,        GXcopyInverted, GXorInverted, GXnand, GXset};
  const int count = static_cast<int>(sizeof(kFunctions) / sizeof(kFunctions[0]));
  return code >= 0 && code < count ? kFunctions[code] : GXcopy;
}

}  // namespace

SDrawing::SDrawing(SControl* owner, SGlobals* globalsRecord)
    : device(nullptr), control(owner), globals(globalsRecord), font(nullptr), brush(nullptr), fillMode(0),
      previousFillMode(0), fillStyle(0), logic(kLogicCopy) {
  device = new SDrawDevice(WindowOf(owner));
  InitColours();
}

// With no device, Target stays empty and requests are skipped until SetDevice or InitDrawing
// supplies one.
SDrawing::SDrawing()
    : device(nullptr), control(nullptr), globals(nullptr), font(nullptr), brush(nullptr), background(0),
      parentBackground(0), backgroundActive(0), backgroundNormal(0), foreground(0), foregroundActive(0),
      foregroundNormal(0), textNormal(0), textActive(0), frameNormal(0), frameDisabled(0), frameActive(0),
      fillMode(0), previousFillMode(0), fillStyle(0), logic(kLogicCopy) {}

SDrawing::~SDrawing() {
  // Pending rectangles are sent through the device's GC, so this must happen before the device is
  // deleted. The device deleted is the current one: a caller that swapped in its own must put the
  // old one back first.
  DeleteBatch();
  delete device;
  device = nullptr;
  if (lock.locked.load()) lock.Unlock();
}

void SDrawing::InitColours() {
  const int black = SCOL(0, 0, 0);
  const int white = SCOL(255, 255, 255);
  background = parentBackground = backgroundActive = backgroundNormal = black;
  frameNormal = frameActive = black;
  foreground = foregroundActive = foregroundNormal = white;
  textNormal = textActive = white;
  frameDisabled = DisabledFrameColour();
}

SDrawDevice* SDrawing::GetDevice() { return device; }

void SDrawing::SetDevice(SDrawDevice* newDevice) {
  // What is pending belongs to the old device. Sending it also clears the tracked GC state, so the
  // next batched call reads the new device's target.
  FlushBatch();
  device = newDevice;
}

void SDrawing::InitDrawing(SControl* owner, SDrawing* /*unused*/) {
  // Besides sending the rectangles, this drops the batch's tracked state. TrackBatch recognises a
  // device by its address, and a new device may get the address of the deleted one.
  FlushBatch();
  delete device;
  device = new SDrawDevice(WindowOf(owner));
  control = owner;
}

void SDrawing::CleanDrawing() {
  FlushBatch();
  delete device;
  device = nullptr;
}

// The flush keeps the drawing order and also brings the GC up to date with batched pen and brush
// changes. Without it, a later Send would write its older copy of the state over whatever the
// caller sets on the GC now.
SDrawing::DrawTarget SDrawing::Target() {
  FlushBatch();
  return CurrentTarget();
}

// TrackBatch uses this form, since it needs the target while rectangles are still being collected.
SDrawing::DrawTarget SDrawing::CurrentTarget() {
  DrawTarget t;
  if (device == nullptr) return t;
  t.display = CurrentDisplay();
  t.gc = device->Get();
  t.drawable = device->GetDrawable();
  return t;
}

// Changes only the stored colours; the GC foreground follows when SetForegroundColour, a pen, a
// brush or a text colour is set.
void SDrawing::SetColours(int backgroundNormalPixel, int backgroundActivePixel, int parentBackgroundPixel,
                          int foregroundNormalPixel, int foregroundActivePixel, int textNormalPixel,
                          int textActivePixel) {
  background = backgroundNormal = backgroundNormalPixel;
  backgroundActive = backgroundActivePixel;
  parentBackground = parentBackgroundPixel;
  foreground = foregroundNormal = foregroundNormalPixel;
  foregroundActive = foregroundActivePixel;
  textNormal = textNormalPixel;
  textActive = textActivePixel;
  frameNormal = frameActive = backgroundNormalPixel;
  frameDisabled = DisabledFrameColour();
}

void SDrawing::SetBackgroundColour(bool active) { background = active ? backgroundActive : backgroundNormal; }

void SDrawing::SetBackgroundColour(int pixel) { background = pixel; }

// The colour stored also becomes the current one, so setting the active background switches the
// drawing to it.
void SDrawing::SetBackground(int pixel, bool active) {
  if (active) {
    backgroundActive = pixel;
  } else {
    backgroundNormal = pixel;
  }
  SetBackgroundColour(active);
}

void SDrawing::SetBackgroundMode(bool /*mode*/) {}

int SDrawing::GetBackgroundColour() { return background; }

int SDrawing::GetParentBackgroundColour() { return parentBackground; }

void SDrawing::SetForegroundColour(bool active) {
  foreground = active ? foregroundActive : foregroundNormal;
  const DrawTarget t = Target();
  if (!t) return;
  XSetForeground(t.display, t.gc, XPixel(foreground));
}

int SDrawing::GetForegroundColour() { return foreground; }

int SDrawing::GetFrameColour(bool enabled, bool highlighted) {
  // Disabled wins over highlighted.
  if (!enabled) return frameDisabled;
  return highlighted ? frameActive : frameNormal;
}

void SDrawing::SetFrameColour(int normal, int active, int disabled) {
  frameNormal = normal;
  frameActive = active;
  frameDisabled = disabled;
}

void SDrawing::SetFillMode(int rule) {
  // Setting the same rule twice makes both fields equal, so the earlier rule is lost. The fields
  // change even without a target, and SetDevice does not pass them on to a new device.
  previousFillMode = fillMode;
  fillMode = rule;
  const DrawTarget t = Target();
  if (!t) return;
  XSetFillRule(t.display, t.gc, rule);
}

int SDrawing::GetFillMode() { return fillMode; }

void SDrawing::SetFillStyle(int style) {
  fillStyle = style;
  const DrawTarget t = Target();
  if (!t) return;
  XSetFillStyle(t.display, t.gc, style);
}

int SDrawing::GetFillStyle() { return fillStyle; }

void SDrawing::SetLogic(int code) {
  logic = code;
  // Rectangles already collected go out with the old function; the next batch reads the new one
  // back from the GC.
  const DrawTarget t = Target();
  if (!t) return;
  XSetFunction(t.display, t.gc, XFunctionOf(code));
}

void SDrawing::DrawBackground(const Rectangle& r, bool parent) {
  const int colour = parent ? GetParentBackgroundColour() : GetBackgroundColour();
  if (globals == nullptr) return;
  // The pen and brush stay set after the fill, so callers must choose their own again before
  // drawing further.
  SetPen(statdata.FindPen(colour));
  SetBrush(statdata.FindBrush(colour));
  FillRect(r);
}

void SDrawing::SetPen(SDrawPen* pen) {
  // In a batch the change goes to the batch's copy of the GC state, so rectangles of several
  // colours can be collected without a flush. BatchPen returns false when the target cannot draw,
  // and the device then takes the pen.
  if (Batching() && BatchPen(pen)) return;
  if (device != nullptr) device->SetPen(pen);
}

// The GC takes the same attributes as on the device itself.
void SDrawing::SetBrush(SDrawBrush* newBrush) {
  brush = newBrush;
  if (Batching() && BatchBrush(brush)) return;
  if (device != nullptr) device->SetBrush(brush);
}

// Goes straight to the device even in a batch: the font is not among the GC attributes a batch
// tracks, so Send leaves it alone.
void SDrawing::SetFont(SDrawFont* newFont) {
  font = newFont;
  if (device != nullptr) device->SetFont(font);
}

void SDrawing::SetTextColour(int pixel, bool active) {
  if (active) {
    textActive = pixel;
  } else {
    textNormal = pixel;
  }
  const DrawTarget t = Target();
  if (!t) return;
  // Text shares the GC foreground with pens and brushes, so one set after this call replaces the
  // text colour.
  XSetForeground(t.display, t.gc, XPixel(pixel));
}

int SDrawing::GetTextColour(bool active) { return active ? textActive : textNormal; }

SDrawFont* SDrawing::TextFont() const { return font != nullptr && font->Loaded() ? font : nullptr; }

// The height comes from the font and not from the letters: with an ascent of 11 and a descent of
// 3, both "a" and "g" measure 14. Outputs that are not null are written on every path, as 0 when
// nothing can be measured.
void SDrawing::GetTextDimensions(const char* text, int* width, int* height, SDrawFont* measureFont) {
  int w = 0;
  int h = 0;
  if (text != nullptr && text[0] != 0 && measureFont != nullptr && measureFont->Loaded()) {
    XTextExtents(measureFont->metrics, text, static_cast<int>(std::strlen(text)), &direction, &ascent, &descent2,
                 &overall);
    w = overall.width;
    h = ascent + descent2;
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

}  // namespace quil::gui::context
