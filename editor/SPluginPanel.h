// The editor's main window: title image, option and action buttons, the routing matrix,
// the port-number labels, the channel buttons and the tooltip window, over a painted
// background. It shows the plug-in's current program and edits it in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/SActivityMarkers.h"
#include "editor/SMapPage.h"
#include "plugin/vst/aeffect.h"

#include "toolkit/gui/SWindow.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawing.h"

class SPluginEditor;
class VSTPlugin;
class SButtonMatrix128;

namespace quil::gui {
template <bool Variant>
class SButton;
template <bool Variant>
class SLabel;
class SImageLabel;
class SToolTip;
namespace context {
class SDrawBitmap;
class SDrawFont;
class SDrawMemoryDevice;
}  // namespace context
}  // namespace quil::gui

class SPluginPanel : public quil::gui::SWindow, public SMapPageOwner {
 public:
  using Button = quil::gui::SButton<false>;
  using Label = quil::gui::SLabel<false>;
  using Rect2 = quil::gui::Rect2;

  static constexpr int kChannelButtons = 17;  // channels 1 to 16, then "As Input"
  static constexpr int kAsInput = 16;
  // What LoadControls adds: the title, eight option and action buttons, two info labels,
  // the matrix, seventeen channel buttons, the "Map" switch and the value-map page, and the
  // "Learn" switch.
  static constexpr int kControls = 32;
  // How long an activity marker stays lit after its controller was last seen, and how often
  // at most the markers and the label follow the traffic (each change is a repaint request
  // that goes through the X server and back).
  static constexpr std::chrono::milliseconds kLitFor{400};
  static constexpr std::chrono::milliseconds kActivityInterval{200};
  // The label's text follows at most this often (faster than anyone reads it is no use).
  static constexpr std::chrono::milliseconds kLabelInterval{200};

  Button* clearButton = nullptr;
  Button* resetButton = nullptr;
  Button* thruButton = nullptr;
  Button* presetsButton = nullptr;
  Button* copyButton = nullptr;
  Button* pasteButton = nullptr;
  Button* labelsButton = nullptr;
  Button* highlightButton = nullptr;
  quil::gui::SToolTip* toolTip = nullptr;
  SButtonMatrix128* matrix = nullptr;
  Label* inInfoLabel = nullptr;
  Label* outInfoLabel = nullptr;
  std::vector<Button*> channelButtons;
  char programName[48] = {};
  quil::gui::SImageLabel* titleLabel = nullptr;
  Rect2 titleRect{};
  SPluginEditor* editor = nullptr;
  VSTPlugin* plugin = nullptr;
  Button* mapButton = nullptr;  // shows the value-map page over the matrix
  SMapPage* mapPage = nullptr;
  Button* learnButton = nullptr;  // the next controller that arrives picks its column
  quil::gui::context::SDrawMemoryDevice* backgroundDevice = nullptr;
  quil::gui::context::SDrawBitmap* backgroundBitmap = nullptr;

  SPluginPanel(SGlobals* globals, quil::gui::SControl* parent, unsigned int id, const char* title, int style, int x,
               int y, int width, int height, Window parentWindow, bool flag);
  ~SPluginPanel() override;

  void LoadControls() override;
  void Focussing(bool focused) override;
  void RefreshControls(long index) override;
  void Draw(const Rect2& r) override;
  void MouseStateChanged(bool* state, int code) override;
  void ParseEvent(quil::gui::SEvent* event) override;

  // Ends a matrix gesture cut short (the editor closes): its changes are told as at a release.
  void FinishGesture();

  // The idle pass's look at what the engine saw arrive and leave: lights and darkens the
  // activity markers, names the latest input in the input label, and picks the learned
  // column. Only what changed is repainted.
  void PollActivity();
  // Learn on and off (the button, Escape, a click elsewhere, the editor's close).
  void StartLearn();
  void EndLearn();
  bool Learning() const { return learning_; }

  // The value-map page's edits of the current route's map.
  void MapEdited(int cell) override;
  void MapGestureDone(int cell) override;

  void RefreshPanel();
  void RefreshLabels();
  void RefreshSelections();
  void RefreshTimer(long) {}

 private:
  Button* AddButton(const char* name, int x, int y, int w, int h, const char* caption, int bg, int bgActive,
                    int parentBg, int type, const char* tip, int style = 0);
  Label* AddInfoLabel(int x);
  void CreateMatrix();
  // Paints into the background image, then asks for the window's repaint, which copies it.
  template <typename Paint>
  void PaintBackground(Paint paint) {
    if (drawing == nullptr || backgroundDevice == nullptr || backgroundBitmap == nullptr) return;
    auto* const previous = drawing->GetDevice();
    drawing->SetDevice(backgroundDevice);
    paint();
    drawing->SetDevice(previous);
    Refresh();
  }
  // The program box, the channel box and the number box, into the background image.
  void PaintBoxes();
  // The matrix's current node from the program's selected cell.
  void SyncCurrentNode();
  // The matrix's current node, or -1 when it shows none.
  int CurrentNode() const;
  // Sets a parameter and queues its audioMasterAutomate for the host.
  void Automate(VstInt32 parameter, float value);
  // Queues the notice of a change to what the chunk saves that no parameter shows.
  void NoticeChange();
  void SetOption(Button* button, long parameter);
  void ChannelButtonChanged(int position, int value);
  void AsInputChanged(int value);
  void CreateMapPage();
  void CreateLearnButton();
  // Escape, from wherever the pointer is over the panel, ends learning.
  void BindEscape();
  // True when it asked for the label's repaint (not yet flushed).
  bool ShowActivityLabel(std::chrono::steady_clock::time_point now);
  void ShowMapPage(bool show);
  // The matrix's tooltip: its legend and the current route's map in words.
  void UpdateMatrixTooltip(int node);
  std::string matrixTip_;
  // Above the matrix the input controllers that arrived, left of it the output ones sent;
  // painted with the background image (PaintBoxes).
  SActivityMarkers markers_;
  // Activity: until when each marker stays lit, and the latest input controller seen.
  std::chrono::steady_clock::time_point inputLitUntil_[SActivityMarkers::kMarkers] = {};
  std::chrono::steady_clock::time_point outputLitUntil_[SActivityMarkers::kMarkers] = {};
  std::chrono::steady_clock::time_point nextActivityPoll_{};
  std::chrono::steady_clock::time_point nextLabel_{};
  std::uint32_t latestSerial_ = 0;
  int latestController_ = -1;
  int latestChannel_ = 0;
  std::string labelShown_;  // what the activity last put in the input label
  // Learn: the latest input's count when it began (or last picked), and the pick.
  bool learning_ = false;
  std::uint32_t learnSerial_ = 0;
  int learnedController_ = -1;
  int learnedChannel_ = 0;
  quil::gui::context::SDrawFont* SmallFont();
};
