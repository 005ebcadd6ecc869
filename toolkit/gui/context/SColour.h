// Colour values that carry no pixel: a four-component colour and a small fixed palette.
#pragma once

#include <vector>

namespace quil::gui {

// Red, green, blue and alpha on a 0 to 255 scale, in single precision.
class SColour {
 public:
  float red;
  float green;
  float blue;
  float alpha;

  SColour();  // opaque white
  SColour(float r, float g, float b, float a);
  SColour(int r, int g, int b, int a);
  SColour(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
};

// Eight pixels allocated at construction: white, blue, yellow, red, magenta, cyan,
// chartreuse and cream, in this order.
class SColourListSimple {
 public:
  std::vector<int> pixels;

  SColourListSimple();
};

}  // namespace quil::gui
