// Drawing strings: each glyph is a rectangle of its font's cache texture, tinted with the text
// colour; edged fonts draw the edge first, so the body is always on top.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/lifecycle.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/runtime_text.h"
#include "graphics/draw_graphic.h"
#include "graphics/draw_settings.h"
#include "graphics/device_start.h"
#include "graphics/software_screen.h"
#include "platform/encoding.h"
#include "qr.h"
#include "text/draw_string_memory.h"
#include "text/font_record.h"

namespace qr::text {
namespace {

// Size of the stack buffer the format functions write into; a formatted text keeps at most
// kFormatBuffer - 1 bytes (2047) plus its terminator.
constexpr int kFormatBuffer = 2048;


// Calls UpdateDiffuse only when the word changes, so a run of plain glyphs with one tint costs one
// update. An edged font switches between two tints and updates twice per glyph.
void SetBrightnessWord(uint32_t value) {
  graphics::DrawSettings& s = graphics::Draw();
  if (s.brightness == value) return;
  s.brightness = value;
  graphics::UpdateDiffuse();
}

// Saves brightness and blendGraphic and sets blendGraphic to -1 for the glyphs. The single
// restore() after the if/else puts both back on the success path and on both failure paths.
// Returns 0, or the WriteOwnLog result.
int DrawFromTexture(FontRecord& font, int x, int y, const unsigned char* text, int length, int colour,
                    int edgeColour) {
  graphics::DrawSettings& s = graphics::Draw();
  const uint32_t brightness = s.brightness;
  const int blendGraphic = s.blendGraphic;
  // Both tints come from the saved brightness, before the loop overwrites s.brightness with them.
  const uint32_t textTint = TextTint(colour, brightness), edgeTint = TextTint(edgeColour, brightness);
  s.blendGraphic = -1;
  auto restore = [&] {
    SetBrightnessWord(brightness);
    s.blendGraphic = blendGraphic;
  };

  int result = 0;
  // Glyphs must be prepared before CachedSlot is asked for any of them.
  if (PrepareGlyphs(font, text, length) < 0) {
    result = qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");
  } else {
    graphics::GraphicRecord* body = graphics::GetGraphic(font.cacheGraphic);
    graphics::GraphicRecord* edge = font.type & kTypeEdged ? graphics::GetGraphic(font.edgeGraphic) : nullptr;
    double pen = 0;
    // A null body graphic ends the loop at once, so nothing is drawn and 0 is returned.
    for (int i = 0; i < length && body;) {
      Character ch = ReadCharacter(font, text, i, length);
      i += ch.bytes;
      const GlyphSlot* slot = CachedSlot(font, ch.code);
      if (!slot) {
        result = qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");
        break;
      }
      // Spaces and zero-sized slots draw nothing, but still move the pen below.
      if (!IsSpace(ch.code) && (slot->width || slot->height)) {
        int srcX = CellLeft(font, slot->position), srcY = CellTop(font, slot->position);
        // The pen accumulates as a double and is truncated only to place each glyph, so the
        // truncation of one glyph is not carried into the next.
        int destX = x + int(pen) + slot->originX, destY = y + slot->offsetY;
        // The edge goes first at the same destination and source cell, so the body drawn next
        // covers it.
        if (edge) {
          SetBrightnessWord(edgeTint);
          graphics::DrawGraphicPart(edge, destX, destY, srcX, srcY, slot->width, slot->height, true);
        }
        SetBrightnessWord(textTint);
        graphics::DrawGraphicPart(body, destX, destY, srcX, srcY, slot->width, slot->height, true);
      }
      pen += slot->advance + font.spacing;
    }
  }
  restore();
  return result;
}

// A negative length means a NUL-terminated text. A null text is length 0 whatever length says.
int StringLength(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? int(std::strlen(text)) : length;
}

}  // namespace

// A colour value of the screen as a brightness word, scaled by the brightness in force.
uint32_t TextTint(int colour, uint32_t brightness) {
  int r = 0, g = 0, b = 0;
  SplitColor(colour, &r, &g, &b);
  // Each channel of the colour is scaled by the matching byte of brightness over 255, with integer
  // division. For example, red 200 at brightness red 128 gives 200*128/255 = 100.
  r = r * int((brightness >> 16) & 0xFF) / 255;
  g = g * int((brightness >> 8) & 0xFF) / 255;
  b = b * int(brightness & 0xFF) / 255;
  return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

int DrawString(int x, int y, const char* text, int length, int colour, int handle, int edgeColour) {
  length = StringLength(text, length);
  // Not started, an empty text or an empty clip area return 0 without a log line.
  if (!qr::core::Started() || length == 0 || graphics::Draw().clipEmpty) return 0;
  if (!GetFont(handle)) return qr::core::WriteOwnLog("フォントハンドル値が異常です\n");
  // The handle is checked again after the wait, and only the pointer taken after WaitWhileInactive
  // returns is used.
  core::WaitWhileInactive();
  FontRecord* font = GetFont(handle);
  if (!font) return qr::core::WriteOwnLog("フォントハンドル値が異常です\n");

  const graphics::DrawSettings& s = graphics::Draw();
  bool subtract = s.blendMode == 3;
  // Text starting at or right of the clip's right edge returns 0 early, only for subtract blending
  // with a texture font or when drawing to the front screen.
  if (((subtract && font->useTexture) || s.drawTarget == graphics::kFrontScreen) && x >= s.clip.right) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // A font without a cache texture goes to a memory path: through a temporary graphic on the
  // device, or into the target's memory image on the software path.
  if (!font->useTexture) {
    // A font whose cache texture could not be made keeps its cache in memory on either path.
    if (!graphics::SoftwarePath()) return DrawStringThroughGraphic(*font, x, y, bytes, length, colour, edgeColour);
    return DrawStringIntoMemoryImage(*font, x, y, bytes, length, colour, edgeColour);
  }
  // The cache texture is created on first use, here, before any glyph is drawn from it.
  if (CreateCacheTexture(*font) != 0) return qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");

  if (subtract && !graphics::Device().blendOpSupported) {
    int width = 0, height = 0;
    MeasureString(handle, text, length, &width, &height);
    // The emulation object is built from the measured box and lives until this return, so the draw
    // happens while it exists.
    graphics::SubtractEmulation emulation(x, y, x + width, y + height);
    return DrawFromTexture(*font, x, y, bytes, length, colour, edgeColour);
  }
  return DrawFromTexture(*font, x, y, bytes, length, colour, edgeColour);
}

int DrawWithDefaultFont(int x, int y, const char* text, int length, int colour, int edgeColour) {
  RefreshDefaultFont();
  return DrawString(x, y, text, length, colour, DefaultFontHandle(), edgeColour);
}

// Cuts a formatted text that filled the buffer at a character boundary: a lead byte whose trail
// did not fit goes too.
int CutAtCharacter(const char* text, int length) {
  if (core::Utf8Strings()) {
    // A sequence the cut left incomplete goes.
    int i = 0;
    while (i < length) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // The sequence length comes from the lead byte. Trail bytes (0x80-0xBF) and ASCII count as
      // one. With a 3-byte sequence at 2 and length 4, 2 + 3 > 4 stops the walk and the result is
      // 2.
      const int bytes = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (i + bytes > length) break;
      i += bytes;
    }
    return i;
  }
  int i = 0;
  while (i < length) {
    if (platform::IsCp932LeadByte(static_cast<unsigned char>(text[i]))) {
      // A CP932 lead byte in the last position lost its trail byte and is dropped.
      if (i + 1 >= length) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

}  // namespace qr::text

using namespace qr::text;

int DrawStringWithFont(int x, int y, const char* text, int colour, int fontHandle, int edgeColour) {
  return DrawString(x, y, text, -1, colour, fontHandle, edgeColour);
}

int DrawTextLine(int x, int y, const char* text, int colour, int edgeColour) {
  return DrawWithDefaultFont(x, y, text, -1, colour, edgeColour);
}

namespace {

// Formats into the buffer (kFormatBuffer bytes); a text too long is cut at a character boundary.
// The length written, or -1 when the format could not be used.
int FormatForDrawing(char* buffer, const char* format, va_list arguments) {
  // vsnprintf returns the full length the text would have. A value of kFormatBuffer or more means
  // the buffer holds only its first 2047 bytes, which are then cut at a character boundary.
  int written = std::vsnprintf(buffer, kFormatBuffer, format, arguments);
  if (written < 0) return -1;
  return written >= kFormatBuffer ? CutAtCharacter(buffer, kFormatBuffer - 1) : written;
}

}  // namespace

int DrawTextFormat(int x, int y, int colour, const char* format, ...) {
  if (!format) return 0;
  char buffer[kFormatBuffer];
  va_list arguments;
  va_start(arguments, format);
  int length = FormatForDrawing(buffer, format, arguments);
  va_end(arguments);
  if (length < 0) return 0;
  // The edge colour is always 0 here.
  return DrawWithDefaultFont(x, y, buffer, length, colour, 0);
}

int DrawFormatWithFont(int x, int y, int colour, int fontHandle, int edgeColour,
                       const char* format, ...) {
  // A null format draws nothing: 0 for a valid handle, -1 otherwise.
  if (!format) return GetFont(fontHandle) ? 0 : -1;
  char buffer[kFormatBuffer];
  va_list arguments;
  va_start(arguments, format);
  int length = FormatForDrawing(buffer, format, arguments);
  va_end(arguments);
  if (length < 0) return 0;
  return DrawString(x, y, buffer, length, colour, fontHandle, edgeColour);
}

int MeasureString(int fontHandle, const char* text, int length, int* width, int* height) {
  // -1 is the default font, as DrawTextLine draws with it.
  if (fontHandle == -1) {
    RefreshDefaultFont();
    fontHandle = DefaultFontHandle();
  }
  FontRecord* font = GetFont(fontHandle);
  if (!font) return -1;
  length = StringLength(text, length);
  // The texture is created as for drawing, so a font that fails here would also fail to draw.
  if (font->useTexture && CreateCacheTexture(*font) != 0) return -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  double pen = 0;
  // An empty text skips preparation and reports width 0 with the cell height.
  if (length > 0 && PrepareGlyphs(*font, bytes, length) < 0) return -1;
  for (int i = 0; i < length;) {
    Character ch = ReadCharacter(*font, bytes, i, length);
    i += ch.bytes;
    const GlyphSlot* slot = CachedSlot(*font, ch.code);
    if (!slot) return -1;
    pen += slot->advance + font->spacing;
  }
  if (width) *width = int(pen);
  // Height is one cell, whatever the text holds.
  if (height) *height = font->cellHeight;
  return 0;
}
