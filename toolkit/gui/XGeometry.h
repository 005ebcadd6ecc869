#pragma once

#include <X11/Xlib.h>

#include "toolkit/math/geom.h"

// Conversions between the toolkit's integer geometry and the X protocol's 16-bit records.
namespace quil::gui {

// x and y truncated to 16 bits.
inline XPoint S2POINT(const math::geom::Point<int, 2>& p) {
  XPoint out{};
  out.x = static_cast<short>(p.x);
  out.y = static_cast<short>(p.y);
  return out;
}

// Origin and extent, each truncated to 16 bits.
inline XRectangle S2RECT(const math::geom::Rectangle<int, 2>& r) {
  XRectangle out{};
  out.x = static_cast<short>(r.left);
  out.y = static_cast<short>(r.top);
  out.width = static_cast<unsigned short>(static_cast<unsigned int>(r.right) - static_cast<unsigned int>(r.left));
  out.height = static_cast<unsigned short>(static_cast<unsigned int>(r.bottom) - static_cast<unsigned int>(r.top));
  return out;
}

inline math::geom::Point<int, 2> POINT2S(const XPoint& p) { return {p.x, p.y}; }

// Width and height are unsigned 16-bit in X, so the far edges never lie before the origin.
inline math::geom::Rectangle<int, 2> RECT2S(const XRectangle& r) {
  return {r.x, r.y, r.x + static_cast<int>(r.width), r.y + static_cast<int>(r.height)};
}

}  // namespace quil::gui
