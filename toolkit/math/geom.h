#pragma once

namespace quil::math::geom {

template <typename T, int D>
struct Point;

template <typename T, int D>
struct Rectangle;

// A point in the plane. A plain record: aggregate, zero by default.
template <typename T>
struct Point<T, 2> {
  T x{};
  T y{};

  bool operator==(const Point&) const = default;
};

// left, top, right, bottom in this order. Width is right - left, height bottom - top.
template <typename T>
struct Rectangle<T, 2> {
  T left{};
  T top{};
  T right{};
  T bottom{};

  T Width() const { return right - left; }
  T Height() const { return bottom - top; }
  // Both edges count as inside: left <= x <= right and top <= y <= bottom.
  bool Contains(const Point<T, 2>& p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }

  bool operator==(const Rectangle&) const = default;
};

}  // namespace quil::math::geom
