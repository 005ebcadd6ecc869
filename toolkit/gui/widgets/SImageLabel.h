// A control that shows one XPM image (the editor's title logo) and reports clicks like a
// label (event type 3, kind 1: 1 left, 3 right, 2 middle).
#pragma once

#include "toolkit/gui/SWindow.h"

namespace quil::gui::context {
class SDrawBitmap;
class SDrawMemoryDevice;
}  // namespace quil::gui::context

namespace quil::gui {

class SImageLabel : public SWindow {
 public:
  context::SDrawBitmap* image = nullptr;              // owned
  context::SDrawMemoryDevice* imageDevice = nullptr;  // owned, over image

  SImageLabel(SGlobals* globals, SControl* parent, int id, const char* name, int style, int x, int y, int w, int h,
              Window parentXWindow);

  ~SImageLabel() override;
  // Copies the image to the window; no background, no outline.
  void Draw(const Rect2& r) override;
  void MouseStateChanged(bool* state, int code) override;

  // Replaces the image by one made from XPM data of w x h pixels.
  virtual void LoadBackground(void* xpm, int w, int h);

 private:
  void DeleteImage();
};

}  // namespace quil::gui
