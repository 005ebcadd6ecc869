// A button: a label with a value (0 off, 1 on), a behaviour type that decides how presses
// change it, hover feedback on its frame, an optional caption for the on state and
// optional face images.
#pragma once

#include "toolkit/gui/widgets/SIHoverable.h"
#include "toolkit/gui/widgets/SIValueHolder.h"
#include "toolkit/gui/widgets/SLabel.h"

namespace quil::gui::context {
class SDrawBitmap;
class SDrawMemoryDevice;
}  // namespace quil::gui::context

namespace quil::gui {

// Behaviour bits of SButton::type.
inline constexpr int kButtonNoLeftToggle = 0x01;  // a left press leaves the value alone
inline constexpr int kButtonMomentary = 0x02;     // release or leaving turns 1 back to 0, silently
inline constexpr int kButtonNotifyOff = 0x04;     // switching off notifies
inline constexpr int kButtonClick = 0x08;         // every press notifies and springs back
inline constexpr int kButtonMenu = 0x10;          // a press opens the window's menu below it
inline constexpr int kButtonFaces = 0x20;         // face images in use (SetBitmaps)
inline constexpr int kButtonNotifyOff2 = 0x40;    // as kButtonNotifyOff

template <bool Variant>
class SButton;

template <>
class SButton<false> : public SLabel<false>, public SIHoverable, public SIValueHolder<int> {
 public:
  int type = 2;                                            // behaviour bits, above
  int labelColourActive;                                   // text pixel while on and enabled
  String alternativeLabel;                                 // caption for the on state
  bool useAlternative = false;
  context::SDrawBitmap* faceNormal = nullptr;              // owned; value 0
  context::SDrawBitmap* faceActive = nullptr;              // owned; value 1 and above
  context::SDrawMemoryDevice* faceNormalDevice = nullptr;  // owned
  context::SDrawMemoryDevice* faceActiveDevice = nullptr;  // owned
  bool resetFlag = false;  // set by Reset, cleared by the mouse handling

  SButton(SGlobals* globals, SControl* parent, unsigned int id, const char* name, int style, int x, int y, int w,
          int h, Window parentXWindow, bool flag);

  ~SButton() override;
  void SetType(int behaviour) override;
  // Off with notification; the next menu press is then ignored once.
  void Reset() override;
  void Toggle() override;
  // Back to rest without events: no grab, no hover, a momentary button off; then drawn.
  void ClearState() override;
  void Draw(const Rect2& r) override;
  void DrawOutlines(const Rect2& r) override;
  // Takes both bitmaps; they are used only when both have a pixmap, else deleted.
  void SetBitmaps(context::SDrawBitmap* normal, context::SDrawBitmap* active) override;
  void MouseStateChanged(bool* state, int code) override;
  void Highlight(bool on, int colour, int a, int b) override;
  // The active text colour follows the normal one.
  void SetLabelColours(int normal, int disabled) override;
  int GetLabelColour() override;
  void DrawLabel() override;

  void SetHoverColours(int normal, int active) override;
  virtual void SetLabelColourActive(int pixel);
  virtual void SetLabelAlternative(const char* text, bool use);
  // Face images from XPM data, w x h.
  virtual void SetBitmaps(void* normal, void* active, int w, int h);
  // A changed value is stored, drawn and, with notify, sent to listeners (type 3, kind 1).
  bool SetValue(int v, bool notify) override;
  int GetValue() override;

 private:
  void DeleteFaces();
  void UseFaces(context::SDrawBitmap* normal, context::SDrawBitmap* active);
  // Whether the event being handled happened inside the window (edges included).
  void PointerCheck();
  // The flash of a click button for a right or middle press: on, event, off.
  void ClickFlash(int eventValue);
  void PressMenu();
  void PressLeft();
  void PressRight();
  void PressMiddle();
};

}  // namespace quil::gui
