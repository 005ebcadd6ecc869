// Text turned by an angle. Core fonts draw only horizontally, so the text is drawn into a
// 1-bit pixmap, resampled on the client into a turned 1-bit bitmap and stamped onto the
// drawable as a stipple: only the glyphs' pixels are painted.
//
// The resampling is exact to the bit on every build: each step is rounded to single
// precision (through a volatile store, since the 32-bit build computes on the x87 unit,
// which would otherwise keep more bits), and sines come from the double-precision
// library functions rounded once.
#include <X11/Xutil.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/TextExtents.h"

namespace quil::gui::context {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// Larger sides than this do not fit the X protocol's 16-bit sizes with room to spare.
constexpr int kLargestSide = 32767;

float Single(float v) {
  volatile float stored = v;
  return stored;
}

float Single(double v) { return Single(static_cast<float>(v)); }

// v rounded to the nearest integer, exact halves going up. v is already single
// precision, so adding the half in double precision is exact.
int Nearest(float v) { return static_cast<int>(std::floor(static_cast<double>(v) + 0.5)); }

int Odd(int v) { return (v & 1) == 0 ? v + 1 : v; }

int NormalisedAngle(int angle) {
  while (angle > 359) angle -= 360;
  while (angle <= -360) angle += 360;
  return angle;
}

// A 1-bit image, rows padded to whole bytes, most significant bit first.
class BitImage {
 public:
  BitImage(int w, int h, int bytesPerRow)
      : width(w), height(h), rowBytes(bytesPerRow),
        bits(static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(h), 0) {}

  bool Get(int col, int row) const { return (bits[Index(col, row)] & Mask(col)) != 0; }
  void Set(int col, int row) { bits[Index(col, row)] |= Mask(col); }

  // An XImage over the bits, with our bit layout; free it with Release.
  XImage* Wrap(Display* display) {
    XImage* const image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 1, XYBitmap, 0,
                                       reinterpret_cast<char*>(bits.data()), static_cast<unsigned int>(width),
                                       static_cast<unsigned int>(height), 8, rowBytes);
    if (image == nullptr) return nullptr;
    image->byte_order = MSBFirst;
    image->bitmap_bit_order = MSBFirst;
    XInitImage(image);
    return image;
  }

  // The bits stay ours: the image must not free them.
  static void Release(XImage* image) {
    if (image == nullptr) return;
    image->data = nullptr;
    XDestroyImage(image);
  }

  const int width;
  const int height;
  const int rowBytes;

 private:
  std::size_t Index(int col, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes) + static_cast<std::size_t>(col >> 3);
  }
  static unsigned char Mask(int col) { return static_cast<unsigned char>(0x80 >> (col & 7)); }

  std::vector<unsigned char> bits;
};

// The depth-1 pixmap the text is drawn into, and its GC, which also writes the stipple.
struct TextBitmap {
  Display* display = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;

  ~TextBitmap() {
    if (gc != nullptr) XFreeGC(display, gc);
    if (pixmap != 0) XFreePixmap(display, pixmap);
  }
};

// Clears clearW x clearH of a pixmap of the source's size, draws s at (0, ascent) and
// reads the pixmap back into source.
bool RenderText(TextBitmap& target, const SDrawFont& font, const char* s, unsigned int clearW, unsigned int clearH,
                BitImage& source) {
  Display* const display = target.display;
  target.pixmap = XCreatePixmap(display, DefaultRootWindow(display), static_cast<unsigned int>(source.width),
                                static_cast<unsigned int>(source.height), 1);
  target.gc = XCreateGC(display, target.pixmap, 0, nullptr);
  if (target.gc == nullptr) return false;
  XSetBackground(display, target.gc, 0);
  if (font.fontId != 0) XSetFont(display, target.gc, font.fontId);
  XSetForeground(display, target.gc, 0);
  XFillRectangle(display, target.pixmap, target.gc, 0, 0, clearW, clearH);
  XSetForeground(display, target.gc, 1);
  XDrawString(display, target.pixmap, target.gc, 0, font.metrics->ascent, s, static_cast<int>(std::strlen(s)));
  XImage* const image = source.Wrap(display);
  if (image == nullptr) return false;
  image->format = XYPixmap;
  XGetSubImage(display, target.pixmap, 0, 0, static_cast<unsigned int>(source.width),
               static_cast<unsigned int>(source.height), 1, XYPixmap, image, 0, 0);
  image->format = XYBitmap;
  BitImage::Release(image);
  return true;
}

// A GC on drawable with the function, plane mask and colours of gc.
GC WorkingCopy(Display* display, Drawable drawable, GC gc) {
  GC const work = XCreateGC(display, drawable, 0, nullptr);
  if (work != nullptr) XCopyGC(display, gc, GCFunction | GCPlaneMask | GCForeground | GCBackground, work);
  return work;
}

// Stamps the turned bitmap at (x, y) through the working GC, then frees that GC.
void Stamp(Display* display, Drawable drawable, GC work, TextBitmap& text, BitImage& turned, int x, int y) {
  if (work == nullptr) return;
  const Pixmap stipple = XCreatePixmap(display, DefaultRootWindow(display), static_cast<unsigned int>(turned.width),
                                       static_cast<unsigned int>(turned.height), 1);
  XImage* const image = turned.Wrap(display);
  if (image != nullptr) {
    XPutImage(display, stipple, text.gc, image, 0, 0, 0, 0, static_cast<unsigned int>(turned.width),
              static_cast<unsigned int>(turned.height));
  }
  BitImage::Release(image);
  XSetFillStyle(display, work, FillStippled);
  XSetStipple(display, work, stipple);
  XSetTSOrigin(display, work, x, y);
  XFillRectangle(display, drawable, work, x, y, static_cast<unsigned int>(turned.width),
                 static_cast<unsigned int>(turned.height));
  XFreeGC(display, work);
  XFreePixmap(display, stipple);
}

int PlaceX(const math::geom::Rectangle<int, 2>& r, int align, int w) {
  if ((align & kAlignLeft) != 0) return r.left;
  if ((align & kAlignRight) != 0) return r.right - w;
  return r.left + ((r.right - r.left - w) >> 1);
}

int PlaceY(const math::geom::Rectangle<int, 2>& r, int align, int h) {
  if ((align & kAlignTop) != 0) return r.top;
  if ((align & kAlignBottom) != 0) return r.bottom - h;
  return r.top + ((r.bottom - r.top - h) >> 1);
}

// Width and height (ascent + descent) of s in the font, into the shared extents.
void Measure(const SDrawFont& font, const char* s, int& w, int& h) {
  XTextExtents(font.metrics, s, static_cast<int>(std::strlen(s)), &direction, &ascent, &descent2, &overall);
  w = overall.width;
  h = ascent + descent2;
}

// The turned image: every destination pixel whose centre maps back onto a set source
// pixel is set. s and c are the sine and cosine of the angle.
void Resample(const BitImage& source, BitImage& turned, int angle, float theta, float s, float c) {
  const float ws = static_cast<float>(source.width);
  const float hs = static_cast<float>(source.height);
  const float halfWs = Single(ws / 2.0f);
  const float halfHs = Single(hs / 2.0f);
  const float halfWd = Single(static_cast<float>(turned.width) / 2.0f);
  const bool square = angle % 90 == 0;
  float y = Single(0.5f - Single(static_cast<float>(turned.height) / 2.0f));
  float xs = 0.0f;
  float xe = static_cast<float>(turned.width);
  float k = 0.0f;
  if (!square) {
    k = Single(1.0f / Single(std::tan(static_cast<double>(theta))));
    const float reach = Single(hs / Single(2.0f * c));
    const float low = Single(k * Single(y - reach));
    const float high = Single(k * Single(y + reach));
    // Where the sine is negative the two edges trade places. That is 180 to 359 degrees,
    // and also -179 to -1, which are the same turns: taking those as 1 to 179 would
    // give every row an empty span and draw nothing.
    const bool lowerHalf = angle > 179 || (angle < 0 && angle > -180);
    xs = Single(Single(halfWd + (lowerHalf ? high : low)) - 2.0f);
    xe = Single(Single(halfWd + (lowerHalf ? low : high)) + 2.0f);
  }
  for (int row = turned.height - 1; row >= 0; --row) {
    const int j0 = xs < 0.0f ? 0 : Nearest(xs);
    const int end = Nearest(xe);
    const int j1 = end < turned.width ? end : turned.width;
    float x = Single(Single((xs > 0.0f ? xs : 0.0f) + 0.5f) - halfWd);
    for (int j = j0; j < j1; ++j) {
      const int sx = Nearest(Single(Single(halfWs + Single(c * x)) + Single(s * y)));
      const int sy = Nearest(Single(Single(halfHs + Single(s * x)) - Single(c * y)));
      if (sx >= 0 && sx < source.width && sy >= 0 && sy < source.height && source.Get(sx, sy)) turned.Set(j, row);
      x = Single(x + 1.0f);
    }
    y = Single(y + 1.0f);
    if (!square) {
      xs = Single(xs + k);
      xe = Single(xe + k);
    }
  }
}

}  // namespace

void SDrawing::DrawRotatedText(const char* s, Rectangle r, int angle, int align, const Point& offset) {
  if (font == nullptr || EmptyText(s)) return;
  angle = NormalisedAngle(angle);
  if (angle == 0) {
    DrawLabel(s, r, align, offset);
    return;
  }
  // A font without metrics has nothing to measure or draw with.
  if (!font->Loaded()) return;
  const DrawTarget t = Target();
  if (!t) return;
  r = Rectangle{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  int w = 0;
  int h = 0;
  Measure(*font, s, w, h);
  if (w < 0 || h <= 0 || w + 2 > kLargestSide || h + 2 > kLargestSide) return;
  BitImage source(w + 2, h + 2, ((w + 1) >> 3) + 1);

  const float theta = Single(static_cast<float>(angle) * kRadiansPerDegree);
  const float sine = Single(std::sin(static_cast<double>(theta)));
  const float cosine = Single(std::cos(static_cast<double>(theta)));
  const float hs = static_cast<float>(source.height);
  const float ws = static_cast<float>(source.width);
  const float widthSum = Single(Single(std::fabs(Single(sine * hs)) + std::fabs(Single(cosine * ws))) + 0.99999f);
  const float heightSum = Single(Single(std::fabs(Single(cosine * hs)) + std::fabs(Single(sine * ws))) + 0.99999f);
  const int wd = Odd(Nearest(Single(widthSum + 2.0f)));
  const int hd = Odd(Nearest(Single(heightSum + 2.0f)));
  if (wd > kLargestSide || hd > kLargestSide) return;

  TextBitmap text;
  text.display = t.display;
  if (!RenderText(text, *font, s, static_cast<unsigned int>(w + 3), static_cast<unsigned int>(h + 3), source)) return;
  BitImage turned(wd, hd, ((wd - 1) >> 3) + 1);
  Resample(source, turned, angle, theta, sine, cosine);

  const Rectangle placed = Moved(r, offset);
  const int x = PlaceX(placed, align, wd);
  const int y = PlaceY(placed, align, hd);
  // The stamp keeps the colour the GC had at the call; the GC itself moves on to the
  // normal text colour.
  GC const work = WorkingCopy(t.display, t.drawable, t.gc);
  XSetForeground(t.display, t.gc, XPixel(textNormal));
  Stamp(t.display, t.drawable, work, text, turned, x, y);
}

void SDrawing::DrawRotatedText(const String& s, Rectangle r, int angle, int align, const Point& offset) {
  DrawRotatedText(s.Text(), r, angle, align, offset);
}

void SDrawing::DrawVerticalLabel(const char* s, Rectangle r, int /*reserved*/, int align, const Point& offset,
                                 bool /*reservedA*/, bool /*reservedB*/, const char* /*reservedText*/) {
  if (font == nullptr || EmptyText(s) || !font->Loaded()) return;
  const DrawTarget t = Target();
  if (!t) return;
  int w = 0;
  int h = 0;
  Measure(*font, s, w, h);
  // An empty pixmap is refused by the server; a text without width has nothing to show.
  if (w <= 0 || h <= 0 || w + 1 > kLargestSide || h + 1 > kLargestSide) return;
  BitImage source(w, h, ((w - 1) >> 3) + 1);
  TextBitmap text;
  text.display = t.display;
  if (!RenderText(text, *font, s, static_cast<unsigned int>(w + 1), static_cast<unsigned int>(h + 1), source)) return;

  // A quarter turn counter-clockwise: the source columns go up the stamp from its bottom
  // row, the source rows across it. The sample points sit half a pixel on from the pixel
  // centres and round up, so column j shows source row j + 1: the source's top row is
  // never shown, nor its first column when W is odd.
  const int hv = Odd(h);
  const int wv = Odd(w);
  BitImage turned(hv, wv, ((hv - 1) >> 3) + 1);
  const float halfW = Single(static_cast<float>(w) / 2.0f);
  const float halfH = Single(static_cast<float>(h) / 2.0f);
  float y = Single(0.5f - Single(static_cast<float>(wv) / 2.0f));
  for (int row = wv - 1; row >= 0; --row) {
    float x = Single(0.5f - halfH);
    for (int j = 0; j < h; ++j) {
      const int sx = Nearest(Single(halfW + y));
      const int sy = Nearest(Single(halfH + x));
      if (sx >= 0 && sx < w && sy >= 0 && sy < h && source.Get(sx, sy)) turned.Set(j, row);
      x = Single(x + 1.0f);
    }
    y = Single(y + 1.0f);
  }

  const Rectangle placed = Moved(r, offset);
  const int x = PlaceX(placed, align, h);
  const int y0 = PlaceY(placed, align, wv);
  Stamp(t.display, t.drawable, WorkingCopy(t.display, t.drawable, t.gc), text, turned, x, y0);
}

void SDrawing::DrawVerticalLabel(const String& s, Rectangle r, int reserved, int align, const Point& offset,
                                 bool reservedA, bool reservedB, const char* reservedText) {
  DrawVerticalLabel(s.Text(), r, reserved, align, offset, reservedA, reservedB, reservedText);
}

}  // namespace quil::gui::context
