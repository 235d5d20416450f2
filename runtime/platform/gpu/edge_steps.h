// Which pixel columns of a row lie inside a triangle, found row after row without a division:
// each edge's bound is a quotient whose numerator changes by the same amount every row, so the
// quotient and its remainder step by fixed amounts. The bounds are exactly those of dividing anew
// on every row.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qr::platform::gpu {

inline int64_t FloorDivide(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The same for a divisor that varies. A triangle's setup divides six times by its edges, and a
// 64-bit integer division costs tens of cycles: the quotient in double precision is within two
// of the floor (both operands exact, one rounding, then a truncation towards zero), and the
// remainder sets it right.
inline int64_t FloorDivideVarying(int64_t a, int64_t b) {  // b > 0
  constexpr int64_t kExact = int64_t(1) << 52;
  if (!(a > -kExact && a < kExact && b < kExact)) return FloorDivide(a, b);
  int64_t q = int64_t(double(a) / double(b));
  int64_t r = a - q * b;
  while (r < 0) --q, r += b;
  while (r >= b) ++q, r -= b;
  return q;
}
inline int64_t CeilDivide(int64_t a, int64_t b) { return -FloorDivide(-a, b); }

// One edge as the rasteriser tests it: a pixel (px, py) is inside when
// a * px + r(py) >= threshold, where r grows by rowStep from one row to the next.
struct EdgeTest {
  int64_t a = 0, r = 0, rowStep = 0, threshold = 0;
};

class EdgeSteps {
 public:
  // The edges as they stand on the first row to be drawn.
  void Start(const EdgeTest* edges) {
    for (int i = 0; i < 3; ++i) {
      const EdgeTest& e = edges[i];
      Bound& b = bounds_[i];
      // Every bound is floor((r - threshold) / |a|), whose numerator grows by rowStep each row:
      // a > 0 gives px >= -bound, a < 0 gives px <= bound, and a = 0 (divisor 1) a row that is
      // inside when bound >= 0.
      b.kind = e.a > 0 ? 1 : e.a < 0 ? -1 : 0;
      b.divisor = e.a > 0 ? e.a : e.a < 0 ? -e.a : 1;
      const int64_t m = e.r - e.threshold;
      b.quotient = FloorDivideVarying(m, b.divisor);
      b.remainder = m - b.quotient * b.divisor;
      b.stepQuotient = FloorDivideVarying(e.rowStep, b.divisor);
      b.stepRemainder = e.rowStep - b.stepQuotient * b.divisor;
    }
  }

  // The columns of the current row inside the edges and left..right; false when there are none.
  // (No branches on the edges: which way a row's bounds fall is not predictable.)
  bool Columns(int64_t left, int64_t right, int64_t* from, int64_t* to) const {
    int64_t f = left, t = right;
    bool outside = false;
    for (const Bound& b : bounds_) {
      f = std::max(f, b.kind > 0 ? -b.quotient : f);
      t = std::min(t, b.kind < 0 ? b.quotient : t);
      outside |= b.kind == 0 && b.quotient < 0;
    }
    *from = f;
    *to = t;
    return f <= t && !outside;
  }

  void NextRow() {
    for (Bound& b : bounds_) {
      b.quotient += b.stepQuotient;
      b.remainder += b.stepRemainder;
      const bool carry = b.remainder >= b.divisor;
      b.quotient += carry;
      b.remainder -= carry ? b.divisor : 0;
    }
  }

 private:
  struct Bound {
    int kind = 0;  // 1 a lower bound on the column, -1 an upper bound, 0 a test of the whole row
    int64_t quotient = 0, remainder = 0, divisor = 1, stepQuotient = 0, stepRemainder = 0;
  };
  Bound bounds_[3];
};

}  // namespace qr::platform::gpu
