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
      if (e.a > 0) {  // px >= ceil((threshold - r) / a)
        const int64_t n = e.threshold - e.r;
        b.kind = 1;
        b.divisor = e.a;
        b.quotient = CeilDivide(n, e.a);
        b.remainder = b.quotient * e.a - n;  // in [0, a)
        // n falls by rowStep each row.
        b.stepQuotient = FloorDivide(e.rowStep, e.a);
        b.stepRemainder = e.rowStep - b.stepQuotient * e.a;
      } else if (e.a < 0) {  // px <= floor((r - threshold) / -a)
        const int64_t m = e.r - e.threshold;
        b.kind = -1;
        b.divisor = -e.a;
        b.quotient = FloorDivide(m, b.divisor);
        b.remainder = m - b.quotient * b.divisor;  // in [0, -a)
        b.stepQuotient = FloorDivide(e.rowStep, b.divisor);
        b.stepRemainder = e.rowStep - b.stepQuotient * b.divisor;
      } else {  // the row is inside or outside as a whole
        b.kind = 0;
        b.quotient = e.r - e.threshold;
        b.stepQuotient = e.rowStep;
      }
    }
  }

  // The columns of the current row inside the edges and left..right; false when there are none.
  bool Columns(int64_t left, int64_t right, int64_t* from, int64_t* to) const {
    int64_t f = left, t = right;
    for (const Bound& b : bounds_) {
      if (b.kind > 0)
        f = std::max(f, b.quotient);
      else if (b.kind < 0)
        t = std::min(t, b.quotient);
      else if (b.quotient < 0)
        return false;
    }
    *from = f;
    *to = t;
    return f <= t;
  }

  void NextRow() {
    for (Bound& b : bounds_) {
      if (b.kind > 0) {
        b.quotient -= b.stepQuotient;
        b.remainder += b.stepRemainder;
        if (b.remainder >= b.divisor) {
          b.quotient -= 1;
          b.remainder -= b.divisor;
        }
      } else if (b.kind < 0) {
        b.quotient += b.stepQuotient;
        b.remainder += b.stepRemainder;
        if (b.remainder >= b.divisor) {
          b.quotient += 1;
          b.remainder -= b.divisor;
        }
      } else {
        b.quotient += b.stepQuotient;
      }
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
