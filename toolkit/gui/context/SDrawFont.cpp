#include "toolkit/gui/context/SDrawFont.h"

#include "toolkit/gui/XConnection.h"

namespace quil::gui::context {

namespace {

constexpr int kSmallestLargeSize = 13;  // pixel sizes from here on search largest first
constexpr int kLargeSearchHeadroom = 4;
constexpr const char* kRegistry = "-*-*-*-*-*-iso8859-1";
constexpr const char* kLargeFallback = "-adobe-helvetica-bold-r-normal--34-*-*-*-*-*-iso8859-1";

}  // namespace

SDrawFont::SDrawFont(int fontSize, bool isBold, bool isItalic, bool /*unused*/, const char* family)
    : size(fontSize), bold(isBold), italic(isItalic), fontId(0), metrics(nullptr) {
  const int pixels = PixelSize(fontSize);
  if (family != nullptr) {
    LoadFromFamily(family, pixels);
  } else if (pixels < 8) {
    LoadFixed(pixels);
  } else if (pixels <= 12) {
    LoadHelvetica(pixels);
  } else {
    LoadLargestHelvetica(pixels);
  }
}

SDrawFont::SDrawFont(bool /*unused*/) : size(10), bold(false), italic(false), fontId(0), metrics(nullptr) {
  Display* const display = CurrentDisplay();
  if (display == nullptr) return;
  // The default GC's font is the server's, not ours: it is queried through the GC and
  // never unloaded, so fontId stays 0.
  metrics = XQueryFont(display, XGContextFromGC(DefaultGC(display, DefaultScreen(display))));
}

SDrawFont::SDrawFont(int, int, int, int, bool, bool, unsigned char, unsigned char, unsigned char, unsigned char,
                     unsigned char, unsigned char, unsigned char, const char* fontName)
    : size(0), bold(false), italic(false), fontId(0), metrics(nullptr) {
  name = fontName;
}

SDrawFont::~SDrawFont() {
  Display* const display = CurrentDisplay();
  if (display != nullptr && fontId != 0) XUnloadFont(display, fontId);
  if (metrics != nullptr) XFreeFontInfo(nullptr, metrics, 1);
  metrics = nullptr;
  fontId = 0;
  name.Clear(true);
}

void SDrawFont::LoadFromFamily(const char* family, int pixels) {
  name = "-";
  name.Append(family).Append("-").Append(bold ? "bold-" : "medium-").Append(italic ? "i-" : "r-");
  // The set width is "normal" for bold fonts too: no installed font has a set width
  // named "bold", so such a name would never load.
  name.Append("normal--").Append(16, "%d", pixels).Append(kRegistry);
  TryLoad();
}

void SDrawFont::LoadFixed(int pixels) {
  name = "-misc-fixed-medium-r-*--";
  name.Append(16, "%d", pixels).Append(kRegistry);
  TryLoad();
}

void SDrawFont::LoadHelvetica(int pixels) {
  name = bold ? "-adobe-helvetica-bold" : "-adobe-helvetica-medium";
  name.Append(italic ? "-o-*--" : "-r-*--").Append(16, "%d", pixels).Append(kRegistry);
  TryLoad();
}

void SDrawFont::LoadLargestHelvetica(int pixels) {
  for (int s = pixels + kLargeSearchHeadroom; s >= kSmallestLargeSize; --s) {
    name = "-adobe-helvetica-";
    name.Append(bold ? "bold" : "medium").Append("-r-normal--").Append(16, "%d", s).Append(kRegistry);
    if (TryLoad()) return;
  }
  // The name keeps the last one tried; the font is the 34-pixel bold Helvetica.
  Display* const display = CurrentDisplay();
  if (display == nullptr) return;
  metrics = XLoadQueryFont(display, kLargeFallback);
  fontId = metrics != nullptr ? metrics->fid : 0;
}

// Loads the font of name. XLoadQueryFont swallows the server's error for a name that
// matches nothing, where a bare XLoadFont would hand it to the process's error handler
// (whose default ends the host) and leave an invalid font id behind.
bool SDrawFont::TryLoad() {
  Display* const display = CurrentDisplay();
  if (display == nullptr) return false;
  metrics = XLoadQueryFont(display, name.Text());
  fontId = metrics != nullptr ? metrics->fid : 0;
  return metrics != nullptr;
}

}  // namespace quil::gui::context
