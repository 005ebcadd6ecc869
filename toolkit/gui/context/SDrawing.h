// A control's drawing context: it paints at once, with core X requests, into the
// drawable of its current device (the control's window unless a memory device is set),
// and keeps the control's colour scheme and its current pen, brush, font and logic.
//
// Every operation is virtual, in a fixed order, so that another back end can replace
// them; the Point and Rectangle forms reach the int forms through the virtual table.
// Rectangles are left, top, right, bottom with right and bottom exclusive.
#pragma once

#include <X11/Xlib.h>

#include "toolkit/data/datastring.h"
#include "toolkit/math/geom.h"
#include "toolkit/threading/SMutex.h"

class SGlobals;

namespace quil::gui {
class SControl;
}  // namespace quil::gui

namespace quil::gui::context {

class SDrawBitmap;
class SDrawBitmapMask;
class SDrawBrush;
class SDrawDevice;
class SDrawFont;
class SDrawImage;
class SDrawPen;
class SDrawBatch;

// Alignment bits of labels; 0 centres in both directions.
inline constexpr int kAlignLeft = 1;
inline constexpr int kAlignTop = 2;
inline constexpr int kAlignRight = 4;
inline constexpr int kAlignBottom = 8;

// r moved by the offset: left and right by its x, top and bottom by its y.
inline math::geom::Rectangle<int, 2> Moved(math::geom::Rectangle<int, 2> r, const math::geom::Point<int, 2>& by) {
  r.left += by.x;
  r.right += by.x;
  r.top += by.y;
  r.bottom += by.y;
  return r;
}

class SDrawing {
 public:
  using Point = math::geom::Point<int, 2>;
  using Rectangle = math::geom::Rectangle<int, 2>;
  using String = data::datastring<32, char>;

  SDrawDevice* device;  // current device; deleted with the drawing
  SControl* control;    // not owned
  SGlobals* globals;    // not owned; without it DrawBackground draws nothing
  SDrawFont* font;      // not owned
  SDrawBrush* brush;    // not owned
  threading::SMutexID lock;  // taken by no drawing operation
  int background;
  int parentBackground;
  int backgroundActive;
  int backgroundNormal;
  int foreground;
  int foregroundActive;
  int foregroundNormal;
  int textNormal;
  int textActive;
  int frameNormal;
  int frameDisabled;
  int frameActive;
  int fillMode;          // last X fill rule set
  int previousFillMode;  // the one before it
  int fillStyle;         // last X fill style set
  int logic;             // last logic code set; 15 (copy) at first

  // Draws into the control's window (a device that draws nothing when control is null).
  SDrawing(SControl* owner, SGlobals* globalsRecord);
  SDrawing();
  SDrawing(const SDrawing&) = delete;
  SDrawing& operator=(const SDrawing&) = delete;

  virtual ~SDrawing();
  virtual SDrawDevice* GetDevice();
  // Replaces the device without deleting the old one: the caller keeps it and puts it back.
  virtual void SetDevice(SDrawDevice* newDevice);
  // Deletes the device and makes a new one on owner's window; the second argument is not read.
  virtual void InitDrawing(SControl* owner, SDrawing* unused);
  virtual void CleanDrawing();

  // Normal, active and parent background, normal and active foreground, normal and
  // active text. The frame colours take the normal background.
  virtual void SetColours(int backgroundNormalPixel, int backgroundActivePixel, int parentBackgroundPixel,
                          int foregroundNormalPixel, int foregroundActivePixel, int textNormalPixel,
                          int textActivePixel);
  virtual void SetBackgroundColour(bool active);
  virtual void SetBackgroundColour(int pixel);
  virtual void SetBackground(int pixel, bool active);
  virtual void SetBackgroundMode(bool mode);
  virtual int GetBackgroundColour();
  virtual int GetParentBackgroundColour();
  virtual void SetForegroundColour(bool active);
  virtual int GetForegroundColour();
  virtual int GetFrameColour(bool enabled, bool highlighted);
  virtual void SetFrameColour(int normal, int active, int disabled);
  virtual void SetFillMode(int rule);
  virtual int GetFillMode();
  virtual void SetFillStyle(int style);
  virtual int GetFillStyle();
  // 0 clear, 1 xor, 2 invert, 3 or-reverse, 4 and-reverse, 5 and, 6 or, 7 and-inverted,
  // 8 no-op, 9 nor, 10 equiv, 11 copy-inverted, 12 or-inverted, 13 nand, 14 set;
  // anything else copies.
  virtual void SetLogic(int code);
  // Fills r with the background (or the parent's) through the shared pen and brush.
  virtual void DrawBackground(const Rectangle& r, bool parent);

  virtual void DrawPoint(int x, int y);
  virtual void DrawPoint(const Point& p);
  virtual void DrawLine(int x1, int y1, int x2, int y2);
  virtual void DrawLine(const Point& a, const Point& b);
  // The outline on the outermost pixels of the rectangle.
  virtual void DrawRect(int x1, int y1, int x2, int y2);
  virtual void DrawRect(const Point& a, const Point& b);
  virtual void DrawRect(const Rectangle& r);
  virtual void DrawRoundedRect(int x1, int y1, int x2, int y2, int ew, int eh);
  virtual void DrawRoundedRect(const Point& a, const Point& b, int ew, int eh);
  virtual void DrawRoundedRect(const Rectangle& r, int ew, int eh);
  // y is the top of the text line.
  virtual void DrawText(const char* s, int x, int y);
  virtual void DrawText(const char* s, const Point& p);
  virtual void DrawText(const String& s, int x, int y);
  virtual void DrawText(const String& s, const Point& p);
  virtual void DrawLabel(const char* s, Rectangle r, int align, const Point& offset);
  virtual void DrawLabel(const String& s, Rectangle r, int align, const Point& offset);
  // Fills r with the pixel and centres the label in it.
  virtual void DrawLabelRect(const char* s, const Rectangle& r, int pixel, const Point& offset);
  virtual void DrawLabelRect(const String& s, const Rectangle& r, int pixel, const Point& offset);
  // One line turned by angle degrees counter-clockwise, stamped so only the glyphs paint.
  virtual void DrawRotatedText(const char* s, Rectangle r, int angle, int align, const Point& offset);
  virtual void DrawRotatedText(const String& s, Rectangle r, int angle, int align, const Point& offset);
  // A quarter turn counter-clockwise; the reserved arguments are not read.
  virtual void DrawVerticalLabel(const char* s, Rectangle r, int reserved, int align, const Point& offset,
                                 bool reservedA, bool reservedB, const char* reservedText);
  virtual void DrawVerticalLabel(const String& s, Rectangle r, int reserved, int align, const Point& offset,
                                 bool reservedA, bool reservedB, const char* reservedText);
  // One decimal digit as a small seven-segment figure with the current pen.
  virtual void DrawPixelNumber(int x, int y, int digit);
  virtual void DrawPixelNumber(const Point& p, int digit);
  virtual void DrawVerticalPixelNumber(int x, int y, int digit, bool flag);
  virtual void DrawVerticalPixelNumber(const Point& p, int digit, bool flag);
  virtual void DrawPixelLabel(const char* s, int x, int y);
  virtual void DrawVerticalPixelLabel(const char* s, int x, int y, bool flag);
  virtual void DrawEllipse(int x1, int y1, int x2, int y2);
  // a1 is the start angle, a2 the extent, both in degrees.
  virtual void DrawChord(int x1, int y1, int x2, int y2, int a1, int a2);
  virtual void DrawPie(int x1, int y1, int x2, int y2, int a1, int a2);
  virtual void DrawArc(int x1, int y1, int x2, int y2, int a1, int a2);
  virtual void DrawBezier(const Point* points, int count);
  // An open polyline; nothing for fewer than two points.
  virtual void DrawPoly(const Point* points, int count);
  virtual void FillRect(int x1, int y1, int x2, int y2);
  virtual void FillRect(const Point& a, const Point& b);
  virtual void FillRect(const Rectangle& r);
  virtual void FillRoundedRect(int x1, int y1, int x2, int y2, int ew, int eh);
  virtual void FillRoundedRect(const Point& a, const Point& b, int ew, int eh);
  virtual void FillRoundedRect(const Rectangle& r, int ew, int eh);
  virtual void FillEllipse(int x1, int y1, int x2, int y2);
  virtual void FillChord(int x1, int y1, int x2, int y2, int a1, int a2);
  virtual void FillPie(int x1, int y1, int x2, int y2, int a1, int a2);
  virtual void FillPoly(const Point* points, int count);
  virtual void PathStart();
  virtual void PathStroke();
  virtual void PathFill();
  virtual void PathStrokeFill();
  virtual void PathEnd();
  virtual void DrawBitmap(SDrawBitmap* bitmap, int x, int y, int w, int h);
  virtual void DrawBitmap(SDrawBitmap* bitmap, const Rectangle& r);
  // Copies (left, top)-(right, bottom) of the source device's drawable to (x, y) with
  // the source's GC. The alpha and mask forms copy the same way.
  virtual void DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom);
  virtual void DrawMemory(SDrawDevice* source, const Point& at, const Rectangle& area);
  virtual void DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom,
                          unsigned char alpha);
  virtual void DrawMemory(SDrawDevice* source, const Point& at, const Rectangle& area, unsigned char alpha);
  virtual void DrawMemory(SDrawDevice* source, int x, int y, int left, int top, int right, int bottom, int index,
                          SDrawBitmapMask* mask);
  virtual void DrawMemory(SDrawDevice* source, const Point& at, const Rectangle& area, int index,
                          SDrawBitmapMask* mask);
  virtual void DrawImage(SDrawImage* image, const Rectangle& source, const Rectangle& destination);

  // The pen is applied to the device's GC and not remembered.
  void SetPen(SDrawPen* pen);
  void SetBrush(SDrawBrush* newBrush);
  void SetFont(SDrawFont* newFont);
  void SetTextColour(int pixel, bool active);
  int GetTextColour(bool active);
  // Logical width and ascent + descent of text in font; 0 x 0 without text or metrics.
  // Either output may be null.
  void GetTextDimensions(const char* text, int* width, int* height, SDrawFont* measureFont);

  // Batching of rectangles. Between BeginBatch and EndBatch (scopes nest), FillRect and
  // DrawRect are collected per GC state (colour, line and fill attributes) and sent as
  // one XFillRectangles and one XDrawRectangles per state, all fills before all outlines.
  // That gives the same pixels as drawing them one by one only where the shapes collected
  // do not overlap, apart from a rectangle's outline over its own fill. Any other drawing,
  // a device switch, the end of the outermost scope or FlushBatch sends what is pending
  // first, so the order against everything else is kept.
  void BeginBatch();
  void EndBatch();
  void FlushBatch();
  bool Batching() const { return batchDepth > 0; }

 protected:
  // What an X request of the drawing needs: the display, and the current device's GC and
  // drawable. False when any of them is missing, and then nothing is drawn.
  struct DrawTarget {
    Display* display = nullptr;
    GC gc = nullptr;
    Drawable drawable = 0;
    explicit operator bool() const { return display != nullptr && gc != nullptr && drawable != 0; }
  };
  // Sends pending batched rectangles first: every drawing request goes through here.
  DrawTarget Target();
  // The target without flushing.
  DrawTarget CurrentTarget();
  // A font with metrics to draw text with, or null.
  SDrawFont* TextFont() const;
  // The arc operations: sets the arc mode, then draws or fills the arc.
  void DrawOrFillArc(bool filled, int mode, int x1, int y1, int x2, int y2, int start, int extent);

 private:
  void InitColours();
  // Adds the rectangle to the pending batch; false when nothing is drawn.
  bool Collect(int x, int y, int w, int h, bool outline);
  // Pens and brushes while batching: true when the batch took the change (a null one
  // changes nothing), false when the device must take it.
  bool TrackBatch();
  bool BatchPen(SDrawPen* pen);
  bool BatchBrush(SDrawBrush* newBrush);
  void DeleteBatch();

  SDrawBatch* batch = nullptr;  // owned; made on the first batch
  int batchDepth = 0;
};

// Batches the rectangles of a drawing for its lifetime (see SDrawing::BeginBatch).
class SDrawBatchScope {
 public:
  explicit SDrawBatchScope(SDrawing* drawing) : drawing_(drawing) {
    if (drawing_ != nullptr) drawing_->BeginBatch();
  }
  ~SDrawBatchScope() {
    if (drawing_ != nullptr) drawing_->EndBatch();
  }
  SDrawBatchScope(const SDrawBatchScope&) = delete;
  SDrawBatchScope& operator=(const SDrawBatchScope&) = delete;

 private:
  SDrawing* drawing_;
};

}  // namespace quil::gui::context
