/*
 * Keeps an ordered list of child controls, passes calls such as enabling, minimizing and key state
 * on to them, and destroys them with the window. Add and Remove maintain the list together with
 * the style bit that says whether there are children. A menu is held in that same list, with a
 * second pointer for showing and hiding it, so both must change together. Loop feeds X events to
 * the control layer until the running flag is cleared.
 */
#include "toolkit/gui/SWindow.h"

#include <X11/Xutil.h>

#include <cstdlib>

#include "toolkit/gui/SInput.h"
#include "toolkit/gui/SMenu.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {

namespace {
Atom wm_change = None;  // WM_CHANGE_STATE, looked up once
}

// Last child first; each child destroys its own X window.
void SWindow::DestroyChildren() {
  while (!children.empty()) {
    SControl* const child = children.back().control;
    children.back().control = nullptr;
    children.pop_back();
    delete child;
  }
  menu = nullptr;
}

SWindow::~SWindow() {
  const threading::SToolkitGuard hold;
  cleaning.store(true);
  CleanUp();
  DestroyChildren();
}

// A window that is neither application nor popup only gets the cleaning mark here; its children
// stay until the destructor.
void SWindow::CleanRessources() {
  cleaning.store(true);
  if ((style & (kStyleApplication | kStylePopup)) == 0) return;
  CleanUp();
  DestroyChildren();
  ReleaseWindow();
}

void SWindow::LoadControls() {}
void SWindow::ReparentChildren() {}

void SWindow::EnableChildren(bool enable) {
  for (const SWindowID& child : children) {
    if (child.control != nullptr) child.control->Enable(enable);
  }
}

void SWindow::Minimized() {
  for (const SWindowID& child : children) {
    if (child.control != nullptr) child.control->Minimized();
  }
}

void SWindow::WindowClose() {
  running = false;
  if (parent != nullptr) {
    delete parent;
  } else {
    delete this;
  }
  std::exit(0);
}

void SWindow::WindowMinimize(bool normal) {
  Display* const d = CurrentDisplay();
  if (d == nullptr) return;
  // The last argument asks only for an existing atom. A None result isn't kept, so the next call
  // looks again.
  if (wm_change == None) wm_change = XInternAtom(d, "WM_CHANGE_STATE", True);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = parent != nullptr ? parent->window : window;
  event.xclient.message_type = wm_change;
  event.xclient.format = 32;
  event.xclient.data.l[0] = normal ? NormalState : IconicState;
  // A window manager listens on the root window with these masks, so the request goes there and
  // names the window in the event.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void SWindow::WindowMaximize(bool maximize) {
  state = maximize ? (state & ~kStateNotMaximized) : (state | kStateNotMaximized);
}

void SWindow::RefreshControls(long) {}

void SWindow::MousePosition(int x, int y) { SControl::MousePosition(x, y); }

void SWindow::UpdateModifiers(int key, bool pressed) {
  SControl::UpdateModifiers(key, pressed);
  // Read after the base class has updated it, so the children receive the new state.
  const int keyState = KeyStateGet();
  for (const SWindowID& child : children) {
    if (child.control != nullptr && child.control->input != nullptr) child.control->KeyStateSet(keyState);
  }
}

void SWindow::TimerProc(int) {}
void SWindow::Run() { running = true; }
void SWindow::Stop() { running = false; }
void SWindow::EnableHandlers() {}

void SWindow::ShowMenu(const Point2& at) {
  if (menu == nullptr || menuShown) return;
  menu->SetPosition(at.x, at.y);
  menu->Show();
  menu->Focus(true);
  menuShown = true;
}

void SWindow::CloseMenu() {
  if (menu == nullptr) return;
  menu->Hide();
  menuShown = false;
}

bool SWindow::IsSubcontrol(unsigned int value) {
  if (value == id) return true;
  for (const SWindowID& child : children) {
    if (child.control != nullptr && child.control->IsSubcontrol(value)) return true;
  }
  return false;
}

// Returns the highest id seen so far, not the child's own. Ids 7 and then 3 leave the range at 3
// to 7, and both calls return 7; -1 marks an end not yet set.
int SWindow::Add(SControl* child) {
  if (child == nullptr) return 0;
  style |= kStyleHasChildren;
  children.push_back(SWindowID{child, child->id});
  const int childId = static_cast<int>(child->id);
  if (lowestChildId == -1 || lowestChildId > childId) lowestChildId = childId;
  if (highestChildId == -1 || highestChildId < childId) highestChildId = childId;
  return highestChildId;
}

int SWindow::Remove(SControl* child, bool destroy) {
  if (child == nullptr) return static_cast<int>(children.size());
  for (auto it = children.begin(); it != children.end(); ++it) {
    // Entries are matched by the stored id, not by pointer.
    if (it->id != child->id) continue;
    SControl* const removed = it->control;
    children.erase(it);
    if (removed == menu) menu = nullptr;  // never keep a menu the window no longer holds
    if (destroy) delete removed;
    if (children.empty()) style &= ~kStyleHasChildren;
    // The erase made the iterator invalid, and child may just have been deleted, so the loop must
    // not go round again.
    break;
  }
  return static_cast<int>(children.size());
}

bool SWindow::IsSubcontrol(int xWindow) {
  // Passing through unsigned int keeps an id with its top bit set from being sign-extended to the
  // wider Window type.
  if (static_cast<Window>(static_cast<unsigned int>(xWindow)) == window) return true;
  for (const SWindowID& child : children) {
    if (child.control != nullptr && child.control->IsSubcontrol(static_cast<unsigned int>(xWindow))) return true;
  }
  return false;
}

int SWindow::Loop() {
  Display* const d = CurrentDisplay();
  running = true;
  while (running && d != nullptr) {
    XEvent event{};
    // Blocks until an event arrives, so a cleared running flag is noticed only once the current
    // event has been handled.
    XNextEvent(d, &event);
    SControl::eventProc(&event);
  }
  if ((style & kStylePopup) != 0) return 0;
  CleanRessources();
  std::exit(0);
}

SMenu* SWindow::GetMenu() { return menu; }

void SWindow::SetMenu(SMenu* newMenu) {
  // Removing with destroy set deletes the old menu, as the window owns it.
  if (menu != nullptr) Remove(menu, true);
  menu = newMenu;
  if (menu == nullptr) return;
  menu->owner = this;
  menu->menuWord = menuWord;
  Add(menu);
}

void SWindow::TooltipEnable(bool) {}

}  // namespace quil::gui
