// The top-level window the editor opens in: our own X connection, a window of the editor's
// size titled with the client name, and the window manager's close request.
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
  bool Connect();
  // Creates and shows the window (after Connect).
  void Open(const std::string& title, int width, int height);
  // The window's X id, as effEditOpen takes it.
  void* Handle() const;
  // Reads the window's events; true once the window manager asked to close it.
  bool CloseRequested();

 private:
  Display* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long deleteWindow_ = 0;
  bool closeRequested_ = false;
};
