// A popup menu: a window holding item controls (usually buttons), which it owns as its
// children and listens to (event type 3). A window owns at most one menu (SWindow::SetMenu)
// and shows it at a screen point (ShowMenu); the menu closes when it loses the focus, on a
// right click, or when its owner closes it. While shown it is its globals' current menu.
#pragma once

#include <vector>

#include "toolkit/gui/SWindow.h"
#include "toolkit/threading/SThread.h"

namespace quil::gui {

// Added to the caller's style: a popup that closes when it loses the focus.
inline constexpr unsigned int kMenuStyle = kStylePopup | kStyleMenu;
static_assert(kMenuStyle == 0x900);

class SMenu : public SWindow {
 public:
  bool showing = false;
  SControl* owner = nullptr;      // the control whose menu this is; not owned
  std::vector<SControl*> items;   // in menu order; owned as children of the window
  threading::SThread thread{2};   // kept for menus that work in the background; never started
  int width;                      // the size given at construction
  int height;

  // A popup window with the style plus kMenuStyle; the other arguments are the control's.
  // Put it under the root window (kStyleUnderRoot, or no parent) when it is to be shown
  // at screen points.
  SMenu(SGlobals* globals, SControl* parent, unsigned int id, const char* name, int style, int x, int y, int w,
        int h, Window parentXWindow, bool flag);
  ~SMenu() override;

  void Show() override;
  void Hide() override;
  // Losing the focus hides the menu.
  void Focussing(bool focused) override;
  // A right press or right double press hides the menu.
  void MouseStateChanged(bool* state, int code) override;
  // The owner closes the menu and goes back to rest (a menu button to 0).
  void CloseMenu() override;
  virtual bool Showing();
  // Reports the menu's choice to its listeners (event type 7).
  virtual void SaveState() = 0;

  void SetControl(SControl* control);
  // Items are listened to, shown and made children of the menu. A null item is ignored,
  // and so is an index beyond the item count.
  void AddItem(SControl* item);
  void InsertItem(SControl* item, unsigned int index);
  // Finds the item by its identifier; nothing happens for a control that is not an item.
  void RemoveItem(SControl* item, bool destroy);
  // The index of the item with the identifier, or -1.
  int ItemAvailable(unsigned int itemId) const;

 protected:
  // The index of the sender among the items, -1 when it is none of them.
  int IndexOf(const SControl* sender) const;
  // A type-3 event with a sender, of a type this menu accepts.
  bool IsItemEvent(const SEvent* event) const;

 private:
  void Adopt(SControl* item);
};

}  // namespace quil::gui
