/*
 * Turns mouse codes into changes of the button's value and into click events, and paints the
 * result. MouseStateChanged hands each press to the handler for its mouse button, which reads the
 * behaviour bits in type and goes on to Toggle, ClickFlash or the menu. SetValue is the path that
 * stores, redraws and notifies together; code that assigns value directly does so to change it
 * without an event. Draw then chooses between face images and text by the same type bits and
 * value, and DrawOutlines adds the frame from highlighted and hovering.
 */
#include "toolkit/gui/widgets/SButton.h"

#include "toolkit/gui/SInput.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawing.h"

namespace quil::gui {

using context::SDrawBitmap;
using context::SDrawMemoryDevice;

SButton<false>::SButton(SGlobals* g, SControl* p, unsigned int i, const char* n, int st, int x, int y, int w, int h,
                        Window parentXWindow, bool flag)
    : SLabel<false>(g, p, i, n, st, x, y, w, h, parentXWindow, flag), labelColourActive(SCOL(255, 255, 255)) {
  style |= kStyleCrossingOutlines;
}

SButton<false>::~SButton() { DeleteFaces(); }

// Devices first: each one draws from its image.
void SButton<false>::DeleteFaces() {
  delete faceNormalDevice;
  faceNormalDevice = nullptr;
  delete faceActiveDevice;
  faceActiveDevice = nullptr;
  // One image may serve both states. The comparison has to come before the first delete, and it
  // keeps that image from being deleted twice.
  const bool shared = faceActive == faceNormal;
  delete faceNormal;
  if (!shared) delete faceActive;
  faceNormal = nullptr;
  faceActive = nullptr;
}

// Takes both images; they become the faces only when both hold a pixmap.
void SButton<false>::UseFaces(SDrawBitmap* normal, SDrawBitmap* active) {
  const bool usable = normal != nullptr && active != nullptr && normal->pixmap != 0 && active->pixmap != 0;
  if (!usable) {
    // With the bit cleared, Draw falls back to background and text.
    type &= ~kButtonFaces;
    const bool shared = active == normal;
    delete normal;
    if (!shared) delete active;
    return;
  }
  // Both callers have run DeleteFaces by now; assigning over images still held would leak them.
  faceNormal = normal;
  faceActive = active;
  type |= kButtonFaces;
  context::SDrawDevice* const device = drawing != nullptr ? drawing->GetDevice() : nullptr;
  faceNormalDevice = new SDrawMemoryDevice(device, faceNormal);
  faceActiveDevice = new SDrawMemoryDevice(device, faceActive);
}

void SButton<false>::SetBitmaps(void* normal, void* active, int w, int h) {
  // The old faces go even when the new data is null, so passing null is the way back to a text
  // button.
  DeleteFaces();
  if (normal == nullptr || active == nullptr) {
    type &= ~kButtonFaces;
    return;
  }
  UseFaces(new SDrawBitmap(normal, w, h, false), new SDrawBitmap(active, w, h, false));
}

void SButton<false>::SetBitmaps(SDrawBitmap* normal, SDrawBitmap* active) {
  // Handing back the images the button already holds must not delete them first.
  if (normal == faceNormal) faceNormal = nullptr;
  if (active == faceActive) faceActive = nullptr;
  // Covers swapped images: holding A and B, a call with (B, A) clears both members here and in the
  // next line, so DeleteFaces removes only the devices and UseFaces gets live images.
  if (normal == faceActive) faceActive = nullptr;
  if (active == faceNormal) faceNormal = nullptr;
  DeleteFaces();
  UseFaces(normal, active);
}

// Replaces all the bits, kButtonFaces included, so a behaviour without that bit turns face drawing
// off until SetBitmaps sets it again.
void SButton<false>::SetType(int behaviour) { type = behaviour; }

void SButton<false>::SetHoverColours(int normal, int active) { SIHoverable::SetHoverColours(normal, active); }

void SButton<false>::SetLabelColours(int normal, int disabled) {
  SLabel<false>::SetLabelColours(normal, disabled);
  labelColourActive = normal;
}

// Call this after SetLabelColours, which overwrites the active colour with the normal one.
void SButton<false>::SetLabelColourActive(int pixel) { labelColourActive = pixel; }

int SButton<false>::GetLabelColour() {
  if (!Enabled()) return labelColourDisabled;
  // Only exactly 1 selects the active colour, whereas Draw shows the active face for any value
  // other than 0.
  return value == 1 ? labelColourActive : labelColour;
}

void SButton<false>::SetLabelAlternative(const char* text, bool use) {
  alternativeLabel = text != nullptr ? text : "";
  useAlternative = use;
}

void SButton<false>::Highlight(bool on, int colour, int a, int b) { SLabel<false>::Highlight(on, colour, a, b); }

bool SButton<false>::SetValue(int v, bool notify) {
  if (v == value) return false;
  // Stored before the redraw and the event, so both Draw and a listener asking for the value see
  // the new one.
  value = v;
  SetDrawingMode(v != 0);
  Refresh();
  if (notify) SendEvent(kEventClick, kEventKindValue, GetValue(), 0.0f, nullptr, this, nullptr);
  return true;
}

int SButton<false>::GetValue() { return value; }

void SButton<false>::Reset() {
  SetValue(0, true);
  // Set even if the value was already 0 and no event went out. Moving or leaving with the pointer
  // clears it as well as a press.
  resetFlag = true;
}

// From 0 a plain button goes to 1 with an event; a menu button does so only if it has a menu that
// is not showing. From any other value it goes to 0, with an event only if a notify-off bit is
// set: type 0x02 switches off silently, type 0x42 reports it.
void SButton<false>::Toggle() {
  if (value == 0) {
    if ((type & kButtonMenu) == 0) {
      SetValue(1, true);
      return;
    }
    if (menu != nullptr && !menuShown) {
      // The menu hangs from the lower left corner: a button 24 pixels high starts from (0, 24) in
      // its own coordinates.
      Point2 corner{0, windowRect.Height()};
      GetClient2Screen(corner);
      ShowMenu(corner);
      SetValue(1, true);
      return;
    }
    resetFlag = false;
    CloseMenu();
    return;
  }
  if ((type & kButtonMenu) != 0) CloseMenu();
  SetValue(0, (type & (kButtonNotifyOff | kButtonNotifyOff2)) != 0);
}

void SButton<false>::ClearState() {
  CloseTip();
  // Releasing clears the process-wide capture and ungrabs the pointer: only a button that
  // holds the grab may do that, or it would take another control's grab away.
  const bool holdsGrab = capture.load() == this || (input != nullptr && input->mouseState[context::kMouseGrabbed]);
  if ((style & kStyleGrabOnPress) != 0 && holdsGrab) MouseReleaseCapture();
  if (input != nullptr) input->Reset();
  MouseTracker(false);
  hovering = false;
  // Assigned directly because SetValue with notify would tell listeners, and this reset must stay
  // silent.
  if ((type & kButtonMomentary) != 0 && value != 0) value = 0;
  Draw(clientRect);
}

void SButton<false>::DrawLabel() {
  if (lines.empty() || font == nullptr || drawing == nullptr) return;
  drawing->SetFont(font);
  drawing->SetTextColour(GetLabelColour(), value > 0);
  // The alternative is drawn as one text over the whole client rectangle, without being split into
  // lines. It still needs a normal label, since empty lines return above.
  if (value == 1 && useAlternative) {
    DrawOneLine(alternativeLabel, clientRect);
    return;
  }
  DrawLines();
}

void SButton<false>::Draw(const Rect2&) {
  if (drawing == nullptr) return;
  const Rect2 client = clientRect;
  if ((type & kButtonFaces) != 0) {
    SDrawMemoryDevice* const face = value != 0 ? faceActiveDevice : faceNormalDevice;
    if (face != nullptr) drawing->DrawMemory(face, Point2{0, 0}, client);
  } else {
    // Must precede FillRoundedFace, which reads the background colour back from the drawing.
    drawing->SetBackgroundColour(value > 0);
    if ((style & kStyleRounded) != 0) {
      FillRoundedFace(client);
    } else {
      drawing->DrawBackground(client, false);
    }
    DrawLabel();
  }
  DrawOutlines(client);
}

// Highlight wins over hover, and hover over the style's frame. Unlike a label, a button draws an
// outline in every case, so the last branch paints over a hover or highlight frame that no longer
// applies.
void SButton<false>::DrawOutlines(const Rect2& r) {
  if (drawing == nullptr) return;
  int colour = 0;
  if (highlighted) {
    colour = highlightColour;
  } else if (hovering) {
    colour = value < 1 ? hoverColourNormal : hoverColourActive;
  } else if ((style & kStyleOutlineFrame) != 0) {
    colour = static_cast<int>(GetFrameColour(Enabled(), value > 0));
  } else {
    colour = drawing->GetParentBackgroundColour();  // the outline blends into the surroundings
  }
  UsePen(colour);
  OutlineShape(r);
}

void SButton<false>::PointerCheck() {
  if (input == nullptr) return;
  // Where the event being handled happened, not where the pointer is by now.
  const int x = input->eventX;
  const int y = input->eventY;
  const bool inside = x >= 0 && x <= windowRect.Width() && y >= 0 && y <= windowRect.Height();
  input->mouseState[context::kMouseInside] = inside;
  hovering = inside;
}

void SButton<false>::ClickFlash(int eventValue) {
  SetDrawingMode(true);
  Refresh();
  SendEvent(kEventClick, kEventKindValue, eventValue, 0.0f, nullptr, this, nullptr);
  // Undoes whatever a listener did to the value during the event, so the button ends at 0.
  value = 0;
  SetDrawingMode(false);
  Refresh();
  PointerCheck();
  RefreshOutlines();
}

void SButton<false>::PressLeft() {
  hovering = true;
  if ((type & kButtonClick) != 0) {
    Toggle();
    // Toggle has just sent the event for 1; assigning 0 directly makes the button spring back
    // without a second event and leaves it ready for the next press.
    value = 0;
    SetDrawingMode(false);
    PointerCheck();
    Refresh();
    return;
  }
  if ((type & kButtonMenu) != 0) {
    PressMenu();
    return;
  }
  // Tested last, so the bit has no effect on click or menu buttons.
  if ((type & kButtonNoLeftToggle) != 0) return;
  Toggle();
}

// A press that comes right after the menu closed (or while it is open) only clears the
// flag, so that the click that closed the menu does not open it again.
void SButton<false>::PressMenu() {
  if (value != 0 || resetFlag) {
    resetFlag = false;
    return;
  }
  Toggle();
}

void SButton<false>::PressRight() {
  if ((type & kButtonMenu) != 0) PressMenu();
  hovering = true;
  if ((type & kButtonClick) != 0) ClickFlash(3);
}

void SButton<false>::PressMiddle() {
  if ((type & kButtonMenu) != 0) {
    CloseMenu();
    // Notifies whether or not a notify-off bit is set, but sends nothing if the value was already
    // 0.
    SetValue(0, true);
    return;
  }
  hovering = true;
  if ((type & kButtonClick) != 0) ClickFlash(2);
}

void SButton<false>::MouseStateChanged(bool* state, int code) {
  // Calls SControl and not SLabel, whose handler would report the same press a second time through
  // ReportClick.
  SControl::MouseStateChanged(state, code);
  switch (code) {
    case context::kMouseEntered:
      hovering = true;
      RefreshOutlines();
      return;
    case context::kMouseMoving:
      // Restores hover after ClearState or PointerCheck dropped it, without redrawing the outline
      // on each move.
      if (!hovering) {
        hovering = true;
        RefreshOutlines();
      }
      resetFlag = false;
      return;
    case context::kMouseLeft:
      if ((type & kButtonMomentary) != 0 && value == 1) Toggle();
      hovering = false;
      RefreshOutlines();
      resetFlag = false;
      return;
    case context::kMouseLeftDown:
    // A double press acts like a single one, so no click of a fast series is lost.
    case context::kMouseLeftDouble:
      PressLeft();
      return;
    case context::kMouseRightDown:
    case context::kMouseRightDouble:
      PressRight();
      return;
    case context::kMouseMiddleDown:
    case context::kMouseMiddleDouble:
      PressMiddle();
      return;
    case context::kMouseReleased:
      // If the pointer left first, the value is already 0 and this does nothing.
      if ((type & kButtonMomentary) != 0 && value == 1) Toggle();
      PointerCheck();
      RefreshOutlines();
      if ((type & kButtonMenu) != 0 && value == 0) resetFlag = false;
      return;
    default:
      return;
  }
}

}  // namespace quil::gui
