// The message dialog on Xvfb: its size for the message and title, read back from the
// server; OK closing it; the modal loop and the window manager's protocol message.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <memory>
#include <string>

#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/dialogs/SMessageDialog.h"
#include "toolkit/gui/widgets/SButton.h"
#include "toolkit/gui/widgets/SLabel.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;

// Checks SMessageDialog against a live X server: each test sets texts or sends events, then
// compares the dialog's own fields with attributes read back from the server. Expected sizes come
// from the dialog's own fonts, so they hold whichever fonts get loaded. Events arrive by a direct
// ParseEvent call, by Send, or through the server's queue, which Pump and ShowModal work through.
// The last test clears the global display pointer dps and has to restore it.
class MessageDialogTest : public ToolkitTest {
 protected:
  // The struct starts zeroed, so a failed query shows up as size 0 rather than as stray values.
  XWindowAttributes Attributes(Window w) {
    XSync(X(), False);
    XWindowAttributes a{};
    XGetWindowAttributes(X(), w, &a);
    return a;
  }
  // Line height and widths in the dialog's own fonts.
  static int LineHeight(const SMessageDialog& d) {
    return d.messageFont->Ascent() + d.messageFont->Descent();
  }
  // The text must not be null, because strlen reads it; callers turn null into an empty string
  // first.
  static int Width(const char* text, const context::SDrawFont* font) {
    return XTextWidth(font->metrics, text, static_cast<int>(std::strlen(text)));
  }
  // Takes the widest line and the total text height in pixels. With w = 100 and textHeight = 26
  // the dialog is 164 x 154, the title 144 x 20, the message 144 x 64 at (10, 40), and OK sits at
  // (62, 114), 10 below the message's end at 104.
  void ExpectLayout(const SMessageDialog& d, int w, int textHeight, const char* what) {
    const XWindowAttributes dialog = Attributes(d.window);
    EXPECT_EQ(dialog.width, w + 64) << what;
    EXPECT_EQ(dialog.height, textHeight + 128) << what;
    const XWindowAttributes title = Attributes(d.titleLabel->window);
    EXPECT_EQ(title.width, w + 44) << what;
    EXPECT_EQ(title.height, 20) << what;
    const XWindowAttributes message = Attributes(d.messageLabel->window);
    EXPECT_EQ(message.x, 10) << what;
    EXPECT_EQ(message.y, 40) << what;
    EXPECT_EQ(message.width, w + 44) << what;
    EXPECT_EQ(message.height, textHeight + 38) << what;
    const XWindowAttributes ok = Attributes(d.okButton->window);
    // Integer division rounds down for an odd width: w = 101 gives 165 / 2 - 20 = 62, the same as
    // w = 100.
    EXPECT_EQ(ok.x, (w + 64) / 2 - 20) << what;
    EXPECT_EQ(ok.y, textHeight + 88) << what;
    // The control's stored rectangle has to agree with the place the server reports.
    EXPECT_EQ(d.okButton->windowRect.left, ok.x) << what;
  }
};

TEST_F(MessageDialogTest, IsBuiltHiddenWithItsNamedChildren) {
  SMessageDialog d;
  ASSERT_NE(d.window, 0u);
  EXPECT_EQ(Attributes(d.window).map_state, IsUnmapped);
  EXPECT_EQ(d.style, 0x880101u | kStyleHasChildren);
  ASSERT_TRUE(d.messageFont->Loaded());
  ASSERT_TRUE(d.titleFont->Loaded());
  EXPECT_FALSE(d.shown);
  const std::string name = d.name.Text();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the number itself open.
  EXPECT_EQ(name.rfind("SDialog (ID ", 0), 0u) << name;
  EXPECT_EQ(name.back(), ')');
  EXPECT_EQ(std::string(d.titleLabel->name.Text()), name + " - TitleLabel");
  EXPECT_EQ(std::string(d.messageLabel->name.Text()), name + " - MessageLabel");
  EXPECT_EQ(std::string(d.okButton->name.Text()), name + " - MessageButton");
  EXPECT_EQ((std::vector<unsigned int>{d.titleLabel->id, d.messageLabel->id, d.okButton->id}),
            (std::vector<unsigned int>{1, 2, 3}));
  EXPECT_STREQ(d.okButton->label.Text(), "OK");
  EXPECT_EQ(d.okButton->type, 8);
  EXPECT_EQ(d.globals->cursor, d.cursor);
  EXPECT_EQ(d.SControl::globals, d.globals);
}

TEST_F(MessageDialogTest, SizeFollowsTheMessageAndTheTitle) {
  SMessageDialog d;
  const int line = LineHeight(d);
  struct Case {
    const char* what;
    const char* message;
    const char* title;
    int lines;
  };
  // The lines column counts line feeds plus one, so a trailing feed adds the height of an empty
  // second line, while an empty message has no lines at all.
  const Case cases[] = {
      {"two lines", "Failed to load bank\n(Reason: Saved with newer version", "Velgate-Router", 2},
      {"one line and a trailing line feed", "System not supported\n", "Velgate-Router", 2},
      {"an empty message", "", "Velgate-Router", 0},
      {"a title wider than the message", "x", "A rather long title for a message window", 1},
      {"no texts at all", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    // One dialog serves all cases, so a short text after a long one also checks that the windows
    // shrink again.
    d.SetMessage(c.message, c.title);
    const char* const message = c.message != nullptr ? c.message : "";
    const char* const title = c.title != nullptr ? c.title : "";
    // The title takes part in the maximum, measured in its own font, so a long title alone can set
    // the width.
    int widest = Width(title, d.titleFont);
    for (const char* p = message; *p != 0;) {
      const char* end = std::strchr(p, '\n');
      const std::string segment = end != nullptr ? std::string(p, end) : std::string(p);
      const int w = Width(segment.c_str(), d.messageFont);
      if (w > widest) widest = w;
      if (end == nullptr) break;
      p = end + 1;
    }
    ExpectLayout(d, widest, c.lines * line, c.what);
    EXPECT_STREQ(d.message.Text(), message) << c.what;
    EXPECT_STREQ(d.title.Text(), title) << c.what;
    EXPECT_STREQ(d.messageLabel->label.Text(), message) << c.what;
    EXPECT_STREQ(d.titleLabel->label.Text(), title) << c.what;
    EXPECT_FALSE(d.shown) << "SetMessage does not show: " << c.what;
  }
  // The window title follows.
  char* stored = nullptr;
  // The last case passed a null title, so the name must exist and be empty; a missing name would
  // fail here.
  ASSERT_TRUE(XFetchName(X(), d.window, &stored));
  EXPECT_STREQ(stored, "");
  XFree(stored);
}

TEST_F(MessageDialogTest, OkClosesTheDialogAndOtherEventsAreIgnored) {
  SMessageDialog d;
  d.ShowMessage("Hello", "Velgate-Router");
  Pump();
  EXPECT_TRUE(d.shown);
  EXPECT_EQ(Attributes(d.window).map_state, IsViewable);

  struct Ignored {
    const char* what;
    int type;
    int value;
    SControl* sender;
  };
  SLabel<false>* const other = d.titleLabel;
  // Each row departs in one field from a left click of OK, so each of the three conditions is
  // tested by itself.
  const Ignored ignored[] = {
      {"another sender", kEventClick, 1, other},
      {"a right click of OK", kEventClick, 3, d.okButton},
      {"another event type", kEventTimer, 1, d.okButton},
  };
  for (const Ignored& i : ignored) {
    SEvent e;
    PrepareEvent(e, i.type, kEventKindValue, i.value, 0.0f, nullptr, i.sender, nullptr);
    d.ParseEvent(&e);
    EXPECT_TRUE(d.shown) << i.what;
  }
  d.ParseEvent(nullptr);

  // A left press on OK, as the host would pass it on.
  Send(ButtonEvent(*d.okButton, ButtonPress, Button1, 1000));
  Pump();
  EXPECT_FALSE(d.shown);
  EXPECT_EQ(Attributes(d.window).map_state, IsUnmapped);
  EXPECT_FALSE(d.okButton->MouseState()[context::kMouseLeftDown]) << "the button does not stay pressed";
  EXPECT_EQ(d.okButton->GetValue(), 0);
}

// Puts an event in the dialog's own queue through the server.
void SendToServer(Display* x, Window w, XEvent e) {
  e.xany.window = w;
  // With an empty event mask the server delivers to the client that created the window, whatever
  // events that client selected.
  XSendEvent(x, w, False, 0, &e);
  XFlush(x);
}

TEST_F(MessageDialogTest, ModalLoopEndsOnOkOrOnAWindowManagerMessage) {
  SMessageDialog d;
  // OK, pressed while the loop runs: the loop dispatches it and ends with the dialog closed.
  XEvent press = ButtonEvent(*d.okButton, ButtonPress, Button1, 2000);
  // Queued before the call, because ShowModal keeps this thread busy until its loop ends.
  SendToServer(X(), d.okButton->window, press);
  EXPECT_EQ(d.ShowModal("Modal", "Velgate-Router"), kModalClosed);
  EXPECT_FALSE(d.shown);
  EXPECT_FALSE(d.modalRunning);
  EXPECT_EQ(Attributes(d.window).map_state, IsUnmapped);

  // WM_PROTOCOLS: the loop ends at once, the message is not dispatched (which would
  // close the dialog) and the dialog stays shown.
  XEvent protocols{};
  protocols.xclient.type = ClientMessage;
  protocols.xclient.message_type = XInternAtom(X(), "WM_PROTOCOLS", False);
  protocols.xclient.format = 32;
  protocols.xclient.data.l[0] = static_cast<long>(XInternAtom(X(), "WM_DELETE_WINDOW", False));
  SendToServer(X(), d.window, protocols);
  EXPECT_EQ(d.ShowModal(), kModalWindowManager);
  EXPECT_TRUE(d.shown);
  EXPECT_FALSE(d.modalRunning);
  EXPECT_EQ(Attributes(d.window).map_state, IsViewable);

  // Outside a modal loop the same message closes the dialog through the dispatch.
  SendToServer(X(), d.window, protocols);
  // The record can be sent again unchanged, since SendToServer altered only its own copy.
  Pump();
  EXPECT_FALSE(d.shown);
}

TEST_F(MessageDialogTest, WithoutADisplayNothingIsMadeAndNothingBreaks) {
  dps = nullptr;
  {
    // The inner scope makes the destructor run while dps is still null, so destruction is covered
    // as well.
    SMessageDialog d;
    EXPECT_EQ(d.window, 0u);
    d.ShowMessage("two\nlines", "Velgate-Router");
    EXPECT_EQ(d.ShowModal(), kModalNoDisplay);
    d.CloseDialog();
  }
  // The checks above are all EXPECT, which do not return early, so a failure there cannot skip
  // this restore.
  dps = X();
}

}  // namespace
}  // namespace velgate::testing
