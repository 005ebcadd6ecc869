/*
 * Shows and edits a square grid of 16-bit cells that live elsewhere: the widget holds a pointer to
 * each. Zero means not connected, and connecting writes 0xFFFF. Every access goes through CellRef,
 * which checks the bounds.
 */
#include <cstring>

#include "editor/SButtonMatrix.h"
#include "plugin/SharedAccess.h"

using quil::gui::Point2;
using quil::gui::Rect2;

SButtonMatrix16::SButtonMatrix16(SGlobals* g, quil::gui::SControl* p, int id, const char* name, int style, int x,
                                 int y, int width, int height, Window parentWindow)
    : SButtonMatrix(g, p, id, name, style, x, y, width, height, parentWindow) {
  std::memset(cellRefs, 0, sizeof(cellRefs));
  UseGrid(kSize, width, height);
}

std::uint16_t* SButtonMatrix16::CellRef(int x, int y) const {
  if (x < 0 || x >= kSize || y < 0 || y >= kSize) return nullptr;
  // Cells of one x lie together, so (1, 0) is entry kSize. An entry still null from the
  // constructor looks to callers like a position outside the grid.
  return cellRefs[x * kSize + y];
}

// The cells may be shared with another thread, as a program's routes are.
bool SButtonMatrix16::IsConnected(int x, int y) {
  const std::uint16_t* const cell = CellRef(x, y);
  return cell != nullptr && SharedLoad(*cell) != 0;
}

void SButtonMatrix16::Store(int x, int y, std::uint16_t value) {
  std::uint16_t* const cell = CellRef(x, y);
  if (cell == nullptr) return;
  // Stored before the refresh, so that a redraw finds the new value.
  SharedStore(*cell, value);
  RefreshArea(static_cast<unsigned int>(x * kSize + y));
}

void SButtonMatrix16::SetConnection(int x, int y) { Store(x, y, 0xFFFF); }

void SButtonMatrix16::ResetConnection(int x, int y, bool) { Store(x, y, 0); }

void SButtonMatrix16::DrawLabels() { DrawPortLabels(Point2{100, 20}, Rect2{20, 72, 50, 240}); }
