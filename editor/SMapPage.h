// The value-map page: the map of the current route (the cell whose channels the channel
// buttons show) with its transfer curve, four sliders for the input and output ranges, a
// curve slider, the out-of-range pair (clamp or drop), the switch mode and the one-click
// straight, invert and reset. The panel shows it over the matrix while its "Map" button is
// on. Every edit goes to the plug-in at once (a drag moves the curve as it goes); the
// owner hears of each one, and once at the end of each gesture that changed the map.
#pragma once

#include <vector>

#include "editor/SMapCurve.h"
#include "plugin/ValueMap.h"
#include "toolkit/gui/SWindow.h"

class VSTPlugin;

namespace quil::gui {
template <bool Variant>
class SButton;
class SSlider;
class SToolTip;
}  // namespace quil::gui

class SMapPageOwner {
 public:
  virtual ~SMapPageOwner() = default;
  // The route's map was stored anew (called for every step of a drag).
  virtual void MapEdited(int cell) = 0;
  // A click, or a whole drag, changed the route's map: the host is to hear of it once.
  virtual void MapGestureDone(int cell) = 0;
};

class SMapPage : public quil::gui::SWindow {
 public:
  using Button = quil::gui::SButton<false>;

  SMapPage(SGlobals* globals, quil::gui::SControl* parent, unsigned int id, int x, int y, int w, int h,
           Window parentWindow, VSTPlugin* plugin, SMapPageOwner* owner, quil::gui::SToolTip* tip);

  void LoadControls() override;
  // Shows the map of a route (input * 128 + output), -1 for none (the controls are then
  // disabled); reads the plug-in, so it also follows what the host changed.
  void ShowRoute(int cell);
  int Route() const { return cell_; }
  // Ends a slider drag cut short (the editor closes): told as at its release.
  void FinishGesture();

  void Draw(const quil::gui::Rect2& r) override;
  void ParseEvent(quil::gui::SEvent* event) override;

  SMapCurve* curve = nullptr;
  quil::gui::SSlider* inLow = nullptr;
  quil::gui::SSlider* inHigh = nullptr;
  quil::gui::SSlider* outLow = nullptr;
  quil::gui::SSlider* outHigh = nullptr;
  quil::gui::SSlider* curveSlider = nullptr;
  Button* clampButton = nullptr;
  Button* dropButton = nullptr;
  Button* switchButton = nullptr;
  Button* straightButton = nullptr;
  Button* invertButton = nullptr;
  Button* resetButton = nullptr;

 private:
  Button* AddButton(const char* name, int x, int y, int w, int h, const char* caption, int type, const char* tip);
  quil::gui::SSlider* AddSlider(const char* name, int x, int y, int w, int h, const char* caption, int low,
                                int high, const char* tip);
  // Stores a new map for the route; true when it differs from the stored one.
  bool Store(const ValueMap& map);
  // The map the controls ask for after a slider moved.
  ValueMap FromSlider(const quil::gui::SControl* slider, int value) const;
  void EnableControls(bool enable);

  std::vector<quil::gui::SControl*> edits_;  // the sliders and buttons, disabled without a route
  VSTPlugin* plugin_;
  SMapPageOwner* owner_;
  quil::gui::SToolTip* tip_;
  int cell_ = -1;
  bool dragChanged_ = false;  // a slider's drag in progress changed the map
  char heading_[64] = {};
  char description_[96] = {};
};
