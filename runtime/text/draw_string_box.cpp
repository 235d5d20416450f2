// Wrapped text: a string laid out in lines to a box's width by the line breaking rules, each
// line drawn as a string of its own, clipped to the box.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/lifecycle.h"
#include "core/log.h"
#include "graphics/draw_settings.h"
#include "qr.h"
#include "text/font_record.h"
#include "text/line_breaking.h"

namespace qr::text {
namespace {

struct BoxLayout {
  std::vector<BreakCharacter> characters;
  std::vector<int> offsets;  // byte offset of each character, and the text's length last
  std::vector<BrokenLine> lines;
};

// The characters of the text with their advances, and its lines at `width`. -1 when the glyph
// cache cannot give the advances.
int LayOut(FontRecord& font, const char* text, int width, BoxLayout& layout) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
  const int length = int(std::strlen(reinterpret_cast<const char*>(bytes)));
  if (length == 0) return 0;
  if (font.useTexture && CreateCacheTexture(font) != 0) return -1;
  if (PrepareGlyphs(font, bytes, length) < 0) return -1;
  for (int i = 0; i < length;) {
    const Character ch = ReadCharacter(font, bytes, i, length);
    int advance = 0;
    if (ch.code != '\n') {
      const GlyphSlot* slot = CachedSlot(font, ch.code);
      if (!slot) return -1;
      advance = slot->advance + font.spacing;
    }
    layout.characters.push_back(BreakCharacter{ch.code == '\n' ? U'\n' : UnicodeOf(ch.code), advance});
    layout.offsets.push_back(i);
    i += ch.bytes;
  }
  layout.offsets.push_back(length);
  layout.lines = BreakLines(layout.characters, std::max(0, width));
  return 0;
}

}  // namespace
}  // namespace qr::text

using namespace qr::text;

int MeasureStringInBox(int width, const char* text, int fontHandle, int lineSpacing, int* lines, int* height) {
  FontRecord* font = GetFont(fontHandle);
  if (!font) return -1;
  BoxLayout layout;
  if (LayOut(*font, text, width, layout) != 0) return -1;
  const int count = int(layout.lines.size());
  if (lines) *lines = count;
  if (height) *height = count * (font->size + lineSpacing);
  return 0;
}

int DrawStringInBox(int x1, int y1, int x2, int y2, const char* text, int colour, int fontHandle, int edgeColour,
                    int lineSpacing) {
  FontRecord* font = GetFont(fontHandle);
  if (!font) return -1;
  BoxLayout layout;
  if (LayOut(*font, text, x2 - x1, layout) != 0) return qr::core::WriteOwnLog("テキストキャッシュの作成に失敗しました");
  const int count = int(layout.lines.size());
  if (!qr::core::Started() || count == 0 || y2 <= y1 || x2 <= x1) return count;

  // The box within the clip area in force; hanging punctuation may reach one cell past its
  // right edge rather than be cut off.
  qr::graphics::DrawSettings& s = qr::graphics::Draw();
  if (s.clipEmpty) return count;
  const int saved[4] = {s.rawClip[0], s.rawClip[1], s.rawClip[2], s.rawClip[3]};
  const int left = std::max(x1, s.clip.left), top = std::max(y1, s.clip.top);
  const int right = std::min(x2 + font->cellWidth, s.clip.right), bottom = std::min(y2, s.clip.bottom);
  if (left >= right || top >= bottom) return count;
  SetClipArea(left, top, right, bottom);

  const int lineHeight = font->size + lineSpacing;
  int result = 0;
  for (int i = 0; i < count && result == 0; ++i) {
    const int y = y1 + i * lineHeight;
    if (y >= bottom) continue;
    if (y + font->cellHeight <= top) continue;
    const BrokenLine& line = layout.lines[size_t(i)];
    const int from = layout.offsets[size_t(line.first)];
    const int to = layout.offsets[size_t(line.first + line.count)];
    if (to > from) result = DrawString(x1, y, text + from, to - from, colour, fontHandle, edgeColour);
  }
  SetClipArea(saved[0], saved[1], saved[2], saved[3]);
  return result == 0 ? count : -1;
}
