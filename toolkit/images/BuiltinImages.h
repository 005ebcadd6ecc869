// The images compiled into the toolkit, as XPM 3 text: a header string (width, height,
// number of colours, characters per pixel), one string per colour, one per pixel row.
// toolkit/images/make_images.py makes them.
#pragma once

namespace quil::images {

// The editor's title artwork: 378 x 30, 283 opaque colours, 2 characters per pixel.
extern const char* text_logo_temp[];
extern const char** const text_logo;

// An arrow pointing up-left with its tip at (0, 0), 24 x 24: the arrow "Black", the rest
// "#FFFFFF", 1 character per pixel.
extern const char* cursor_arrow_AND_temp[];
extern const char** const cursor_arrow_AND;

// The same arrow in 114 red shades with a "Black" outline on "None", 116 colours, 2
// characters per pixel.
extern const char* cursor_arrow_XOR_temp[];
extern const char** const cursor_arrow_XOR;

}  // namespace quil::images
