/*
 * Lets the user edit the value map of one route, named by cell_. LoadControls builds the controls
 * and makes the page their listener, and has to run before ShowRoute can show anything. ShowRoute
 * fills the controls, the words and the curve from the plug-in's map. ParseEvent turns a click or
 * a slider step into a new map, stores it and calls ShowRoute again, so the page displays what the
 * plug-in holds and not what was clicked. While cell_ is negative there is no route and events are
 * ignored.
 */
#include "editor/SMapPage.h"

#include <algorithm>
#include <cstdio>

#include "editor/SMapPageLayout.h"
#include "plugin/VSTPlugin.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/tooltips/SToolTip.h"
#include "toolkit/gui/widgets/SButton.h"
#include "toolkit/gui/widgets/SSlider.h"

using quil::gui::Point2;
using quil::gui::Rect2;
using quil::gui::SEvent;
using quil::gui::SSlider;

namespace {

quil::gui::context::SDrawFont* SmallFont() { return statdata.FindFont(8, false); }

constexpr int kBackgroundId = 26;  // (44, 44, 44)
constexpr int kTextId = 23;        // (138, 145, 150)
constexpr int kHeadingId = 0;      // (255, 255, 255)

}  // namespace

SMapPage::SMapPage(SGlobals* g, quil::gui::SControl* p, unsigned int id, int x, int y, int w, int h,
                   Window parentWindow, VSTPlugin* plugin, SMapPageOwner* owner, quil::gui::SToolTip* tip)
    : SWindow(g, p, id, "(VGRT2) Page: Value Map", 0, x, y, w, h, parentWindow, false),
      plugin_(plugin),
      owner_(owner),
      tip_(tip) {
  EnableEventHandler(quil::gui::kEventClick);
  EnableEventHandler(quil::gui::kEventGesture);
}

// Makes a button, sends its clicks to ParseEvent and lists it in edits_, which is how
// EnableControls reaches it.
SMapPage::Button* SMapPage::AddButton(const char* name, int x, int y, int w, int h, const char* caption, int type,
                                      const char* tip) {
  auto* const button =
      new Button(globals, this, static_cast<unsigned int>(globals->NextControlId()), name, 0, x, y, w, h, window, false);
  button->SetLabel(caption, SmallFont(), 0);
  button->SetLabelColours(ColourPixel(0), ColourPixel(19));
  button->SetHoverColours(ColourPixel(0), ColourPixel(0));
  button->SetColours(ColourPixel(20), ColourPixel(2), ColourPixel(kBackgroundId), ColourPixel(0), ColourPixel(0), ColourPixel(0), ColourPixel(0));
  button->SetLabelColourActive(ColourPixel(20));
  button->SetType(type);
  button->AddEventListener(this, quil::gui::kEventClick);
  button->SetTooltip(tip_, tip, 0);
  button->Show();
  Add(button);
  edits_.push_back(button);
  return button;
}

SSlider* SMapPage::AddSlider(const char* name, int x, int y, int w, int h, const char* caption, int low, int high,
                             const char* tip) {
  auto* const slider =
      new SSlider(globals, this, static_cast<unsigned int>(globals->NextControlId()), name, 0, x, y, w, h, window);
  slider->SetRange(low, high);
  slider->trackColour = ColourPixel(20);
  slider->fillColour = ColourPixel(24);
  slider->knobColour = ColourPixel(2);
  slider->textColour = ColourPixel(0);
  slider->font = SmallFont();
  slider->caption = caption;
  slider->AddEventListener(this, quil::gui::kEventClick);
  // Buttons do without this event. For a slider it marks the end of a drag, and without it
  // MapGestureDone would not follow the edits.
  slider->AddEventListener(this, quil::gui::kEventGesture);
  slider->SetTooltip(tip_, tip, 0);
  slider->Show();
  Add(slider);
  edits_.push_back(slider);
  return slider;
}

void SMapPage::LoadControls() {
  SetColours(ColourPixel(kBackgroundId), ColourPixel(kBackgroundId), ColourPixel(24), ColourPixel(0), ColourPixel(0), ColourPixel(0), ColourPixel(0));
  using namespace mappage;
  // The curve stays out of edits_: it takes no edits, and without a route it is emptied through
  // Clear rather than disabled.
  curve = new SMapCurve(globals, this, static_cast<unsigned int>(globals->NextControlId()),
                        "(VGRT2) View: Value Map Curve", kCurve.x, kCurve.y, kCurve.w, kCurve.h, window);
  curve->SetTooltip(tip_, "Value Map:\nTransfer Curve\n(input left to right, output upwards)", 0);
  curve->Show();
  Add(curve);
  const auto slider = [this](const char* name, const Box& b, const char* caption, int low, int high,
                             const char* tip) { return AddSlider(name, b.x, b.y, b.w, b.h, caption, low, high, tip); };
  inLow = slider("(VGRT2) Slider: Map In Low", kInLow, "In low", 0, ValueMap::kMaxValue,
                 "Value Map:\nInput Range, Low End\n(click or drag; the wheel steps)");
  inHigh = slider("(VGRT2) Slider: Map In High", kInHigh, "In high", 0, ValueMap::kMaxValue,
                  "Value Map:\nInput Range, High End\n(click or drag; the wheel steps)");
  outLow = slider("(VGRT2) Slider: Map Out Low", kOutLow, "Out low", 0, ValueMap::kMaxValue,
                  "Value Map:\nOutput for the Input's Low End\n(above Out high inverts)");
  outHigh = slider("(VGRT2) Slider: Map Out High", kOutHigh, "Out high", 0, ValueMap::kMaxValue,
                   "Value Map:\nOutput for the Input's High End\n(below Out low inverts)");
  curveSlider = slider("(VGRT2) Slider: Map Curve", kCurveSlider, "Curve", -ValueMap::kMaxCurve,
                       ValueMap::kMaxCurve, "Value Map:\nCurve\n(0 straight, + slow start, - fast start)");
  const auto button = [this](const char* name, const Box& b, const char* caption, int type, const char* tip) {
    return AddButton(name, b.x, b.y, b.w, b.h, caption, type, tip);
  };
  clampButton = button("(VGRT2) Button: Map Clamp", kClamp, "Clamp", 4,
                       "Value Map:\nOutside the Input Range\n(clamped to the nearest end)");
  dropButton = button("(VGRT2) Button: Map Drop", kDrop, "Drop", 4,
                      "Value Map:\nOutside the Input Range\n(nothing sent: splits a knob)");
  switchButton = button("(VGRT2) Button: Map Switch", kSwitch, "Switch", 4,
                        "Value Map:\nSwitch Mode\n(Out high from the middle up, Out low below)");
  straightButton = button("(VGRT2) Button: Map Straight", kStraight, "Straight", 2,
                          "Action:\nStraight Map\n(no curve, no switch)");
  invertButton = button("(VGRT2) Button: Map Invert", kInvert, "Invert", 2,
                        "Action:\nInverted Map\n(output range turned round)");
  resetButton = button("(VGRT2) Button: Map Reset", kReset, "Reset", 2, "Action:\nReset Map\n(values pass unchanged)");
  // Comes last because ShowRoute sets the sliders and buttons without testing them for null. The
  // page starts with no route and its controls disabled.
  ShowRoute(-1);
}

// Touches only controls whose state differs, which spares needless repaints, as ShowRoute runs for
// every step of a drag.
void SMapPage::EnableControls(bool enable) {
  for (quil::gui::SControl* const c : edits_) {
    if (c->Enabled() != enable) {
      c->Enable(enable);
      c->Refresh();
    }
  }
}

void SMapPage::ShowRoute(int cell) {
  // Until LoadControls has run the curve is null, and so are the controls set below.
  if (curve == nullptr || plugin_ == nullptr) return;
  // A drag on the route shown so far ends when another is shown: told, and taken no further.
  if (cell != cell_) FinishGesture();
  // Changed only after FinishGesture: a gesture event handled during that call reports cell_,
  // which must still name the route that was dragged.
  cell_ = cell;
  if (cell < 0) {
    std::snprintf(heading_, sizeof heading_, "Value map: no current route");
    std::snprintf(description_, sizeof description_, "Pick a connected cell in the matrix");
    curve->Clear();
    for (SSlider* const s : {inLow, inHigh, outLow, outHigh, curveSlider}) s->SetValue(0, false);
    for (Button* const b : {clampButton, dropButton, switchButton}) b->SetValue(0, false);
    EnableControls(false);
    Refresh();
    return;
  }
  const ValueMap map = plugin_->RouteMap(cell);
  // Cell 1300 reads as CC 10 -> CC 20, since 10 * 128 + 20 = 1300.
  std::snprintf(heading_, sizeof heading_, "Value map of CC %i -> CC %i", cell / kControllerCount,
                cell % kControllerCount);
  if (plugin_->IsRouteMapped(cell)) {
    char words[80];
    DescribeValueMap(map, words, sizeof words);
    std::snprintf(description_, sizeof description_, "Map: %s", words);
  } else {
    std::snprintf(description_, sizeof description_, "No map: the value passes unchanged");
  }
  inLow->SetValue(map.inLow, false);
  inHigh->SetValue(map.inHigh, false);
  outLow->SetValue(map.outLow, false);
  outHigh->SetValue(map.outHigh, false);
  curveSlider->SetValue(map.curve, false);
  // One flag drives both buttons in opposite senses, so exactly one of the pair is on.
  clampButton->SetValue(map.drop ? 0 : 1, false);
  dropButton->SetValue(map.drop ? 1 : 0, false);
  switchButton->SetValue(map.switchMode ? 1 : 0, false);
  EnableControls(true);
  // A switch map has no curve.
  if (map.switchMode && curveSlider->Enabled()) {
    // Has to follow EnableControls(true), which would switch the slider on again. Once switch mode
    // is off, the next ShowRoute leaves it enabled.
    curveSlider->Enable(false);
    curveSlider->Refresh();
  }
  int outputs[SMapCurve::kValues];
  // Runs each input through ApplyValueMap, so the page needs no second copy of the formula. A
  // dropped input changes from the map's kNoValue to the curve's kNone.
  for (int in = 0; in < SMapCurve::kValues; ++in) {
    const int out = ApplyValueMap(map, in);
    outputs[in] = out == ValueMap::kNoValue ? SMapCurve::kNone : out;
  }
  curve->SetCurve(outputs, map.inLow, map.inHigh);
  Refresh();
}

// False covers three cases: no route, a map equal to the stored one, and a map SetRouteMap did not
// accept. In each the owner is told nothing.
bool SMapPage::Store(const ValueMap& map) {
  if (cell_ < 0) return false;
  const ValueMap before = plugin_->RouteMap(cell_);
  if (map == before || !plugin_->SetRouteMap(cell_, map)) return false;
  return true;
}

// Starts from the stored map and changes only what the moved slider stands for, so the other
// controls' values play no part. Needs a valid cell_, which ParseEvent checks first.
ValueMap SMapPage::FromSlider(const quil::gui::SControl* slider, int value) const {
  ValueMap map = plugin_->RouteMap(cell_);
  // Clamped before it is narrowed to eight bits. The curve can be negative, so it is clamped from
  // value itself further down.
  const auto v = static_cast<std::uint8_t>(std::clamp(value, 0, ValueMap::kMaxValue));
  // The input range keeps its order: moving one end past the other takes the other along.
  if (slider == inLow) {
    map.inLow = v;
    // With a range of 20 to 60, moving the low end to 80 gives 80 to 80.
    if (map.inHigh < v) map.inHigh = v;
  } else if (slider == inHigh) {
    map.inHigh = v;
    // Likewise, moving the high end of 20 to 60 down to 10 gives 10 to 10.
    if (map.inLow > v) map.inLow = v;
  } else if (slider == outLow) {
    // The outputs are free to cross, because low above high is how a map inverts.
    map.outLow = v;
  } else if (slider == outHigh) {
    map.outHigh = v;
  } else if (slider == curveSlider && !map.switchMode) {
    // In switch mode this branch is passed over: the map returns unchanged and Store reports no
    // edit.
    map.curve = static_cast<std::int8_t>(std::clamp(value, -ValueMap::kMaxCurve, ValueMap::kMaxCurve));
  }
  return map;
}

void SMapPage::FinishGesture() {
  for (SSlider* const s : {inLow, inHigh, outLow, outHigh, curveSlider}) {
    // The sliders are null until LoadControls has run.
    if (s != nullptr) s->FinishGesture();
  }
}

// A slider reports in two parts: each stored step tells MapEdited, and the gesture event at the
// end tells MapGestureDone. A button click does both at once.
void SMapPage::ParseEvent(SEvent* event) {
  if (event == nullptr || event->sender == nullptr || plugin_ == nullptr || cell_ < 0) return;
  quil::gui::SControl* const sender = event->sender;
  const bool isSlider = sender == inLow || sender == inHigh || sender == outLow || sender == outHigh ||
                        sender == curveSlider;
  if (event->type == quil::gui::kEventGesture) {
    if (isSlider && dragChanged_) {
      // Cleared before the owner is called, so a further gesture event cannot report the same drag
      // twice.
      dragChanged_ = false;
      if (owner_ != nullptr) owner_->MapGestureDone(cell_);
    }
    return;
  }
  if (event->type != quil::gui::kEventClick) return;
  if (isSlider) {
    if (Store(FromSlider(sender, event->value))) {
      // Stays set until the gesture event: three stored steps give three MapEdited calls and one
      // MapGestureDone. A drag from 40 to 41 and back counts as a change too, since both steps
      // were stored.
      dragChanged_ = true;
      if (owner_ != nullptr) owner_->MapEdited(cell_);
    }
    // The other sliders follow (an end taken along), and the curve and the words.
    ShowRoute(cell_);
    return;
  }
  ValueMap map = plugin_->RouteMap(cell_);
  if (sender == clampButton) {
    map.drop = false;
  } else if (sender == dropButton) {
    map.drop = true;
  } else if (sender == switchButton) {
    // Follows the button's own state, whereas clamp and drop set the flag outright, so clicking
    // either of them twice leaves it chosen.
    map.switchMode = switchButton->GetValue() >= 1;
    // The curve is given up for good: a map with curve 2 that goes into switch mode and out again
    // has curve 0.
    if (map.switchMode) map.curve = 0;
  } else if ((sender == straightButton || sender == invertButton || sender == resetButton) && event->value < 1) {
    // Tested ahead of the three actions so that one press acts once. Inverting on the release as
    // well would turn the output range back.
    return;  // the momentary buttons' release
  } else if (sender == straightButton) {
    map = map.Straightened();
  } else if (sender == invertButton) {
    map = map.Inverted();
  } else if (sender == resetButton) {
    map = ValueMap::Identity();
  } else {
    return;
  }
  // Kept in a variable because the page is shown anew in either case, while the owner hears only
  // of a real change.
  const bool changed = Store(map);
  // The buttons show what is stored: a pair button clicked off comes back on.
  ShowRoute(cell_);
  if (changed && owner_ != nullptr) {
    owner_->MapEdited(cell_);
    owner_->MapGestureDone(cell_);
  }
}

// Paints the background and the words only. The heading and the description were put together by
// ShowRoute, so drawing does not read the plug-in.
void SMapPage::Draw(const Rect2&) {
  if (drawing == nullptr) return;
  const int w = clientRect.Width();
  const int h = clientRect.Height();
  drawing->SetPen(statdata.FindPen(ColourPixel(kBackgroundId)));
  drawing->SetBrush(statdata.FindBrush(ColourPixel(kBackgroundId)));
  drawing->FillRect(0, 0, w, h);
  drawing->SetFont(SmallFont());
  drawing->SetTextColour(ColourPixel(kHeadingId), false);
  drawing->DrawLabel(heading_, Rect2{12, 8, w - 12, 26}, quil::gui::context::kAlignLeft, Point2{0, 0});
  drawing->SetTextColour(ColourPixel(kTextId), false);
  const auto text = [this](const char* s, int x, int y, int width) {
    drawing->DrawLabel(s, Rect2{x, y, x + width, y + 14}, quil::gui::context::kAlignLeft, Point2{0, 0});
  };
  using namespace mappage;
  // Captions take their place from the control's box: a 14-pixel line starting 16 pixels above it
  // leaves a gap of two. Moving a box in the layout moves its caption too.
  text("Outside the input range", kClamp.x, kClamp.y - 16, 210);
  text("Switch mode", kSwitch.x, kSwitch.y - 16, 210);
  text("Curve: + starts slowly, - starts fast", kCurveSlider.x, kCurveSlider.y - 16, 210);
  text("One click", kStraight.x, kStraight.y - 16, 210);
  text(description_, kStraight.x, kStraight.y + 32, w - kStraight.x - 4);
  static constexpr const char* kHelp[] = {
      "Click a bar or drag along it; the wheel",
      "steps by one. Out low above Out high",
      "inverts. Two routes from one knob with",
      "adjacent input ranges and Drop make a",
      "split. Switch sends Out high from the",
      "middle of the input range up, Out low",
      "below, and only when the side changes.",
  };
  // The help starts level with the first slider, at 304. Its seven lines of 14 pixels end at 402,
  // inside the page's height of 512.
  int y = kInLow.y;
  for (const char* line : kHelp) {
    text(line, kStraight.x, y, w - kStraight.x - 4);
    y += 14;
  }
}
