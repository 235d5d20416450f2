// Graphics drawn stretched, turned, scaled or onto any four corners. Each is a map from the
// graphic's own pixels to the screen; its corners (per texture tile with the device) become two
// textured triangles, cut to the clip area first when they reach past it, so that a sprite
// scaled a million times costs no more than the pixels it covers. Without the device the same
// triangles go to the triangle blitter, tile by tile as the device would draw them (a
// parallelogram, whose map is the same on every tile, as one quad in one pass); plain moves and
// mirrors use the faster blitters.
#include <algorithm>
#include <cmath>

#include "core/lifecycle.h"
#include "core/main_window.h"
#include "graphics/device_start.h"
#include "graphics/draw_graphic.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_state.h"
#include "graphics/graphic_handles.h"
#include "graphics/memory_image.h"
#include "graphics/software_screen.h"
#include "qr.h"

namespace qr::graphics {
namespace {

// A point on the screen (pixel (i, j) covers [i, i + 1) x [j, j + 1)) and where it samples.
struct MappedPoint {
  double x, y, u, v;
};

// Where the graphic's corners land: top-left, top-right, bottom-right, bottom-left.
struct Placement {
  double x[4], y[4];
};

// The screen position of the graphic's point (gx, gy) for a graphic of size w x h.
void PlacePoint(const Placement& p, double gx, double gy, double w, double h, double* sx, double* sy) {
  // The bilinear blend of the corners: linear inside a parallelogram, and exact at the corners.
  const double s = gx / w, t = gy / h;
  *sx = (1 - t) * ((1 - s) * p.x[0] + s * p.x[1]) + t * ((1 - s) * p.x[3] + s * p.x[2]);
  *sy = (1 - t) * ((1 - s) * p.y[0] + s * p.y[1]) + t * ((1 - s) * p.y[3] + s * p.y[2]);
}

// Cuts a convex polygon to left <= x <= right, top <= y <= bottom. Returns the new count.
int ClipPolygon(MappedPoint* points, int count, double left, double top, double right, double bottom) {
  MappedPoint buffer[16];
  auto cut = [&](MappedPoint* in, int n, MappedPoint* out, auto distance) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const MappedPoint& a = in[i];
      const MappedPoint& b = in[(i + 1) % n];
      const double da = distance(a), db = distance(b);
      if (da >= 0) out[m++] = a;
      if ((da >= 0) != (db >= 0)) {
        const double t = da / (da - db);
        out[m++] = MappedPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.u + (b.u - a.u) * t,
                               a.v + (b.v - a.v) * t};
      }
    }
    return m;
  };
  count = cut(points, count, buffer, [&](const MappedPoint& p) { return p.x - left; });
  for (int i = 0; i < count; ++i)
    if (buffer[i].x < left) buffer[i].x = left;
  count = cut(buffer, count, points, [&](const MappedPoint& p) { return right - p.x; });
  for (int i = 0; i < count; ++i)
    if (points[i].x > right) points[i].x = right;
  count = cut(points, count, buffer, [&](const MappedPoint& p) { return p.y - top; });
  for (int i = 0; i < count; ++i)
    if (buffer[i].y < top) buffer[i].y = top;
  count = cut(buffer, count, points, [&](const MappedPoint& p) { return bottom - p.y; });
  for (int i = 0; i < count; ++i)
    if (points[i].y > bottom) points[i].y = bottom;
  return count;
}

bool Inside(const MappedPoint* p, int n, const ClipArea& c) {
  for (int i = 0; i < n; ++i)
    if (p[i].x < c.left || p[i].x > c.right || p[i].y < c.top || p[i].y > c.bottom) return false;
  return true;
}

bool Outside(const MappedPoint* p, int n, const ClipArea& c) {
  bool left = true, right = true, above = true, below = true;
  for (int i = 0; i < n; ++i) {
    left = left && p[i].x <= c.left;
    right = right && p[i].x >= c.right;
    above = above && p[i].y <= c.top;
    below = below && p[i].y >= c.bottom;
  }
  return left || right || above || below;
}

void WriteVertex(Vertex1& v, const MappedPoint& p, uint32_t diffuse, float z) {
  // The device's pixel centres lie at whole coordinates, half a pixel before ours.
  v = Vertex1{float(p.x - 0.5), float(p.y - 0.5), z, 1.0f, diffuse, float(p.u), float(p.v)};
}

// One triangle (or, cut to the clip, a fan of them) into the batch.
void EmitTriangle(MappedPoint a, MappedPoint b, MappedPoint c, const ClipArea& clip, uint32_t diffuse, float z) {
  MappedPoint points[16] = {a, b, c};
  if (Outside(points, 3, clip)) return;
  int n = 3;
  if (!Inside(points, 3, clip)) n = ClipPolygon(points, 3, clip.left, clip.top, clip.right, clip.bottom);
  for (int i = 1; i + 1 < n; ++i) {
    auto* v = static_cast<Vertex1*>(ReserveVertices(1, platform::PrimitiveType::TriangleList, 3));
    WriteVertex(v[0], points[0], diffuse, z);
    WriteVertex(v[1], points[i], diffuse, z);
    WriteVertex(v[2], points[i + 1], diffuse, z);
  }
}

// The device path: every tile of the graphic as its own two triangles.
int DrawPlacedTiles(GraphicRecord* g, const Placement& place, bool transparent) {
  if (!Host() || !Host()->DeviceExists()) return -1;
  const DrawSettings& s = Draw();
  OpenScene();
  ApplyDrawState(&g->image->info, g->tileCount ? g->tiles[0].texture->texture : nullptr,
                 kDrawGraphic | (transparent ? unsigned(kDrawTransparent) : 0u));
  const double w = g->width, h = g->height;
  for (int i = 0; i < g->tileCount; ++i) {
    const DrawTile& t = g->tiles[i];
    MappedPoint corner[4];  // top-left, top-right, bottom-left, bottom-right
    for (int k = 0; k < 4; ++k) {
      corner[k].u = t.corners[k].u;
      corner[k].v = t.corners[k].v;
      PlacePoint(place, t.corners[k].x, t.corners[k].y, w, h, &corner[k].x, &corner[k].y);
    }
    BindTexture(t.texture->texture);
    ApplyPendingBlendState();
    const MappedPoint all[4] = {corner[0], corner[1], corner[2], corner[3]};
    if (Outside(all, 4, s.clip)) continue;
    if (Inside(all, 4, s.clip)) {
      // The usual order of a graphic's six vertices (top-left, top-right, bottom-left; then
      // bottom-right, bottom-left, top-right), which devices may recognise.
      auto* v = static_cast<Vertex1*>(ReserveVertices(1, platform::PrimitiveType::TriangleList, 6));
      const int order[6] = {0, 1, 2, 3, 2, 1};
      for (int k = 0; k < 6; ++k) WriteVertex(v[k], corner[order[k]], s.diffuse, s.depth);
      continue;
    }
    EmitTriangle(corner[0], corner[1], corner[2], s.clip, s.diffuse, s.depth);
    EmitTriangle(corner[3], corner[2], corner[1], s.clip, s.diffuse, s.depth);
  }
  return 0;
}

// Where the device's texture tiles of the graphic begin and end along one side, in the
// graphic's own pixels: 0, the inner edges, the side's length; returns the number of tiles.
// Without a device the tiles are those of a device whose largest texture is the usual one (a
// device that takes square textures only splits them further; that split is not followed).
int TileLines(const GraphicRecord* g, bool across, int lines[33]) {
  const SharedImage& image = *g->image;
  const int length = across ? image.width : image.height;
  const int offset = across ? g->x : g->y, size = across ? g->width : g->height;
  const int largest = Device().maxTextureSize > 0 ? Device().maxTextureSize : platform::DeviceCapabilities{}.maxTextureWidth;
  int sizes[32];
  const int count = SplitTextureLengthUpTo(length, image.info.drawable, largest, sizes);
  int n = 0;
  lines[n++] = 0;
  for (int i = 0, edge = 0; i + 1 < count; ++i) {
    edge += sizes[i];
    if (edge - offset > 0 && edge - offset < size) lines[n++] = edge - offset;
  }
  lines[n++] = size;
  return n - 1;
}

// One triangle of the graphic (u, v in its pixels) through the triangle blitter, cut to the
// clip area first when it reaches past it.
int DrawMemoryTriangle(MemoryImage* target, GraphicRecord* g, const MappedPoint& a, const MappedPoint& b,
                       const MappedPoint& c, bool keyed, const MemoryBlitState& state, const ClipArea& clip) {
  MappedPoint points[16] = {a, b, c};
  if (Outside(points, 3, clip)) return 0;
  int n = 3;
  if (!Inside(points, 3, clip)) n = ClipPolygon(points, 3, clip.left, clip.top, clip.right, clip.bottom);
  for (int i = 1; i + 1 < n; ++i) {
    const MappedPoint* p[3] = {&points[0], &points[i], &points[i + 1]};
    MemoryVertex v[3];
    for (int k = 0; k < 3; ++k) v[k] = MemoryVertex{float(p[k]->x), float(p[k]->y), float(p[k]->u), float(p[k]->v)};
    if (DrawMemoryImageTriangle(target, &g->view, v, keyed, nullptr, state) < 0) return -1;
  }
  return 0;
}

// The software path.
int DrawPlacedMemory(GraphicRecord* g, const Placement& place, bool transparent) {
  MemoryImage* target = CurrentTargetImage();
  if (!target || !IsMemoryImageValid(&g->view)) return -1;
  const ImageInfo& info = g->image->info;
  const bool keyed = transparent && (info.alpha || info.transparent);
  const MemoryBlitState state = CurrentBlitState();
  const double w = g->width, h = g->height;
  // Axis-aligned with corners on whole pixels: the plain or the stretching blitter.
  const double* x = place.x;
  const double* y = place.y;
  const bool aligned = x[0] == x[3] && x[1] == x[2] && y[0] == y[1] && y[2] == y[3];
  const bool whole = std::all_of(x, x + 4, [](double v) { return v == std::floor(v) && std::fabs(v) < 1e9; }) &&
                     std::all_of(y, y + 4, [](double v) { return v == std::floor(v) && std::fabs(v) < 1e9; });
  // (Scaled with the bilinear filter, the triangles blend the texels as the device does.)
  const bool filtered = state.bilinear && !(std::fabs(x[1] - x[0]) == w && std::fabs(y[3] - y[0]) == h);
  if (aligned && whole && !filtered) {
    const int x1 = int(x[0]), y1 = int(y[0]), x2 = int(x[1]), y2 = int(y[3]);
    if (x2 - x1 == g->width && y2 - y1 == g->height)
      return DrawMemoryImage(target, &g->view, x1, y1, keyed, nullptr, state);
    return DrawMemoryImageStretched(target, &g->view, x1, y1, x2, y2, keyed, nullptr, state);
  }
  const ClipArea& clip = Draw().clip;
  const MappedPoint corner[4] = {{x[0], y[0], 0, 0}, {x[1], y[1], w, 0}, {x[3], y[3], 0, h}, {x[2], y[2], w, h}};
  if (Outside(corner, 4, clip)) return 0;
  // A parallelogram (every turned and scaled sprite) within the blitter's reach: one pass over
  // its rows, cut to the clip area row by row, instead of two triangles' passes.
  constexpr double kParallel = 1e-6, kReach = 1000000.0;
  const bool parallelogram = std::fabs(x[0] + x[2] - x[1] - x[3]) <= kParallel &&
                             std::fabs(y[0] + y[2] - y[1] - y[3]) <= kParallel;
  const bool reachable = std::all_of(x, x + 4, [&](double v) { return std::fabs(v) <= kReach; }) &&
                         std::all_of(y, y + 4, [&](double v) { return std::fabs(v) <= kReach; });
  if (parallelogram && reachable) {
    const MemoryVertex quad[4] = {{float(x[0]), float(y[0]), 0, 0}, {float(x[1]), float(y[1]), float(w), 0},
                                  {float(x[2]), float(y[2]), float(w), float(h)}, {float(x[3]), float(y[3]), 0, float(h)}};
    return DrawMemoryImageQuad(target, &g->view, quad, keyed, nullptr, state) < 0 ? -1 : 0;
  }
  // Any other quad as the device draws it: each texture tile the graphic would take on the
  // device placed on its share of the quad, as two triangles. (A parallelogram's map is the
  // same on every tile: one piece.)
  int columns[33], rows[33];
  columns[0] = rows[0] = 0;
  columns[1] = g->width;
  rows[1] = g->height;
  const int columnCount = parallelogram ? 1 : TileLines(g, true, columns);
  const int rowCount = parallelogram ? 1 : TileLines(g, false, rows);
  for (int j = 0; j < rowCount; ++j)
    for (int i = 0; i < columnCount; ++i) {
      MappedPoint tile[4];  // top-left, top-right, bottom-left, bottom-right
      for (int k = 0; k < 4; ++k) {
        tile[k].u = columns[i + (k & 1)];
        tile[k].v = rows[j + (k >> 1)];
        PlacePoint(place, tile[k].u, tile[k].v, w, h, &tile[k].x, &tile[k].y);
      }
      if (DrawMemoryTriangle(target, g, tile[0], tile[1], tile[2], keyed, state, clip) < 0 ||
          DrawMemoryTriangle(target, g, tile[3], tile[2], tile[1], keyed, state, clip) < 0)
        return -1;
    }
  return 0;
}

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The checks every call shares, then the drawing. -1 for a bad handle or a placement that is
// not finite.
int DrawPlaced(int handle, const Placement& place, bool transparent) {
  if (!core::Started()) return -1;
  GraphicRecord* g = GetGraphic(handle);
  if (!g) return -1;
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(place.x[i]) || !std::isfinite(place.y[i])) return -1;
  if (Draw().clipEmpty) return 0;
  core::WaitWhileInactive();
  g = GetGraphic(handle);
  if (!g) return -1;
  if (SoftwarePath()) return DrawPlacedMemory(g, place, transparent);
  if (Draw().blendMode == 3 && !Device().blendOpSupported) {
    const ClipArea& c = Draw().clip;
    auto bound = [](const double* v, bool low, double limit) {
      const double e = low ? std::floor(*std::min_element(v, v + 4)) : std::ceil(*std::max_element(v, v + 4));
      return int(std::clamp(e, -1.0, limit + 1));
    };
    SubtractEmulation emulation(bound(place.x, true, c.right), bound(place.y, true, c.bottom),
                                bound(place.x, false, c.right), bound(place.y, false, c.bottom));
    if (emulation.Empty()) return 0;
    return DrawPlacedTiles(g, place, transparent);
  }
  return DrawPlacedTiles(g, place, transparent);
}

// cos and sin, exact at whole quarter turns so that turned pictures land on whole pixels.
void Turn(double angle, double* c, double* s) {
  const double quarter = angle / (M_PI / 2);
  if (std::fabs(quarter) < 1e12) {
    const double nearest = std::nearbyint(quarter);
    if (std::fabs(quarter - nearest) < 1e-12) {
      static const double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
      const int k = int(std::fmod(nearest, 4.0) + 4) % 4;
      *c = kCos[k];
      *s = kSin[k];
      return;
    }
  }
  *c = std::cos(angle);
  *s = std::sin(angle);
}

// The graphic's point (originX, originY) at (x, y), scaled, mirrored when turned, then turned.
int DrawAround(int handle, double x, double y, double originX, double originY, double scaleX, double scaleY,
               double angle, bool transparent, bool turned) {
  if (!Finite({x, y, originX, originY, scaleX, scaleY, angle})) return -1;
  GraphicRecord* g = GetGraphic(handle);
  if (!g || !core::Started()) return -1;
  if (scaleX == 0 || scaleY == 0) return 0;
  double c, s;
  Turn(angle, &c, &s);
  const double w = g->width, h = g->height;
  Placement p{};
  const double gx[4] = {0, w, w, 0}, gy[4] = {0, 0, h, h};
  for (int i = 0; i < 4; ++i) {
    // Mirrored, the picture's left edge is drawn where its right edge was.
    const double dx = ((turned ? w - gx[i] : gx[i]) - originX) * scaleX, dy = (gy[i] - originY) * scaleY;
    p.x[i] = x + c * dx - s * dy;
    p.y[i] = y + s * dx + c * dy;
  }
  return DrawPlaced(handle, p, transparent);
}

}  // namespace
}  // namespace qr::graphics

using namespace qr::graphics;

int DrawGraphicStretched(int x1, int y1, int x2, int y2, int handle, int transparent) {
  Placement p{{double(x1), double(x2), double(x2), double(x1)}, {double(y1), double(y1), double(y2), double(y2)}};
  if (x1 == x2 || y1 == y2) {
    if (!GetGraphic(handle) || !qr::core::Started()) return -1;
    return 0;
  }
  return DrawPlaced(handle, p, transparent != 0);
}

int DrawGraphicRotated(double x, double y, double scale, double angle, int handle, int transparent, int turned) {
  GraphicRecord* g = GetGraphic(handle);
  if (!g) return -1;
  return DrawAround(handle, x, y, g->width / 2.0, g->height / 2.0, scale, scale, angle, transparent != 0,
                    turned != 0);
}

int DrawGraphicTransformed(double x, double y, double originX, double originY, double scaleX, double scaleY,
                           double angle, int handle, int transparent, int turned) {
  return DrawAround(handle, x, y, originX, originY, scaleX, scaleY, angle, transparent != 0, turned != 0);
}

int DrawGraphicQuad(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                    int handle, int transparent) {
  const Placement p{{x1, x2, x3, x4}, {y1, y2, y3, y4}};
  return DrawPlaced(handle, p, transparent != 0);
}
