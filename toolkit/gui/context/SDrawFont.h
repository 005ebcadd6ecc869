// A core X font chosen by pixel size and style, with its metrics.
#pragma once

#include <X11/Xlib.h>

#include "toolkit/data/datastring.h"

namespace quil::gui::context {

class SDrawFont {
 public:
  int size;                          // the size asked for (10 for the server's default font)
  data::datastring<32, char> name;   // the XLFD name last built
  bool bold;
  bool italic;
  Font fontId;                       // the server font we loaded and unload; 0 when none
  XFontStruct* metrics;              // null when no installed font matched

  // Builds an XLFD name from the size, style and family (null: the toolkit's families)
  // and loads the font. The fourth argument is not read.
  SDrawFont(int fontSize, bool isBold, bool isItalic, bool unused, const char* family);
  // The server's default font, the font of the default GC. The flag is not read.
  explicit SDrawFont(bool unused);
  // Keeps the name only and loads nothing.
  SDrawFont(int, int, int, int, bool, bool, unsigned char, unsigned char, unsigned char, unsigned char,
            unsigned char, unsigned char, unsigned char, const char* fontName);
  ~SDrawFont();
  SDrawFont(const SDrawFont&) = delete;
  SDrawFont& operator=(const SDrawFont&) = delete;

  // Text can be drawn and measured only with metrics.
  bool Loaded() const { return metrics != nullptr; }
  int Ascent() const { return metrics != nullptr ? metrics->ascent : 0; }
  int Descent() const { return metrics != nullptr ? metrics->descent : 0; }

  // The pixel size every name is built with: size + size / 4, rounded down.
  static int PixelSize(int fontSize) { return fontSize + (fontSize >> 2); }

 private:
  void LoadFromFamily(const char* family, int pixels);
  void LoadFixed(int pixels);
  void LoadHelvetica(int pixels);
  void LoadLargestHelvetica(int pixels);
  bool TryLoad();
};

// No text to draw: a null or empty string.
inline bool EmptyText(const char* s) { return s == nullptr || s[0] == 0; }

}  // namespace quil::gui::context
