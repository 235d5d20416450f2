/*
 * Implements an in-memory window that records what the runtime asks of it and hands back queued
 * messages and presented frames. Push keeps a deque sorted by due time, and PeekMessage delivers
 * its front once due before asking the timers. Present and PresentLent go through Show, which
 * clamps the source and hands the pixels to frame. With framesOnDemand set, PresentPending only
 * stores a PendingFrame, and SettleFrame reads it when Frame() is called.
 */
#include "platform/headless/headless_window.h"

#include <algorithm>
#include <cstring>

#include "platform/headless/headless_clock.h"

namespace qr::platform {

// The result is a wrapping 32-bit count, so due times are compared by signed difference.
uint32_t HeadlessWindow::Now() const {
  // Reading through Milliseconds() would move a headless clock; peek at it instead.
  if (auto* headless = dynamic_cast<HeadlessClock*>(&clock_))
    return uint32_t(headless->now.load() / 1000);
  return clock_.Milliseconds();
}

void HeadlessWindow::Push(const Message& message, std::optional<uint32_t> dueMs) {
  // With no due time the message is due at once and goes after every queued message due now or
  // earlier.
  uint32_t due = dueMs.value_or(Now());
  // Keep the queue in due order; messages due at the same time keep their order.
  auto at = std::find_if(queue_.begin(), queue_.end(),
                         [due](const Queued& q) { return int32_t(q.due - due) > 0; });
  // The signed difference keeps order across the wrap: a queued due of 0xFFFFFFF0 against a new
  // due of 5 gives int32_t(0xFFFFFFEB), which is negative, so the new message goes after it.
  queue_.insert(at, Queued{message, due});
}

bool HeadlessWindow::Create(const WindowDescription& wanted) {
  // A refused create leaves every recorded field and createCount unchanged.
  if (failCreate) return false;
  description = wanted;
  created = true;
  ++createCount;
  title = wanted.titleUtf8;
  bounds = wanted.bounds;
  fullScreen = wanted.fullScreen;
  // A null icon clears any icon from an earlier create.
  SetIcon(wanted.icon);
  return true;
}

void HeadlessWindow::Destroy() {
  // A second Destroy does nothing and is not counted.
  if (!created) return;
  created = false;
  visible = false;
  ++destroyCount;
  timers_.Clear();
  queue_.clear();  // what was posted to the window goes with it
}

void HeadlessWindow::SetIcon(const IconImage* image) {
  if (image)
    icon = *image;
  else
    icon.reset();
}

void HeadlessWindow::SetFullScreen(bool value, const DisplayMode& mode) {
  fullScreen = value;
  // Switching changes the display the way a mode change does on a desktop.
  DisplayMode now = value ? mode : desktop;
  // For 800x600 the third field is 800 | (600 << 16) = 0x02580320. No due time is given, so the
  // next peek delivers it.
  Push(Message{MessageKind::DisplayChange, now.bitsPerPixel, now.width | (now.height << 16)});
}

Rect HeadlessWindow::ClientRect() {
  // Bounds 0,0,640,480 with margins 3,22,3,3 give the client rect 3,22,637,477.
  if (fullScreen) return bounds;
  Rect m = decoratedMargins;
  return Rect{bounds.left + m.left, bounds.top + m.top, bounds.right - m.right,
              bounds.bottom - m.bottom};
}

bool HeadlessWindow::CursorPosition(int& x, int& y) {
  x = cursorX;
  y = cursorY;
  return true;
}

void HeadlessWindow::WarpCursor(int x, int y) {
  if (cursorClip) {
    // Right and bottom are exclusive, so a clip of 0,0,640,480 keeps x within 0..639.
    x = std::clamp(x, cursorClip->left, cursorClip->right - 1);
    y = std::clamp(y, cursorClip->top, cursorClip->bottom - 1);
  }
  cursorX = x;
  cursorY = y;
}

void HeadlessWindow::ClipCursor(const Rect* area) {
  if (area)
    cursorClip = *area;
  else
    cursorClip.reset();
}

bool HeadlessWindow::PeekMessage(Message& out, bool remove) {
  uint32_t now = Now();
  // The queue is sorted, so only its front can be due. Queued messages win over timers that are
  // due at the same time.
  if (!queue_.empty() && int32_t(now - queue_.front().due) >= 0) {
    out = queue_.front().message;
    if (remove) queue_.pop_front();
    return true;
  }
  return timers_.Due(now, remove, out);
}

void HeadlessWindow::SetTimer(int id, int intervalMs) {
  timers_.Set(id, intervalMs, Now());
}

bool HeadlessWindow::Present(const void* pixels, int pitch, PixelLayout layout, int width,
                             int height, const Rect* source, const Rect* destination) {
  // Dropping the pending frame keeps a later Frame() from replacing this frame with an older
  // device frame.
  pending_.reset();
  return Show(pixels, pitch, layout, width, height, source, destination, false);
}

bool HeadlessWindow::PresentLent(const void* pixels, int pitch, PixelLayout layout, int width,
                                 int height, const Rect* source, const Rect* destination) {
  pending_.reset();
  return Show(pixels, pitch, layout, width, height, source, destination, true);
}

bool HeadlessWindow::Show(const void* pixels, int pitch, PixelLayout layout, int width, int height,
                          const Rect* source, const Rect* destination, bool lent) {
  if (failPresent || !created) {
    frame.EndLoan();  // the frame shown before stays; its lender may change those pixels now
    return false;
  }
  if (destination)
    frameDestination = *destination;
  else
    frameDestination.reset();
  Rect src = source ? *source : Rect{0, 0, width, height};
  // With a width of 640, a source of -10..700 becomes 0..640, and an inverted source gets zero
  // width.
  src.left = std::clamp(src.left, 0, width);
  src.right = std::clamp(src.right, src.left, width);
  src.top = std::clamp(src.top, 0, height);
  src.bottom = std::clamp(src.bottom, src.top, height);
  frameWidth = src.Width();
  frameHeight = src.Height();
  frame.Take(pixels, pitch, layout, src, lent);
  ++presentCount;
  return true;
}

bool HeadlessWindow::PresentPending(const PendingFrame& pending, const Rect* source,
                                    const Rect* destination) {
  if (!framesOnDemand) return Window::PresentPending(pending, source, destination);
  if (failPresent || !created) return false;
  // Everything but the pixels is known now.
  Rect src = source ? *source : Rect{0, 0, pending.width, pending.height};
  src.left = std::clamp(src.left, 0, pending.width);
  src.right = std::clamp(src.right, src.left, pending.width);
  src.top = std::clamp(src.top, 0, pending.height);
  src.bottom = std::clamp(src.bottom, src.top, pending.height);
  frameWidth = src.Width();
  frameHeight = src.Height();
  if (destination)
    frameDestination = *destination;
  else
    frameDestination.reset();
  // presentCount counts the frame now, although its pixels are read only when it settles.
  pending_ = pending;
  pendingSource_ = src;
  pendingDestination_ = frameDestination;
  ++presentCount;
  return true;
}

void HeadlessWindow::SettleFrame() {
  if (!pending_) return;
  const PendingFrame pending = std::move(*pending_);
  pending_.reset();
  std::vector<uint32_t> pixels;
  // A missing reader, a failed read and too few pixels all give the black frame.
  if (!pending.read || !pending.read(pixels) ||
      pixels.size() < size_t(pending.width) * size_t(pending.height)) {
    // The device could not give it: an empty (black) frame of the presented size.
    const std::vector<uint32_t> black(size_t(frameWidth) * size_t(frameHeight), 0xFF000000u);
    frame.Take(black.data(), frameWidth * 4, PixelLayout::X8R8G8B8, Rect{0, 0, frameWidth, frameHeight}, false);
    return;
  }
  // The read image is packed at four bytes a pixel, and pendingSource_ selects the part that was
  // presented.
  frame.Take(pixels.data(), pending.width * 4, PixelLayout::X8R8G8B8, pendingSource_, false);
}

const std::vector<uint32_t>& HeadlessWindow::Frame() {
  SettleFrame();
  return frame.Pixels();
}

}  // namespace qr::platform
