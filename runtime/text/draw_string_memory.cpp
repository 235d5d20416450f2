// Drawing strings without the device: glyph pixels of the font's main-memory cache are written
// into the target's memory image, directly or through a screen-sized work image that is then
// blitted with the blend mode in force.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "graphics/draw_graphic.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_state.h"
#include "graphics/graphic_handles.h"
#include "graphics/software_screen.h"
#include "qr.h"
#include "text/draw_string_memory.h"

namespace qr::text {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb TintedColour(int colour, uint32_t brightness) {
  const uint32_t tint = TextTint(colour, brightness);
  return Rgb{int(tint >> 16 & 0xFF), int(tint >> 8 & 0xFF), int(tint & 0xFF)};
}

// Writes covered pixels of glyph cells into one memory image, clipped to a rectangle.
class GlyphWriter {
 public:
  GlyphWriter(graphics::MemoryImage& image, const graphics::MemoryRect& clip, Rgb text, Rgb edge)
      : image_(image), data_(*image.data), text_(text), edge_(edge) {
    clip_.left = std::max(clip.left, 0);
    clip_.top = std::max(clip.top, 0);
    clip_.right = std::min(clip.right, image.width);
    clip_.bottom = std::min(clip.bottom, image.height);
    textValue_ = Pack(text, 255);
    edgeValue_ = Pack(edge, 255);
  }

  uint32_t TextValue() const { return textValue_; }
  uint32_t EdgeValue() const { return edgeValue_; }

  // The cell of `slot` with its top-left at (x, y), by the cache's encoding.
  void WriteCell(const FontRecord& font, const GlyphSlot& slot, int x, int y) {
    const uint8_t* cell = font.softPixels + size_t(CellTop(font, slot.position)) * size_t(font.softPitch);
    const int left = std::max(x, clip_.left), right = std::min(x + slot.width, clip_.right);
    const int top = std::max(y, clip_.top), bottom = std::min(y + slot.height, clip_.bottom);
    for (int py = top; py < bottom; ++py) {
      const uint8_t* row = cell + size_t(py - y) * size_t(font.softPitch);
      for (int px = left; px < right; ++px) {
        const int cx = px - x;
        switch (font.type) {
          case 0:
            if (row[cx >> 3] & (0x80 >> (cx & 7))) Store(px, py, textValue_);
            break;
          case 1:
            if (row[cx] == 1) Store(px, py, textValue_);
            else if (row[cx] == 2) Store(px, py, edgeValue_);
            break;
          case 2:
            // Coverage level L is kept as L - 1 (0-15), the texture cache's 4-bit alpha.
            if (row[cx]) Store(px, py, Pack(text_, 17 * row[cx]));
            break;
          default:
            if (row[cx]) StoreEdged(px, py, row[cx] & 0x0F, row[cx] >> 4);
            break;
        }
      }
    }
  }

 private:
  uint32_t Pack(Rgb c, int alpha) const { return image::PackFormatColor(&data_.format, c.r, c.g, c.b, alpha); }

  void Store(int x, int y, uint32_t value) {
    uint8_t* p = image_.pixels + size_t(y) * size_t(data_.pitch) + size_t(x) * size_t(data_.bytesPerPixel);
    image::StorePixelWord(p, data_.bytesPerPixel, value);
  }

  // The body over its edge, as the device draws the edge first and the body on top; the
  // levels (0-15) of both are 4-bit alphas, as in the texture cache.
  void StoreEdged(int x, int y, int body, int edge) {
    const int bodyAlpha = 17 * body;
    const int edgeAlpha = 17 * edge;
    const int alpha = bodyAlpha + edgeAlpha * (255 - bodyAlpha) / 255;
    if (alpha == 0) return;
    const int edgeShare = edgeAlpha * (255 - bodyAlpha) / 255;
    auto mix = [&](int t, int e) { return (t * bodyAlpha + e * edgeShare + alpha / 2) / alpha; };
    Store(x, y, Pack(Rgb{mix(text_.r, edge_.r), mix(text_.g, edge_.g), mix(text_.b, edge_.b)}, alpha));
  }

  graphics::MemoryImage& image_;
  graphics::MemoryImageData& data_;
  graphics::MemoryRect clip_{};
  Rgb text_, edge_;
  uint32_t textValue_ = 0, edgeValue_ = 0;
};

// The per-character walk of string drawing, writing each glyph's cell.
int WriteString(FontRecord& font, GlyphWriter& writer, int x, int y, const unsigned char* text, int length) {
  double pen = 0;
  for (int i = 0; i < length;) {
    Character ch = ReadCharacter(font, text, i, length);
    i += ch.bytes;
    const GlyphSlot* cached = CachedSlot(font, ch.code);
    if (!cached) return qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");
    const GlyphSlot& slot = *cached;
    if (!IsSpace(ch.code) && (slot.width || slot.height))
      writer.WriteCell(font, slot, x + int(pen) + slot.originX, y + slot.offsetY);
    pen += slot.advance + font.spacing;
  }
  return 0;
}

// The box a prepared string covers from its pen's start.
void StringBox(FontRecord& font, const unsigned char* text, int length, int& width, int& height) {
  double pen = 0;
  for (int i = 0; i < length;) {
    Character ch = ReadCharacter(font, text, i, length);
    i += ch.bytes;
    const GlyphMapEntry& entry = GlyphEntry(font, ch.code);
    if (entry.cached) pen += entry.slot->advance + font.spacing;
  }
  width = int(pen) + font.cellWidth;  // the last glyph's box may reach past its advance
  height = font.cellHeight + 2 * font.edgeSize;
}

}  // namespace

int DrawStringIntoMemoryImage(FontRecord& font, int x, int y, const unsigned char* text, int length, int colour,
                              int edgeColour) {
  graphics::MemoryImage* target = graphics::CurrentTargetImage();
  if (!target) return qr::core::WriteOwnLog("メモリイメージへの文字の描画には対応していません\n");
  graphics::DrawSettings& s = graphics::Draw();
  const Rgb textColour = TintedColour(colour, s.brightness), edge = TintedColour(edgeColour, s.brightness);
  if (PrepareGlyphs(font, text, length) < 0) return qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");
  const graphics::MemoryRect clip{s.clip.left, s.clip.top, s.clip.right, s.clip.bottom};

  const bool antialiased = font.type & kTypeAntialiased;
  const bool direct = !antialiased && (s.blendMode == 0 || (s.blendMode == 1 && s.blendParam == 255));
  if (direct) {
    GlyphWriter writer(*target, clip, textColour, edge);
    return WriteString(font, writer, x, y, text, length);
  }

  // Through a work image: the string's box is cleared to a transparent value there, the string
  // written at the same place, and the box blitted onto the target with the blend mode.
  int width = 0, height = 0;
  StringBox(font, text, length, width, height);
  graphics::SoftwareScreen& screen = graphics::Software();
  graphics::MemoryImage& work = antialiased ? screen.workAlpha : screen.work;
  if (!graphics::IsMemoryImageValid(&work)) return qr::core::WriteOwnLog("メモリイメージへの文字の描画には対応していません\n");
  graphics::MemoryRect box{std::max(x, 0), std::max(y, 0), std::min(x + width, work.width), std::min(y + height, work.height)};
  box.left = std::max(box.left, clip.left);
  box.top = std::max(box.top, clip.top);
  box.right = std::min(box.right, clip.right);
  box.bottom = std::min(box.bottom, clip.bottom);
  if (box.left >= box.right || box.top >= box.bottom) return 0;

  GlyphWriter writer(work, box, textColour, edge);
  graphics::MemoryImageData& data = *work.data;
  uint32_t clear = 0;  // alpha 0 in the image with alpha
  if (!data.hasAlpha) {
    uint32_t key = data.transparentColour;
    while (key == writer.TextValue() || key == writer.EdgeValue()) key = (key + 1) & (data.kind == 0 ? 0xFFFF : 0xFFFFFF);
    data.transparentColour = key;
    clear = key;
  }
  graphics::ClearMemoryImage(&work, &box, clear);
  data.runTableValid = false;
  data.premultipliedValid = false;
  int result = WriteString(font, writer, x, y, text, length);

  graphics::MemoryImage part{};
  if (graphics::DeriveMemoryImage(&part, &work, box.left, box.top, box.right - box.left, box.bottom - box.top) == 0) {
    graphics::MemoryBlitState state = graphics::CurrentBlitState();
    state.brightness = 0xFFFFFF;  // the colours were tinted when written
    graphics::DrawMemoryImage(target, &part, box.left, box.top, true, nullptr, state);
    graphics::ReleaseMemoryImage(&part);
  }
  return result;
}

int DrawStringThroughGraphic(FontRecord& font, int x, int y, const unsigned char* text, int length, int colour,
                             int edgeColour) {
  graphics::DrawSettings& s = graphics::Draw();
  const Rgb textColour = TintedColour(colour, s.brightness), edge = TintedColour(edgeColour, s.brightness);
  if (PrepareGlyphs(font, text, length) < 0) return qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");
  int width = 0, height = 0;
  StringBox(font, text, length, width, height);
  // A glyph may start left of its pen or above the line; a cell's margin on every side keeps it.
  const int margin = font.cellWidth;
  width += 2 * margin;
  height += 2 * margin;

  image::BaseImage picture{};
  if (image::AllocArgb8ImagePixels(width, height, &picture) != 0) return qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");
  std::memset(picture.pixels, 0, size_t(picture.pitch) * size_t(height));
  graphics::MemoryImage view{};
  int result = graphics::CreateMemoryImage(&view, width, height, picture.pitch, 0, graphics::kMemoryImageColour32,
                                           false, true, false, picture.pixels);
  if (result == 0) {
    GlyphWriter writer(view, graphics::MemoryRect{0, 0, width, height}, textColour, edge);
    result = WriteString(font, writer, margin, margin, text, length);
    graphics::ReleaseMemoryImage(&view);
  }
  int handle = result == 0 ? graphics::CreateGraphicForImage(&picture, nullptr) : -1;
  if (handle >= 0 &&
      graphics::TransferImageToGraphic(handle, &picture, nullptr, graphics::TransferRect{0, 0, width, height}, 0, 0, 0,
                                       nullptr) == 0) {
    // The colours are tinted already; the picture is drawn at full brightness, as the glyphs of a
    // cache texture are, and gone before the call returns.
    const uint32_t brightness = s.brightness;
    const int blendGraphic = s.blendGraphic;
    s.blendGraphic = -1;
    s.brightness = 0xFFFFFF;
    graphics::UpdateDiffuse();
    DrawGraphic(x - margin, y - margin, handle, 1);
    graphics::FlushVertices();
    s.brightness = brightness;
    s.blendGraphic = blendGraphic;
    graphics::UpdateDiffuse();
  } else if (result == 0) {
    result = qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");
  }
  if (handle >= 0) graphics::DeleteGraphicHandle(handle);
  image::FreeImagePixels(&picture);
  return result;
}

}  // namespace qr::text
