#include "platform/headless/headless_frame.h"

#include <cstring>

namespace qr::platform {

void HeadlessFrame::Take(const void* pixels, int pitch, PixelLayout layout, const Rect& source, bool lent) {
  lent_ = static_cast<const uint8_t*>(pixels);
  pitch_ = pitch;
  layout_ = layout;
  source_ = source;
  if (!lent) Convert();
}

void HeadlessFrame::Convert() const {
  const uint8_t* bytes = lent_;
  lent_ = nullptr;
  // Locals, not members: the frame's stores could otherwise alias the sizes, and the loops would
  // reload them for every pixel instead of running as vector code.
  const int rows = source_.Height(), columns = source_.Width();
  const size_t pitch = size_t(pitch_);
  const PixelLayout layout = layout_;
  const int left = source_.left, top = source_.top;
  pixels_.resize(size_t(columns) * size_t(rows));
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = bytes + size_t(top + y) * pitch;
    uint32_t* out = pixels_.data() + size_t(y) * size_t(columns);
    if (layout == PixelLayout::X8R8G8B8) {
      // One simple loop the compiler turns into vector code: the frame keeps full alpha.
      const uint8_t* in = row + size_t(left) * 4;
      for (int x = 0; x < columns; ++x) {
        uint32_t argb;
        std::memcpy(&argb, in + size_t(x) * 4, 4);
        out[x] = argb | 0xFF000000u;
      }
      continue;
    }
    for (int x = 0; x < columns; ++x) {
      uint16_t p;
      std::memcpy(&p, row + size_t(left + x) * 2, 2);
      unsigned r, g, b;
      if (layout == PixelLayout::R5G6B5) {
        r = (p >> 11) & 31; g = (p >> 5) & 63; b = p & 31;
        g = (g << 2) | (g >> 4);
      } else {
        r = (p >> 10) & 31; g = (p >> 5) & 31; b = p & 31;
        g = (g << 3) | (g >> 2);
      }
      r = (r << 3) | (r >> 2);
      b = (b << 3) | (b >> 2);
      out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
}

}  // namespace qr::platform
