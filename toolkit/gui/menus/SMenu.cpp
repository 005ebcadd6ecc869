/*
 * Keeps a menu's items and its visible state. Adopt makes the menu a click listener of each item,
 * and derived menus turn those clicks into indices with IsItemEvent and IndexOf. The items list
 * fixes the index order, while Add and Remove handle the same controls as children, so both must
 * change together. The globals record names the menu shown last until that menu hides or is
 * destroyed.
 */
#include "toolkit/gui/SMenu.h"

#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SInput.h"

namespace quil::gui {

SMenu::SMenu(SGlobals* g, SControl* p, unsigned int i, const char* n, int st, int x, int y, int w, int h,
             Window parentXWindow, bool flag)
    : SWindow(g, p, i, n, static_cast<int>(static_cast<unsigned int>(st) | kMenuStyle), x, y, w, h, parentXWindow,
              flag),
      width(w),
      height(h) {
  // IsItemEvent asks EventHandled, so without this every item click would be ignored.
  EnableEventHandler(kEventClick);
}

SMenu::~SMenu() {
  // The globals record outlives its menus: it must not keep pointing at this one.
  if (globals != nullptr && globals->menu == this) globals->menu = nullptr;
}

void SMenu::Show() {
  SWindow::Show();
  showing = true;
  if (globals != nullptr) globals->menu = this;
}

void SMenu::Hide() {
  SWindow::Hide();
  showing = false;
  // Only the menu that is current gives the place up: hiding a menu that was not shown
  // must not make another shown menu look closed.
  if (globals != nullptr && globals->menu == this) globals->menu = nullptr;
}

// Visibility follows the focus: losing it hides the menu and gives up its place in the globals
// record.
void SMenu::Focussing(bool focused) {
  SWindow::Focussing(focused);
  if (focused) {
    Show();
  } else {
    Hide();
  }
}

void SMenu::MouseStateChanged(bool* state, int code) {
  SWindow::MouseStateChanged(state, code);
  if (code == context::kMouseRightDown || code == context::kMouseRightDouble) Hide();
}

// Leaves the closing to the owner; without one, nothing happens and the menu stays as it is.
void SMenu::CloseMenu() {
  if (owner == nullptr) return;
  owner->CloseMenu();
  owner->Reset();
}

bool SMenu::Showing() { return showing; }

void SMenu::SetControl(SControl* control) { owner = control; }

void SMenu::Adopt(SControl* item) {
  item->AddEventListener(this, kEventClick);
  item->Show();
  Add(item);
}

void SMenu::AddItem(SControl* item) {
  if (item == nullptr) return;
  items.push_back(item);
  Adopt(item);
}

// An index equal to the item count appends: with three items, 3 is accepted and 4 is ignored.
void SMenu::InsertItem(SControl* item, unsigned int index) {
  if (item == nullptr || index > items.size()) return;
  items.insert(items.begin() + index, item);
  Adopt(item);
}

// Matches by id and then works on the listed control, not on the argument. The listener and the
// list entry go before Remove, which may destroy the control. Later items move down by one index.
void SMenu::RemoveItem(SControl* item, bool destroy) {
  if (item == nullptr) return;
  const int index = ItemAvailable(item->id);
  if (index < 0) return;
  SControl* const found = items[static_cast<std::size_t>(index)];
  found->RemoveEventListener(this, kEventClick);
  items.erase(items.begin() + index);
  Remove(found, destroy);
}

int SMenu::ItemAvailable(unsigned int itemId) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->id == itemId) return static_cast<int>(i);
  }
  return -1;
}

int SMenu::IndexOf(const SControl* sender) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == sender) return static_cast<int>(i);
  }
  return -1;
}

// Does not check that the sender is an item; IndexOf answers that with -1.
bool SMenu::IsItemEvent(const SEvent* event) const {
  return event != nullptr && event->sender != nullptr && event->type == kEventClick && EventHandled(event->type);
}

}  // namespace quil::gui
