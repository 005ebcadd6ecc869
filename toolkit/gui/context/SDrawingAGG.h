#pragma once

#include "toolkit/gui/context/SDrawing.h"

namespace quil::gui::context {

// A drawing that a different back end would fill in; it makes no device and keeps none
// of its arguments.
class SDrawingAGG : public SDrawing {
 public:
  unsigned int reservedA;
  unsigned int reservedB;

  SDrawingAGG(int unused, SGlobals* unusedGlobals, SDrawing* unusedParent);
  ~SDrawingAGG() override;
};

}  // namespace quil::gui::context
