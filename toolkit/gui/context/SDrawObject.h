// Retained drawing records that paint themselves into any drawing context on request:
// a background rectangle, an aligned text on it (with or without its own font), and a
// framed rectangle. They own no X resources.
#pragma once

#include "toolkit/data/datastring.h"
#include "toolkit/math/geom.h"

namespace quil::gui::context {
class SDrawFont;
class SDrawing;
}  // namespace quil::gui::context

namespace quil::gui {

class SDrawObject {
 public:
  math::geom::Rectangle<int, 2> rect;  // in the coordinates of the drawing painted into
  math::geom::Point<int, 2> offset;    // moves the background only
  int backgroundColour;
  int foregroundColour;  // the frame of SDrawRect

  SDrawObject();
  virtual ~SDrawObject() = default;

  // Paints the background in backgroundColour; the drawing's normal and current
  // background are the colour that was current before the call afterwards.
  virtual void Draw(context::SDrawing* d);
};

class STextObject : public SDrawObject {
 public:
  data::datastring<32, char> text;
  math::geom::Point<int, 2> textOffset;  // moves the text only
  int textColour;
  int alignment;  // as DrawLabel: 1 left, 2 top, 4 right, 8 bottom, 0 centred

  STextObject();

  // The background, then the text in the drawing's current font.
  void Draw(context::SDrawing* d) override;
};

class STextObjectX : public STextObject {
 public:
  context::SDrawFont* font;  // not owned; the drawing keeps it afterwards

  STextObjectX();

  void Draw(context::SDrawing* d) override;
};

class SDrawRect : public SDrawObject {
 public:
  bool filled;

  SDrawRect();

  // Filled with backgroundColour when filled, always outlined in foregroundColour.
  void Draw(context::SDrawing* d) override;
};

}  // namespace quil::gui
