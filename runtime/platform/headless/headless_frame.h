// The last frame a headless window showed, as 0xAARRGGBB words with alpha 0xFF. A frame given
// to the window is converted at once; a frame lent to it is converted only when someone reads
// it (or when the lender takes it back), so that playing without looking costs no copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace qr::platform {

class HeadlessFrame {
 public:
  // Reading converts a lent frame first.
  operator const std::vector<uint32_t>&() const { return Pixels(); }
  const std::vector<uint32_t>& Pixels() const {
    if (lent_) Convert();
    return pixels_;
  }
  uint32_t operator[](size_t i) const { return Pixels()[i]; }
  std::vector<uint32_t>::const_iterator begin() const { return Pixels().begin(); }
  std::vector<uint32_t>::const_iterator end() const { return Pixels().end(); }
  size_t size() const { return Pixels().size(); }
  bool empty() const { return Pixels().empty(); }
  const uint32_t* data() const { return Pixels().data(); }

  // The source rectangle of pixels (already inside width x height) becomes the frame: converted
  // now when copied, or when first read when lent.
  void Take(const void* pixels, int pitch, PixelLayout layout, const Rect& source, bool lent);
  // The lender wants its pixels back: convert them now if still owed.
  void EndLoan() const {
    if (lent_) Convert();
  }

 private:
  void Convert() const;
  mutable std::vector<uint32_t> pixels_;
  mutable const uint8_t* lent_ = nullptr;  // the lent frame's first row, null when converted
  int pitch_ = 0;
  PixelLayout layout_ = PixelLayout::X8R8G8B8;
  Rect source_;
};

}  // namespace qr::platform
