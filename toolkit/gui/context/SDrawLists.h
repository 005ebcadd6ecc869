// Growable lists of pens, brushes and fonts. The plain lists only hold pointers; the
// owned lists also delete what they hold.
#pragma once

#include <vector>

#include "toolkit/gui/context/SDrawBrush.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawPen.h"

namespace quil::gui::context {

template <typename T>
class SPointerList {
 public:
  std::vector<T*> items;

  virtual ~SPointerList() = default;

  void Add(T* item) { items.push_back(item); }
  int Count() const { return static_cast<int>(items.size()); }
  // Null for an index outside the list.
  T* Get(int index) const {
    return index >= 0 && index < Count() ? items[static_cast<std::size_t>(index)] : nullptr;
  }

 protected:
  // Deletes every element in index order, nulling each slot, then empties the list.
  void DeleteItems() {
    for (T*& item : items) {
      delete item;
      item = nullptr;
    }
    items.clear();
  }
};

class SPenList : public SPointerList<SDrawPen> {};
class SBrushList : public SPointerList<SDrawBrush> {};
class SFontList : public SPointerList<SDrawFont> {};

class SPenListOwned : public SPenList {
 public:
  ~SPenListOwned() override { DeleteItems(); }
  void DeleteAll() { DeleteItems(); }
};

// A brush deletes its pattern bitmap with it.
class SBrushListOwned : public SBrushList {
 public:
  ~SBrushListOwned() override { DeleteItems(); }
  void DeleteAll() { DeleteItems(); }
};

// A font unloads its server font with it.
class SFontListOwned : public SFontList {
 public:
  ~SFontListOwned() override { DeleteItems(); }
  void DeleteAll() { DeleteItems(); }
};

}  // namespace quil::gui::context
