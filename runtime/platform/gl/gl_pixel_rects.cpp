// Rectangles of whole pixels on the GPU: each becomes the two triangles the device's contract
// describes, with edges halfway between pixel centres, all of a call in one draw.
#include <algorithm>
#include <vector>

#include "platform/gl/gl_device.h"

namespace qr::platform::gl {

DeviceResult GlGraphicsDevice::DrawPixelRects(const PixelRect* rects, int count, float z) {
  if (!rects || count <= 0 || count > (1 << 22)) return DeviceResult::InvalidCall;
  struct Corner {
    float x, y, z, rhw;
    uint32_t diffuse;
  };
  static_assert(sizeof(Corner) == 20);
  std::vector<Corner> corners;
  corners.reserve(size_t(count) * 6);
  for (int i = 0; i < count; ++i) {
    const PixelRect& r = rects[i];
    const float l = float(r.left) - 0.5f, t = float(r.top) - 0.5f;
    const float rt = float(r.right) - 0.5f, b = float(r.bottom) - 0.5f;
    const float xs[6] = {l, rt, l, rt, l, rt}, ys[6] = {t, t, b, b, b, t};
    for (int k = 0; k < 6; ++k) corners.push_back(Corner{xs[k], ys[k], z, 1.0f, r.diffuse});
  }
  // The caller's vertex layout is put back afterwards: it is state the runtime relies on.
  const uint32_t layout = shadow_.States().vertexFormat;
  shadow_.SetVertexFormat(vertex_format::kPositionRhw | vertex_format::kDiffuse);
  const DeviceResult r = DrawPrimitiveUP(PrimitiveType::TriangleList, 2 * count, corners.data(), int(sizeof(Corner)));
  shadow_.SetVertexFormat(layout);
  return r;
}

}  // namespace qr::platform::gl
