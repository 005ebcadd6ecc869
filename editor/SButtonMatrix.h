// The routing matrix of the editor: a grid of cells, column x for input controller x and
// row y for output controller y, that shows and edits a program's routing in place.
//
// It paints into two off-screen layers of its own size: the background layer (empty grid
// and port labels) and the compose layer (the background with the nodes and the hover
// highlight over it), which its window repaint copies to the screen. The base class is
// abstract over the cell storage; SButtonMatrix128 reads and writes a program record.
#pragma once

#include <cstdint>

#include "toolkit/data/datastring.h"
#include "toolkit/gui/SWindow.h"
#include "toolkit/gui/widgets/SLabel.h"

struct VSTPluginProgram;
class ValueMapBank;
class RoutingEdits;

namespace quil::gui::context {
class SDrawBitmap;
class SDrawBrush;
class SDrawFont;
class SDrawMemoryDevice;
class SDrawPen;
}  // namespace quil::gui::context

// Its click events (value: the new current node, -1 for none) come as the node changes;
// one gesture event follows each press (with its drag) that changed anything. While the
// owner learns (`learning`), every press ends the learning with a click event of kind
// kKindLearnEnded instead (value: the route the press made, -1 for none).
class SButtonMatrix : public quil::gui::SWindow {
 public:
  static constexpr unsigned int kKindLearnEnded = 2;
  static constexpr int kMarkedColourId = 15;  // (0, 64, 0): the learned column
  quil::gui::context::SDrawBitmap* composeBitmap = nullptr;  // owned: what the window shows
  quil::gui::context::SDrawBitmap* backgroundBitmap = nullptr;  // owned: background and port labels
  quil::gui::context::SDrawMemoryDevice* composeDevice = nullptr;  // owned
  quil::gui::context::SDrawMemoryDevice* backgroundDevice = nullptr;  // owned
  int columns = 0;
  int rows = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int highlightColumn = -1;
  int previousHighlightColumn = -1;
  int highlightRow = -1;
  int previousHighlightRow = -1;
  bool leftDown = false;
  bool rightDown = false;
  bool showLabels = true;
  bool highlightEnabled = false;
  quil::data::datastring<8, char> inText;
  quil::data::datastring<8, char> outText;
  quil::gui::SLabel<false>* inLabel = nullptr;  // not owned; null shows no port numbers
  quil::gui::SLabel<false>* outLabel = nullptr;  // not owned
  quil::data::datastring<32, char> infoText;
  quil::gui::context::SDrawFont* labelFont = nullptr;  // not owned
  int currentNode = -1;  // cell number x * columns + y, -1 for none
  float inverseWidth = 0.0f;
  float inverseHeight = 0.0f;
  bool nodeSelection = true;
  bool editable = true;
  int highlightColour = 0;  // pixel
  // Learning: a press on a row of the grid connects `markedColumn` to it when a column is
  // marked; any other press only ends the learning, and acts as usual when none is marked.
  bool learning = false;
  int markedColumn = -1;  // painted across the grid in kMarkedColourId, -1 for none
  // While a column is marked, the input label shows this instead of the column under the pointer.
  quil::data::datastring<32, char> markedText;
  // Whether the port-number labels show the cell under the pointer now.
  bool hovering = false;

  SButtonMatrix(SGlobals* globals, quil::gui::SControl* parent, int id, const char* name, int style, int x, int y,
                int width, int height, Window parentWindow);
  ~SButtonMatrix() override;

  void Focussing(bool focused) override;
  // Copies the whole compose layer to the window; the rectangle is not used.
  void Draw(const quil::gui::Rect2& r) override;
  // Repaints one cell of the compose layer from the background layer and its node.
  void DrawArea(unsigned int index) override;
  void MouseStateChanged(bool* state, int code) override;
  void MousePosChanged(int dx, int dy) override;
  // Keys are ignored: neither acted on nor passed on.
  void KeyStateChanged(int key, bool pressed, int modifiers, int category) override;

  // The compose layer from the background layer and every node.
  virtual void DrawAll();
  // Every node onto the current device, without restoring the background.
  virtual void DrawNodes();
  // The nodes of one column or row onto the current device; nothing for a negative index.
  virtual void DrawColumn(int column);
  virtual void DrawRow(int row);
  // The background layer: background colour and, in the variants, the port labels.
  virtual void DrawLabels();
  // Restores the previous highlight strips and paints the current ones.
  virtual void DrawHighlight();
  // The same for the column alone.
  virtual void DrawHighlightColumn();
  virtual bool IsConnected(int x, int y) = 0;
  // Whether the route has a value map: its node is drawn in the mapped look.
  virtual bool IsMapped(int x, int y);
  virtual void SetConnection(int x, int y) = 0;
  virtual void ResetConnection(int x, int y, bool keepMask) = 0;

  // Ends the gesture in progress: when it changed the routing or the current node,
  // listeners get one kEventGesture event. Called at the release; the owner calls it when it closes.
  void FinishGesture();
  // Switches the hover highlight on or off; off takes the strips off at once.
  void SetHighlightEnabled(bool enabled);
  // Marks a column across the grid (-1: none) and names it in the input label while hovering.
  void MarkColumn(int column, const char* text);

  // The input and output numbers of a cell in the two labels ("000" to "127"); -1 for
  // either clears both.
  void DisplayPortStats(int x, int y);

 protected:
  // A square grid of size x size cells over the control's width and height.
  void UseGrid(int size, int width, int height);
  quil::gui::Rect2 CellRect(int x, int y) const;
  quil::gui::Rect2 RowStrip(int row) const;
  quil::gui::Rect2 ColumnStrip(int column) const;
  // The shared pens and brushes of the node look, looked up once per redraw.
  struct NodeLook {
    quil::gui::context::SDrawBrush* fill;
    quil::gui::context::SDrawPen* outline;
    quil::gui::context::SDrawBrush* currentFill;
    quil::gui::context::SDrawPen* currentOutline;
    quil::gui::context::SDrawBrush* mappedFill;
    quil::gui::context::SDrawPen* mappedCurrentOutline;
  };
  static NodeLook Look();
  // One node in its fill and outline colours (the current node has its own).
  void DrawNode(int x, int y);
  void DrawNode(int x, int y, const NodeLook& look);
  // The first connected row from y on in column x, or rows when there is none; lets a
  // variant skip empty stretches of its storage.
  virtual int NextConnected(int x, int y);
  // Copies a rectangle of the background layer to the same place of the current device.
  void RestoreFromBackground(const quil::gui::Rect2& r);
  // The background layer: the background colour and, while showLabels, "I N P O R T S"
  // at inAt and "O U T P O R T S" turned upwards in outRect.
  void DrawPortLabels(const quil::gui::Point2& inAt, const quil::gui::Rect2& outRect);

 private:
  // Where the pointer event being handled happened, in client coordinates.
  quil::gui::Point2 EventPosition() const;
  // The cell column or row of a client coordinate.
  int CellColumn(int px) const;
  int CellRow(int py) const;
  bool PointerInside(const bool* state, const quil::gui::Point2& p) const;
  static bool ModifierHeld(const bool* state);
  // Highlight to none and empty port numbers.
  void RemoveHover();
  // Makes the cell the current node: both areas repainted, listeners told.
  void SelectNode(int cell);
  void ClearCurrentNode();
  // The left and right button actions on a cell inside the grid; false when a left
  // action met the current node while dragging (the highlight then stays).
  bool LeftOnCell(int cx, int cy, bool press);
  void RightOnCell(int cx, int cy);
  void MoveHighlight(int column, int row);
  // A press while learning; true when it is used up (nothing else is done with it).
  bool LearnPress(int code, bool onGrid, bool modifier, int cy);
  // Set by every change of the routing or the current node since the gesture began.
  bool gestureChanged = false;
};

// The panel's 128 x 128 matrix over a program record's routes and channel masks.
class SButtonMatrix128 : public SButtonMatrix {
 public:
  static constexpr int kSize = 128;

  // routeWords[x][k]: word k of row x of the program's routes; maskRefs[x * 128 + y]: the
  // channel mask of input x and output y. Null (as constructed) reads as not connected
  // and writes nothing.
  std::uint32_t* routeWords[kSize][4];
  std::uint16_t* maskRefs[kSize * kSize];

  SButtonMatrix128(SGlobals* globals, quil::gui::SControl* parent, int id, const char* name, int style, int x,
                   int y, int width, int height, Window parentWindow);

  // Points both arrays into the program; with a map bank, the program's value maps are
  // shown, and connecting or disconnecting a route removes its map as it resets its mask.
  // With `edits`, each change is counted there after it is made (plugin/RoutePlan.h).
  void Bind(VSTPluginProgram& program, ValueMapBank* maps = nullptr, int mapsProgram = 0,
            RoutingEdits* edits = nullptr);

  void DrawLabels() override;
  bool IsConnected(int x, int y) override;
  bool IsMapped(int x, int y) override;
  void SetConnection(int x, int y) override;
  void ResetConnection(int x, int y, bool keepMask) override;

 protected:
  int NextConnected(int x, int y) override;

 private:
  void RemoveMap(int x, int y);
  ValueMapBank* maps_ = nullptr;  // not owned
  int mapsProgram_ = 0;
  RoutingEdits* edits_ = nullptr;  // not owned
  std::uint32_t* RouteWord(int x, int y) const;
  std::uint16_t* MaskRef(int x, int y) const;
};

// A 16 x 16 matrix over one 16-bit value per cell (not 0: connected), without channel
// masks. Nothing in the plug-in creates it.
class SButtonMatrix16 : public SButtonMatrix {
 public:
  static constexpr int kSize = 16;

  std::uint16_t* cellRefs[kSize * kSize];  // null (as constructed) reads as not connected

  SButtonMatrix16(SGlobals* globals, quil::gui::SControl* parent, int id, const char* name, int style, int x,
                  int y, int width, int height, Window parentWindow);

  void DrawLabels() override;
  bool IsConnected(int x, int y) override;
  void SetConnection(int x, int y) override;
  // Disconnects; there is no mask to keep.
  void ResetConnection(int x, int y, bool keepMask) override;

 private:
  std::uint16_t* CellRef(int x, int y) const;
  void Store(int x, int y, std::uint16_t value);
};
