// Menus on Xvfb under the real pointer (XTest): showing a window's menu at a screen point
// with the focus, choosing in single and multiple option menus, closing on focus loss and
// on a right click, the item list, and the menu button that opens its menu below itself.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <vector>

#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SMenu.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/menus/SMultiOptionMenu.h"
#include "toolkit/gui/menus/SSingleOptionMenu.h"
#include "toolkit/gui/widgets/SButton.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;

// One received event, copied field by field, because the event is only looked at while ParseEvent
// runs.
struct Report {
  int type;
  unsigned int kind;
  int value;
  void* data;
  SControl* sender;
  std::vector<int> items;  // what data pointed at, for kind 4
};

class Listener : public SWindow {
 public:
  std::vector<Report> reports;
  void ParseEvent(SEvent* e) override {
    Report r{e->type, e->kind, e->value, e->data, e->sender, {}};
    // The cast holds only for senders whose data is a std::vector<int>, as with the multiple
    // option menu's choices. The contents are copied since that vector belongs to the menu and may
    // change later.
    if (e->kind == kEventKindData && e->data != nullptr) r.items = *static_cast<std::vector<int>*>(e->data);
    reports.push_back(r);
  }
};

constexpr int kItemW = 100;
constexpr int kItemH = 20;
constexpr int kItems = 3;
// 3 * 20 + 20 = 80: the items cover y 0 to 59 of the menu, and the strip runs from 60 to 79.
constexpr int kMenuH = kItems * kItemH + 20;  // an empty strip below the items
// Under the root, and with all input so that a right click on the empty strip reaches it.
constexpr int kMenuStyleUnderRoot = static_cast<int>(kStyleUnderRoot | kStyleAllInput);

class MenuTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // code below would go on without a working display.
    if (HasFatalFailure()) return;
    if (statdata.colours.count == 0) statdata.AddColours();
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(X(), &event, &error, &major, &minor));
    // Parks the pointer outside the owner window, which starts at (20, 20), and away from the
    // points where the menus open, so that no test begins with it over a control.
    MovePointer(5, 5);
    owner = new SWindow(&globals, nullptr, 1, "(VGRT2) Window: Menu Owner", kStyleApplication, 20, 20, 200, 100, 0,
                        false);
    owner->Show();
    Pump();
  }
  void TearDown() override {
    // TearDown also runs when SetUp gave up early; owner is then still null, and deleting null
    // does nothing.
    delete owner;
    if (X() != nullptr) {
      MovePointer(5, 5);
      // The focus may have been on a window that is now gone. Returning it to PointerRoot gives
      // the next test a known starting state.
      XSetInputFocus(X(), PointerRoot, RevertToNone, CurrentTime);
    }
    ToolkitTest::TearDown();
  }

  unsigned int NextId() { return static_cast<unsigned int>(globals.NextControlId()); }
  // Click buttons, one below the other.
  void Fill(SMenu* menu, int count) {
    for (int i = 0; i < count; ++i) {
      // Item i starts at y = i * 20 and is 20 high, so a click at menu height y lands on item y /
      // 20.
      auto* const item = new SButton<false>(&globals, menu, NextId(), "(VGRT2) Button: Item", 0, 0, i * kItemH, kItemW,
                                            kItemH, 0, false);
      item->SetType(8);
      menu->AddItem(item);
    }
    menu->AddEventListener(&listener, kEventMenuSave);
  }
  template <typename Menu>
  Menu* MakeMenu(SControl* parent) {
    // The parent links the menu to its control, while the style puts its X window under the root.
    // Its window coordinates are therefore screen coordinates.
    return new Menu(&globals, parent, NextId(), "(VGRT2) Menu: Test", kMenuStyleUnderRoot, 0, 0, kItemW, kMenuH, 0,
                    false);
  }
  void MovePointer(int x, int y) {
    // The last argument is a delay, and CurrentTime is 0, so the motion happens without waiting.
    XTestFakeMotionEvent(X(), DefaultScreen(X()), x, y, CurrentTime);
    Pump();
  }
  void Click(unsigned int button) {
    XTestFakeButtonEvent(X(), button, True, CurrentTime);
    // The press is handled before the release is sent, so a menu that opens or closes on the press
    // has already done so when the release arrives.
    Pump();
    XTestFakeButtonEvent(X(), button, False, CurrentTime);
    Pump();
  }
  // Moves onto the point (entering and moving, as a hand would) and clicks.
  void ClickAt(int x, int y, unsigned int button = 1) {
    MovePointer(x, y);
    MovePointer(x + 1, y + 1);
    Click(button);
  }
  XWindowAttributes Attributes(Window w) {
    XSync(X(), False);
    XWindowAttributes a{};
    XGetWindowAttributes(X(), w, &a);
    return a;
  }
  Window Focus() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(X(), &w, &revert);
    return w;
  }
  // Closing has to show in three places: the X server's map state, the menu's own flag and the
  // current menu in globals. The text tells which closing failed.
  void ExpectClosed(SMenu* menu, const char* what) {
    EXPECT_EQ(Attributes(menu->window).map_state, IsUnmapped) << what;
    EXPECT_FALSE(menu->Showing()) << what;
    EXPECT_EQ(globals.menu, nullptr) << what;
  }

  // Members are destroyed only after TearDown has deleted owner, so globals and listener outlive
  // it.
  SGlobals globals;
  SWindow* owner = nullptr;
  Listener listener;
};

TEST_F(MenuTest, ShowMenuPutsTheMenuAtTheScreenPointWithTheFocus) {
  auto* const menu = MakeMenu<SSingleOptionMenu>(owner);
  // Comparing with the whole mask requires both bits; a plain nonzero test would pass with just
  // one of them set.
  EXPECT_EQ(menu->style & 0x900u, 0x900u);
  EXPECT_EQ(menu->width, kItemW);
  EXPECT_EQ(menu->height, kMenuH);
  owner->SetMenu(menu);
  EXPECT_EQ(menu->owner, owner);
  Fill(menu, kItems);
  EXPECT_EQ(Attributes(menu->window).map_state, IsUnmapped) << "created hidden";

  owner->ShowMenu(Point2{300, 400});
  Pump();
  XWindowAttributes a = Attributes(menu->window);
  EXPECT_EQ(a.map_state, IsViewable);
  // The point is taken as screen coordinates: relative to the owner at (20, 20) the menu would be
  // at (320, 420).
  EXPECT_EQ(a.x, 300);
  EXPECT_EQ(a.y, 400);
  EXPECT_EQ(Focus(), menu->window);
  EXPECT_TRUE(menu->Showing());
  EXPECT_TRUE(owner->menuShown);
  EXPECT_EQ(globals.menu, menu);
  // Viewable means that the item and its ancestors are mapped. No test code shows the items, so
  // showing the menu must have done it.
  for (SControl* item : menu->items) EXPECT_EQ(Attributes(item->window).map_state, IsViewable);

  owner->ShowMenu(Point2{500, 500});  // already shown: stays where it is
  a = Attributes(menu->window);
  EXPECT_EQ(a.x, 300);
  EXPECT_EQ(a.y, 400);

  owner->CloseMenu();
  Pump();
  ExpectClosed(menu, "closed by its window");
  EXPECT_FALSE(owner->menuShown);
}

TEST_F(MenuTest, SingleOptionMenuReportsTheChosenItemAndCloses) {
  auto* const menu = MakeMenu<SSingleOptionMenu>(owner);
  owner->SetMenu(menu);
  Fill(menu, kItems);
  EXPECT_EQ(menu->selected, -1);

  owner->ShowMenu(Point2{300, 400});
  Pump();
  // y is 400 + 20 + 5 = 425, 25 below the menu's top, and 25 / 20 gives index 1.
  ClickAt(300 + 50, 400 + kItemH + 5);  // the second item
  EXPECT_EQ(menu->selected, 1);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].type, kEventMenuSave);
  EXPECT_EQ(listener.reports[0].kind, kEventKindValue);
  EXPECT_EQ(listener.reports[0].value, 1);
  EXPECT_EQ(listener.reports[0].sender, menu);
  ExpectClosed(menu, "after a choice");
  EXPECT_FALSE(owner->menuShown) << "losing the focus closed it for its window too";

  // A right click on an item only closes the menu.
  owner->ShowMenu(Point2{300, 400});
  Pump();
  // This is item 0, so a right click that wrongly chose something would change selected from 1 to
  // 0.
  ClickAt(300 + 50, 400 + 5, 3);
  EXPECT_EQ(menu->selected, 1);
  EXPECT_EQ(listener.reports.size(), 1u);
  ExpectClosed(menu, "after a right click on an item");
}

TEST_F(MenuTest, MultiOptionMenuCollectsEachItemOnceAndReportsWhenClosed) {
  auto* const menu = MakeMenu<SMultiOptionMenu>(owner);
  owner->SetMenu(menu);
  Fill(menu, kItems);
  // This button fills the strip at y 60 to 79. It is added as an item like the others, at index 3,
  // but as the closing control it must not appear among the choices.
  auto* const done = new SButton<false>(&globals, menu, NextId(), "(VGRT2) Button: Done", 0, 0, kItems * kItemH,
                                        kItemW, kItemH, 0, false);
  done->SetType(8);
  menu->AddItem(done);
  menu->SetClosingControl(done);

  owner->ShowMenu(Point2{300, 400});
  Pump();
  // The clicks fall at y 405, 445 and 405. The second one on item 0 neither adds a duplicate nor
  // takes the choice back, and the order is that of the first clicks.
  for (const int item : {0, 2, 0}) ClickAt(300 + 50, 400 + item * kItemH + 5);
  EXPECT_EQ(menu->chosen, (std::vector<int>{0, 2}));
  EXPECT_TRUE(menu->Showing()) << "choosing leaves it open";
  EXPECT_TRUE(listener.reports.empty());

  ClickAt(300 + 50, 400 + kItems * kItemH + 5);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].type, kEventMenuSave);
  EXPECT_EQ(listener.reports[0].kind, kEventKindData);
  // The event points at the menu's own list, not at a copy, which is why the listener copies the
  // items on arrival.
  EXPECT_EQ(listener.reports[0].data, &menu->chosen);
  EXPECT_EQ(listener.reports[0].items, (std::vector<int>{0, 2}));
  ExpectClosed(menu, "after the closing control");
}

TEST_F(MenuTest, MultiOptionMenuWithoutAnOwnerRecordsAndReportsNothing) {
  std::unique_ptr<SMultiOptionMenu> menu(MakeMenu<SMultiOptionMenu>(nullptr));
  Fill(menu.get(), kItems);
  // The menu is never shown, so the click is sent straight to the item's listeners instead of
  // through the pointer.
  menu->items[1]->SendEvent(kEventClick, kEventKindValue, 1, 0.0f, nullptr, menu->items[1], nullptr);
  // Called directly to attempt a report, since no closing will trigger one here.
  menu->SaveState();
  EXPECT_TRUE(menu->chosen.empty());
  EXPECT_TRUE(listener.reports.empty());
}

TEST_F(MenuTest, LosingTheFocusOrARightClickOnTheMenuClosesIt) {
  auto* const menu = MakeMenu<SSingleOptionMenu>(owner);
  owner->SetMenu(menu);
  Fill(menu, kItems);

  owner->ShowMenu(Point2{300, 400});
  Pump();
  XSetInputFocus(X(), owner->window, RevertToNone, CurrentTime);
  Pump();
  ExpectClosed(menu, "after losing the focus");
  EXPECT_FALSE(owner->menuShown);

  owner->ShowMenu(Point2{300, 400});
  Pump();
  // Without this, a menu that failed to open again would pass the closed checks below.
  ASSERT_TRUE(menu->Showing());
  ClickAt(300 + 50, 400 + kItems * kItemH + 5, 3);  // the empty strip below the items
  ExpectClosed(menu, "after a right click on it");
  EXPECT_FALSE(owner->menuShown);
  EXPECT_TRUE(listener.reports.empty());

  // A shown menu that is destroyed leaves no current menu behind.
  owner->ShowMenu(Point2{300, 400});
  Pump();
  ASSERT_EQ(globals.menu, menu);
  // This destroys the menu, so the local pointer must not be used afterwards; the checks look only
  // at globals and the owner.
  owner->SetMenu(nullptr);
  EXPECT_EQ(globals.menu, nullptr);
  EXPECT_EQ(owner->GetMenu(), nullptr);
}

TEST_F(MenuTest, ItemsAreKeptInOrderAndForgottenWhenRemoved) {
  std::unique_ptr<SSingleOptionMenu> menu(MakeMenu<SSingleOptionMenu>(nullptr));
  auto make = [&](const char* name) {
    return new SButton<false>(&globals, menu.get(), NextId(), name, 0, 0, 0, kItemW, kItemH, 0, false);
  };
  SButton<false>* const a = make("(VGRT2) Button: A");
  SButton<false>* const b = make("(VGRT2) Button: B");
  SButton<false>* const c = make("(VGRT2) Button: C");
  menu->AddItem(nullptr);
  menu->AddItem(a);
  menu->InsertItem(b, 0);
  // The menu never accepts this one, so the test owns it. Declared after the menu, it is destroyed
  // before it.
  std::unique_ptr<SButton<false>> late(make("(VGRT2) Button: Late"));
  menu->InsertItem(late.get(), 3);  // beyond the two items: ignored
  // Index 2 equals the current size and appends; 3, one beyond, was refused above.
  menu->InsertItem(c, 2);
  EXPECT_EQ(menu->items, (std::vector<SControl*>{b, a, c}));
  // Four buttons were constructed with the menu as parent, but only the three accepted items count
  // as children.
  EXPECT_EQ(menu->children.size(), 3u);
  EXPECT_EQ(menu->ItemAvailable(a->id), 1);
  EXPECT_EQ(menu->ItemAvailable(late->id), -1);

  // The flag asks for deletion, yet late must survive, because its unique_ptr will delete it.
  menu->RemoveItem(late.get(), true);  // not an item: nothing happens
  EXPECT_EQ(menu->items.size(), 3u);

  menu->AddEventListener(&listener, kEventMenuSave);
  // Removing with false leaves the button alive and to the caller, so this pointer takes it over;
  // with true it would be deleted twice.
  std::unique_ptr<SButton<false>> kept(a);
  menu->RemoveItem(a, false);
  EXPECT_EQ(menu->items, (std::vector<SControl*>{b, c}));
  EXPECT_EQ(menu->children.size(), 2u);
  a->SendEvent(kEventClick, kEventKindValue, 1, 0.0f, nullptr, a, nullptr);
  EXPECT_TRUE(listener.reports.empty()) << "a removed item is no longer listened to";
  // c stood at index 2 until a went; the reported value follows its present place in the list.
  c->SendEvent(kEventClick, kEventKindValue, 1, 0.0f, nullptr, c, nullptr);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].value, 1) << "c is now the second item";

  menu->RemoveItem(b, true);
  EXPECT_EQ(menu->items, (std::vector<SControl*>{c}));
  EXPECT_EQ(menu->ItemAvailable(c->id), 0);
}

TEST_F(MenuTest, MenuButtonOpensItsMenuBelowItselfAndRestsWhenItCloses) {
  constexpr int kLeft = 400;
  constexpr int kTop = 300;
  auto* const button = new SButton<false>(&globals, nullptr, NextId(), "(VGRT2) Button: Menu", 0, kLeft, kTop, 60, 20,
                                          0, false);
  owner->Add(button);  // the owner window destroys it
  button->SetType(kButtonMenu);
  button->Show();
  auto* const menu = MakeMenu<SSingleOptionMenu>(button);
  button->SetMenu(menu);
  Fill(menu, kItems);
  Pump();

  ClickAt(kLeft + 10, kTop + 10);
  XWindowAttributes a = Attributes(menu->window);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_EQ(a.x, kLeft) << "at the button's lower-left corner";
  // The button's top is 300 and its height 20, so its lower edge is at 320.
  EXPECT_EQ(a.y, kTop + 20);
  EXPECT_EQ(button->GetValue(), 1);
  EXPECT_TRUE(button->menuShown);

  // y is 320 + 2 * 20 + 5 = 365, 45 below the menu's top, and 45 / 20 gives index 2.
  ClickAt(kLeft + 50, kTop + 20 + 2 * kItemH + 5);  // the third item
  EXPECT_EQ(menu->selected, 2);
  ExpectClosed(menu, "after a choice");
  EXPECT_EQ(button->GetValue(), 0) << "the menu's closing reset its button";
  EXPECT_FALSE(button->menuShown);

  // Back on the button, a press opens the menu again; a middle press closes it.
  ClickAt(kLeft + 10, kTop + 10);
  EXPECT_EQ(Attributes(menu->window).map_state, IsViewable);
  EXPECT_EQ(button->GetValue(), 1);
  // The pointer has not moved since the last click at (411, 311). The menu starts at y 320, so
  // this press goes to the button and not to an item.
  Click(2);
  ExpectClosed(menu, "after a middle press on the button");
  EXPECT_EQ(button->GetValue(), 0);
}

}  // namespace
}  // namespace velgate::testing
