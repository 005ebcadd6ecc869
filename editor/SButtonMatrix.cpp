/*
 * Turns pointer events into edits and selections on a cell grid, and paints the result through two
 * off-screen layers. A press or drag is converted from pixels to a cell, goes to the left or right
 * button action, and from there to the storage calls of a derived class; listeners hear of node
 * changes at once and of the gesture at its end. Painting runs from the background layer to the
 * compose layer and then to the window, so a background change shows only after the compose layer
 * is repainted from it. The grid has no cells until a derived class calls UseGrid.
 */
#include "editor/SButtonMatrix.h"

#include <cmath>

#include "toolkit/gui/SInput.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"

using quil::gui::Point2;
using quil::gui::Rect2;
using quil::gui::context::SDrawBatchScope;
using quil::gui::context::SDrawBitmap;
using quil::gui::context::SDrawDevice;
using quil::gui::context::SDrawing;
using quil::gui::context::SDrawMemoryDevice;
namespace mouse = quil::gui::context;

namespace {

constexpr int kEventMatrix = 3;
// Differs from kKindLearnEnded (2), so a listener can tell a node change from the end of learning
// under the same event number.
constexpr unsigned int kKindValue = 1;

// Colour ids of the node look.
constexpr int kNodeFillId = 10;      // (0, 0, 255)
constexpr int kNodeOutlineId = 19;   // (128, 128, 128)
constexpr int kCurrentNodeId = 17;   // (192, 255, 0)
constexpr int kPortLabelColourId = 24;  // (77, 81, 84)
// A route with a value map: orange inside; as the current node, an orange outline.
constexpr int kMappedFillId = 2;     // (255, 128, 0)

// Switches a drawing to a device and back when the scope ends.
class DeviceSwitch {
 public:
  // Remembers the device in use at construction, so switches can nest. The drawing has to be
  // non-null; callers check it first.
  DeviceSwitch(SDrawing* drawing, SDrawDevice* to) : drawing_(drawing), saved_(drawing->GetDevice()) {
    drawing_->SetDevice(to);
  }
  ~DeviceSwitch() { drawing_->SetDevice(saved_); }
  DeviceSwitch(const DeviceSwitch&) = delete;
  DeviceSwitch& operator=(const DeviceSwitch&) = delete;

 private:
  SDrawing* drawing_;
  SDrawDevice* saved_;
};

// Pads to three digits: 7 gives "007", 42 gives "042", 127 stays as it is. A negative number would
// count as below 10, so DisplayPortStats handles -1 before calling this.
void FormatPort(quil::data::datastring<8, char>& text, int n) {
  text.Clear(false);
  if (n < 10) {
    text.Append("00");
  } else if (n < 100) {
    text.Append("0");
  }
  text.Append(8, "%i", n);
}

}  // namespace

SButtonMatrix::SButtonMatrix(SGlobals* g, quil::gui::SControl* p, int id, const char* name, int style, int x, int y,
                             int width, int height, Window parentWindow)
    : SWindow(g, p, static_cast<unsigned int>(id), name, style | static_cast<int>(quil::gui::kStyleGrabOnPress), x,
              y, width, height, parentWindow, false) {
  EnableEventHandler(kEventMatrix);
  EnableEventHandler(quil::gui::kEventGesture);
  composeBitmap = new SDrawBitmap(nullptr, width, height, false);
  backgroundBitmap = new SDrawBitmap(nullptr, width, height, false);
  // Without a drawing the memory devices get no base device; the paint methods then return before
  // using them.
  SDrawDevice* const base = drawing != nullptr ? drawing->GetDevice() : nullptr;
  composeDevice = new SDrawMemoryDevice(base, composeBitmap);
  backgroundDevice = new SDrawMemoryDevice(base, backgroundBitmap);
  // A size of 0 gives a factor of 0, which avoids the division and maps each coordinate to cell 0.
  inverseWidth = width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
  inverseHeight = height > 0 ? 1.0f / static_cast<float>(height) : 0.0f;
}

SButtonMatrix::~SButtonMatrix() {
  // The devices were made on the bitmaps, so they go first.
  delete composeDevice;
  delete backgroundDevice;
  delete composeBitmap;
  delete backgroundBitmap;
}

void SButtonMatrix::Focussing(bool focused) { SControl::Focussing(focused); }

void SButtonMatrix::KeyStateChanged(int, bool, int, int) {}

// Geometry.

void SButtonMatrix::UseGrid(int size, int width, int height) {
  // Cells have whole-pixel sizes: a width of 640 over 128 cells gives 5. For painted cells and
  // pointer cells to agree, width and height have to be multiples of size, because CellColumn and
  // CellRow scale by the full size.
  columns = rows = size;
  cellWidth = width / size;
  cellHeight = height / size;
}

Rect2 SButtonMatrix::CellRect(int x, int y) const {
  return Rect2{x * cellWidth, y * cellHeight, (x + 1) * cellWidth, (y + 1) * cellHeight};
}

Rect2 SButtonMatrix::RowStrip(int row) const {
  return Rect2{0, row * cellHeight, clientRect.Width(), (row + 1) * cellHeight};
}

Rect2 SButtonMatrix::ColumnStrip(int column) const {
  return Rect2{column * cellWidth, 0, (column + 1) * cellWidth, clientRect.Height()};
}

// Drawing.

SButtonMatrix::NodeLook SButtonMatrix::Look() {
  const int current = statdata.GetColour(kCurrentNodeId);
  const int mapped = statdata.GetColour(kMappedFillId);
  return NodeLook{statdata.FindBrush(statdata.GetColour(kNodeFillId)),
                  statdata.FindPen(statdata.GetColour(kNodeOutlineId)),
                  statdata.FindBrush(current),
                  statdata.FindPen(current),
                  statdata.FindBrush(mapped),
                  statdata.FindPen(mapped)};
}

void SButtonMatrix::DrawNode(int x, int y) { DrawNode(x, y, Look()); }

// Draws on whichever device is selected. A mapped node shows its map in the fill; when it is also
// the current node, the fill marks it as current and the map moves to the outline.
void SButtonMatrix::DrawNode(int x, int y, const NodeLook& look) {
  // With 128 columns, column 3 and row 5 make cell 3 * 128 + 5 = 389.
  const bool current = nodeSelection && x * columns + y == currentNode;
  const bool mapped = IsMapped(x, y);
  const Rect2 r = CellRect(x, y);
  drawing->SetBrush(current ? look.currentFill : (mapped ? look.mappedFill : look.fill));
  drawing->FillRect(r);
  drawing->SetPen(current ? (mapped ? look.mappedCurrentOutline : look.currentOutline) : look.outline);
  drawing->DrawRect(r);
}

// Callers loop until the result reaches rows and continue from y + 1, since starting at y again
// would return the same row.
int SButtonMatrix::NextConnected(int x, int y) {
  while (y < rows && !IsConnected(x, y)) ++y;
  return y;
}

void SButtonMatrix::RestoreFromBackground(const Rect2& r) {
  drawing->DrawMemory(backgroundDevice, Point2{r.left, r.top}, r);
}

void SButtonMatrix::Draw(const Rect2&) {
  if (drawing == nullptr) return;
  drawing->DrawMemory(composeDevice, Point2{0, 0}, Rect2{0, 0, clientRect.Width(), clientRect.Height()});
}

void SButtonMatrix::DrawAll() {
  if (drawing == nullptr) return;
  {
    const DeviceSwitch to(drawing, composeDevice);
    // DrawNodes only adds connected nodes, so removed ones vanish because this restore wipes the
    // layer first. The hover strips go too, until the next DrawHighlight.
    RestoreFromBackground(Rect2{0, 0, clientRect.Width(), clientRect.Height()});
    DrawNodes();
  }
  Refresh();
}

void SButtonMatrix::DrawNodes() {
  if (drawing == nullptr) return;
  // Cells never overlap, so their rectangles go out batched with the same pixels.
  const SDrawBatchScope batched(drawing);
  const NodeLook look = Look();
  for (int x = 0; x < columns; ++x) {
    for (int y = NextConnected(x, 0); y < rows; y = NextConnected(x, y + 1)) DrawNode(x, y, look);
  }
}

// Splits the cell number again: 389 with 128 columns is column 3, row 5. An index made from -1
// becomes the largest unsigned value, whose column then lies far outside the grid, so nothing is
// painted. The test of columns guards the division.
void SButtonMatrix::DrawArea(unsigned int index) {
  if (drawing == nullptr || columns <= 0) return;
  const int x = static_cast<int>(index / static_cast<unsigned int>(columns));
  const int y = static_cast<int>(index % static_cast<unsigned int>(columns));
  if (x >= columns || y >= rows) return;
  {
    const DeviceSwitch to(drawing, composeDevice);
    // For a removed route this restore is the whole repaint. It also takes the hover colour off
    // the cell until the strips are drawn again.
    RestoreFromBackground(CellRect(x, y));
    if (IsConnected(x, y)) DrawNode(x, y);
  }
  Refresh();
}

// Tests each column in turn, as NextConnected can only skip along a column. The caller paints the
// ground of the strip first; this adds only the connected nodes.
void SButtonMatrix::DrawRow(int row) {
  if (drawing == nullptr || row < 0) return;
  const SDrawBatchScope batched(drawing);
  const NodeLook look = Look();
  for (int x = 0; x < columns; ++x) {
    if (IsConnected(x, row)) DrawNode(x, row, look);
  }
}

void SButtonMatrix::DrawColumn(int column) {
  if (drawing == nullptr || column < 0) return;
  const SDrawBatchScope batched(drawing);
  const NodeLook look = Look();
  for (int y = NextConnected(column, 0); y < rows; y = NextConnected(column, y + 1)) DrawNode(column, y, look);
}

// Without an override there are no labels and no visible column mark, since DrawPortLabels paints
// both.
void SButtonMatrix::DrawLabels() {}

bool SButtonMatrix::IsMapped(int, int) { return false; }

// Changes the background layer only. The caller has to follow with DrawAll, or repaint the columns
// concerned as MarkColumn does, before the window shows it.
void SButtonMatrix::DrawPortLabels(const Point2& inAt, const Rect2& outRect) {
  if (drawing == nullptr) return;
  {
    const DeviceSwitch to(drawing, backgroundDevice);
    drawing->DrawBackground(Rect2{0, 0, clientRect.Width(), clientRect.Height()}, false);
    if (showLabels) {
      drawing->SetFont(labelFont);
      drawing->SetTextColour(statdata.GetColour(kPortLabelColourId), false);
      drawing->DrawText("I N P O R T S", inAt);
      drawing->DrawRotatedText("O U T P O R T S", outRect, 270, 0, Point2{0, 0});
    }
    if (markedColumn >= 0 && markedColumn < columns) {
      const int marked = statdata.GetColour(kMarkedColourId);
      drawing->SetPen(statdata.FindPen(marked));
      drawing->SetBrush(statdata.FindBrush(marked));
      drawing->FillRect(ColumnStrip(markedColumn));
    }
  }
  Refresh();
}

// Old strips come off before new ones go on, because they can overlap: moving from column 3 to
// column 4 within row 5 restores row 5 and then paints it again. Each copy or fill covers the
// nodes in its strip, so they are redrawn right after it. A move to -1, -1 only restores.
void SButtonMatrix::DrawHighlight() {
  if (drawing == nullptr) return;
  {
    const DeviceSwitch to(drawing, composeDevice);
    if (previousHighlightColumn >= 0 && previousHighlightRow >= 0) {
      RestoreFromBackground(RowStrip(previousHighlightRow));
      DrawRow(previousHighlightRow);
      RestoreFromBackground(ColumnStrip(previousHighlightColumn));
      DrawColumn(previousHighlightColumn);
    }
    if (highlightColumn >= 0 && highlightRow >= 0) {
      drawing->SetPen(statdata.FindPen(highlightColour));
      drawing->SetBrush(statdata.FindBrush(highlightColour));
      drawing->FillRect(RowStrip(highlightRow));
      DrawRow(highlightRow);
      // Set again because DrawRow may have left a node's pen and brush selected.
      drawing->SetPen(statdata.FindPen(highlightColour));
      drawing->SetBrush(statdata.FindBrush(highlightColour));
      drawing->FillRect(ColumnStrip(highlightColumn));
      DrawColumn(highlightColumn);
    }
  }
  Refresh();
}

// Does not look at the rows, so where a row strip crosses either column it is painted over.
void SButtonMatrix::DrawHighlightColumn() {
  if (drawing == nullptr) return;
  {
    const DeviceSwitch to(drawing, composeDevice);
    if (previousHighlightColumn >= 0) {
      RestoreFromBackground(ColumnStrip(previousHighlightColumn));
      DrawColumn(previousHighlightColumn);
    }
    if (highlightColumn >= 0) {
      drawing->SetPen(statdata.FindPen(highlightColour));
      drawing->SetBrush(statdata.FindBrush(highlightColour));
      drawing->FillRect(ColumnStrip(highlightColumn));
      DrawColumn(highlightColumn);
    }
  }
  Refresh();
}

// Port numbers.

void SButtonMatrix::MarkColumn(int column, const char* text) {
  // Taken over even when the column stays the same. The labels are not touched here;
  // DisplayPortStats reads the text when it next runs.
  markedText = text != nullptr ? text : "";
  if (column < 0 || column >= columns) column = -1;
  if (column == markedColumn) return;
  const int previous = markedColumn;
  // Stored before DrawLabels runs, because painting the mark reads it.
  markedColumn = column;
  DrawLabels();  // the mark lies in the background layer, under the nodes and the highlight
  if (drawing == nullptr) return;
  {
    const DeviceSwitch to(drawing, composeDevice);
    // Going from column 5 to column 9 repaints both: 5 loses the mark and 9 gets it. A -1 on
    // either side is skipped.
    for (const int changed : {previous, column}) {
      if (changed < 0) continue;
      RestoreFromBackground(ColumnStrip(changed));
      DrawColumn(changed);
    }
  }
  if (highlightEnabled && highlightColumn >= 0) {
    // The strips again over what the columns' repaint covered.
    previousHighlightColumn = highlightColumn;
    previousHighlightRow = highlightRow;
    DrawHighlight();
  }
  Refresh();
}

// Needs both labels; with either missing, `hovering` keeps its old value as well.
void SButtonMatrix::DisplayPortStats(int x, int y) {
  if (inLabel == nullptr || outLabel == nullptr) return;
  infoText.Clear(false);
  hovering = x != -1 && y != -1;
  if (x == -1 || y == -1) {
    inLabel->SetLabel(infoText);
    outLabel->SetLabel(infoText);
    inLabel->Refresh();
    outLabel->Refresh();
    return;
  }
  FormatPort(inText, x);
  FormatPort(outText, y);
  // Only the input side gives way to the marked text; the output label still follows the pointer's
  // row.
  infoText = markedColumn >= 0 ? markedText.buffer : inText.buffer;
  inLabel->SetLabel(infoText);
  inLabel->Refresh();
  infoText = outText.buffer;
  outLabel->SetLabel(infoText);
  outLabel->Refresh();
}

// Mouse.

Point2 SButtonMatrix::EventPosition() const {
  // This position fails PointerInside, so without input data no cell is touched.
  if (input == nullptr) return Point2{-1, -1};
  return Point2{input->eventX, input->eventY};
}

// At a width of 640 with 128 columns, px 12 gives 1536 / 640 = 2.4, so column 2. Rounding down
// with floor keeps a slightly negative coordinate at -1, where a plain cast would give 0.
int SButtonMatrix::CellColumn(int px) const {
  return static_cast<int>(std::floor(static_cast<float>(columns * px) * inverseWidth));
}

int SButtonMatrix::CellRow(int py) const {
  return static_cast<int>(std::floor(static_cast<float>(rows * py) * inverseHeight));
}

// The far edges count as inside, so a position there can give a cell one past the last; both
// callers deal with that.
bool SButtonMatrix::PointerInside(const bool* state, const Point2& p) const {
  return state[mouse::kMouseInside] && p.x >= 0 && p.x <= clientRect.Width() && p.y >= 0 &&
         p.y <= clientRect.Height();
}

bool SButtonMatrix::ModifierHeld(const bool* state) {
  return state[mouse::kMouseControl] || state[mouse::kMouseShift] || state[mouse::kMouseAlt];
}

// The old position has to move into the previous pair first, as DrawHighlight uses it to take
// those strips off.
void SButtonMatrix::MoveHighlight(int column, int row) {
  previousHighlightColumn = highlightColumn;
  previousHighlightRow = highlightRow;
  highlightColumn = column;
  highlightRow = row;
  DrawHighlight();
}

void SButtonMatrix::RemoveHover() {
  if (highlightEnabled) MoveHighlight(-1, -1);
  DisplayPortStats(-1, -1);
}

// The new node is stored before the repaints, so the old cell gets its normal look and the new one
// the current look. Listeners are told last, when the state is complete.
void SButtonMatrix::SelectNode(int cell) {
  const int previous = currentNode;
  currentNode = cell;
  gestureChanged = true;
  if (previous != -1) RefreshArea(static_cast<unsigned int>(previous));
  RefreshArea(static_cast<unsigned int>(cell));
  SendEvent(kEventMatrix, kKindValue, currentNode, 0.0f, nullptr, this, nullptr);
}

// Callers make sure there is a current node: the old number goes into the repaint unchecked.
void SButtonMatrix::ClearCurrentNode() {
  const int previous = currentNode;
  currentNode = -1;
  gestureChanged = true;
  RefreshArea(static_cast<unsigned int>(previous));
  SendEvent(kEventMatrix, kKindValue, -1, 0.0f, nullptr, this, nullptr);
}

void SButtonMatrix::FinishGesture() {
  if (!gestureChanged) return;
  // Cleared before the event goes out, so a listener that calls FinishGesture again causes no
  // second event.
  gestureChanged = false;
  SendEvent(quil::gui::kEventGesture, kKindValue, currentNode, 0.0f, nullptr, this, nullptr);
}

// Switching on paints nothing; the strips come with the next pointer move. Switching off restores
// while the old position is still known, then forgets it.
void SButtonMatrix::SetHighlightEnabled(bool enabled) {
  if (!enabled && highlightEnabled) MoveHighlight(-1, -1);
  highlightEnabled = enabled;
  if (!enabled) previousHighlightColumn = previousHighlightRow = -1;
}

// An empty cell is connected when editing is allowed, and selected either way. A connected cell is
// never disconnected here, only selected or deselected. Pressing on empty cell 389 connects and
// selects it, and dragging within it then returns false, so it stays selected.
bool SButtonMatrix::LeftOnCell(int cx, int cy, bool press) {
  const int cell = cx * columns + cy;
  if (!IsConnected(cx, cy)) {
    if (editable) {
      SetConnection(cx, cy);
      gestureChanged = true;
    }
    if (nodeSelection && cell != currentNode) SelectNode(cell);
    return true;
  }
  if (!nodeSelection) return true;
  if (cell != currentNode) {
    SelectNode(cell);
    return true;
  }
  // A press on the current node deselects it; a drag over it leaves it as it is.
  if (press) ClearCurrentNode();
  return press;
}

void SButtonMatrix::RightOnCell(int cx, int cy) {
  if (editable) {
    // Asked before ResetConnection, which clears the route.
    if (IsConnected(cx, cy)) gestureChanged = true;
    ResetConnection(cx, cy, false);
  }
  // Drops the current node wherever it is, not just on this cell, and even when editing is off.
  if (nodeSelection && currentNode != -1) ClearCurrentNode();
}

// The wheel and the release are no presses, so learning continues through them.
bool SButtonMatrix::LearnPress(int code, bool onGrid, bool modifier, int cy) {
  const bool left = code == mouse::kMouseLeftDown || code == mouse::kMouseLeftDouble;
  const bool right = code == mouse::kMouseRightDown || code == mouse::kMouseRightDouble;
  const bool middle = code == mouse::kMouseMiddleDown || code == mouse::kMouseMiddleDouble;
  if (!learning || !(left || right || middle)) return false;
  // Copied because SelectNode sends an event, and a listener could change the mark before the end
  // is reported.
  const int column = markedColumn;
  learning = false;
  if (column < 0) {
    // Nothing learned yet: the press only ends the learning, and does what it does.
    SendEvent(kEventMatrix, kKindLearnEnded, -1, 0.0f, nullptr, this, nullptr);
    return false;
  }
  int made = -1;
  if (left && onGrid && !modifier) {
    if (!IsConnected(column, cy) && editable) {
      SetConnection(column, cy);
      gestureChanged = true;
    }
    // The row comes from the pointer, the column from the mark: marked column 5 and row 7 of 128
    // give cell 647. A route that was connected already is reported and selected too.
    made = column * columns + cy;
    if (nodeSelection && made != currentNode) SelectNode(made);
  }
  // The rest of this press (its drag) changes nothing.
  leftDown = rightDown = false;
  SendEvent(kEventMatrix, kKindLearnEnded, made, 0.0f, nullptr, this, nullptr);
  return true;
}

void SButtonMatrix::MouseStateChanged(bool* state, int code) {
  SControl::MouseStateChanged(state, code);
  if (state == nullptr) return;
  const Point2 p = EventPosition();
  const bool inside = PointerInside(state, p);
  // Handled before the inside test, because a drag can end outside the control and its flags and
  // gesture still have to be closed.
  if (code == mouse::kMouseReleased) {
    leftDown = rightDown = false;
    if (!inside) RemoveHover();
    FinishGesture();
    return;
  }
  if (!inside) {
    RemoveHover();
    return;
  }
  const int cx = CellColumn(p.x);
  const int cy = CellRow(p.y);
  // The pointer on the far edge lies on no cell: a press there touches nothing.
  const bool onGrid = cx >= 0 && cx < columns && cy >= 0 && cy < rows;
  if (LearnPress(code, onGrid, ModifierHeld(state), cy)) return;
  switch (code) {
    case mouse::kMouseLeftDown:
    case mouse::kMouseLeftDouble:
      // Set even when a modifier blocks the press, so a drag can begin to act once the modifiers
      // are released. Clearing the other flag leaves one button in charge.
      leftDown = true;
      rightDown = false;
      if (!ModifierHeld(state) && onGrid) LeftOnCell(cx, cy, true);
      break;
    case mouse::kMouseRightDown:
    case mouse::kMouseRightDouble:
      rightDown = true;
      leftDown = false;
      if (!ModifierHeld(state) && onGrid) RightOnCell(cx, cy);
      break;
    case mouse::kMouseMiddleDown:
    case mouse::kMouseMiddleDouble:
    case mouse::kMouseWheel:
      // Ends a drag in progress: with both flags clear, MousePosChanged edits nothing.
      leftDown = rightDown = false;
      break;
    case mouse::kMouseLeft:
      RemoveHover();
      break;
    default:
      break;
  }
}

// Takes the position from the input data, not from the offsets. A drag acts on the cell of each
// event alone, so cells the pointer jumps over are left as they were.
void SButtonMatrix::MousePosChanged(int, int) {
  bool* const state = MouseState();
  if (state == nullptr) return;
  const Point2 p = EventPosition();
  const bool inside = PointerInside(state, p);
  const bool captured = state[mouse::kMouseGrabbed];
  int cx = -1;
  int cy = -1;
  if (!inside) {
    RemoveHover();
    // A captured pointer goes on with cell -1, -1, which keeps the drag alive without editing.
    if (!captured) return;
  } else {
    cx = CellColumn(p.x);
    cy = CellRow(p.y);
    if (cx > columns - 1) {
      RemoveHover();
      // The far edge belongs to the last column here, while a press there is ignored.
      cx = columns - 1;
    }
    if (cy > rows - 1) {
      RemoveHover();
      cy = rows - 1;
    }
    DisplayPortStats(cx, cy);
  }
  if (captured) {
    if (!editable) return;
    // Control or Shift suspends the drag. Alt only stops the edits.
    const bool free = !state[mouse::kMouseControl] && !state[mouse::kMouseShift];
    const bool act = inside && !state[mouse::kMouseAlt] && free && cx >= 0 && cy >= 0;
    if (leftDown && free) {
      // Over the current node this returns early, so the highlight stays where it was.
      if (act && !LeftOnCell(cx, cy, false)) return;
      leftDown = true;
      rightDown = false;
    } else if (rightDown && free) {
      if (act) RightOnCell(cx, cy);
      rightDown = true;
      leftDown = false;
    }
  }
  if (highlightEnabled) MoveHighlight(cx, cy);
}
