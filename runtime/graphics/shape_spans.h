// The pixels of shapes as horizontal runs: lines, rectangles, circles, ellipses and triangles
// are turned into spans of one row each, already cut to a clip rectangle, so that both drawing
// paths fill exactly the same pixels and no shape costs more than the pixels it can reach.
// Coordinates are pixel indices: pixel (x, y) covers [x, x + 1) x [y, y + 1).
#pragma once

#include <cstdint>

namespace qr::graphics {

struct SpanClip {
  int left, top, right, bottom;  // right and bottom exclusive; not empty
};

// Receives the runs of a shape: pixels left <= x < right of row y, inside the clip. Within one
// shape no pixel is handed over twice.
class SpanOutput {
 public:
  virtual void Span(int y, int left, int right) = 0;

 protected:
  ~SpanOutput() = default;
};

// Filled: the pixels of x1 <= x < x2, y1 <= y < y2 (corners in either order). Outline: those of
// that area touching its border.
void RectangleSpans(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool filled, const SpanClip& clip, SpanOutput& out);

// The pixels with dx^2 / rx^2 + dy^2 / ry^2 <= 1 around (x, y); a radius of 0 keeps that axis at
// the centre row or column. Outline: the filled ellipse without the filled one of radii rx - 1,
// ry - 1 (radius 0 on both axes keeps the centre pixel). Radii must not be negative.
void EllipseSpans(int x, int y, int radiusX, int radiusY, bool filled, const SpanClip& clip, SpanOutput& out);

// The pixels whose centres lie inside the triangle with these corners; a centre exactly on an
// edge belongs to it only on a top edge (horizontal, the inside below) or a left edge, so
// triangles that share an edge never both take a pixel.
void TriangleSpans(const int64_t x[3], const int64_t y[3], const SpanClip& clip, SpanOutput& out);

// One pixel per step along the longer axis from (x1, y1) up to but not including (x2, y2), each
// the pixel nearest the ideal line between the two pixel centres (a tie takes the larger index).
void ThinLineSpans(int x1, int y1, int x2, int y2, const SpanClip& clip, SpanOutput& out);

// The pixels whose centres lie in the closed rectangle of that width centred on the segment
// between the two pixel centres. A segment of no length draws nothing.
void ThickLineSpans(int x1, int y1, int x2, int y2, int thickness, const SpanClip& clip, SpanOutput& out);

}  // namespace qr::graphics
