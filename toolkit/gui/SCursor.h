// One X cursor that belongs to one X window. The editor and the message window make the
// toolkit's default arrow for their top-level window; the event function sets it when the
// pointer enters a control and takes it off when the pointer leaves.
#pragma once

#include <X11/Xlib.h>

namespace quil::gui::context {
class SDrawBitmap;
}

namespace quil::gui {

// Shapes for SCursor(kind, window).
inline constexpr unsigned int kCursorInvisible = 0;
inline constexpr unsigned int kCursorArrow = 1;
inline constexpr unsigned int kCursorHand = 2;
inline constexpr unsigned int kCursorWatch = 3;

class SCursor {
 public:
  unsigned int kind;
  Window window;
  bool hidden;
  Cursor handle;  // owned

  SCursor();
  SCursor(unsigned int cursorKind, Window cursorWindow);
  virtual ~SCursor();
  SCursor(const SCursor&) = delete;
  SCursor& operator=(const SCursor&) = delete;

  virtual void Set();
  virtual void Free();

  // Makes the built-in 24 x 24 arrow (black outline, orange inside) when there is no
  // cursor yet. Does not set it on the window.
  void CreateDefault();
  // A cursor from two one-bit bitmaps of one size (white on black); the cursor takes both
  // and deletes them. Other bitmaps, or a hot spot outside them, make no cursor.
  SCursor* Create(context::SDrawBitmap* source, context::SDrawBitmap* mask, int hotX, int hotY);
  // Like CreateDefault, from a second built-in pair (a thick up-left arrow) cut to width x
  // height (1 to 24, else 24). The two pointers are not read.
  SCursor* Create(void* source, void* mask, int width, int height, int hotX, int hotY);
};

// The left-pointing arrow of the cursor font on the root window; nothing in the plug-in
// makes one.
class SCursorDefault : public SCursor {
 public:
  bool active;

  SCursorDefault();
  ~SCursorDefault() override = default;
  void Set() override;
  void Free() override;
};

}  // namespace quil::gui
