/*
 * Holds one control's tooltip content as a list of draw objects and passes it to the shared
 * tooltip window. AddLabel splits a text into lines and makes one text object for each, while
 * AddText and AddObject append single objects. Each addition ends in Calculate, which renews the
 * bounds that the window is sized from. Whether the tooltip is flipped is kept in the window, so
 * the offset read or written here depends on its state at that moment.
 */
#include "toolkit/gui/SToolTipData.h"

#include <algorithm>
#include <cstring>

#include "toolkit/gui/context/SDrawObject.h"
#include "toolkit/gui/tooltips/SToolTip.h"
#include "toolkit/gui/widgets/STextMeasure.h"

namespace quil::gui {

namespace {

// Room for the text block inside the window: the block's width and height plus these.
constexpr int kLabelMarginWidth = 48;
constexpr int kLabelMarginHeight = 20;
constexpr int kBlockPadding = 4;
constexpr int kArrowRoom = 4;

using Rect = SToolTipData::Rect;

Rect BoxOf(const std::vector<SDrawObject*>& objects) {
  if (objects.empty()) return Rect{};
  // Starting from the first object instead of a zero rectangle keeps the box from stretching to
  // the origin.
  Rect box = objects.front()->rect;
  for (const SDrawObject* object : objects) {
    box.left = std::min(box.left, object->rect.left);
    box.top = std::min(box.top, object->rect.top);
    box.right = std::max(box.right, object->rect.right);
    box.bottom = std::max(box.bottom, object->rect.bottom);
  }
  return box;
}

}  // namespace

SToolTipData::SToolTipData(SToolTip* tooltipWindow, SControl* control, int side)
    : tip(tooltipWindow), owner(control), placement(side) {}

SToolTipData::SToolTipData(SToolTip* tooltipWindow, SControl* control, int side, const char* label)
    : SToolTipData(tooltipWindow, control, side) {
  AddLabel(label, 0);
}

// Closes the window while it still points here, then clears the pointer, so that no later draw
// reaches deleted objects. Content shown by another control is left alone.
SToolTipData::~SToolTipData() {
  if (tip != nullptr) {
    if (tip->data == this) {
      tip->Close();
      tip->data = nullptr;
    }
    if (owner != nullptr) tip->RemoveControl(owner);
  }
  for (SDrawObject* object : objects) delete object;
}

int SToolTipData::AddLabel(const char* text, unsigned int) {
  // A tooltip made by the default constructor has no font, so nothing can be measured and no
  // object is added.
  if (tip == nullptr || tip->font == nullptr) return 0;
  lines.clear();
  lineRects.clear();
  const char* const label = text != nullptr ? text : "";
  // Every line counts one font height, empty ones included; only non-empty pieces are drawn.
  const STextExtent extent = MeasureLines(label, tip->font);
  String whole;
  whole = label;
  // Tabs and carriage returns split the text only if it also has a newline; otherwise the whole
  // text stays one line.
  if (std::strchr(label, '\n') != nullptr) {
    whole.Tokenize(lines, "\n\t\r");
  } else {
    lines.push_back(whole);
  }
  const int blockHeight = extent.height + kBlockPadding;
  width = extent.width + kLabelMarginWidth;
  height = extent.height + kLabelMarginHeight;

  // An extent of 100 x 24 gives a width of 148, a height of 44 and a block height of 28, so x is
  // 24 and y is 6. Placement 1 moves x to 28 and placement 3 to 20, away from the arrow.
  int x = (width - extent.width) >> 1;
  if (placement == 1) x += kArrowRoom;
  if (placement == 3) x -= kArrowRoom;
  const int y = (height - blockHeight - kBlockPadding) >> 1;
  lineRects = BlockLineRects(Rect{x, y, x + extent.width, y + blockHeight}, static_cast<int>(lines.size()));

  // Objects may be present from earlier calls; counting from here gives the accent and the bold
  // font to this label's own lines. The casts below hold because AppendText creates nothing but
  // STextObjectX.
  const std::size_t first = objects.size();
  for (std::size_t i = 0; i < lines.size(); ++i) AppendText(lines[i].buffer, lineRects[i]);
  const std::size_t created = objects.size() - first;
  if (tip->accentFirstLine && created >= 1) static_cast<STextObjectX*>(objects[first])->textColour = tip->accentColour;
  if (tip->boldSecondLine && created >= 2) static_cast<STextObjectX*>(objects[first + 1])->font = tip->boldFont;

  lines.clear();
  lineRects.clear();
  return Calculate();
}

int SToolTipData::AddLabel(String& text, unsigned int unused) { return AddLabel(text.buffer, unused); }
int SToolTipData::AddLabel(const String& text, unsigned int unused) { return AddLabel(text.buffer, unused); }

// Needs a non-null tip, which both callers check. Colours, alignment and font are taken as they
// are now; a later change in the window does not alter existing objects.
void SToolTipData::AppendText(const char* text, const Rect& rect) {
  auto* const object = new STextObjectX();
  object->rect = rect;
  object->backgroundColour = static_cast<int>(tip->GetBackgroundColour());
  object->foregroundColour = static_cast<int>(tip->GetForegroundColour());
  object->text = text;
  object->textColour = tip->textColour;
  object->alignment = tip->textAlignment;
  object->font = tip->font;
  objects.push_back(object);
  Calculate();
}

int SToolTipData::AddText(const char* text, const Rect& rect, unsigned int) {
  if (tip == nullptr) return 0;
  AppendText(text != nullptr ? text : "", rect);
  return static_cast<int>(objects.size());
}

int SToolTipData::AddText(const char* text, Rect& rect, unsigned int unused) {
  return AddText(text, static_cast<const Rect&>(rect), unused);
}

// The object belongs to this content from here on and is deleted by the destructor. Null adds
// nothing and returns the present count.
int SToolTipData::AddObject(SDrawObject* object, unsigned int) {
  if (object == nullptr) return static_cast<int>(objects.size());
  objects.push_back(object);
  return Calculate();
}

int SToolTipData::Calculate() {
  const int oldWidth = bounds.Width();
  bounds = BoxOf(objects);
  const int newWidth = bounds.Width();
  // When the box grows, every object is widened to match. With one object spanning x 28 to 128,
  // adding one from 28 to 148 raises the width from 100 to 120 and moves the first one's right
  // edge to 148.
  if (newWidth > oldWidth) {
    for (SDrawObject* object : objects) object->rect.right = object->rect.left + newWidth;
  }
  return static_cast<int>(objects.size());
}

// Each side has its own offset, so SetFlipped must come before this call for the point to land in
// the right one.
void SToolTipData::SetOffset(const Point& point, bool) {
  if (tip != nullptr && tip->flipped) {
    flippedOffset = point;
  } else {
    offset = point;
  }
}

SToolTipData::Point SToolTipData::GetOffset() const {
  return tip != nullptr && tip->flipped ? flippedOffset : offset;
}

void SToolTipData::Close() {
  if (tip != nullptr) tip->Close();
}

void SToolTipData::SetFlipped(bool value) {
  if (tip != nullptr) tip->flipped = value;
}

void SToolTipData::ShowAt(const Point& at) {
  if (tip != nullptr) tip->Open(this, at);
}

void SToolTipData::HideTip() { Close(); }
void SToolTipData::CloseTip() { Close(); }

// Repeated calls are harmless, since AddControl skips a control it already lists.
void SToolTipData::Register() {
  if (tip != nullptr && owner != nullptr) tip->AddControl(owner);
}

}  // namespace quil::gui
