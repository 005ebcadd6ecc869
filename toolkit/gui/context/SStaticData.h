// The process-wide drawing resources: the built-in colour table and the shared pens,
// brushes and fonts.
#pragma once

#include "toolkit/gui/context/SDrawLists.h"

// A queue of at most 29 pixels over fixed storage. Appends beyond the capacity are
// dropped; lookups by id read the storage slot directly.
class SColourTable {
 public:
  static constexpr int kCapacity = 29;

  int write = 0;  // next slot to fill
  int read = 0;   // stays at the first slot
  int capacity = kCapacity;
  int count = 0;
  int storage[kCapacity] = {};

  void Append(int pixel);
  // The pixel in slot id; 0 for an id outside the table (a slot never filled is 0 too).
  int Get(int id) const;
};

class SStaticData {
 public:
  quil::gui::context::SPenListOwned pens;        // shared pens, one per colour, in creation order
  quil::gui::context::SBrushListOwned brushes;   // shared brushes, one per colour
  quil::gui::context::SFontListOwned fonts;      // fonts handed over by controls, kept until unload
  SColourTable colours;

  // Allocates the built-in colours on the current display; called once at load. Without
  // a display nothing is allocated and every id answers 0.
  void AddColours();
  // Deletes every font, brush and pen held, in this order; called at unload.
  void Release();

  // The pixel of a built-in colour, ids 0 to 28.
  int GetColour(int id) const { return colours.Get(id); }
  // The first pen or brush of that colour, created (width 1, solid) on first use. The
  // lists have no lock of their own: callers draw under the X display lock (the idle
  // thread's off-screen painting too), and that lock keeps lookups and appends apart.
  quil::gui::context::SDrawPen* FindPen(int colour);
  quil::gui::context::SDrawBrush* FindBrush(int colour);
  // The shared font of that size and weight (not italic), loaded and added on first use.
  quil::gui::context::SDrawFont* FindFont(int size, bool bold);
};

extern SStaticData statdata;

// The pixel value of palette colour `id`.
inline int ColourPixel(int id) { return statdata.GetColour(id); }
