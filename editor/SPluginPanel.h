// The editor's main window: title image, option and action buttons, the routing matrix,
// the port-number labels, the channel buttons and the tooltip window, over a painted
// background. It shows the plug-in's current program and edits it in place.
#pragma once

#include <string>
#include <vector>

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
  // the matrix, seventeen channel buttons, the "Map" switch and the value-map page.
  static constexpr int kControls = 31;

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
  void ShowMapPage(bool show);
  // The matrix's tooltip: its legend and the current route's map in words.
  void UpdateMatrixTooltip(int node);
  std::string matrixTip_;
  quil::gui::context::SDrawFont* SmallFont();
};
