// What the test does on the X server as a user would: find a host's top-level windows by
// their titles (no window manager runs, so they are children of the root), read a title,
// click with XTest at root pixels, and take a screenshot for a person to look at.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;
typedef unsigned long XID;

namespace velgate::testing {

struct WindowSpot {
  XID window = 0;
  int x = 0;  // the window's origin on the root
  int y = 0;
  int width = 0;
  int height = 0;
};

class XWindows {
 public:
  explicit XWindows(const std::string& displayName);
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool Open() const { return display_ != nullptr; }
  // The first mapped top-level window whose title contains part; window is 0 when none.
  WindowSpot FindByTitle(const std::string& part) const;
  // Waits up to timeout for such a window.
  WindowSpot WaitForTitle(const std::string& part, std::chrono::milliseconds timeout) const;
  std::string Title(XID window) const;
  // The first mapped window of this size below top (depth first), with its root origin: a
  // plug-in's editor inside the window a host made for it. Window 0 when none.
  WindowSpot FindDescendant(XID top, int width, int height) const;
  // A key (an X keysym name such as "s") pressed and released with Control held when asked,
  // delivered where the server sends keys: with no window manager, under the pointer.
  void PressKey(const char* keysym, bool control) const;
  // A left click at root pixel (x, y): the pointer moves there first, as a hand would.
  void Click(int x, int y) const;
  void DoubleClick(int x, int y) const;
  // The left button pressed at the first point, one motion to each of the others with gap
  // between them, and released at the last: no pause for the host to catch up.
  void Drag(const std::vector<std::pair<int, int>>& points, std::chrono::milliseconds gap) const;
  // Read from the window itself: a window of another depth than the root (Qt's are 32-bit)
  // reads as black through the root.
  bool Screenshot(XID window, const std::string& path) const;
  // The pixel at (x, y) inside the window as "R G B", empty when it cannot be read.
  std::string PixelOf(XID window, int x, int y) const;

 private:
  Display* display_ = nullptr;
};

// Polls condition every 20 ms until it holds or timeout passes; returns its last answer.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace velgate::testing
