/*
 * Keeps the 128 x 128 routing as single bits in a program record owned elsewhere, reached through
 * pointers that Bind sets. Row y of column x is bit y % 32 of word y / 32, so row 70 is bit 6 of
 * word 2. An edit writes the route bit, then resets mask and map where that applies, then counts
 * the edit, and last asks for a repaint of the cell.
 */
#include <bit>
#include <cstring>

#include "editor/SButtonMatrix.h"
#include "plugin/RoutePlan.h"
#include "plugin/SharedAccess.h"
#include "plugin/ValueMapBank.h"
#include "plugin/VSTPluginProgram.h"

using quil::gui::Point2;
using quil::gui::Rect2;

SButtonMatrix128::SButtonMatrix128(SGlobals* g, quil::gui::SControl* p, int id, const char* name, int style, int x,
                                   int y, int width, int height, Window parentWindow)
    : SButtonMatrix(g, p, id, name, style, x, y, width, height, parentWindow) {
  // Null pointers make the matrix usable before Bind: it reads as empty.
  std::memset(routeWords, 0, sizeof(routeWords));
  std::memset(maskRefs, 0, sizeof(maskRefs));
  UseGrid(kSize, width, height);
}

// The program has to outlive its use here, as only addresses are kept. Nothing is repainted; the
// caller does that.
void SButtonMatrix128::Bind(VSTPluginProgram& program, ValueMapBank* maps, int mapsProgram, RoutingEdits* edits) {
  maps_ = maps;
  edits_ = edits;
  mapsProgram_ = mapsProgram;
  for (int x = 0; x < kSize; ++x) {
    for (int k = 0; k < 4; ++k) routeWords[x][k] = &program.routes[x][k];
    for (int y = 0; y < kSize; ++y) maskRefs[x * kSize + y] = &program.channelMasks[x][y];
  }
}

std::uint32_t* SButtonMatrix128::RouteWord(int x, int y) const {
  if (x < 0 || x >= kSize || y < 0 || y >= kSize) return nullptr;
  return routeWords[x][y / 32];
}

std::uint16_t* SButtonMatrix128::MaskRef(int x, int y) const {
  if (x < 0 || x >= kSize || y < 0 || y >= kSize) return nullptr;
  return maskRefs[x * kSize + y];
}

// The program record is shared with the audio thread: every access is atomic, in place.
bool SButtonMatrix128::IsConnected(int x, int y) {
  const std::uint32_t* const word = RouteWord(x, y);
  return word != nullptr && (SharedLoad(*word) & (1u << (y % 32))) != 0;
}

// A whole word of the column at a time: empty stretches cost one load per 32 rows.
int SButtonMatrix128::NextConnected(int x, int y) {
  const int end = rows < kSize ? rows : kSize;
  if (x < 0 || x >= kSize || y < 0) return rows;
  while (y < end) {
    const std::uint32_t* const word = routeWords[x][y / 32];
    // The shift drops the rows before y: from row 70, a route at row 75 becomes bit 5, and 70 + 5
    // = 75.
    const std::uint32_t bits = word != nullptr ? SharedLoad(*word) >> (y % 32) : 0;
    if (bits != 0) {
      y += std::countr_zero(bits);
      // A hit past the grid's end counts as none.
      return y < end ? y : rows;
    }
    // Goes to the start of the next word: 70 becomes 96.
    y = (y / 32 + 1) * 32;
  }
  return rows;
}

bool SButtonMatrix128::IsMapped(int x, int y) {
  return maps_ != nullptr && x >= 0 && x < kSize && y >= 0 && y < kSize && maps_->IsMapped(mapsProgram_, x * kSize + y);
}

// Does not check the cell; callers have passed the range check in RouteWord.
void SButtonMatrix128::RemoveMap(int x, int y) {
  if (maps_ != nullptr) maps_->Remove(mapsProgram_, x * kSize + y);
}

void SButtonMatrix128::SetConnection(int x, int y) {
  std::uint32_t* const word = RouteWord(x, y);
  if (word == nullptr) return;
  SharedSetBits(*word, std::uint32_t{1} << (y % 32));
  if (nodeSelection) {
    std::uint16_t* const mask = MaskRef(x, y);
    if (mask != nullptr) SharedStore(*mask, std::uint16_t{0});
    RemoveMap(x, y);
  }
  // Comes after the bit, mask and map are written, so a count does not stand for a half-made
  // change.
  if (edits_ != nullptr) edits_->Note();
  RefreshArea(static_cast<unsigned int>(x * kSize + y));
}

void SButtonMatrix128::ResetConnection(int x, int y, bool keepMask) {
  std::uint32_t* const word = RouteWord(x, y);
  if (word == nullptr) return;
  SharedClearBits(*word, std::uint32_t{1} << (y % 32));
  // keepMask spares the value map along with the mask.
  if (nodeSelection && !keepMask) {
    std::uint16_t* const mask = MaskRef(x, y);
    if (mask != nullptr) SharedStore(*mask, std::uint16_t{0});
    RemoveMap(x, y);
  }
  if (edits_ != nullptr) edits_->Note();
  RefreshArea(static_cast<unsigned int>(x * kSize + y));
}

// Fixed pixel positions: they do not scale with the control's size.
void SButtonMatrix128::DrawLabels() { DrawPortLabels(Point2{265, 30}, Rect2{50, 230, 70, 430}); }
