#pragma once

#include <atomic>

#include "toolkit/data/datastring.h"
#include "toolkit/math/random.h"
#include "toolkit/threading/SMutex.h"

namespace quil::gui {
class SMenu;
class SCursor;
}  // namespace quil::gui

// One record per plug-in instance (and per message dialog), shared by pointer by the
// editor and all its controls. Controls only borrow it.
class SGlobals {
 public:
  std::atomic<int> controlCounter;                  // changed only atomically
  quil::data::datastring<32, char> moduleName;       // file name of the plug-in module
  quil::data::datastring<32, char> moduleDirectory;  // its directory, with the final '/'
  unsigned int reserved;
  char** arguments;           // argument vector whose first entry is the module path
  unsigned long hostWindow;   // X window the host gave the editor while it is open, else 0
  quil::gui::SMenu* menu;     // the menu shown now, not owned
  quil::gui::SCursor* cursor; // the host window's default cursor, not owned
  quil::threading::SMutexOS mutex;
  quil::math::random::generator::SRandomMarsaglia random;  // window-title numbers

  // Seeds the generator from two clock readings 3 ms apart (the constructor sleeps).
  SGlobals();
  SGlobals(const SGlobals&) = delete;
  SGlobals& operator=(const SGlobals&) = delete;

  // Splits arguments[0] into moduleName and moduleDirectory. Does nothing when there is
  // no argument vector or no first entry.
  void SetBinaryData();

  // A new control or timer identifier: the counter after an atomic increment.
  int NextControlId();
  // Resets the counter to 0 and returns the value it had.
  int TakeControlCounter();
};
