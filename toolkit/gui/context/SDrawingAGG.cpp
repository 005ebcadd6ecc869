/*
 * Starts from SDrawing's default constructor, so nothing is drawn until a device is set.
 */
#include "toolkit/gui/context/SDrawingAGG.h"

namespace quil::gui::context {

SDrawingAGG::SDrawingAGG(int, SGlobals*, SDrawing*) : reservedA(0), reservedB(0) {}

SDrawingAGG::~SDrawingAGG() = default;

}  // namespace quil::gui::context
