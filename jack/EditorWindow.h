// The top-level window the editor opens in: our own X connection, a window of the editor's
// size titled with the client name, and the window manager's close request. A lost X
// connection (the server went away, or a client killed ours) ends no program here: Xlib is
// told to return, the loss is noted, and the router goes on without its editor.
#pragma once

#include <string>

typedef struct _XDisplay Display;

class EditorWindow {
 public:
  EditorWindow() = default;
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Connects to DISPLAY; false when no X server can be reached (unset, or no server there).
  // From here on the loss of this connection is survived.
  bool Connect();
  // Makes the loss of another connection of the program (the toolkit's) survivable too.
  static void Watch(Display* display);
  // True once any watched connection was lost; after that no X call may be made on them
  // but closing.
  static bool ConnectionLost();
  // The display's name, for messages.
  std::string DisplayName() const { return displayName_; }

  // Creates and shows the window (after Connect).
  void Open(const std::string& title, int width, int height);
  // The window's X id, as effEditOpen takes it.
  void* Handle() const;

  enum class Request { Nothing, Close, Gone };
  // Reads the window's events: Close once the window manager asked to close it, Gone when
  // another client destroyed it (the editor cannot go on).
  Request Poll();
  // Maps or unmaps the window (a session manager's show and hide).
  void Show(bool shown);
  bool Shown() const { return shown_; }

 private:
  Display* display_ = nullptr;
  std::string displayName_;
  unsigned long window_ = 0;
  unsigned long deleteWindow_ = 0;
  bool closeRequested_ = false;
  bool shown_ = false;
};
