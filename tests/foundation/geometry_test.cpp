/*
 * Checks integer rectangles and points and their conversion to and from Xlib's records. The
 * toolkit's rectangle holds two corners in int, while XRectangle holds a corner and an extent in
 * 16-bit fields, so the cases concentrate on values that do not fit.
 */
#include <gtest/gtest.h>

#include "toolkit/gui/XGeometry.h"
#include "toolkit/math/geom.h"

namespace {

using Point = quil::math::geom::Point<int, 2>;
using Rect = quil::math::geom::Rectangle<int, 2>;

TEST(Geometry, RectangleExtentAndContainment) {
  const Rect r{10, 20, 110, 70};
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  const struct {
    Point p;
    bool inside;
  } cases[] = {
      {{10, 20}, true},   {{110, 70}, true},  {{110, 20}, true}, {{10, 70}, true}, {{60, 45}, true},
      {{9, 45}, false},   {{111, 45}, false}, {{60, 19}, false}, {{60, 71}, false},
  };
  // All four edges count as inside, although Width is the plain difference of the corners. An
  // empty rectangle therefore still contains one point.
  for (const auto& c : cases) EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
  EXPECT_EQ(Rect{}.Width(), 0);
  EXPECT_TRUE(Rect{}.Contains({0, 0}));
}

TEST(Geometry, ToAndFromXRecords) {
  const XRectangle xr = quil::gui::S2RECT({10, 20, 110, 70});
  EXPECT_EQ(xr.x, 10);
  EXPECT_EQ(xr.y, 20);
  EXPECT_EQ(xr.width, 100);
  EXPECT_EQ(xr.height, 50);
  EXPECT_EQ(quil::gui::RECT2S(xr), (Rect{10, 20, 110, 70}));

  // Each field keeps the low 16 bits: 70000 - 65536 = 4464, and a height of 65536 becomes 0.
  // Reversed corners give -1, which reads as 65535 in an unsigned extent.
  const struct {
    Rect in;
    short x, y;
    unsigned short width, height;
  } rects[] = {
      {{-5, -6, 5, 6}, -5, -6, 10, 12},
      {{70000, 0, 70010, 65536}, 4464, 0, 10, 0},  // truncated to 16 bits
      {{0, 0, -1, -2}, 0, 0, 65535, 65534},
  };
  for (const auto& c : rects) {
    const XRectangle out = quil::gui::S2RECT(c.in);
    EXPECT_EQ(out.x, c.x);
    EXPECT_EQ(out.y, c.y);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
  }

  XRectangle wide{};
  wide.x = -10;
  wide.y = 32767;
  wide.width = 65535;
  wide.height = 1;
  // The far corner has to be added up in int: 32767 + 1 = 32768 no longer fits a short.
  EXPECT_EQ(quil::gui::RECT2S(wide), (Rect{-10, 32767, 65525, 32768}));  // extents are unsigned
}

TEST(Geometry, PointsTruncateAndSignExtend) {
  const XPoint xp = quil::gui::S2POINT({70000, -5});
  EXPECT_EQ(xp.x, 4464);
  EXPECT_EQ(xp.y, -5);
  XPoint in{};
  in.x = -3;
  in.y = 32767;
  EXPECT_EQ(quil::gui::POINT2S(in), (Point{-3, 32767}));
  EXPECT_EQ(quil::gui::POINT2S(quil::gui::S2POINT({-32768, 12})), (Point{-32768, 12}));
}

}  // namespace
