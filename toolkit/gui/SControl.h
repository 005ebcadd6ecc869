// Every on-screen element of the toolkit: one X window with its geometry, style and state
// bits, drawing context, input record, event listeners, timers and tooltip data.
//
// The fields are public and named as every widget reads them. The virtual operations are
// in a fixed order that all widgets follow.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <vector>

#include "toolkit/data/datastring.h"
#include "toolkit/gui/SEvent.h"
#include "toolkit/math/geom.h"

class SGlobals;

namespace quil::threading {
class STimer;
class STimerIdle;
class SMutexID;
}  // namespace quil::threading

namespace quil::gui::context {
class SDrawing;
class SDrawDevice;
class SDrawRegion;
class SDrawBitmap;
class SInput;
}  // namespace quil::gui::context

namespace quil::gui {

class SToolTip;
class SToolTipData;

using Point2 = math::geom::Point<int, 2>;
using Rect2 = math::geom::Rectangle<int, 2>;

// Style bits.
inline constexpr unsigned int kStyleHasChildren = 0x00000002;
inline constexpr unsigned int kStyleCrossingOutlines = 0x00000004;
inline constexpr unsigned int kStyleGrabOnPress = 0x00000008;
inline constexpr unsigned int kStylePopup = 0x00000100;
inline constexpr unsigned int kStyleApplication = 0x00000200;
inline constexpr unsigned int kStyleNoSizeHints = 0x00000400;
inline constexpr unsigned int kStyleMenu = 0x00000800;
inline constexpr unsigned int kStyleWheelToParent = 0x00002000;
inline constexpr unsigned int kStyleDecorated = 0x00020000;
inline constexpr unsigned int kStyleOutlineFrame = 0x00040000;
inline constexpr unsigned int kStyleDefaultFrame = 0x00080000;
inline constexpr unsigned int kStyleHasTimer = 0x00100000;
inline constexpr unsigned int kStyleWheelToParent2 = 0x00200000;
inline constexpr unsigned int kStyleUnderRoot = 0x00400000;
inline constexpr unsigned int kStyleAllInput = 0x00800000;

// State bits.
inline constexpr unsigned int kStateEnabled = 0x001;
inline constexpr unsigned int kStateMapped = 0x004;
inline constexpr unsigned int kStateTooltip = 0x020;
inline constexpr unsigned int kStateNotMaximized = 0x080;
inline constexpr unsigned int kStateFocused = 0x100;

// A key that makes the control send event type 11.
struct SKeyBinding {
  unsigned int reserved;
  unsigned int keySymbol;
  unsigned int modifiers;
};

// Interface base without fields.
class SIExtended {
 public:
  virtual ~SIExtended() = default;
};

class SControl : public SIExtended {
 public:
  SGlobals* globals;
  SControl* parent;
  unsigned int menuWord;  // kept at 0; SWindow::SetMenu copies it into the menu
  unsigned int id;
  unsigned int timerId;
  data::datastring<32, char> name;
  Rect2 windowRect;
  Rect2 clientRect;
  unsigned int style;
  unsigned int state;
  SEventManager events;
  SEvent event;
  context::SDrawing* drawing;
  context::SInput* input;
  threading::STimer* timer;
  threading::STimerIdle* idleTimer;
  SToolTipData* tooltip;
  std::vector<SKeyBinding> keyBindings;
  std::atomic<bool> cleaning;  // read by timer threads
  bool cleanedUp;
  bool alwaysEnabled;
  Window window;
  Window parentWindow;
  Window previousFocus;
  Atom deleteAtom;

  // Set by the X error handler during guarded requests.
  static bool xerror;

  SControl();
  // Runs Create with the same arguments: its virtual calls reach SControl's own versions.
  SControl(SGlobals* globals, SControl* parent, unsigned int id, const char* name, int style, int x, int y, int w,
           int h, Window parentXWindow, bool flag);
  SControl(const SControl&) = delete;
  SControl& operator=(const SControl&) = delete;

  // 1
  ~SControl() override;
  // 2: creates the X window; returns 1, or 0 when there is no display.
  virtual int Create(SGlobals* globals, SControl* parent, unsigned int id, const char* name, int style, int x,
                     int y, int w, int h, Window parentXWindow, bool flag);
  virtual void CreateContexts();                  // 3
  virtual void CleanRessources();                 // 4
  virtual void CleanUp();                         // 5
  virtual void PrepareCleanUp();                  // 6
  virtual void LoadControls();                    // 7
  virtual void Reparent(Window newParent);        // 8: 0 means the root window
  virtual void ReparentChildren();                // 9
  virtual void Inherit(Window from);              // 10
  virtual void SetType(int type);                 // 11
  virtual void Enable(bool enable);               // 12
  virtual void EnableChildren(bool enable);       // 13
  virtual void Show();                            // 14
  virtual void Hide();                            // 15
  virtual void Reset();                           // 16
  virtual void Toggle();                          // 17
  virtual void Move(int dx, int dy);              // 18
  virtual void Move(Point2& distance);            // 19
  virtual void Move(const Point2& distance);      // 20
  virtual void Center();                          // 21
  virtual void Center(Point2& point);             // 22
  virtual void Foreground(bool ignored);          // 23
  virtual void Minimized();                       // 24
  virtual void WindowClose();                     // 25
  virtual void WindowMinimize(bool normal);       // 26
  virtual void WindowMaximize(bool maximize);     // 27
  virtual void CloseDialog();                     // 28
  virtual void ClearState();                      // 29
  virtual void CloseTip();                        // 30
  virtual void Focussing(bool focused);           // 31
  virtual void Focus(bool take);                  // 32
  virtual void FocusTopParent();                  // 33
  virtual void ActivateOwner();                   // 34
  virtual void Refresh();                         // 35
  virtual void RefreshRectangle(const Rect2& r);  // 36
  virtual void RefreshOutlines();                 // 37
  virtual void RefreshRegion(context::SDrawRegion* region);  // 38
  virtual void RefreshArea(unsigned int area);    // 39
  virtual void RefreshControls(long index);       // 40
  virtual void Draw(const Rect2& r);              // 41
  virtual void DrawRegion(context::SDrawRegion* region);  // 42
  virtual void DrawArea(unsigned int area);       // 43
  virtual void DrawOutlines(const Rect2& r);      // 44
  virtual void DrawBorder(const Rect2& r);        // 45
  virtual void SetBitmaps(context::SDrawBitmap* normal, context::SDrawBitmap* active);  // 46
  virtual void MousePosition(int x, int y);       // 47
  virtual bool* MouseState();                     // 48
  virtual void MouseStateChanged(bool* state, int code);  // 49
  virtual void MousePosChanged(int dx, int dy);   // 50
  virtual void MouseTracker(bool track);          // 51
  virtual bool MouseTracking();                   // 52
  virtual int Modifiers(int xState);              // 53
  virtual void KeyStateChanged(int key, bool pressed, int modifiers, int category);  // 54
  virtual void UpdateModifiers(int key, bool pressed);  // 55
  virtual int Key(int key, bool pressed);         // 56
  virtual void MouseSetCapture();                 // 57
  virtual void MouseReleaseCapture();             // 58
  virtual void MousePointer(int x, int y);        // 59
  virtual void SetDrawingMode(bool active);       // 60
  virtual void SetBackgroundMode(bool mode);      // 61
  virtual void SetBackground(int colour, bool mode);  // 62
  virtual void SetBackgroundColour(bool active);  // 63
  virtual void SetBackgroundColour(int colour);   // 64
  virtual unsigned long GetBackgroundColour();    // 65
  virtual unsigned long GetForegroundColour();    // 66
  virtual void SetColours(int backgroundNormal, int backgroundActive, int parentBackground, int foregroundNormal,
                          int foregroundActive, int textNormal, int textActive);  // 67
  virtual void SetTextColour(int colour);         // 68
  virtual void SetTitleColour(bool active);       // 69
  virtual void SetTitleText(const char* text);    // 70
  virtual unsigned long GetFrameColour(bool enabled, bool active);  // 71
  virtual void SetFrameColour(int normal, int active, int disabled);  // 72
  virtual data::datastring<32, char>* GetLabel();  // 73
  virtual void SetAlignment(int alignment);       // 74
  virtual void SetOffset(Point2 offset);          // 75
  virtual void SetLabelOffset(Point2& offset);    // 76
  virtual void SetTextSize(int size);             // 77
  virtual void Highlight(bool on, int a, int b, int c);  // 78
  virtual void CreateTimer(int interval, bool start);    // 79
  virtual void CreateIdleTimer(int interval, bool flag);  // 80
  virtual void CreateIdleFunction(void (**function)(void*), void* data);  // 81
  virtual void DestroyIdleTimer();                // 82
  virtual void DestroyIdleFunction();             // 83
  virtual void StartTimer(int interval);          // 84
  virtual void StopTimer(bool destroy);           // 85
  virtual threading::STimer* AddTimer(int interval, bool start);  // 86
  virtual void TimerProc(int timer);              // 87
  virtual void IdleProc();                        // 88
  virtual void Run();                             // 89
  virtual void Stop();                            // 90
  virtual void ParseEvent(SEvent* event);         // 91
  virtual void EnableHandlers();                  // 92
  virtual void MenuProcess(short item);           // 93
  virtual void ChangeMenu();                      // 94
  virtual void ShowMenu(const Point2& at);        // 95
  virtual void CloseMenu();                       // 96
  virtual void SetTooltip(SToolTip* tip, const char* text, int placement);  // 97
  virtual void SetTooltip(SToolTip* tip, const data::datastring<32, char>& text, int placement);  // 98
  virtual void SetTooltip(SToolTip* tip, SToolTipData* data, int placement);  // 99
  virtual void ShowTooltip(const Point2& at);     // 100
  virtual void HideTooltip();                     // 101
  virtual void EnableTooltip(bool enable);        // 102
  virtual void SetSize(int w, int h);             // 103
  virtual bool IsSubcontrol(unsigned int value);  // 104
  virtual void SetRoundShape(bool round);         // 105

  // Geometry.
  void SetPosition(int x, int y);
  void GetClient2Screen(int* x, int* y);
  void GetClient2Screen(Point2& p);
  void GetScreen2Client(int* x, int* y);
  void GetScreen2Client(Point2& p);
  Point2 GetScreenPosition();
  Point2 GetTopPosition();
  void Resized(bool refresh);

  bool Enabled() const;
  context::SDrawDevice* GetDevice();

  // Key state of the input record.
  void KeyStateSet(int keyState);
  int KeyStateGet() const;
  int KeyPressed(int key) const;
  int KeyToggled(int key) const;

  // Toolkit events: delivery to the listeners of the type, on this thread.
  unsigned int SendEvent(int type, unsigned int kind, int value, float floatValue, void* data, SControl* sender,
                         threading::SMutexID* mutex);
  unsigned int SendEvent(SEvent* record);
  void AddEventListener(SControl* listener, int type);
  void RemoveEventListener(SControl* listener, int type);
  void EnableEventHandler(int type);
  void DisableEventHandler(int type);
  bool EventHandled(int type) const;

  // One 32-bit item of a window property, read with the error handler installed; 0 on
  // an X error or when the property does not hold exactly one item.
  static long getProperty(Window window, Atom atom);
  static int errorHandler(Display* display, XErrorEvent* error);

  // Dispatches one X event to the control that owns its window. Hosts call it through
  // the _XEventProc property of every control window.
  static int eventProc(XEvent* event);

 protected:
  // Takes the window out of the registry and destroys it.
  void ReleaseWindow();

 private:
  void InitFields();
};

// The control that holds the pointer grab, or null.
extern std::atomic<SControl*> capture;

}  // namespace quil::gui
