/*
 * Builds the plug-in's panel, turns clicks into edits of the plug-in's state, and brings the
 * controls back in line with that state. Clicks from the child controls arrive at ParseEvent,
 * which changes the plug-in first and then queues what the host must be told in the editor's
 * hostCalls. In the other direction RefreshControls takes a parameter index, or -1 for everything,
 * and re-reads the plug-in. Both sides share the matrix's current node, which the selected program
 * also stores. LoadControls has to finish before refreshes start, since they use the buttons
 * without null checks. PollActivity runs beside this, showing incoming and outgoing controllers
 * and feeding the learn mode.
 */
#include "editor/SPluginPanel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <X11/keysym.h>

#include "editor/SActivityMarkers.h"
#include "editor/SButtonMatrix.h"
#include "editor/SLearnLayout.h"
#include "editor/SMapPageLayout.h"
#include "editor/SPluginEditor.h"
#include "plugin/SharedAccess.h"
#include "plugin/VSTPlugin.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/tooltips/SToolTip.h"
#include "toolkit/gui/widgets/SButton.h"
#include "toolkit/gui/widgets/SImageLabel.h"
#include "toolkit/gui/widgets/SLabel.h"
#include "toolkit/images/BuiltinImages.h"

using quil::gui::Point2;
using quil::gui::SEvent;
using quil::gui::context::SDrawBitmap;
using quil::gui::context::SDrawMemoryDevice;

namespace {

// Draw and RefreshPanel use these fixed numbers while the background bitmap takes the
// constructor's width and height, so the panel has to be created at 562 by 636 for the two to
// agree.
constexpr int kWidth = 562;
constexpr int kHeight = 636;
// A node is one number for a pair of controllers, first * kControllerCount + second, so valid
// nodes run from 0 to kCells - 1. Division and remainder by kControllerCount give the pair back.
constexpr int kCells = kControllerCount * kControllerCount;
constexpr char kCopyright[] = "(c) 2026 velgate-router.org";
constexpr char kMatrixTip[] =
    "Option:\nCC Routing/Selection Matrix\n   \nblack: disconnected\nblue: connected\ngreen: selected\norange: mapped";

// A switch parameter as the buttons show it: rounded to the nearest integer.
int SwitchValue(float value) { return static_cast<int>(std::lround(value)); }
// On from 1e-10 upward, so 0.5 counts as on, and zero or a negative value as off.
bool SwitchOn(float value) { return value >= 1e-10f; }

}  // namespace

SPluginPanel::SPluginPanel(SGlobals* globals, quil::gui::SControl* parent, unsigned int id, const char* title,
                           int style, int x, int y, int width, int height, Window parentWindow, bool flag)
    : SWindow(globals, parent, id, title, style, x, y, width, height, parentWindow, flag) {
  // ParseEvent drops clicks unless the panel itself handles this event type, so the child
  // controls' clicks depend on this call too.
  EnableEventHandler(quil::gui::kEventClick);
  backgroundBitmap = new SDrawBitmap(nullptr, width, height, false);
  // The device draws into the bitmap, so the bitmap is made first.
  backgroundDevice = new SDrawMemoryDevice(drawing != nullptr ? drawing->GetDevice() : nullptr, backgroundBitmap);
}

SPluginPanel::~SPluginPanel() {
  CleanUp();
  // The device goes before the bitmap it draws into, the reverse of the constructor's order.
  delete backgroundDevice;
  backgroundDevice = nullptr;
  delete backgroundBitmap;
  backgroundBitmap = nullptr;
  channelButtons.clear();
}

quil::gui::context::SDrawFont* SPluginPanel::SmallFont() { return statdata.FindFont(8, false); }

// Needs toolTip to exist already. Each call takes the next control id, so the order of calls fixes
// the order of ids, on which ParseEvent relies for the channel buttons.
SPluginPanel::Button* SPluginPanel::AddButton(const char* name, int x, int y, int w, int h, const char* caption,
                                              int bg, int bgActive, int parentBg, int type, const char* tip,
                                              int style) {
  auto* const button = new Button(globals, this, static_cast<unsigned int>(globals->NextControlId()), name, style, x,
                                  y, w, h, window, false);
  button->SetLabel(caption, SmallFont(), 0);
  button->SetLabelColours(ColourPixel(0), ColourPixel(19));
  button->SetHoverColours(ColourPixel(0), ColourPixel(0));
  button->SetColours(ColourPixel(bg), ColourPixel(bgActive), ColourPixel(parentBg), ColourPixel(0), ColourPixel(0), ColourPixel(0), ColourPixel(0));
  button->SetType(type);
  // Without this the button's clicks would not reach ParseEvent, where the actions of all these
  // buttons are chosen.
  button->AddEventListener(this, quil::gui::kEventClick);
  button->SetTooltip(toolTip, tip, 0);
  button->Show();
  Add(button);
  return button;
}

// Starts empty: the matrix writes the pointer's position here, and ShowActivityLabel writes
// controller activity into the input label.
SPluginPanel::Label* SPluginPanel::AddInfoLabel(int x) {
  auto* const label = new Label(globals, this, static_cast<unsigned int>(globals->NextControlId()),
                                "(VGRT2) Label: Matrix Infos", 0, x, 604, 60, 20, window, false);
  label->SetLabel("", SmallFont(), 0);
  label->SetColours(ColourPixel(24), ColourPixel(24), ColourPixel(24), ColourPixel(0), ColourPixel(0), ColourPixel(0), ColourPixel(0));
  label->SetLabelColours(ColourPixel(2), ColourPixel(19));
  label->Show();
  Add(label);
  return label;
}

// The info labels and the tooltip must exist before this runs, because the matrix receives their
// pointers here.
void SPluginPanel::CreateMatrix() {
  matrix = new SButtonMatrix128(globals, this, globals->NextControlId(), "(VGRT2) Matrix: CC Routings", 8, 25, 70,
                                512, 512, window);
  matrix->columns = matrix->rows = kControllerCount;
  // 128 cells of 4 pixels fill the 512 pixels of the matrix in each direction.
  matrix->cellWidth = matrix->cellHeight = 4;
  matrix->labelFont = statdata.FindFont(24, true);
  matrix->SetColours(ColourPixel(20), ColourPixel(23), ColourPixel(24), ColourPixel(0), ColourPixel(0), ColourPixel(0), ColourPixel(0));
  UpdateMatrixTooltip(-1);
  matrix->inLabel = inInfoLabel;
  matrix->outLabel = outInfoLabel;
  // CurrentNode reports no node while this is off, which would keep the channel buttons disabled.
  matrix->nodeSelection = true;
  matrix->showLabels = false;
  matrix->highlightColour = ColourPixel(3);
  matrix->DrawLabels();
  matrix->AddEventListener(this, quil::gui::kEventClick);
  matrix->AddEventListener(this, quil::gui::kEventGesture);
  matrix->Show();
  Add(matrix);
}

// The order matters: the tooltip comes first because each button is given it, the info labels come
// before the matrix that points to them, and the map page comes after the matrix it covers.
// BindEscape follows the last control, and the background is painted at the end.
void SPluginPanel::LoadControls() {
  SetColours(ColourPixel(24), ColourPixel(24), ColourPixel(24), ColourPixel(0), ColourPixel(0), ColourPixel(0), ColourPixel(0));
  toolTip = new quil::gui::SToolTip(this, true);
  toolTip->SetColours(ColourPixel(24), ColourPixel(24), ColourPixel(24), ColourPixel(0), ColourPixel(0), ColourPixel(0), ColourPixel(0));
  toolTip->textColour = ColourPixel(0);
  toolTip->accentFirstLine = true;
  toolTip->accentColour = ColourPixel(2);
  toolTip->arrowColour = ColourPixel(4);
  toolTip->rounded = true;
  toolTip->boldSecondLine = true;

  titleLabel = new quil::gui::SImageLabel(globals, this, globals->NextControlId(), "(VGRT2) Label: Title", 0, 12, 12,
                                          378, 30, window);
  titleLabel->LoadBackground(const_cast<char**>(quil::images::text_logo), 378, 30);
  titleLabel->AddEventListener(this, quil::gui::kEventClick);
  titleLabel->Show();
  Add(titleLabel);
  // Kept because a click hides the label. A later press inside this rectangle then lands on the
  // panel, and MouseStateChanged shows the label again.
  titleRect = titleLabel->windowRect;

  thruButton = AddButton("(VGRT2) Button: MIDI-Through", 393, 15, 45, 20, "Thru", 20, 2, 24, 4,
                         "Option:\nMidi Through\n(other than cc)");
  thruButton->SetLabelColourActive(ColourPixel(20));
  clearButton = AddButton("(VGRT2) Button: Clear Assignments", 440, 15, 45, 20, "Clear", 23, 24, 24, 2,
                          "Action:\nClear Assignments");
  resetButton = AddButton("(VGRT2) Button: Reset Assignments", 487, 15, 45, 20, "Reset", 23, 24, 24, 2,
                          "Action:\nReset Assignments");
  copyButton = AddButton("(VGRT2) Button: Copy Preset", 346, 47, 20, 20, "C", 6, 20, 5, 2, "Action:\nCopy Preset", 16);
  pasteButton =
      AddButton("(VGRT2) Button: Paste Preset", 368, 47, 20, 20, "P", 6, 20, 5, 2, "Action:\nPaste Preset", 16);
  presetsButton = AddButton("(VGRT2) Button: Preset Switching", 393, 47, 45, 20, "Presets", 20, 4, 5, 4,
                            "Option:\nEnable Preset Switching\n(via Program Changes)");
  highlightButton = AddButton("(VGRT2) Button: Highlight", 440, 47, 45, 20, "High", 20, 3, 5, 4,
                              "Option:\nHighlight Matrix Column/Row");
  labelsButton = AddButton("(VGRT2) Button: Labels", 487, 47, 45, 20, "Labels", 20, 7, 5, 4,
                           "Option:\nShow In-/Outport Labels");
  labelsButton->SetLabelColourActive(ColourPixel(20));
  inInfoLabel = AddInfoLabel(206);
  outInfoLabel = AddInfoLabel(296);
  CreateMatrix();

  // Buttons are 16 wide and 18 apart, so channel 1 starts at x 248 and channel 16 at 518. No other
  // control may take an id inside this loop, since ParseEvent computes the channel from the
  // distance between ids.
  for (int n = 1; n <= 16; ++n) {
    char name[64];
    char caption[8];
    char tip[64];
    std::snprintf(name, sizeof name, "(VGRT2) Button: Channels (%i)", n);
    std::snprintf(caption, sizeof caption, n < 10 ? "0%i" : "%i", n);
    std::snprintf(tip, sizeof tip, "Option:\nOutput Channel\n(Channel = %i)", n);
    Button* const button = AddButton(name, 248 + 18 * (n - 1), 584, 16, 16, caption, 20, 10, 26, 4, tip);
    button->SetLabelOffset(Point2{1, 0});
    channelButtons.push_back(button);
  }
  // Pushed last although it stands to the left of the others, so that indices 0 to 15 of the
  // vector equal the bit numbers of a channel mask.
  channelButtons.push_back(AddButton("(VGRT2) Button: Channels (Input)", 182, 584, 56, 16, "As Input", 20, 8, 26, 4,
                                     "Option:\nOutput Channel\n(same as input)"));
  CreateMapPage();
  CreateLearnButton();
  BindEscape();
  RefreshPanel();
}

void SPluginPanel::CreateLearnButton() {
  using learnlayout::kLearnButton;
  learnButton = AddButton("(VGRT2) Button: Learn", kLearnButton.x, kLearnButton.y, kLearnButton.w, kLearnButton.h,
                          "Learn", 20, 14, 5, 4,
                          "Option:\nLearn\n(move a knob: its column is picked,\nthen click the row of its route)");
  // A click on the info labels is a click elsewhere too.
  inInfoLabel->AddEventListener(this, quil::gui::kEventClick);
  outInfoLabel->AddEventListener(this, quil::gui::kEventClick);
}

// Binds Escape on the panel and on each child present now, so that the key ends learning whichever
// of them receives it. A child added after this call gets no binding.
void SPluginPanel::BindEscape() {
  EnableEventHandler(quil::gui::kEventKeyBinding);
  // The second field is the key symbol, and ParseEvent reads the second integer of the event's
  // data to recognise it.
  const quil::gui::SKeyBinding escape{0, XK_Escape, 0};
  keyBindings.push_back(escape);
  AddEventListener(this, quil::gui::kEventKeyBinding);
  for (const quil::gui::SWindowID& child : children) {
    if (child.control == nullptr) continue;
    child.control->keyBindings.push_back(escape);
    child.control->AddEventListener(this, quil::gui::kEventKeyBinding);
  }
}

void SPluginPanel::CreateMapPage() {
  using mappage::kMapButton;
  using mappage::kPage;
  mapButton = AddButton("(VGRT2) Button: Value Map", kMapButton.x, kMapButton.y, kMapButton.w, kMapButton.h, "Map",
                        20, 2, 5, 4, "Option:\nValue Map of the Current Route\n(shown over the matrix)");
  // Made after the matrix, so it lies above it while shown.
  mapPage = new SMapPage(globals, this, static_cast<unsigned int>(globals->NextControlId()), kPage.x, kPage.y,
                         kPage.w, kPage.h, window, plugin, this, toolTip);
  mapPage->LoadControls();
  // Added without a call to Show: ShowMapPage makes that call when the Map button goes on.
  Add(mapPage);
}

void SPluginPanel::ShowMapPage(bool show) {
  if (mapPage == nullptr) return;
  if (show) {
    // The route is set before the page is shown, so the page does not appear with the previous
    // route's map.
    mapPage->ShowRoute(CurrentNode());
    mapPage->Show();
  } else {
    mapPage->Hide();
  }
}

// Rebuilds the whole text each time: the fixed legend, then, when a node is given, its route and
// value map. With 128 controllers node 1290 reads "Current route 10 -> 10:", as 1290 = 10 * 128 +
// 10. Pass -1 for the legend alone.
void SPluginPanel::UpdateMatrixTooltip(int node) {
  if (matrix == nullptr) return;
  std::string text = kMatrixTip;
  if (node >= 0 && plugin != nullptr) {
    char line[128];
    std::snprintf(line, sizeof line, "\n   \nCurrent route %i -> %i:", node / kControllerCount,
                  node % kControllerCount);
    text += line;
    if (plugin->IsRouteMapped(node)) {
      char words[96];
      DescribeValueMap(plugin->RouteMap(node), words, sizeof words);
      text += "\nmap ";
      text += words;
    } else {
      text += "\nno map";
    }
  }
  // Replacing the text closes the tooltip when it shows: only when it changed.
  if (text == matrixTip_) return;
  matrixTip_ = text;
  matrix->SetTooltip(toolTip, matrixTip_.c_str(), 0);
}

// Repaints the edited cell, if there is one, but describes the current node in the tooltip, which
// need not be the same cell. The host is not told here; MapGestureDone does that once the gesture
// is over.
void SPluginPanel::MapEdited(int cell) {
  if (matrix != nullptr && cell >= 0) matrix->RefreshArea(static_cast<unsigned int>(cell));
  UpdateMatrixTooltip(CurrentNode());
}

void SPluginPanel::MapGestureDone(int) { NoticeChange(); }

// Calls SControl's version directly instead of going through the base class SWindow.
void SPluginPanel::Focussing(bool focused) { SControl::Focussing(focused); }

// Returns -1 when nothing is selected. Callers use the result to index the channel masks, so they
// must test for a negative value first.
int SPluginPanel::CurrentNode() const {
  if (matrix == nullptr || !matrix->nodeSelection || matrix->currentNode < 0) return -1;
  return matrix->currentNode;
}

// Draws into whatever device the drawing currently has, so it is run through PaintBackground to
// land in the background image. Fills come before text, frames and markers, which would otherwise
// be painted over.
void SPluginPanel::PaintBoxes() {
  auto* const d = drawing;
  d->SetPen(statdata.FindPen(ColourPixel(5)));
  d->SetBrush(statdata.FindBrush(ColourPixel(5)));
  d->FillRoundedRect(25, 44, 537, 100, 7, 7);
  d->SetFont(SmallFont());
  d->SetTextColour(ColourPixel(0), false);
  d->DrawText(programName, 28, 46);

  const int node = CurrentNode();
  d->SetPen(statdata.FindPen(ColourPixel(26)));
  d->SetBrush(statdata.FindBrush(ColourPixel(26)));
  d->FillRoundedRect(25, 562, 537, 602, 7, 7);
  // Without a node the line and frame take the colour of the box itself, 26, and so cannot be
  // seen.
  d->SetPen(statdata.FindPen(ColourPixel(node >= 0 ? 17 : 26)));
  d->DrawLine(25, 582, 537, 582);
  d->DrawRoundedRect(25, 562, 537, 602, 7, 7);
  char text[64];
  if (node < 0) {
    std::snprintf(text, sizeof text, "Output Channels [None]");
  } else {
    std::snprintf(text, sizeof text, "Output Channels [%i | %i]", node / matrix->columns, node % matrix->columns);
  }
  d->SetTextColour(ColourPixel(23), false);
  d->DrawText(text, 30, 584);

  d->SetPen(statdata.FindPen(ColourPixel(26)));
  d->DrawRoundedRect(184, 603, 384, 625, 7, 7);
  d->SetTextColour(ColourPixel(20), false);
  d->DrawText("IN", 190, 607);
  d->DrawText("OUT", 356, 607);
  // The input markers lie on the program box.
  markers_.Paint(d);
}

void SPluginPanel::RefreshPanel() {
  PaintBackground([this] {
    // SControl's Draw is named explicitly because this class's own Draw would copy the background
    // bitmap instead of painting a fresh one.
    SControl::Draw(Rect2{0, 0, kWidth, kHeight});
    drawing->SetFont(statdata.FindFont(7, false));
    drawing->SetTextColour(ColourPixel(0), false);
    // These three lines lie within the title label's area, 378 by 30 from (12, 12), so they come
    // into view when a click hides the label.
    drawing->DrawText("Velgate-Router  1.00", 93, 15);
    drawing->SetTextColour(ColourPixel(23), false);
    drawing->DrawText(kCopyright, 196, 15);
    drawing->DrawText("VST Plugin Technology by Steinberg", 123, 28);
    PaintBoxes();
  });
}

// Repaints only the boxes, which is enough when the program name, the node or the markers change;
// the texts under the title stay as RefreshPanel left them.
void SPluginPanel::RefreshLabels() {
  PaintBackground([this] { PaintBoxes(); });
}

// Ignores the rectangle it is given and copies the whole background, then puts the tooltip switch
// back on top, since that is not part of the bitmap.
void SPluginPanel::Draw(const Rect2&) {
  if (drawing == nullptr || backgroundDevice == nullptr || backgroundBitmap == nullptr) return;
  drawing->DrawMemory(backgroundDevice, Point2{0, 0}, Rect2{0, 0, kWidth, kHeight});
  if (toolTip != nullptr) toolTip->DrawTiprect(drawing);
}

void SPluginPanel::MouseStateChanged(bool* state, int code) {
  SControl::MouseStateChanged(state, code);
  using namespace quil::gui::context;
  // Double-click codes count as presses as well, so rapid clicking on the tooltip switch or the
  // title area is not lost.
  const bool press = code == kMouseLeftDown || code == kMouseRightDown || code == kMouseMiddleDown ||
                     code == kMouseLeftDouble || code == kMouseRightDouble || code == kMouseMiddleDouble;
  if (!press || input == nullptr) return;
  EndLearn();  // a click elsewhere
  // Where the press happened, not where the pointer is by now.
  const Point2 at{input->eventX, input->eventY};
  if (toolTip != nullptr && toolTip->tipRect.Contains(at)) {
    toolTip->ToggleTooltips();
    toolTip->DrawTiprect(drawing);
  }
  if (titleLabel != nullptr && titleRect.Contains(at)) titleLabel->Show();
}

// Applies the value to the plug-in at once, but only queues the report to the host, which the
// editor delivers later. The plug-in pointer is not checked here; ParseEvent has done so before it
// gets this far.
void SPluginPanel::Automate(VstInt32 parameter, float value) {
  plugin->setParameter(parameter, value);
  if (editor != nullptr) editor->hostCalls.PushAutomate(parameter, value);
}

// For changes that no parameter value expresses, such as channel masks, value maps, cells and
// pasted programs: the host learns only that something changed.
void SPluginPanel::NoticeChange() {
  if (editor != nullptr) editor->hostCalls.PushNotice();
}

void SPluginPanel::FinishGesture() {
  if (matrix != nullptr) matrix->FinishGesture();
  if (mapPage != nullptr) mapPage->FinishGesture();
}

void SPluginPanel::SetOption(Button* button, long parameter) {
  Automate(static_cast<VstInt32>(parameter), static_cast<float>(button->GetValue()));
}

// Position 0 to 15 stands for channel 1 to 16. Switching on position 3 in a mask of 0x0001 sets
// bit 0x0008 and gives 0x0009. Clearing the last bit leaves 0, which means the output channel
// follows the input.
void SPluginPanel::ChannelButtonChanged(int position, int value) {
  const int node = CurrentNode();
  if (node < 0) return;
  std::uint16_t& mask = plugin->CurrentProgram().channelMasks[node / kControllerCount][node % kControllerCount];
  const auto bit = static_cast<std::uint16_t>(1u << position);
  if (value >= 1) {
    SharedSetBits(mask, bit);
  } else {
    SharedClearBits(mask, bit);
  }
  // Noted after the mask is changed, so that the note announces an edit already made.
  plugin->routingEdits.Note();
  plugin->setParameter(VSTPlugin::kRefreshSignal, 0.0f);
  NoticeChange();
}

// Going on clears the mask, as 0 means same as input. Going off stores nothing: the mask remains 0
// and the next RefreshSelections lights the button again, so the way out of this state is to pick
// a channel.
void SPluginPanel::AsInputChanged(int value) {
  const int node = CurrentNode();
  if (node < 0) return;
  if (value > 0) {
    SharedStore(plugin->CurrentProgram().channelMasks[node / kControllerCount][node % kControllerCount],
                std::uint16_t{0});
    plugin->routingEdits.Note();
  }
  plugin->setParameter(VSTPlugin::kRefreshSignal, 0.0f);
  NoticeChange();
}

void SPluginPanel::ParseEvent(SEvent* event) {
  // Gesture and key events are handled before the click filter below, which would discard them for
  // their type.
  if (event != nullptr && event->type == quil::gui::kEventGesture && matrix != nullptr && event->sender == matrix) {
    NoticeChange();  // once for a whole click or drag, however many cells it changed
    return;
  }
  if (event != nullptr && event->type == quil::gui::kEventKeyBinding && event->data != nullptr) {
    if (static_cast<const unsigned int*>(event->data)[1] == XK_Escape) EndLearn();
    return;
  }
  if (event == nullptr || plugin == nullptr || event->type != quil::gui::kEventClick || event->sender == nullptr ||
      !EventHandled(quil::gui::kEventClick)) {
    return;
  }
  const unsigned int sender = event->sender->id;
  // A control that has not been created matches no sender, so the chain below needs no null checks
  // of its own.
  const auto is = [sender](const quil::gui::SControl* control) { return control != nullptr && control->id == sender; };
  if (is(learnButton)) {
    if (learnButton->GetValue() >= 1) {
      StartLearn();
    } else {
      EndLearn();
    }
    return;
  }
  // This kind reports only that learning is over. Returning here keeps it from being stored as a
  // cell selection further down.
  if (is(matrix) && event->kind == SButtonMatrix::kKindLearnEnded) {
    EndLearn();
    return;
  }
  // A click elsewhere than the matrix's learning press ends learning, and does what it does.
  if (!is(matrix)) EndLearn();
  if (is(titleLabel)) {
    titleLabel->Hide();
  } else if (is(thruButton)) {
    // The number is the parameter index, and RefreshControls uses the same ones for its cases: 0
    // reset, 1 clear, 2 thru, 3 presets, 4 labels, 5 highlight.
    SetOption(thruButton, 2);
  } else if (is(clearButton) || is(resetButton)) {
    // The action's press and release, as the host records a button, then the routing's notice.
    const VstInt32 parameter = is(clearButton) ? 1 : 0;
    Automate(parameter, 1.0f);
    Automate(parameter, 0.0f);
    NoticeChange();
  } else if (is(presetsButton)) {
    SetOption(presetsButton, 3);
  } else if (is(labelsButton)) {
    SetOption(labelsButton, 4);
  } else if (is(highlightButton)) {
    SetOption(highlightButton, 5);
  } else if (is(mapButton)) {
    ShowMapPage(mapButton->GetValue() >= 1);
  } else if (is(copyButton)) {
    plugin->copySelProgram();
  } else if (is(pasteButton)) {
    // With no valid clipboard the click does nothing, and the host gets no notice.
    if (plugin->clipboardValid.load()) {
      plugin->pasteSelProgram();
      NoticeChange();
    }
  } else if (channelButtons.size() == kChannelButtons && sender >= channelButtons[0]->id &&
             sender < channelButtons[kAsInput]->id) {
    // The ids were handed out consecutively, so the distance from the first button is the bit
    // number: the fifth button gives 4, channel 5.
    const int position = static_cast<int>(sender - channelButtons[0]->id);
    ChannelButtonChanged(position, channelButtons[static_cast<std::size_t>(position)]->GetValue());
  } else if (channelButtons.size() == kChannelButtons && is(channelButtons[kAsInput])) {
    AsInputChanged(channelButtons[kAsInput]->GetValue());
  } else if (is(matrix)) {
    // The program's stored cell is what SyncCurrentNode follows, so without this store the next
    // full refresh would put the selection back to the old cell.
    SharedStore(plugin->CurrentProgram().selectedCell, static_cast<std::int32_t>(matrix->currentNode));
    plugin->setParameter(VSTPlugin::kRefreshSignal, 0.0f);
    // The channel buttons follow the new node at once, not at the next idle pass: a click on
    // them read in the same batch of events as the cell's must not find them disabled.
    RefreshSelections();
  }
}

// Derives all 17 buttons from the current node's mask: 0x0005 lights 01 and 03, and 0 lights As
// Input alone. Without a node they are switched off and disabled, since there is no route for them
// to edit.
void SPluginPanel::RefreshSelections() {
  const int node = CurrentNode();
  // Holds off refreshes that come before LoadControls has made the full set, as the indices below
  // assume it.
  if (channelButtons.size() != kChannelButtons) return;
  if (node < 0) {
    for (Button* button : channelButtons) {
      button->SetValue(0, false);
      button->Enable(false);
    }
  } else {
    const std::uint16_t mask =
        SharedLoad(plugin->CurrentProgram().channelMasks[node / kControllerCount][node % kControllerCount]);
    channelButtons[kAsInput]->SetValue(mask == 0 ? 1 : 0, false);
    for (int k = 0; k < 16; ++k) {
      channelButtons[static_cast<std::size_t>(k)]->SetValue((mask >> k) & 1, false);
      channelButtons[static_cast<std::size_t>(k)]->Enable(true);
    }
    channelButtons[kAsInput]->Enable(true);
  }
  if (mapPage != nullptr) mapPage->ShowRoute(node);
  UpdateMatrixTooltip(node);
  // The box above the buttons names the current node, so it is repainted along with them.
  RefreshLabels();
}

// Takes the selection from the program into the matrix; the caller must have checked that the
// matrix exists.
void SPluginPanel::SyncCurrentNode() {
  // A chunk may carry any number here; only a cell of the grid is a node.
  std::int32_t selected = SharedLoad(plugin->CurrentProgram().selectedCell);
  if (selected < 0 || selected >= kCells) selected = -1;
  if (selected == matrix->currentNode) return;
  const int old = matrix->currentNode;
  matrix->currentNode = selected;
  // Both cells are repainted after currentNode has changed, so the old one loses its selected look
  // and the new one gains it.
  if (old >= 0) matrix->RefreshArea(static_cast<unsigned int>(old));
  if (selected >= 0) matrix->RefreshArea(static_cast<unsigned int>(selected));
}

// Index -1 reloads everything, as after a program change; other indices refresh only what that
// parameter affects, and unknown ones are ignored.
void SPluginPanel::RefreshControls(long index) {
  if (plugin == nullptr || matrix == nullptr) return;
  switch (index) {
    case -1: {
      plugin->getProgramName(programName);
      programName[sizeof programName - 1] = 0;
      {
        const int current = plugin->CurrentProgramIndex();  // read once: the audio thread may switch
        // Bound before SyncCurrentNode, so that the cells repainted there belong to the program
        // now shown.
        matrix->Bind(plugin->Program(current), &plugin->valueMaps, current, &plugin->routingEdits);
      }
      SyncCurrentNode();
      matrix->showLabels = SwitchOn(plugin->getParameter(4));
      matrix->DrawLabels();
      matrix->SetHighlightEnabled(SwitchOn(plugin->getParameter(5)));
      matrix->Refresh();
      matrix->DrawAll();
      labelsButton->SetValue(SwitchValue(plugin->getParameter(4)), false);
      highlightButton->SetValue(SwitchValue(plugin->getParameter(5)), false);
      thruButton->SetValue(SwitchValue(plugin->getParameter(2)), false);
      presetsButton->SetValue(SwitchValue(plugin->getParameter(3)), false);
      // Comes after SyncCurrentNode, because the channel buttons, the map page and the tooltip all
      // follow the current node.
      RefreshSelections();
      break;
    }
    case 0:
    case 1:
      // Reset and Clear forget the selected cell: a node whose route may be gone is no
      // longer current, and the channel buttons no longer edit it.
      SyncCurrentNode();
      matrix->DrawAll();
      RefreshSelections();
      break;
    case 2:
      thruButton->SetValue(SwitchValue(plugin->getParameter(2)), false);
      break;
    case 3:
      presetsButton->SetValue(SwitchValue(plugin->getParameter(3)), false);
      break;
    case 4:
      labelsButton->SetValue(SwitchValue(plugin->getParameter(4)), false);
      matrix->showLabels = SwitchOn(plugin->getParameter(4));
      matrix->DrawLabels();
      matrix->DrawAll();
      break;
    case 5:
      highlightButton->SetValue(SwitchValue(plugin->getParameter(5)), false);
      matrix->SetHighlightEnabled(SwitchOn(plugin->getParameter(5)));
      matrix->Refresh();
      break;
    case VSTPlugin::kRefreshSignal:
      RefreshSelections();
      break;
    default:
      break;
  }
}

// Activity and learn.

void SPluginPanel::StartLearn() {
  if (plugin == nullptr || matrix == nullptr) return;
  learning_ = true;
  // Only a controller that arrives from now on is learned.
  learnSerial_ = plugin->activity.LatestInput().serial;
  learnedController_ = -1;
  matrix->learning = true;
  // Removes the mark left by an earlier pick; PollActivity sets a new one when a controller
  // arrives.
  matrix->MarkColumn(-1, "");
  if (learnButton != nullptr) learnButton->SetValue(1, false);
  // The learned column is picked in the grid: the value-map page makes way for it.
  if (mapButton != nullptr && mapButton->GetValue() >= 1) {
    mapButton->SetValue(0, false);
    ShowMapPage(false);
  }
}

// Does nothing unless learning is on, which lets the mouse, key and click handlers call it freely.
void SPluginPanel::EndLearn() {
  if (!learning_) return;
  learning_ = false;
  learnedController_ = -1;
  if (learnButton != nullptr) learnButton->SetValue(0, false);
  if (matrix != nullptr) {
    matrix->learning = false;
    matrix->MarkColumn(-1, "");
  }
  // A default time point lies before the present, so ShowActivityLabel's interval check lets the
  // next call through.
  nextLabel_ = {};  // the label drops the pick at once
  if (ShowActivityLabel(std::chrono::steady_clock::now())) XFlush(quil::gui::CurrentDisplay());
}

namespace {

// "074 ch 1": a controller and the channel it came on.
std::string ControllerText(int controller, int channel) {
  char text[24];
  // Channels count from 0 inside and from 1 on screen: controller 7 on channel 0 becomes "007 ch
  // 1".
  std::snprintf(text, sizeof text, "%03d ch %d", controller, channel + 1);
  return text;
}

}  // namespace

// May be called on every idle pass, as it limits itself to one poll per kActivityInterval. A poll
// gathers the activity since the last one, relights the markers, moves the learn pick and updates
// the label.
void SPluginPanel::PollActivity() {
  if (plugin == nullptr || matrix == nullptr) return;
  EngineActivity& activity = plugin->activity;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextActivityPoll_) return;
  nextActivityPoll_ = now + kActivityInterval;
  bool inputLit[SActivityMarkers::kMarkers];
  bool outputLit[SActivityMarkers::kMarkers];
  for (int c = 0; c < SActivityMarkers::kMarkers; ++c) {
    // Each hit restarts the full kLitFor, so a steady stream keeps a marker lit and a single
    // message lets it go dark once that time has passed.
    if (activity.TakeInput(c) != EngineActivity::kNone) inputLitUntil_[c] = now + kLitFor;
    if (activity.TakeOutput(c)) outputLitUntil_[c] = now + kLitFor;
    inputLit[c] = inputLitUntil_[c] > now;
    outputLit[c] = outputLitUntil_[c] > now;
  }
  bool repaint = false;
  // Light is called first in the condition, so the markers take the new state even when there is
  // nothing to draw on; a repaint follows only if it reports a change.
  if (markers_.Light(inputLit, outputLit) && drawing != nullptr && backgroundDevice != nullptr) {
    // Into the background image, which the panel's repaint copies: both strips in one
    // request through the server, not yet flushed.
    auto* const previous = drawing->GetDevice();
    drawing->SetDevice(backgroundDevice);
    markers_.Paint(drawing);
    // The drawing is shared with the panel's normal painting, so its own device has to be put back
    // before anything else is drawn.
    drawing->SetDevice(previous);
    RefreshRectangle(Rect2{0, 0, kWidth, kHeight});
    repaint = true;
  }

  const EngineActivity::Latest latest = activity.LatestInput();
  // The serial is compared rather than the controller, so the same controller arriving again,
  // perhaps on another channel, is still noticed.
  if (latest.serial != latestSerial_) {
    latestSerial_ = latest.serial;
    latestController_ = latest.controller;
    latestChannel_ = latest.channel;
  }
  // A second controller before the click moves the pick.
  if (learning_ && latest.serial != learnSerial_) {
    // Remembering the serial makes each arrival move the pick once; StartLearn sets it to the
    // latest one, so older input is not picked.
    learnSerial_ = latest.serial;
    learnedController_ = latest.controller;
    learnedChannel_ = latest.channel;
    matrix->MarkColumn(learnedController_, ControllerText(learnedController_, learnedChannel_).c_str());
  }
  // The call stands to the left of the || so that it runs even when a repaint is already due.
  repaint = ShowActivityLabel(now) || repaint;
  // The pass's repaint requests leave together.
  if (repaint) XFlush(quil::gui::CurrentDisplay());
}

// Chooses the input label's text by priority: the pointer's numbers while hovering, then the
// learned controller, then the latest one while its marker is lit, otherwise nothing. Returns true
// when it has asked for a repaint, and the caller then flushes the connection.
bool SPluginPanel::ShowActivityLabel(std::chrono::steady_clock::time_point now) {
  if (inInfoLabel == nullptr || matrix == nullptr || now < nextLabel_) return false;
  // The pointer's numbers while it is over the grid; the matrix empties the labels as it leaves.
  if (matrix->hovering) {
    // Forgotten because the matrix overwrites the label meanwhile. If "074 ch 1" were remembered
    // here, the same text after the pointer leaves would count as already shown and the label
    // would stay empty.
    labelShown_.clear();
    return false;
  }
  std::string text;
  if (learnedController_ >= 0) {
    text = ControllerText(learnedController_, learnedChannel_);
  } else if (latestController_ >= 0 && inputLitUntil_[latestController_] > now) {
    // The test for a negative number comes first in this condition, because until the first input
    // the controller is no valid index into the lit times.
    text = ControllerText(latestController_, latestChannel_);
  }
  if (text == labelShown_) return false;
  labelShown_ = text;
  // The interval starts only when the text really changes, so a label that has been still for a
  // while reacts to new input on the next poll.
  nextLabel_ = now + kLabelInterval;
  inInfoLabel->SetLabel(text.c_str());
  inInfoLabel->RefreshRectangle(Rect2{0, 0, inInfoLabel->clientRect.Width(), inInfoLabel->clientRect.Height()});
  return true;
}
