/*
 * Turns shapes into runs of pixels on single rows using exact integer arithmetic. The 128-bit Wide
 * type holds products of coordinate differences, and FloorDiv and CeilDiv round toward minus and
 * plus infinity, so pixel edges fall the same way for negative and positive values. Each shape
 * walks only the rows inside the clip and cuts its runs to the clip before handing them to the
 * SpanOutput. Triangles double their coordinates so that pixel centres become integers. Thick
 * lines use floating point only to guess where a run ends, then settle each end with an exact
 * integer band test.
 */
#include "graphics/shape_spans.h"

#include <algorithm>
#include <cmath>

#include "graphics/thin_line_runs.h"

namespace qr::graphics {
namespace {

using Wide = __int128;  // products of two coordinate differences of up to 33 bits

Wide FloorDiv(Wide a, Wide b) {  // b > 0
  const Wide q = a / b;
  // C++ division truncates toward zero, so -7 / 2 gives -3 with remainder -1, and this corrects it
  // to -4.
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
// For example, CeilDiv(7, 2) = -FloorDiv(-7, 2) = 4.
Wide CeilDiv(Wide a, Wide b) { return -FloorDiv(-a, b); }

// Largest r with r * r <= n.
uint64_t SquareRootFloor(uint64_t n) {
  // The floating estimate can be off by one for large n; the two loops correct it in either
  // direction.
  uint64_t r = uint64_t(std::sqrt(static_cast<long double>(n)));
  while (r > 0 && static_cast<unsigned __int128>(r) * r > n) --r;
  while (static_cast<unsigned __int128>(r + 1) * (r + 1) <= n) ++r;
  return r;
}

// Hands the run [left, right) of row y over once it is cut to the clip.
void Emit(const SpanClip& clip, int64_t y, int64_t left, int64_t right, SpanOutput& out) {
  if (y < clip.top || y >= clip.bottom) return;
  left = std::max<int64_t>(left, clip.left);
  right = std::min<int64_t>(right, clip.right);
  if (left < right) out.Span(int(y), int(left), int(right));
}

// The largest dx with dx^2 ry^2 + dy^2 rx^2 <= rx^2 ry^2, for |dy| <= ry.
int64_t EllipseHalfWidth(int64_t rx, int64_t ry, int64_t dy) {
  // A zero vertical radius reaches only the centre row, which takes the full horizontal radius; a
  // zero horizontal radius keeps each row to the centre column.
  if (ry == 0) return rx;
  if (rx == 0) return 0;
  const Wide rx2 = Wide(rx) * rx, ry2 = Wide(ry) * ry;
  // For example, rx 3, ry 2 and dy 1 give 9 * 3 / 4 = 6, whose square root floor is 2. Flooring
  // the quotient first does not change the floor of its square root.
  const Wide limit = rx2 * (ry2 - Wide(dy) * dy) / ry2;  // at most rx^2, so it fits 64 bits
  return int64_t(SquareRootFloor(uint64_t(limit)));
}

}  // namespace

void RectangleSpans(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool filled, const SpanClip& clip, SpanOutput& out) {
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left == right || top == bottom) return;
  // Two pixels across or fewer: every pixel touches the border.
  const bool solid = filled || right - left <= 2 || bottom - top <= 2;
  const int64_t first = std::max<int64_t>(top, clip.top), last = std::min<int64_t>(bottom, clip.bottom) - 1;
  for (int64_t y = first; y <= last; ++y) {
    if (solid || y == top || y == bottom - 1) {
      Emit(clip, y, left, right, out);
    } else {
      // Middle rows of an outline keep only the leftmost and rightmost columns.
      Emit(clip, y, left, left + 1, out);
      Emit(clip, y, right - 1, right, out);
    }
  }
}

void EllipseSpans(int x, int y, int radiusX, int radiusY, bool filled, const SpanClip& clip, SpanOutput& out) {
  const int64_t rx = radiusX, ry = radiusY;
  // A radius of 0 leaves no inner ellipse, so such ellipses are always drawn filled.
  const bool hollow = !filled && rx >= 1 && ry >= 1;
  const int64_t first = std::max<int64_t>(int64_t(y) - ry, clip.top);
  const int64_t last = std::min<int64_t>(int64_t(y) + ry, int64_t(clip.bottom) - 1);
  for (int64_t row = first; row <= last; ++row) {
    const int64_t dy = row - y;
    const int64_t outer = EllipseHalfWidth(rx, ry, dy);
    // The top and bottom rows lie outside the inner ellipse and are drawn whole. For example, rx =
    // ry = 2 at dy 0 gives outer 2 and inner 1, which keeps only x - 2 and x + 2.
    const int64_t inner = hollow && (dy < 0 ? -dy : dy) <= ry - 1 ? EllipseHalfWidth(rx - 1, ry - 1, dy) : -1;
    if (inner < 0) {
      Emit(clip, row, x - outer, x + outer + 1, out);
    } else {
      Emit(clip, row, x - outer, x - inner, out);
      Emit(clip, row, x + inner + 1, x + outer + 1, out);
    }
  }
}

void TriangleSpans(const int64_t x[3], const int64_t y[3], const SpanClip& clip, SpanOutput& out) {
  // Doubled coordinates: corners at even values, the centre of pixel i at 2i + 1.
  Wide X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = Wide(x[i]) * 2;
    Y[i] = Wide(y[i]) * 2;
  }
  // The cross product gives twice the signed area of the doubled triangle; zero means the corners
  // are in line and nothing is drawn.
  const Wide area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  if (area < 0) {  // make the corners run clockwise on the screen
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  struct Edge {
    Wide dx, dy, xa, ya;
    int threshold;  // 0 on top and left edges: a centre on them is inside
  } edges[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    edges[i] = Edge{X[j] - X[i], Y[j] - Y[i], X[i], Y[i], 0};
    // With y pointing down and clockwise corners, edges going up or going right along a row are
    // top or left edges. A threshold of 1 on the others excludes centres that lie exactly on them.
    const bool topLeft = edges[i].dy < 0 || (edges[i].dy == 0 && edges[i].dx > 0);
    edges[i].threshold = topLeft ? 0 : 1;
  }
  const Wide minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  // The first row is the one whose centre 2 * row + 1 is at least minY; for example, minY 6 gives
  // row 3, with centre 7.
  const int64_t first = int64_t(std::max<Wide>(CeilDiv(minY - 1, 2), clip.top));
  // The last row is the one whose centre is at most maxY; for example, maxY 10 gives row 4, with
  // centre 9.
  const int64_t last = int64_t(std::min<Wide>(FloorDiv(maxY - 1, 2), clip.bottom - 1));
  for (int64_t row = first; row <= last; ++row) {
    const Wide cy = Wide(row) * 2 + 1;
    Wide from = clip.left, to = Wide(clip.right) - 1;
    for (const Edge& e : edges) {
      // Inside: A * px + R >= threshold, with px = 2i + 1.
      const Wide A = -e.dy, R = e.dx * (cy - e.ya) + e.dy * e.xa;
      // Solving A(2i + 1) + R >= threshold for i gives a lower bound when A > 0 and an upper bound
      // when A < 0.
      if (A > 0)
        from = std::max(from, CeilDiv(e.threshold - R - A, 2 * A));
      else if (A < 0)
        to = std::min(to, FloorDiv(R + A - e.threshold, -2 * A));
      else if (R < e.threshold)
        to = from - 1;
    }
    if (from <= to) out.Span(int(row), int(from), int(to + 1));
  }
}

void ThinLineSpans(int x1, int y1, int x2, int y2, const SpanClip& clip, SpanOutput& out) {
  ThinLineRuns(
      x1, y1, x2, y2, clip, [&](int y, int left, int right) { out.Span(y, left, right); },
      [&](int x, int top, int bottom) {
        // Vertical runs are split into one pixel per row, because SpanOutput takes only runs along
        // a row.
        for (int y = top; y < bottom; ++y) out.Span(y, x, x + 1);
      });
}

void ThickLineSpans(int x1, int y1, int x2, int y2, int thickness, const SpanClip& clip, SpanOutput& out) {
  // Offsets are measured from the first pixel. Both ends are pixel indices, so the segment runs
  // between pixel centres.
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  const Wide length2 = Wide(dx) * dx + Wide(dy) * dy;
  if (length2 == 0) return;
  const Wide widthTerm = Wide(thickness) * thickness * length2;  // below 2^127
  // |ex dy - ey dx| <= thickness * length / 2, tested as (2c)^2 <= thickness^2 length^2.
  auto inBand = [&](int64_t ex, Wide across) {
    const Wide c = Wide(ex) * dy - across;
    const unsigned __int128 m = static_cast<unsigned __int128>(c < 0 ? -c : c) * 2;
    // When m reaches 2^64, m squared is at least 2^128 and exceeds any widthTerm, so the pixel is
    // outside the band.
    if ((m >> 64) != 0) return false;
    return m * m <= static_cast<unsigned __int128>(widthTerm);
  };
  const long double halfWidth = static_cast<long double>(thickness) * std::sqrt(static_cast<long double>(length2)) / 2;
  // The band extends at most half the thickness past the ends across rows; for example, thickness
  // 5 allows 3 rows beyond each end.
  const int64_t reach = int64_t(thickness) / 2 + 1;
  const int64_t first = std::max<int64_t>(std::min(y1, y2) - reach, clip.top);
  const int64_t last = std::min<int64_t>(std::max(y1, y2) + reach, int64_t(clip.bottom) - 1);
  for (int64_t row = first; row <= last; ++row) {
    const int64_t ey = row - y1;
    Wide lo = Wide(clip.left) - x1, hi = Wide(clip.right) - 1 - x1;
    // Between the two ends: 0 <= ex dx + ey dy <= length^2.
    const Wide along = Wide(ey) * dy;
    if (dx > 0) {
      // Keeps ex * dx + ey * dy between 0 and length squared, so only centres between the two ends
      // remain.
      lo = std::max(lo, CeilDiv(-along, dx));
      hi = std::min(hi, FloorDiv(length2 - along, dx));
    } else if (dx < 0) {
      hi = std::min(hi, FloorDiv(along, -dx));
      lo = std::max(lo, CeilDiv(along - length2, -dx));
    } else if (along < 0 || along > length2) {
      continue;
    }
    if (lo > hi) continue;
    const Wide across = Wide(ey) * dx;
    // On a horizontal segment the band test does not depend on ex, so each row is either wholly
    // inside or wholly outside.
    if (dy == 0) {
      if (!inBand(0, across)) continue;
    } else {
      // Start from the real bounds and settle them exactly.
      const long double a = (static_cast<long double>(across) - halfWidth) / dy;
      const long double b = (static_cast<long double>(across) + halfWidth) / dy;
      const long double low = std::max<long double>(std::min(a, b), static_cast<long double>(lo) - 1);
      const long double high = std::min<long double>(std::max(a, b), static_cast<long double>(hi) + 1);
      // The floating bounds are allowed one pixel of slack; only a range that is clearly empty
      // skips the row.
      if (low > high + 1) continue;
      Wide from = std::max<Wide>(lo, Wide(std::ceil(low)));
      Wide to = std::min<Wide>(hi, Wide(std::floor(high)));
      while (from <= hi && !inBand(int64_t(from), across)) ++from;
      while (from - 1 >= lo && inBand(int64_t(from - 1), across)) --from;
      while (to >= lo && !inBand(int64_t(to), across)) --to;
      while (to + 1 <= hi && inBand(int64_t(to + 1), across)) ++to;
      lo = from;
      hi = to;
    }
    if (lo <= hi) Emit(clip, row, int64_t(lo) + x1, int64_t(hi) + x1 + 1, out);
  }
}

}  // namespace qr::graphics
