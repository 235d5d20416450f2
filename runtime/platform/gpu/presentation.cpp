// Showing the back buffer: it goes to the window as it is, after the vertical blank unless the
// parameters ask for presenting at once; a window that cannot show it makes the device lost.
// A window that borrows frames is lent the pixels; it is told to copy them before the back buffer
// goes (EndLoan).
#include "platform/gpu/cpu_device.h"

namespace qr::platform::gpu {

namespace {

PixelLayout LayoutOf(TextureFormat format) {
  switch (format) {
    case TextureFormat::R5G6B5: return PixelLayout::R5G6B5;
    case TextureFormat::X1R5G5B5:
    case TextureFormat::A1R5G5B5: return PixelLayout::X1R5G5B5;
    default: return PixelLayout::X8R8G8B8;
  }
}

}  // namespace

DeviceResult CpuGraphicsDevice::Present(const Rect* source, const Rect* destination) {
  if (!backBuffer_ || backBuffer_->locked) return DeviceResult::InvalidCall;
  if (Fails("Present")) lost_ = true;
  if (lost_) return DeviceResult::DeviceLost;
  if (source && (source->left < 0 || source->top < 0 || source->right > backBuffer_->Width() ||
                 source->bottom > backBuffer_->Height() || source->left >= source->right ||
                 source->top >= source->bottom))
    return DeviceResult::InvalidCall;
  if (destination && (destination->left >= destination->right ||
                      destination->top >= destination->bottom))
    return DeviceResult::InvalidCall;
  // At most one frame a refresh unless the program asked for presenting at once.
  if (!parameters_.presentImmediately && !windowSyncsPresent_) window_.WaitForVerticalBlank();
  // A window that borrows frames reads the pixels only when asked: the back buffer lends them
  // and draws on in its second buffer.
  const bool lent = window_.BorrowsFrames();
  const int pitch = int(backBuffer_->Pitch()), width = backBuffer_->Width(), height = backBuffer_->Height();
  const PixelLayout layout = LayoutOf(backBuffer_->Format());
  const bool shown = presentThrough ? presentThrough(source, destination)
                   : lent ? window_.PresentLent(backBuffer_->LendToShow(), pitch, layout, width, height, source,
                                                destination)
                          : window_.Present(backBuffer_->Bytes(), pitch, layout, width, height, source, destination);
  if (!shown) {
    lost_ = true;
    return DeviceResult::DeviceLost;
  }
  return DeviceResult::Ok;
}

}  // namespace qr::platform::gpu
