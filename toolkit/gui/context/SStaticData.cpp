#include "toolkit/gui/context/SStaticData.h"

#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"

using quil::gui::context::SDrawBrush;
using quil::gui::context::SDrawPen;

// Constructed before the shared object's load sequence fills it (that sequence is an
// ordinary static object, which runs after every object with an init priority).
SStaticData statdata __attribute__((init_priority(1000)));

namespace {

struct BuiltinColour {
  int r, g, b;
};

// Indexed by colour id.
constexpr BuiltinColour kBuiltinColours[SColourTable::kCapacity] = {
    {255, 255, 255},  // 0 white
    {255, 255, 0},    // 1 yellow
    {255, 128, 0},    // 2 orange
    {128, 64, 0},     // 3 brown
    {255, 0, 0},      // 4 red
    {100, 0, 0},      // 5 dark red
    {64, 0, 0},       // 6 deep red
    {255, 0, 255},    // 7 magenta
    {128, 0, 255},    // 8 violet
    {172, 128, 255},  // 9 lavender
    {0, 0, 255},      // 10 blue
    {0, 128, 255},    // 11 azure
    {0, 255, 255},    // 12 cyan
    {0, 255, 0},      // 13 green
    {0, 128, 0},      // 14 dark green
    {0, 64, 0},       // 15 deep green
    {128, 255, 0},    // 16 chartreuse
    {192, 255, 0},    // 17 lime
    {255, 236, 200},  // 18 cream
    {128, 128, 128},  // 19 grey
    {0, 0, 0},        // 20 black
    {247, 231, 168},  // 21 pale gold
    {236, 213, 123},  // 22 gold
    {138, 145, 150},  // 23 blue grey
    {77, 81, 84},     // 24 slate
    {22, 22, 22},     // 25 near black
    {44, 44, 44},     // 26 charcoal
    {66, 66, 66},     // 27 dark grey
    {90, 90, 90},     // 28 mid grey
};

}  // namespace

void SColourTable::Append(int pixel) {
  if (count >= capacity) return;
  storage[write] = pixel;
  ++count;
  write = write + 1 < capacity ? write + 1 : 0;
}

int SColourTable::Get(int id) const { return id >= 0 && id < kCapacity ? storage[id] : 0; }

void SStaticData::AddColours() {
  if (quil::gui::CurrentDisplay() == nullptr) return;
  for (const BuiltinColour& c : kBuiltinColours) colours.Append(quil::gui::SCOL(c.r, c.g, c.b));
}

void SStaticData::Release() {
  fonts.DeleteAll();
  brushes.DeleteAll();
  pens.DeleteAll();
}

SDrawPen* SStaticData::FindPen(int colour) {
  for (SDrawPen* const pen : pens.items) {
    if (pen != nullptr && pen->colour == colour) return pen;
  }
  SDrawPen* const pen = new SDrawPen(colour, 1, false);
  pens.Add(pen);
  return pen;
}

SDrawBrush* SStaticData::FindBrush(int colour) {
  for (SDrawBrush* const brush : brushes.items) {
    if (brush != nullptr && brush->EffectiveColour() == colour) return brush;
  }
  SDrawBrush* const brush = new SDrawBrush(colour, SDrawBrush::kSolid, nullptr);
  brushes.Add(brush);
  return brush;
}

quil::gui::context::SDrawFont* SStaticData::FindFont(int size, bool bold) {
  for (quil::gui::context::SDrawFont* const font : fonts.items) {
    if (font != nullptr && font->size == size && font->bold == bold && !font->italic) return font;
  }
  auto* const font = new quil::gui::context::SDrawFont(size, bold, false, false, nullptr);
  fonts.Add(font);
  return font;
}
