/*
 * Stores colour components as floats and builds a small list of server pixels. The components are
 * neither scaled nor clamped, so an integer 128 becomes 128.0.
 */
#include "toolkit/gui/context/SColour.h"

#include "toolkit/gui/context/SCOL.h"

namespace quil::gui {

SColour::SColour() : red(255.0f), green(255.0f), blue(255.0f), alpha(255.0f) {}

SColour::SColour(float r, float g, float b, float a) : red(r), green(g), blue(b), alpha(a) {}

SColour::SColour(int r, int g, int b, int a)
    : red(static_cast<float>(r)), green(static_cast<float>(g)), blue(static_cast<float>(b)),
      alpha(static_cast<float>(a)) {}

SColour::SColour(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
    : red(static_cast<float>(r)), green(static_cast<float>(g)), blue(static_cast<float>(b)),
      alpha(static_cast<float>(a)) {}

// Each entry goes through SCOL, so the display must be open before the list is built; without one,
// all eight pixels are 0.
SColourListSimple::SColourListSimple() {
  struct Rgb {
    int r, g, b;
  };
  static constexpr Rgb kColours[] = {{255, 255, 255}, {0, 0, 255},   {255, 255, 0},   {255, 0, 0},
                                     {255, 0, 255},   {0, 255, 255}, {128, 255, 0}, {255, 236, 200}};
  pixels.reserve(8);
  for (const Rgb& c : kColours) pixels.push_back(SCOL(c.r, c.g, c.b));
}

}  // namespace quil::gui
