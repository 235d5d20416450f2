// The pixels of a one-pixel line as straight pieces, for callers that take them inline (a line
// of length 100 is up to 100 pieces, so a call per piece would cost more than the pixels).
// ThinLineSpans in shape_spans.h is the same walk for any SpanOutput.
#pragma once

#include <cstdint>

#include "graphics/shape_spans.h"

namespace qr::graphics {

namespace thin_line_detail {

// a / b for a >= 0, b > 0: a line of a few thousand pixels fits 32 bits, where the division is
// several times quicker than the 64-bit one, and a walk takes a few of them per line.
inline int64_t Quotient(int64_t a, int64_t b) {
  if (((uint64_t(a) | uint64_t(b)) >> 32) == 0) return int64_t(uint32_t(a) / uint32_t(b));
  return a / b;
}

// The walk along the major axis from step `along` to `end` (exclusive), where the minor
// coordinate is `across` and the error term `remainder` (in [0, denominator)) grows by `increment`
// a step: each straight piece (a row run along x, a column run along y) goes to
// `piece(across, from, to)` with from < to. Pieces, not steps, are counted out: after the first,
// every piece is q or q + 1 steps long, chosen without a branch, so the cost follows the number
// of pieces and no guess of the processor's can go wrong at their ends.
// The direction `kStep` (+1 or -1) is fixed at compile time: a piece's ends are then sums.
template <int kStep, typename Piece>
inline void Walk(int64_t along, int64_t end, int64_t across, int64_t remainder, int64_t increment,
                 int64_t denominator, int64_t acrossLow, int64_t acrossHigh, Piece& piece) {
  constexpr int64_t step = kStep;
  auto emit = [&](int64_t from, int64_t to) {  // [from, to) in the walking direction
    if (across < acrossLow || across >= acrossHigh) return;
    if constexpr (kStep > 0)
      piece(across, from, to);
    else
      piece(across, to + 1, from + 1);
  };
  if (increment == 0) {
    emit(along, end);
    return;
  }
  // Mirrored so that the minor coordinate moves on when t reaches the denominator, whichever
  // way it goes: a rising term crosses it, a falling one drops below 0.
  const int64_t m = increment < 0 ? -increment : increment, acrossStep = increment < 0 ? -1 : 1;
  int64_t t = increment > 0 ? remainder : denominator - 1 - remainder;
  const int64_t steps = (end - along) * step;
  // The first piece's length takes a division; t is then below m.
  int64_t length = Quotient(denominator - t + m - 1, m);
  t += length * m - denominator;
  const int64_t q = Quotient(denominator, m), r = denominator - q * m;
  int64_t done = 0;
  for (;;) {
    const int64_t take = length < steps - done ? length : steps - done;
    const int64_t next = along + step * take;
    emit(along, next);
    along = next;
    done += take;
    if (done >= steps) break;
    across += acrossStep;
    const int64_t longer = r > t ? 1 : 0;
    length = q + longer;
    t += longer * m - r;
  }
}

}  // namespace thin_line_detail

// One pixel per step along the longer axis from (x1, y1) up to but not including (x2, y2), each
// the pixel nearest the ideal line between the two pixel centres (a tie takes the larger index).
// The pixels inside the clip go out as straight pieces: row(y, left, right) for the runs of a
// line nearer the x axis, column(x, top, bottom) for those of a line nearer the y axis.
template <typename Row, typename Column>
inline void ThinLineRuns(int x1, int y1, int x2, int y2, const SpanClip& clip, Row&& row, Column&& column) {
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  if (dx == 0 && dy == 0) return;
  const bool alongX = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  // Walk the major axis; the minor coordinate of step k is floor((2k * minor + n) / 2n).
  const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
  const int64_t n = major < 0 ? -major : major, step = major < 0 ? -1 : 1;
  const int64_t start = alongX ? x1 : y1, minorStart = alongX ? y1 : x1;
  const int64_t low = alongX ? clip.left : clip.top, high = (alongX ? clip.right : clip.bottom) - 1;
  // Steps whose major coordinate lies in the clip.
  const int64_t kFirst = step > 0 ? (low - start > 0 ? low - start : 0) : (start - high > 0 ? start - high : 0);
  const int64_t kEnd = step > 0 ? high - start : start - low;
  const int64_t kLast = kEnd < n - 1 ? kEnd : n - 1;
  if (kFirst > kLast) return;
  const int64_t denominator = 2 * n;
  // The first step's minor coordinate and remainder; the product needs more than 64 bits only
  // when the clip cuts a huge line far from its start.
  int64_t q, remainder;
  if (kFirst == 0) {  // an unclipped start: the start pixel, halfway to the next
    q = 0;
    remainder = n;
  } else if (kFirst < (int64_t(1) << 29) && minor > -(int64_t(1) << 32) && minor < (int64_t(1) << 32)) {
    const int64_t numerator = 2 * kFirst * minor + n;
    q = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) --q;
    remainder = numerator - q * denominator;
  } else {
    const __int128 numerator = __int128(2) * kFirst * minor + n;
    __int128 wide = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) --wide;
    q = int64_t(wide);
    remainder = int64_t(numerator - wide * denominator);
  }
  const int64_t along = start + step * kFirst, across = minorStart + q;
  const int64_t end = start + step * (kLast + 1);
  using thin_line_detail::Walk;
  if (alongX) {
    auto piece = [&](int64_t y, int64_t left, int64_t right) { row(int(y), int(left), int(right)); };
    if (step > 0)
      Walk<1>(along, end, across, remainder, 2 * minor, denominator, clip.top, clip.bottom, piece);
    else
      Walk<-1>(along, end, across, remainder, 2 * minor, denominator, clip.top, clip.bottom, piece);
  } else {
    auto piece = [&](int64_t x, int64_t top, int64_t bottom) { column(int(x), int(top), int(bottom)); };
    if (step > 0)
      Walk<1>(along, end, across, remainder, 2 * minor, denominator, clip.left, clip.right, piece);
    else
      Walk<-1>(along, end, across, remainder, 2 * minor, denominator, clip.left, clip.right, piece);
  }
}

}  // namespace qr::graphics
