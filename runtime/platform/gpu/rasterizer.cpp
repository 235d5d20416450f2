#include "platform/gpu/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "platform/gpu/affine_triangles.h"
#include "platform/gpu/edge_steps.h"
#include "platform/gpu/formats.h"
#include "platform/gpu/plain_fill.h"
#include "platform/gpu/spans.h"

namespace qr::platform::gpu {

size_t VertexSize(uint32_t format) {
  using namespace vertex_format;
  if (!(format & kPositionRhw)) return 0;
  size_t size = 16;
  if (format & kDiffuse) size += 4;
  if (format & kSpecular) size += 4;
  if (format & kTexture2) size += 16;
  else if (format & kTexture1) size += 8;
  return size;
}

RasterVertex FetchVertex(const uint8_t* vertices, int stride, uint32_t format, int index) {
  using namespace vertex_format;
  RasterVertex v;
  const uint8_t* at = vertices + size_t(index) * size_t(stride);
  float position[4];
  std::memcpy(position, at, 16);
  v.x = position[0];
  v.y = position[1];
  v.z = position[2];
  v.rhw = position[3];
  at += 16;
  if (format & kDiffuse) {
    std::memcpy(&v.diffuse, at, 4);
    at += 4;
  }
  if (format & kSpecular) {
    std::memcpy(&v.specular, at, 4);
    at += 4;
  }
  int sets = (format & kTexture2) ? 2 : (format & kTexture1) ? 1 : 0;
  for (int s = 0; s < sets; ++s) {
    std::memcpy(&v.u[s], at, 4);
    std::memcpy(&v.v[s], at + 4, 4);
    at += 8;
  }
  return v;
}

int64_t VerticesNeeded(PrimitiveType type, int count) {
  if (count <= 0) return 0;
  const int64_t n = count;
  switch (type) {
    case PrimitiveType::PointList: return n;
    case PrimitiveType::LineList: return 2 * n;
    case PrimitiveType::LineStrip: return n + 1;
    case PrimitiveType::TriangleList: return 3 * n;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return n + 2;
  }
  return 0;
}

namespace {

// Positions are snapped to 1/256 pixel. Beyond this distance from the origin a primitive is
// dropped, which keeps every edge product inside 64 bits.
constexpr float kCoordinateLimit = 1048576.0f;
constexpr int64_t kSub = 256;

// Rounds to the nearest integer, ties to even, as llrint and nearbyint do in the default rounding
// mode; inline where the processor converts so, for |value| below 2^52.
inline int64_t RoundToInt64(double value) {
#if defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(value));
#else
  return std::llrint(value);
#endif
}

inline double RoundNearest(double value) {
  if (std::fabs(value) < 4503599627370496.0) return double(RoundToInt64(value));
  return std::nearbyint(value);
}

bool Snap(float value, int64_t& out) {
  if (!(std::fabs(value) <= kCoordinateLimit)) return false;  // also refuses NaN
  out = RoundToInt64(double(value) * double(kSub));
  return true;
}


inline uint32_t PackColour(const double* channels) {  // a, r, g, b
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    double c = std::clamp(channels[i], 0.0, 255.0);
    out |= uint32_t(c + 0.5) << (24 - 8 * i);
  }
  return out;
}

inline void UnpackColour(uint32_t c, double* out) {
  out[0] = double(c >> 24);
  out[1] = double((c >> 16) & 255);
  out[2] = double((c >> 8) & 255);
  out[3] = double(c & 255);
}

// Attribute slots of the triangle interpolator.
// kW carries rhw (1 unless the triangle is drawn with perspective).
enum { kDiffuseA = 0, kSpecularA = 4, kU0 = 8, kV0, kU1, kV1, kZ, kW, kAttributes };

// All but the colours (rows of constant colours need none of their planes: see ColourAttributes).
void Attributes(const RasterVertex& v, double* out) {
  out[kU0] = v.u[0];
  out[kV0] = v.v[0];
  out[kU1] = v.u[1];
  out[kV1] = v.v[1];
  out[kZ] = v.z;
  out[kW] = 1;
}

void ColourAttributes(const RasterVertex& v, double* out) {
  UnpackColour(v.diffuse, out + kDiffuseA);
  UnpackColour(v.specular, out + kSpecularA);
}

// A triangle ready to draw: its edges, its attribute planes, the mip levels it chose and, when its
// rows can be drawn whole, their drawer.
struct TriangleSetup {
  EdgeTest edges[3];  // as they stand on rowFirst
  int64_t rowFirst = 0, rowLast = -1;
  int64_t columnFirst = 0, columnLast = -1;  // of the rows drawn whole (byRows), within the clip
  double planeC[kAttributes], planeX[kAttributes], planeY[kAttributes];
  bool perspective = false;
  bool byRows = false;
  AffineRows rows;
  uint32_t diffuse = 0, specular = 0;  // the provoking vertex's colours
  TexelView views[kTextureStages];
  bool magnify[kTextureStages];
};

// Everything a triangle needs before its first pixel, including the choice of mip levels (left in
// p and kept in the setup). False when it draws nothing: culled, degenerate, out of range.
bool SetUpTriangle(Pipeline& p, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                   const RasterVertex& provoking, TriangleSetup& t) {
  const RasterVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i)
    if (!Snap(v[i]->x, X[i]) || !Snap(v[i]->y, Y[i])) return false;
  const int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area2 == 0) return false;
  // area2 > 0: the vertices run clockwise on the screen (y grows downwards).
  if (p.cull == CullMode::Clockwise && area2 > 0) return false;
  if (p.cull == CullMode::CounterClockwise && area2 < 0) return false;
  if (area2 < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }

  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  t.rowFirst = std::max<int64_t>({CeilDivide(minY, kSub), p.clip.top, p.bandTop});
  t.rowLast = std::min<int64_t>({FloorDivide(maxY, kSub), p.clip.bottom - 1, p.bandBottom - 1});
  if (t.rowFirst > t.rowLast) return false;  // no row to draw: nothing more to work out

  // Edge i runs from vertex i to vertex i + 1; inside is where every edge function is >= its
  // threshold: 0 on top and left edges, 1 (strictly positive) on the others. On row py the
  // function at column px is -dy * kSub * px + dx * (py * kSub - ya) + dy * xa.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    t.edges[i] = EdgeTest{-dy * kSub, dx * (t.rowFirst * kSub - Y[i]) + dy * X[i], dx * kSub, topLeft ? 0 : 1};
  }

  // Attribute planes: value = c + dx * x + dy * y in pixel units.
  double x[3], y[3], attr[3][kAttributes];
  for (int i = 0; i < 3; ++i) {
    x[i] = double(X[i]) / kSub;
    y[i] = double(Y[i]) / kSub;
    Attributes(*v[i], attr[i]);
  }
  const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  double* planeC = t.planeC;
  double* planeX = t.planeX;
  double* planeY = t.planeY;
  // (The rows of constant colours need only the coordinates: the rest wait until asked for.)
  auto planes = [&](int first, int end) {
    for (int k = first; k < end; ++k) {
      const double d1 = attr[1][k] - attr[0][k], d2 = attr[2][k] - attr[0][k];
      planeX[k] = (d1 * (y[2] - y[0]) - d2 * (y[1] - y[0])) / area;
      planeY[k] = (d2 * (x[1] - x[0]) - d1 * (x[2] - x[0])) / area;
      planeC[k] = attr[0][k] - planeX[k] * x[0] - planeY[k] * y[0];
    }
  };
  planes(kU0, kV1 + 1);
  // Derivatives for the choice of mip level come from the screen-linear planes.
  Derivatives d;
  for (int s = 0; s < 2; ++s) {
    d.dudx[s] = float(planeX[kU0 + 2 * s]);
    d.dudy[s] = float(planeY[kU0 + 2 * s]);
    d.dvdx[s] = float(planeX[kV0 + 2 * s]);
    d.dvdy[s] = float(planeY[kV0 + 2 * s]);
  }
  SelectLevels(p, d);
  for (int s = 0; s < kTextureStages; ++s) {
    t.views[s] = p.stages[s].view;
    t.magnify[s] = p.stages[s].magnify;
  }
  // Vertices of differing rhw are interpolated with perspective: every attribute but z is
  // interpolated as attribute * rhw and divided by the interpolated rhw.
  const float w0 = v[0]->rhw, w1 = v[1]->rhw, w2 = v[2]->rhw;
  t.perspective = !(w0 == w1 && w1 == w2) && w0 > 0 && w1 > 0 && w2 > 0 && std::isfinite(w0) &&
                  std::isfinite(w1) && std::isfinite(w2);
  auto unpackColours = [&] {
    for (int i = 0; i < 3; ++i) ColourAttributes(*v[i], attr[i]);
  };
  if (t.perspective) {
    unpackColours();
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < kAttributes; ++k)
        if (k != kZ) attr[i][k] *= double(v[i]->rhw);
  }

  // Constant colours and no perspective: whole rows through the span functions.
  const bool constantColours =
      p.flat || (v[0]->diffuse == v[1]->diffuse && v[1]->diffuse == v[2]->diffuse &&
                 v[0]->specular == v[1]->specular && v[1]->specular == v[2]->specular);
  t.byRows = false;
  if (!t.perspective && constantColours) {
    CoordinatePlane u[2], w[2];
    for (int s = 0; s < 2; ++s) {
      u[s] = CoordinatePlane{planeC[kU0 + 2 * s], planeX[kU0 + 2 * s], planeY[kU0 + 2 * s]};
      w[s] = CoordinatePlane{planeC[kV0 + 2 * s], planeX[kV0 + 2 * s], planeY[kV0 + 2 * s]};
    }
    const RasterVertex& colours = p.flat ? provoking : *v[0];
    t.byRows = t.rows.Begin(p, colours.diffuse, colours.specular, u, w);
    if (t.byRows) {
      const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
      t.columnFirst = std::max<int64_t>(CeilDivide(minX, kSub), p.clip.left);
      t.columnLast = std::min<int64_t>(FloorDivide(maxX, kSub), int64_t(p.clip.right) - 1);
      t.rows.Cover(int(t.columnFirst), int(t.rowFirst), int(t.columnLast), int(t.rowLast));
    }
  }
  if (t.perspective)
    planes(0, kAttributes);
  else if (!t.byRows) {
    unpackColours();
    planes(0, kU0);
    planes(kV1 + 1, kAttributes);
  }
  t.diffuse = provoking.diffuse;
  t.specular = provoking.specular;
  return true;
}

// Puts the mip levels the triangle chose back into the pipeline.
void UseLevels(Pipeline& p, const TriangleSetup& t) {
  for (int s = 0; s < kTextureStages; ++s) {
    p.stages[s].view = t.views[s];
    p.stages[s].magnify = t.magnify[s];
  }
}

bool SameLevels(const TriangleSetup& a, const TriangleSetup& b) {
  for (int s = 0; s < kTextureStages; ++s)
    if (a.views[s].texels != b.views[s].texels || a.views[s].width != b.views[s].width ||
        a.views[s].height != b.views[s].height || a.magnify[s] != b.magnify[s])
      return false;
  return true;
}

// One row's pixels from..to, one at a time through the whole pipeline.
void ShadeRow(Pipeline& p, const TriangleSetup& t, int64_t py, int64_t from, int64_t to) {
  const int firstAttribute = p.flat ? kU0 : 0;
  Fragment f;
  f.diffuse = t.diffuse;
  f.specular = t.specular;
  double values[kAttributes];
  for (int k = firstAttribute; k < kAttributes; ++k)
    values[k] = t.planeC[k] + t.planeX[k] * double(from) + t.planeY[k] * double(py);
  for (int64_t px = from; px <= to; ++px) {
    double at[kAttributes];
    const double* a = values;
    if (t.perspective) {
      const double inverse = 1.0 / values[kW];
      for (int k = firstAttribute; k < kAttributes; ++k) at[k] = values[k] * inverse;
      at[kZ] = values[kZ];
      a = at;
    }
    if (!p.flat) {
      f.diffuse = PackColour(a + kDiffuseA);
      f.specular = PackColour(a + kSpecularA);
    }
    f.u[0] = float(a[kU0]);
    f.v[0] = float(a[kV0]);
    f.u[1] = float(a[kU1]);
    f.v[1] = float(a[kV1]);
    f.z = float(a[kZ]);
    Output(p, int(px), int(py), Shade(p, f), f.z);
    for (int k = firstAttribute; k < kAttributes; ++k) values[k] += t.planeX[k];
  }
}

void DrawRow(Pipeline& p, const TriangleSetup& t, int64_t py, int64_t from, int64_t to) {
  if (t.byRows)
    t.rows.Row(int(py), int(from), int(to));
  else
    ShadeRow(p, t, py, from, to);
}

void WalkTriangle(Pipeline& p, const TriangleSetup& t) {
  EdgeSteps steps;
  steps.Start(t.edges);
  for (int64_t py = t.rowFirst; py <= t.rowLast; ++py, steps.NextRow()) {
    int64_t from, to;
    if (steps.Columns(p.clip.left, int64_t(p.clip.right) - 1, &from, &to)) DrawRow(p, t, py, from, to);
  }
}

void DrawTriangle(Pipeline& p, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                  const RasterVertex& provoking) {
  TriangleSetup t;
  if (SetUpTriangle(p, a, b, c, provoking, t)) WalkTriangle(p, t);
}

// Whether the second triangle of six corners has two corners where the first has corners: the
// two halves of a quad, or neighbours in a fan.
template <typename Corner>
bool ShareAnEdge(const Corner* v) {
  int shared = 0;
  for (int i = 3; i < 6; ++i)
    for (int j = 0; j < 3; ++j)
      if (v[i].x == v[j].x && v[i].y == v[j].y) {
        ++shared;
        break;
      }
  return shared >= 2;
}

// Two triangles, the first drawn before the second, walked together row by row: each pixel still
// receives the first's colour before the second's, and a quad whose halves meet on a row has its
// texels blended in one run. (A quad drawn as two triangles walks its rows once, not twice.)
void DrawTrianglePair(Pipeline& p, const RasterVertex* v) {
  TriangleSetup first, second;
  const bool drawFirst = SetUpTriangle(p, v[0], v[1], v[2], v[0], first);
  const bool drawSecond = SetUpTriangle(p, v[3], v[4], v[5], v[3], second);
  if (!drawFirst || !drawSecond || !SameLevels(first, second) || !(first.byRows && second.byRows)) {
    if (drawFirst) {
      UseLevels(p, first);
      WalkTriangle(p, first);
    }
    if (drawSecond) {
      UseLevels(p, second);
      WalkTriangle(p, second);
    }
    return;
  }
  const bool shared = first.rows.BlendsAs(second.rows);
  EdgeSteps steps[2];
  steps[0].Start(first.edges);
  steps[1].Start(second.edges);
  const TriangleSetup* halves[2] = {&first, &second};
  const int64_t left = p.clip.left, right = int64_t(p.clip.right) - 1;
  uint32_t texels[AffineRows::kChunk];
  for (int64_t py = std::min(first.rowFirst, second.rowFirst); py <= std::max(first.rowLast, second.rowLast);
       ++py) {
    int64_t from[2], to[2];
    bool has[2];
    for (int k = 0; k < 2; ++k) {
      const TriangleSetup& t = *halves[k];
      has[k] = false;
      if (py < t.rowFirst || py > t.rowLast) continue;
      has[k] = steps[k].Columns(left, right, &from[k], &to[k]);
      steps[k].NextRow();
    }
    const bool adjacent = has[0] && has[1] && shared && (to[0] + 1 == from[1] || to[1] + 1 == from[0]);
    if (adjacent) {
      // In one pass, each half with its own texels.
      const int l = to[0] + 1 == from[1] ? 0 : 1;  // the half on the left
      if (halves[l]->rows.RowWith(halves[1 - l]->rows, int(py), int(from[l]), int(to[l] - from[l] + 1),
                                  int(to[1 - l] - from[1 - l] + 1)))
        continue;
    }
    if (adjacent && to[0] - from[0] + to[1] - from[1] + 2 <= AffineRows::kChunk) {
      const int64_t start = std::min(from[0], from[1]);
      for (int k = 0; k < 2; ++k)
        halves[k]->rows.Sample(int(py), int(from[k]), int(to[k] - from[k] + 1), texels + (from[k] - start));
      first.rows.Put(int(py), int(start), int(std::max(to[0], to[1]) - start + 1), texels);
      continue;
    }
    for (int k = 0; k < 2; ++k)
      if (has[k]) halves[k]->rows.Row(int(py), int(from[k]), int(to[k]));
  }
}

// --- Axis-aligned rectangles.

bool ReadsTextureAndDiffuseOnly(uint32_t a1, uint32_t a2) {
  using namespace stage_argument;
  // In stage 0 the current value is the diffuse colour.
  auto diffuse = [](uint32_t a) { return a == kDiffuse || a == kCurrent; };
  return (a1 == kTexture && diffuse(a2)) || (diffuse(a1) && a2 == kTexture);
}

// How stage 0 turns a texel into a colour when the diffuse colour is constant: 0 the texel, 1 the
// texel's colour with a constant alpha (*alpha), 3 the texel tinted by the diffuse colour with
// its alpha scaled by *alpha, 2 anything else.
int ClassifyColour(const Pipeline& p, uint32_t diffuse, uint32_t specular, uint32_t* alpha) {
  using namespace stage_argument;
  const StageSetup& s = p.stages[0];
  if (p.stageCount != 1) return 2;
  if (p.addSpecular && (specular & 0x00FFFFFFu)) return 2;
  bool colourIsTexel = (s.colorOp == StageOperation::SelectArg1 && s.colorArg1 == kTexture) ||
                       (s.colorOp == StageOperation::SelectArg2 && s.colorArg2 == kTexture) ||
                       (s.colorOp == StageOperation::Modulate &&
                        ReadsTextureAndDiffuseOnly(s.colorArg1, s.colorArg2) &&
                        (diffuse & 0x00FFFFFFu) == 0x00FFFFFFu);
  if (!colourIsTexel) {
    // A tint: texture times diffuse, the alpha the texel's own or scaled by the diffuse alpha.
    if (s.colorOp != StageOperation::Modulate || !ReadsTextureAndDiffuseOnly(s.colorArg1, s.colorArg2)) return 2;
    if ((s.alphaOp == StageOperation::SelectArg1 && s.alphaArg1 == kTexture) ||
        (s.alphaOp == StageOperation::SelectArg2 && s.alphaArg2 == kTexture)) {
      *alpha = 0xFF000000u;
      return 3;
    }
    if (s.alphaOp == StageOperation::Modulate && ReadsTextureAndDiffuseOnly(s.alphaArg1, s.alphaArg2)) {
      *alpha = diffuse & 0xFF000000u;
      return 3;
    }
    return 2;
  }
  const bool alphaIsTexel =
      (s.alphaOp == StageOperation::SelectArg1 && s.alphaArg1 == kTexture) ||
      (s.alphaOp == StageOperation::SelectArg2 && s.alphaArg2 == kTexture) ||
      (s.alphaOp == StageOperation::Modulate && ReadsTextureAndDiffuseOnly(s.alphaArg1, s.alphaArg2) &&
       (diffuse >> 24) == 255);
  if (alphaIsTexel) return 0;
  if ((diffuse & 0x00FFFFFFu) == 0x00FFFFFFu && s.alphaOp == StageOperation::Modulate &&
      ReadsTextureAndDiffuseOnly(s.alphaArg1, s.alphaArg2)) {
    // The texel's alpha scaled by the diffuse alpha: a tint by white.
    *alpha = diffuse & 0xFF000000u;
    return 3;
  }
  uint32_t selected = 0xFFFFFFFFu;
  if (s.alphaOp == StageOperation::SelectArg1) selected = s.alphaArg1;
  if (s.alphaOp == StageOperation::SelectArg2) selected = s.alphaArg2;
  if (selected == kDiffuse || selected == kCurrent) {
    *alpha = diffuse & 0xFF000000u;
    return 1;
  }
  if (selected == kFactor) {
    *alpha = p.factor & 0xFF000000u;
    return 1;
  }
  return 2;
}

bool SameValues(const RasterVertex& a, const RasterVertex& b, bool colours) {
  if (a.z != b.z || a.rhw != b.rhw) return false;
  for (int s = 0; s < 2; ++s)
    if (a.u[s] != b.u[s] || a.v[s] != b.v[s]) return false;
  return !colours || (a.diffuse == b.diffuse && a.specular == b.specular);
}

// What consecutive rectangles of one draw call share: the mip levels chosen for the same
// derivatives, and the spans planned for the same colours and texels. The pipeline does not
// change within a call; anything else that chooses levels (a triangle, a line) forgets them.
struct RectangleMemory {
  bool levelsKnown = false;
  Derivatives derivatives;
  bool planKnown = false;
  uint32_t diffuse = 0, specular = 0;
  CpuSurface* texels = nullptr;
  int colour = 0, kind = 0;
  uint32_t constantAlpha = 0;
  SpanPlan plan;
  bool writesEvery = false;  // the plan writes every pixel it covers whatever the target held
  // The last rectangle drawn 1:1 through the plan, wholly inside the clip area: one of the same
  // size, sub-pixel place and coordinates (sprites of one picture) maps onto the same texels.
  bool oneToOneKnown = false;
  int64_t quadWidth = 0, quadHeight = 0, subX = 0, subY = 0;  // in 1/256 pixel
  int pixelWidth = 0, pixelHeight = 0;                         // the pixels it covers
  int knownSerial = 0;  // counts the times a sprite became known
  // The bytes of a runtime quad (stride 28) drawn as the known sprite of serial quadSerial: a quad
  // of the same bytes, its corners' places aside, is that sprite again (see PlaceRepeatedQuad).
  int quadSerial = -1;
  uint8_t quadBytes[6 * 28];
  uint32_t coordinates[8] = {};  // the bits of uLeft, uRight, vTop and vBottom of both sets
  int texelX = 0, texelY = 0;
};

bool SameDerivatives(const Derivatives& a, const Derivatives& b) {
  for (int s = 0; s < 2; ++s)
    if (a.dudx[s] != b.dudx[s] || a.dvdx[s] != b.dvdx[s] || a.dudy[s] != b.dudy[s] || a.dvdy[s] != b.dvdy[s])
      return false;
  return true;
}

// Corner ids (bit 0 right, bit 1 bottom) of the six vertices; the runtime's order (top-left,
// top-right, bottom-left; bottom-right, bottom-left, top-right) is recognised first.
bool CornerIds(const int64_t* X, const int64_t* Y, int64_t xl, int64_t xr, int64_t yt, int64_t yb, int* id) {
  if (X[0] == xl && X[2] == xl && X[4] == xl && X[1] == xr && X[3] == xr && X[5] == xr && Y[0] == yt &&
      Y[1] == yt && Y[5] == yt && Y[2] == yb && Y[3] == yb && Y[4] == yb) {
    static constexpr int kIds[6] = {0, 1, 2, 3, 2, 1};
    std::copy(kIds, kIds + 6, id);
    return true;
  }
  for (int i = 0; i < 6; ++i) {
    if ((X[i] != xl && X[i] != xr) || (Y[i] != yt && Y[i] != yb)) return false;
    id[i] = (X[i] == xr ? 1 : 0) | (Y[i] == yb ? 2 : 0);
  }
  return true;
}

// A rectangle of two triangles: its snapped edges, the coordinates at its edges (u varies with x,
// v with y), its depth and its constant colours.
struct RectangleShape {
  int64_t xl = 0, xr = 0, yt = 0, yb = 0;
  float uLeft[2] = {0, 0}, uRight[2] = {0, 0}, vTop[2] = {0, 0}, vBottom[2] = {0, 0};
  float z = 0;
  uint32_t diffuse = 0, specular = 0;
};

void DrawRectangleShape(Pipeline& p, const RectangleShape& r, RectangleMemory& memory);

// Draws two triangles of a list when they make an axis-aligned rectangle whose attributes vary
// along one axis each (u with x, v with y) and whose colour is constant; false leaves them to the
// triangle path.
bool DrawRectangle(Pipeline& p, const RasterVertex* v, RectangleMemory& memory) {
  int64_t X[6], Y[6];
  for (int i = 0; i < 6; ++i)
    if (!Snap(v[i].x, X[i]) || !Snap(v[i].y, Y[i])) return false;
  const int64_t xl = std::min({X[0], X[1], X[2], X[3], X[4], X[5]});
  const int64_t xr = std::max({X[0], X[1], X[2], X[3], X[4], X[5]});
  const int64_t yt = std::min({Y[0], Y[1], Y[2], Y[3], Y[4], Y[5]});
  const int64_t yb = std::max({Y[0], Y[1], Y[2], Y[3], Y[4], Y[5]});
  if (xl == xr || yt == yb) return false;
  int id[6];
  if (!CornerIds(X, Y, xl, xr, yt, yb, id)) return false;
  auto distinct = [](int a, int b, int c) { return a != b && b != c && a != c; };
  if (!distinct(id[0], id[1], id[2]) || !distinct(id[3], id[4], id[5])) return false;
  const int first = 1 << id[0] | 1 << id[1] | 1 << id[2];
  const int second = 1 << id[3] | 1 << id[4] | 1 << id[5];
  const int shared = first & second;
  if (shared != 0b1001 && shared != 0b0110) return false;  // they must share a diagonal
  if (p.cull != CullMode::None) {
    for (int t = 0; t < 2; ++t) {
      const int64_t* x = X + 3 * t;
      const int64_t* y = Y + 3 * t;
      const int64_t area2 = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
      if ((p.cull == CullMode::Clockwise) == (area2 > 0)) return false;
    }
  }
  const RasterVertex* corner[4] = {};
  for (int i = 0; i < 6; ++i) {
    if (!corner[id[i]])
      corner[id[i]] = &v[i];
    else if (!SameValues(*corner[id[i]], v[i], !p.flat))
      return false;
  }
  for (int s = 0; s < 2; ++s) {
    if (corner[0]->u[s] != corner[2]->u[s] || corner[1]->u[s] != corner[3]->u[s]) return false;
    if (corner[0]->v[s] != corner[1]->v[s] || corner[2]->v[s] != corner[3]->v[s]) return false;
  }
  for (int k = 1; k < 4; ++k) {
    if (corner[k]->z != corner[0]->z || corner[k]->rhw != corner[0]->rhw) return false;
    if (!p.flat && (corner[k]->diffuse != corner[0]->diffuse ||
                    corner[k]->specular != corner[0]->specular))
      return false;
  }
  // Flat shading takes each triangle's colour from its first vertex.
  RectangleShape r;
  r.diffuse = p.flat ? v[0].diffuse : corner[0]->diffuse;
  r.specular = p.flat ? v[0].specular : corner[0]->specular;
  if (p.flat && (v[3].diffuse != r.diffuse || v[3].specular != r.specular)) return false;
  r.xl = xl;
  r.xr = xr;
  r.yt = yt;
  r.yb = yb;
  for (int s = 0; s < 2; ++s) {
    r.uLeft[s] = corner[0]->u[s];
    r.uRight[s] = corner[1]->u[s];
    r.vTop[s] = corner[0]->v[s];
    r.vBottom[s] = corner[2]->v[s];
  }
  r.z = corner[0]->z;
  DrawRectangleShape(p, r, memory);
  return true;
}

// The runtime's quads (position, rhw, diffuse, one coordinate set; top-left, top-right,
// bottom-left, bottom-right, bottom-left, top-right, edges left of right and above bottom) read
// straight from the vertex bytes. Accepts only what DrawRectangle accepts and reads the same
// shape from it; anything else (mirrored, culled, not a rectangle, not a number) is left to
// DrawRectangle.
constexpr uint32_t kQuadFormat = vertex_format::kPositionRhw | vertex_format::kDiffuse | vertex_format::kTexture1;

// Shapes come in the same order without the coordinate set (textured false): u and v read 0.
constexpr uint32_t kColourQuadFormat = vertex_format::kPositionRhw | vertex_format::kDiffuse;

bool ReadRuntimeQuad(const Pipeline& p, const uint8_t* vertices, int stride, bool textured, RectangleShape& r) {
  if (p.cull != CullMode::None) return false;
  // Each value read where it lies (x, y, z, rhw, diffuse, u, v at 0, 4, 8, 12, 16, 20, 24): no
  // copy of the vertices is stored first, which would queue behind the pixels being written.
  auto value = [&](int vertex, int offset) {
    float f;
    std::memcpy(&f, vertices + size_t(vertex) * size_t(stride) + size_t(offset), 4);
    return f;
  };
  auto diffuse = [&](int vertex) {
    uint32_t d;
    std::memcpy(&d, vertices + size_t(vertex) * size_t(stride) + 16, 4);
    return d;
  };
  auto x = [&](int k) { return value(k, 0); };
  auto y = [&](int k) { return value(k, 4); };
  auto z = [&](int k) { return value(k, 8); };
  auto rhw = [&](int k) { return value(k, 12); };
  auto u = [&](int k) { return textured ? value(k, 20) : 0.0f; };
  auto v = [&](int k) { return textured ? value(k, 24) : 0.0f; };
  auto same = [&](int a, int b) {
    return x(a) == x(b) && y(a) == y(b) && z(a) == z(b) && rhw(a) == rhw(b) && u(a) == u(b) && v(a) == v(b) &&
           (p.flat || diffuse(a) == diffuse(b));
  };
  if (!same(4, 2) || !same(5, 1)) return false;
  if (x(0) != x(2) || x(1) != x(3) || y(0) != y(1) || y(2) != y(3)) return false;
  if (u(0) != u(2) || u(1) != u(3) || v(0) != v(1) || v(2) != v(3)) return false;
  for (int k = 1; k < 4; ++k) {
    if (z(k) != z(0) || rhw(k) != rhw(0)) return false;
    if (!p.flat && diffuse(k) != diffuse(0)) return false;
  }
  if (p.flat && diffuse(3) != diffuse(0)) return false;
  if (!Snap(x(0), r.xl) || !Snap(x(1), r.xr) || !Snap(y(0), r.yt) || !Snap(y(2), r.yb)) return false;
  if (!(r.xl < r.xr && r.yt < r.yb)) return false;
  r.diffuse = diffuse(0);
  r.specular = 0;
  r.uLeft[0] = u(0);
  r.uRight[0] = u(1);
  r.vTop[0] = v(0);
  r.vBottom[0] = v(2);
  r.uLeft[1] = r.uRight[1] = r.vTop[1] = r.vBottom[1] = 0;
  r.z = z(0);
  return true;
}

void RectangleCoordinates(const RectangleShape& r, uint32_t (&out)[8]) {
  for (int s = 0; s < 2; ++s) {
    std::memcpy(&out[4 * s], &r.uLeft[s], 4);
    std::memcpy(&out[4 * s + 1], &r.uRight[s], 4);
    std::memcpy(&out[4 * s + 2], &r.vTop[s], 4);
    std::memcpy(&out[4 * s + 3], &r.vBottom[s], 4);
  }
}

bool SameCoordinates(const uint32_t (&a)[8], const uint32_t (&b)[8]) {
  uint32_t differ = 0;
  for (int i = 0; i < 8; ++i) differ |= a[i] ^ b[i];
  return differ == 0;
}

// The rows of a rectangle whose texels map 1:1 onto its pixels, through the span plan: its rows
// from y0 start at texel row texelY; those of the band bandY0 .. bandY1 - 1 are drawn.
// The rows of a 1:1 rectangle from texel (texelX, texelY) of stage 0, for the span functions;
// the target is left for the caller.
SpanRows OneToOneRows(const Pipeline& p, const RectangleMemory& memory, int texelX, int texelY, int width, int rows,
                      uint32_t diffuse, uint32_t specular) {
  const TexelView& view = p.stages[0].view;
  SpanRows r;
  r.sourceStep = size_t(view.width);
  r.targetStep = p.target->Pitch();
  r.source = view.texels + size_t(texelY) * r.sourceStep + size_t(texelX);
  r.width = width;
  r.rows = rows;
  r.diffuse = diffuse;
  r.specular = specular;
  r.constantAlpha = memory.constantAlpha;
  if (memory.plan.stretches) r.stretches = memory.plan.stretches + texelY;
  r.texelX = texelX;
  return r;
}

void DrawOneToOne(Pipeline& p, const RectangleMemory& memory, int x0, int y0, int x1, int bandY0, int bandY1,
                  int texelX, int texelY, uint32_t diffuse, uint32_t specular) {
  const size_t pixelBytes = memory.kind <= 1 ? 4 : 2;
  // A clear still owed need not be written where the picture covers it.
  if (memory.writesEvery) p.target->Overwrite(Rect{x0, bandY0, x1, bandY1});
  const int bandTexelY = texelY + (bandY0 - y0);
  SpanRows rows = OneToOneRows(p, memory, texelX, bandTexelY, x1 - x0, bandY1 - bandY0, diffuse, specular);
  rows.target = p.target->Row(bandY0) + size_t(x0) * pixelBytes;
  // The span that draws sprites many at a time draws one too, the fastest way it knows.
  if (memory.plan.sprites) {
    memory.plan.sprites(p, rows, &rows.target, 1);
    return;
  }
  DrawSpans(memory.plan, p, texelX, bandTexelY, rows);
}

// Where a rectangle of snapped edges xl, xr, yt, yb lies when it has the size and sub-pixel
// place of the sprite the memory holds, wholly inside the clip: *left and *top receive its first
// pixel. False otherwise.
inline bool PlaceKnownSize(const Pipeline& p, const RectangleMemory& memory, int64_t xl, int64_t xr, int64_t yt,
                           int64_t yb, int* left, int* top) {
  if (xr - xl != memory.quadWidth || yb - yt != memory.quadHeight || (xl & (kSub - 1)) != memory.subX ||
      (yt & (kSub - 1)) != memory.subY)
    return false;
  // Covered pixels: centres in [left, right) x [top, bottom); a shift is the division by kSub,
  // rounding down also below zero.
  static_assert(kSub == 256);
  const int64_t l = (xl + kSub - 1) >> 8, t = (yt + kSub - 1) >> 8;
  if (l < p.clip.left || l + memory.pixelWidth > p.clip.right || t < p.clip.top ||
      t + memory.pixelHeight > p.clip.bottom)
    return false;
  *left = int(l);
  *top = int(t);
  return true;
}

// Where the sprite the memory holds is drawn again: the same size, sub-pixel place, coordinates
// and colours, wholly inside the clip. *left and *top receive its first pixel; false when it is
// not that sprite there.
inline bool PlaceKnownSprite(const Pipeline& p, const RectangleShape& r, const RectangleMemory& memory, int* left,
                             int* top) {
  if (!memory.oneToOneKnown || r.diffuse != memory.diffuse || r.specular != memory.specular) return false;
  uint32_t coordinates[8];
  RectangleCoordinates(r, coordinates);
  return SameCoordinates(coordinates, memory.coordinates) &&
         PlaceKnownSize(p, memory, r.xl, r.xr, r.yt, r.yb, left, top);
}

// A runtime quad of stride 28 whose bytes, its corners' places aside, are those of the quad kept
// in the memory for its known sprite: the same sprite, maybe elsewhere. Read word by word without
// a branch, as a batch of one picture's sprites is mostly this; its place is then checked as
// PlaceKnownSprite checks it. False sends it the long way (ReadRuntimeQuad).
inline bool PlaceRepeatedQuad(const Pipeline& p, const uint8_t* quad, const RectangleMemory& memory, int* left,
                              int* top) {
  auto word = [](const uint8_t* at) {
    uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
  };
  // Vertex bytes: x 0, y 4, z 8, rhw 12, diffuse 16, u 20, v 24. Flat shading reads the diffuse
  // of the first and fourth vertices only.
  const uint32_t flatDiffuse = p.flat ? 0 : ~uint32_t(0);
  const uint8_t* kept = memory.quadBytes;
  uint32_t differ = 0;
  for (int k = 0; k < 6; ++k) {
    const uint8_t* a = quad + 28 * k;
    const uint8_t* b = kept + 28 * k;
    const uint32_t diffuseMask = k == 0 || k == 3 ? ~uint32_t(0) : flatDiffuse;
    differ |= (word(a + 8) ^ word(b + 8)) | (word(a + 12) ^ word(b + 12)) |
              ((word(a + 16) ^ word(b + 16)) & diffuseMask) | (word(a + 20) ^ word(b + 20)) |
              (word(a + 24) ^ word(b + 24));
  }
  // The corners of a rectangle in the runtime's order: top-left, top-right, bottom-left;
  // bottom-right, bottom-left, top-right.
  const uint32_t x0 = word(quad), x1 = word(quad + 28), y0 = word(quad + 4), y2 = word(quad + 2 * 28 + 4);
  differ |= (word(quad + 2 * 28) ^ x0) | (word(quad + 4 * 28) ^ x0) | (word(quad + 3 * 28) ^ x1) |
            (word(quad + 5 * 28) ^ x1) | (word(quad + 28 + 4) ^ y0) | (word(quad + 5 * 28 + 4) ^ y0) |
            (word(quad + 3 * 28 + 4) ^ y2) | (word(quad + 4 * 28 + 4) ^ y2);
  if (differ) return false;
  auto value = [](uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  int64_t xl, xr, yt, yb;
  return Snap(value(x0), xl) && Snap(value(x1), xr) && Snap(value(y0), yt) && Snap(value(y2), yb) &&
         PlaceKnownSize(p, memory, xl, xr, yt, yb, left, top);
}

// The known sprite's rows that lie in the band, its first pixel at (left, top).
inline void DrawKnownSpriteAt(Pipeline& p, const RectangleMemory& memory, int left, int top) {
  // The rows of the band: coordinates still count from the top, whatever band is drawn.
  const int bandY0 = std::max(top, p.bandTop), bandY1 = std::min(top + memory.pixelHeight, p.bandBottom);
  if (bandY0 < bandY1)
    DrawOneToOne(p, memory, left, top, left + memory.pixelWidth, bandY0, bandY1, memory.texelX, memory.texelY,
                 memory.diffuse, memory.specular);
}

// The sprite the memory holds, drawn again elsewhere. Tried before anything else with the least
// work, as a batch of sprites of one picture is mostly this; false (nothing drawn) when it is not
// so.
inline bool DrawKnownSprite(Pipeline& p, const RectangleShape& r, const RectangleMemory& memory) {
  int left, top;
  if (!PlaceKnownSprite(p, r, memory, &left, &top)) return false;
  DrawKnownSpriteAt(p, memory, left, top);
  return true;
}

void DrawRectangleShape(Pipeline& p, const RectangleShape& r, RectangleMemory& memory) {
  if (DrawKnownSprite(p, r, memory)) return;
  const int64_t xl = r.xl, xr = r.xr, yt = r.yt, yb = r.yb;
  const uint32_t diffuse = r.diffuse, specular = r.specular;
  // Covered pixels: centres in [left, right) x [top, bottom), as the fill rule gives.
  const int64_t left = CeilDivide(xl, kSub), right = CeilDivide(xr, kSub);
  const int64_t top = CeilDivide(yt, kSub), bottom = CeilDivide(yb, kSub);
  const int64_t x0 = std::max<int64_t>(left, p.clip.left);
  const int64_t x1 = std::min<int64_t>(right, p.clip.right);
  const int64_t y0 = std::max<int64_t>(top, p.clip.top);
  const int64_t y1 = std::min<int64_t>(bottom, p.clip.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  // The rows of the band: coordinates still count from y0, whatever band is drawn.
  const int64_t bandY0 = std::max<int64_t>(y0, p.bandTop), bandY1 = std::min<int64_t>(y1, p.bandBottom);
  if (bandY0 >= bandY1) return;
  const bool unclipped = x0 == left && x1 == right && y0 == top && y1 == bottom;
  uint32_t coordinates[8];
  RectangleCoordinates(r, coordinates);
  if (FillPlainRectangle(p, int(x0), int(bandY0), int(x1), int(bandY1), diffuse, specular)) return;

  const double fxl = double(xl) / kSub, fxr = double(xr) / kSub;
  const double fyt = double(yt) / kSub, fyb = double(yb) / kSub;
  double dudx[2], dvdy[2], uStart[2], vStart[2];
  Derivatives d;
  for (int s = 0; s < 2; ++s) {
    dudx[s] = (double(r.uRight[s]) - r.uLeft[s]) / (fxr - fxl);
    dvdy[s] = (double(r.vBottom[s]) - r.vTop[s]) / (fyb - fyt);
    uStart[s] = r.uLeft[s] + (double(x0) - fxl) * dudx[s];
    vStart[s] = r.vTop[s] + (double(y0) - fyt) * dvdy[s];
    d.dudx[s] = float(dudx[s]);
    d.dvdy[s] = float(dvdy[s]);
  }
  if (!memory.levelsKnown || !SameDerivatives(d, memory.derivatives)) {
    SelectLevels(p, d);
    memory.derivatives = d;
    memory.levelsKnown = true;
    memory.oneToOneKnown = false;  // the levels chosen may not be those it drew from
  }
  const float z = r.z;
  const int width = int(x1 - x0);

  // Texels 1:1 on pixels: the texel under each pixel centre is found by index.
  const StageSetup& s0 = p.stages[0];
  if (p.stageCount >= 1 && s0.view.texels && !p.depth) {
    const int c = s0.coordinate;
    const double w = s0.view.width, h = s0.view.height;
    const double tx = uStart[c] * w - 0.5, ty = vStart[c] * h - 0.5;
    const double rx = RoundNearest(tx), ry = RoundNearest(ty);
    if (std::fabs(dudx[c] * w - 1.0) < 1e-6 && std::fabs(dvdy[c] * h - 1.0) < 1e-6 &&
        std::fabs(tx - rx) < 1e-3 && std::fabs(ty - ry) < 1e-3 && rx >= 0 && ry >= 0 &&
        rx + width <= w && ry + double(y1 - y0) <= h) {
      const int texelX = int(rx), texelY = int(ry);
      if (!memory.planKnown || memory.diffuse != diffuse || memory.specular != specular ||
          memory.texels != s0.view.surface) {
        memory.constantAlpha = 0;
        memory.colour = ClassifyColour(p, diffuse, specular, &memory.constantAlpha);
        memory.writesEvery = memory.oneToOneKnown = false;
        memory.kind = SpanTargetKind(p.target->Format());
        if (memory.kind >= 0 && p.stageCount == 1) {
          const SpanCase c{memory.colour, !p.alphaTest ? 0 : p.alphaAbove >= -1 ? 1 : 2, SpanBlendKind(p),
                           memory.kind};
          memory.plan = PlanSpans(p, c, memory.constantAlpha, s0.view.surface);
          memory.writesEvery = c.test == 0 && c.blend == 0;
        }
        memory.diffuse = diffuse;
        memory.specular = specular;
        memory.texels = s0.view.surface;
        memory.planKnown = true;
      }
      if (memory.kind >= 0 && p.stageCount == 1) {
        DrawOneToOne(p, memory, int(x0), int(y0), int(x1), int(bandY0), int(bandY1), texelX, texelY, diffuse,
                     specular);
        memory.oneToOneKnown = unclipped;
        if (unclipped) {
          ++memory.knownSerial;
          memory.quadWidth = xr - xl;
          memory.quadHeight = yb - yt;
          memory.pixelWidth = width;
          memory.pixelHeight = int(y1 - y0);
          memory.subX = xl & (kSub - 1);
          memory.subY = yt & (kSub - 1);
          std::copy(std::begin(coordinates), std::end(coordinates), memory.coordinates);
          memory.texelX = texelX;
          memory.texelY = texelY;
        }
        return;
      }
      if (p.stageCount == 1) {
        for (int64_t py = bandY0; py < bandY1; ++py) {
          const uint32_t* source = s0.view.texels +
                                   size_t(texelY + (py - y0)) * size_t(s0.view.width) +
                                   size_t(texelX);
          for (int i = 0; i < width; ++i)
            Output(p, int(x0 + i), int(py), CombineStages(p, diffuse, specular, &source[i]), z);
        }
        return;
      }
    }
  }

  Fragment f;
  f.diffuse = diffuse;
  f.specular = specular;
  f.z = z;
  for (int64_t py = bandY0; py < bandY1; ++py) {
    for (int s = 0; s < 2; ++s) f.v[s] = float(vStart[s] + double(py - y0) * dvdy[s]);
    for (int i = 0; i < width; ++i) {
      for (int s = 0; s < 2; ++s) f.u[s] = float(uStart[s] + double(i) * dudx[s]);
      Output(p, int(x0 + i), int(py), Shade(p, f), z);
    }
  }
}

// --- Triangle lists.

// Sprites repeating the one the memory knows, gathered to be drawn together, in order.
struct GatheredSprites {
  static constexpr int kMost = 32;
  int left[kMost], top[kMost];
  int count = 0;
};

// Draws the gathered sprites in their order and empties the gathering. Those wholly inside the
// band go many to a call where the plan has a span for it.
void DrawGathered(Pipeline& p, const RectangleMemory& memory, GatheredSprites& g) {
  if (g.count == 0) return;
  // Spans that draw sprites many at a time exist for 32-bit targets only (see PickSprites).
  const SpanSpritesFunction many = memory.plan.sprites;
  if (!many) {
    for (int k = 0; k < g.count; ++k) DrawKnownSpriteAt(p, memory, g.left[k], g.top[k]);
    g.count = 0;
    return;
  }
  const SpanRows rows = OneToOneRows(p, memory, memory.texelX, memory.texelY, memory.pixelWidth, memory.pixelHeight,
                                     memory.diffuse, memory.specular);
  uint8_t* const first = p.target->Bytes();
  uint8_t* targets[GatheredSprites::kMost];
  int ready = 0;
  for (int k = 0; k < g.count; ++k) {
    if (g.top[k] >= p.bandTop && g.top[k] + memory.pixelHeight <= p.bandBottom) {
      targets[ready++] = first + size_t(g.top[k]) * rows.targetStep + size_t(g.left[k]) * 4;
      continue;
    }
    if (ready) many(p, rows, targets, ready);
    ready = 0;
    DrawKnownSpriteAt(p, memory, g.left[k], g.top[k]);
  }
  if (ready) many(p, rows, targets, ready);
  g.count = 0;
}

// The runtime's own quads, read straight from their bytes, from the piece firstOf(0) on: the
// pieces firstOf(0), firstOf(1), ... (each the first triangle of a quad), at most pieces of them,
// until one is not such a quad. Returns how many were drawn. Quads repeating the sprite the memory
// knows are gathered and their rows drawn together after: finding the next sprite then does not
// wait behind the stores of the last one's pixels, nor add stores of its own between them.
template <class FirstOf>
size_t DrawRuntimeQuads(Pipeline& p, const uint8_t* vertices, int stride, uint32_t format, int count,
                        FirstOf firstOf, size_t pieces, RectangleMemory& memory) {
  const bool textured = format == kQuadFormat && stride >= 28;
  const bool coloured = format == kColourQuadFormat && stride >= 20;
  if (!textured && !coloured) return 0;
  // Repeated quads are recognised by their bytes when they have the runtime's own stride.
  const bool byBytes = textured && stride == 28 && p.cull == CullMode::None;
  GatheredSprites gathered;
  size_t done = 0;
  for (; done < pieces; ++done) {
    const int i = firstOf(done);
    if (i + 1 >= count) break;
    const uint8_t* at = vertices + size_t(i) * 3 * size_t(stride);
    int* const left = &gathered.left[gathered.count];
    int* const top = &gathered.top[gathered.count];
    bool known = byBytes && memory.oneToOneKnown && memory.quadSerial == memory.knownSerial &&
                 PlaceRepeatedQuad(p, at, memory, left, top);
    if (!known) {
      RectangleShape quad;
      if (!ReadRuntimeQuad(p, at, stride, textured, quad)) break;
      known = PlaceKnownSprite(p, quad, memory, left, top);
      const int serial = memory.knownSerial;
      if (!known) {
        DrawGathered(p, memory, gathered);
        DrawRectangleShape(p, quad, memory);
      }
      // A quad found to be the known sprite, or that made its sprite known, stands for that
      // sprite by its bytes from now on.
      if (byBytes && (known || memory.knownSerial != serial) && memory.quadSerial != memory.knownSerial) {
        std::memcpy(memory.quadBytes, at, sizeof memory.quadBytes);
        memory.quadSerial = memory.knownSerial;
      }
    }
    if (known && ++gathered.count == GatheredSprites::kMost) DrawGathered(p, memory, gathered);
  }
  DrawGathered(p, memory, gathered);
  return done;
}

// The triangles of a list from index i that are drawn together (see TrianglesInPiece), drawn;
// returns how many. The runtime's quads are drawn by DrawRuntimeQuads, tried first.
int DrawListPiece(Pipeline& p, const uint8_t* vertices, int stride, uint32_t format, int count, int i,
                  RectangleMemory& memory) {
  const int64_t base = 3 * int64_t(i);
  auto vertex = [&](int64_t k) { return FetchVertex(vertices, stride, format, int(k)); };
  if (i + 1 < count) {
    // Built in place: no default values written first.
    const RasterVertex six[6] = {vertex(base),     vertex(base + 1), vertex(base + 2),
                                 vertex(base + 3), vertex(base + 4), vertex(base + 5)};
    if (ShareAnEdge(six)) {
      if (!DrawRectangle(p, six, memory)) {
        DrawTrianglePair(p, six);
        memory.levelsKnown = memory.planKnown = memory.oneToOneKnown = false;
      }
      return 2;
    }
    DrawTriangle(p, six[0], six[1], six[2], six[0]);
  } else {
    const RasterVertex a = vertex(base), b = vertex(base + 1), c = vertex(base + 2);
    DrawTriangle(p, a, b, c, a);
  }
  // The triangle chose levels of its own.
  memory.levelsKnown = memory.planKnown = memory.oneToOneKnown = false;
  return 1;
}

// --- Lines and points.

Fragment Interpolate(const RasterVertex& a, const RasterVertex& b, double t,
                     const RasterVertex& provoking, bool flat) {
  Fragment f;
  if (flat) {
    f.diffuse = provoking.diffuse;
    f.specular = provoking.specular;
  } else {
    double ca[4], cb[4], mix[4];
    UnpackColour(a.diffuse, ca);
    UnpackColour(b.diffuse, cb);
    for (int i = 0; i < 4; ++i) mix[i] = ca[i] + (cb[i] - ca[i]) * t;
    f.diffuse = PackColour(mix);
    UnpackColour(a.specular, ca);
    UnpackColour(b.specular, cb);
    for (int i = 0; i < 4; ++i) mix[i] = ca[i] + (cb[i] - ca[i]) * t;
    f.specular = PackColour(mix);
  }
  for (int s = 0; s < 2; ++s) {
    f.u[s] = float(a.u[s] + (double(b.u[s]) - a.u[s]) * t);
    f.v[s] = float(a.v[s] + (double(b.v[s]) - a.v[s]) * t);
  }
  f.z = float(a.z + (double(b.z) - a.z) * t);
  return f;
}

// Inside the clip and the band.
bool Inside(const Pipeline& p, int64_t x, int64_t y) {
  const Rect& r = p.clip;
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom && y >= p.bandTop && y < p.bandBottom;
}

// A line covers one pixel per step along its longer axis, from its start up to (not including)
// its end; the pixel across is the one whose centre is nearest.
void DrawLine(Pipeline& p, const RasterVertex& a, const RasterVertex& b,
              const RasterVertex& provoking) {
  for (float c : {a.x, a.y, b.x, b.y})
    if (!(std::fabs(c) <= kCoordinateLimit)) return;
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  if (dx == 0 && dy == 0) return;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const double major = xMajor ? dx : dy;
  const double start = xMajor ? a.x : a.y, end = xMajor ? b.x : b.y;
  Derivatives d;
  for (int s = 0; s < 2; ++s) {
    d.dudx[s] = float((double(b.u[s]) - a.u[s]) / std::fabs(major));
    d.dvdx[s] = float((double(b.v[s]) - a.v[s]) / std::fabs(major));
  }
  SelectLevels(p, d);
  // Pixel positions along the major axis, in drawing order.
  int64_t first, last, step;
  if (major > 0) {
    first = int64_t(std::ceil(start));
    last = int64_t(std::ceil(end)) - 1;
    step = 1;
  } else {
    first = int64_t(std::floor(start));
    last = int64_t(std::floor(end)) + 1;
    step = -1;
  }
  const int64_t lowLimit = xMajor ? p.clip.left : p.clip.top;
  const int64_t highLimit = (xMajor ? p.clip.right : p.clip.bottom) - 1;
  int64_t lo = std::max(std::min(first, last), lowLimit);
  int64_t hi = std::min(std::max(first, last), highLimit);
  if ((step > 0 && first > last) || (step < 0 && first < last)) return;
  for (int64_t m = lo; m <= hi; ++m) {
    const double t = (double(m) - start) / major;
    const double across = (xMajor ? a.y + t * dy : a.x + t * dx);
    const int64_t n = int64_t(std::floor(across + 0.5));
    const int64_t px = xMajor ? m : n, py = xMajor ? n : m;
    if (!Inside(p, px, py)) continue;
    Fragment f = Interpolate(a, b, t, provoking, p.flat);
    Output(p, int(px), int(py), Shade(p, f), f.z);
  }
}

void DrawPoint(Pipeline& p, const RasterVertex& v) {
  if (!(std::fabs(v.x) <= kCoordinateLimit) || !(std::fabs(v.y) <= kCoordinateLimit)) return;
  const int64_t px = int64_t(std::floor(double(v.x) + 0.5));
  const int64_t py = int64_t(std::floor(double(v.y) + 0.5));
  if (!Inside(p, px, py)) return;
  SelectLevels(p, Derivatives{});
  Fragment f = Interpolate(v, v, 0, v, true);
  Output(p, int(px), int(py), Shade(p, f), f.z);
}

}  // namespace

int StageColourKind(const Pipeline& p, uint32_t diffuse, uint32_t specular, uint32_t* alpha) {
  return ClassifyColour(p, diffuse, specular, alpha);
}

int TrianglesInPiece(const uint8_t* vertices, int stride, int count, int i) {
  if (i + 1 >= count) return 1;
  struct Corner {
    float x, y;
  } corner[6];
  const uint8_t* at = vertices + size_t(i) * 3 * size_t(stride);
  for (int k = 0; k < 6; ++k) std::memcpy(&corner[k], at + size_t(k) * size_t(stride), sizeof(Corner));
  return ShareAnEdge(corner) ? 2 : 1;
}

void DrawListPieces(Pipeline& p, const int* firsts, size_t pieces, const uint8_t* vertices, int stride,
                    uint32_t format, int count) {
  if (p.clip.left >= p.clip.right || p.clip.top >= p.clip.bottom) return;
  RectangleMemory memory;
  for (size_t k = 0; k < pieces;) {
    const size_t quads = DrawRuntimeQuads(
        p, vertices, stride, format, count, [firsts, k](size_t n) { return firsts[k + n]; }, pieces - k, memory);
    if (quads) {
      k += quads;
      continue;
    }
    DrawListPiece(p, vertices, stride, format, count, firsts[k], memory);
    ++k;
  }
}

void DrawPrimitives(Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices,
                    int stride, uint32_t format) {
  if (p.clip.left >= p.clip.right || p.clip.top >= p.clip.bottom) return;
  auto at = [&](int64_t i) { return FetchVertex(vertices, stride, format, int(i)); };
  switch (type) {
    case PrimitiveType::PointList:
      for (int i = 0; i < count; ++i) DrawPoint(p, at(i));
      break;
    case PrimitiveType::LineList:
      for (int i = 0; i < count; ++i) {
        RasterVertex a = at(2 * int64_t(i)), b = at(2 * int64_t(i) + 1);
        DrawLine(p, a, b, a);
      }
      break;
    case PrimitiveType::LineStrip:
      for (int i = 0; i < count; ++i) {
        RasterVertex a = at(i), b = at(i + 1);
        DrawLine(p, a, b, a);
      }
      break;
    case PrimitiveType::TriangleList: {
      RectangleMemory memory;
      for (int i = 0; i < count;) {
        const size_t quads = DrawRuntimeQuads(
            p, vertices, stride, format, count, [i](size_t n) { return i + 2 * int(n); }, size_t(count - i), memory);
        i += quads ? 2 * int(quads) : DrawListPiece(p, vertices, stride, format, count, i, memory);
      }
      break;
    }
    case PrimitiveType::TriangleStrip:
      for (int i = 0; i < count; ++i) {
        RasterVertex a = at(i), b = at(i + 1), c = at(i + 2);
        if (i & 1)
          DrawTriangle(p, b, a, c, a);
        else
          DrawTriangle(p, a, b, c, a);
      }
      break;
    case PrimitiveType::TriangleFan:
      for (int i = 0; i < count; ++i) {
        RasterVertex centre = at(0), b = at(i + 1), c = at(i + 2);
        DrawTriangle(p, centre, b, c, b);
      }
      break;
  }
}

}  // namespace qr::platform::gpu
