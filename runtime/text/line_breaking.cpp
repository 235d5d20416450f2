#include "text/line_breaking.h"

#include <algorithm>

namespace qr::text {

bool NeverStartsLine(char32_t c) {
  switch (c) {
    case U')': case U']': case U',': case U'.': case U'!': case U'?': case U':': case U';':
    case U'\u3001': case U'\u3002': case U'\uFF0C': case U'\uFF0E': case U'\u30FB': case U'\uFF1A':
    case U'\uFF1B': case U'\uFF1F': case U'\uFF01': case U'\uFF09': case U'\u300D': case U'\u300F':
    case U'\u3011': case U'\u3015': case U'\u3009': case U'\u300B':
    // small hiragana and katakana
    case U'\u3041': case U'\u3043': case U'\u3045': case U'\u3047': case U'\u3049': case U'\u3063':
    case U'\u3083': case U'\u3085': case U'\u3087': case U'\u308E':
    case U'\u30A1': case U'\u30A3': case U'\u30A5': case U'\u30A7': case U'\u30A9': case U'\u30C3':
    case U'\u30E3': case U'\u30E5': case U'\u30E7': case U'\u30EE':
    // prolonged sound mark and iteration marks
    case U'\u30FC': case U'\u309D': case U'\u309E': case U'\u30FD': case U'\u30FE':
      return true;
    default:
      break;
  }
  // Half-width forms: the ideographic full stop, closing bracket, comma and middle dot, the small
  // katakana and the prolonged sound mark (U+FF61, U+FF63..U+FF65, U+FF67..U+FF70).
  return c == 0xFF61 || (c >= 0xFF63 && c <= 0xFF65) || (c >= 0xFF67 && c <= 0xFF70);
}

bool NeverEndsLine(char32_t c) {
  switch (c) {
    case U'(': case U'[': case U'\uFF08': case U'\u300C': case U'\u300E': case U'\u3010': case U'\u3014':
    case U'\u3008': case U'\u300A': case U'\uFF62':
      return true;
    default:
      return false;
  }
}

bool BreaksAnywhere(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

namespace {

bool IsSpaceCharacter(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }

// Whether a line may end after `before` and the next begin with `after`.
bool MayBreakBetween(char32_t before, char32_t after) {
  if (IsSpaceCharacter(after)) return false;  // spaces stay with the line they end
  if (IsSpaceCharacter(before)) return true;
  if (NeverStartsLine(after) || NeverEndsLine(before)) return false;
  return BreaksAnywhere(before) || BreaksAnywhere(after);
}

}  // namespace

std::vector<BrokenLine> BreakLines(const std::vector<BreakCharacter>& text, int width) {
  std::vector<BrokenLine> lines;
  const int n = int(text.size());
  int start = 0;
  while (start < n) {
    int pen = 0;
    int opportunity = -1;  // the last place in this line where a new line may begin
    int end = start;       // the line is [start, end)
    int next = -1;         // where the next line begins
    for (; end < n; ++end) {
      const char32_t c = text[size_t(end)].character;
      if (c == U'\n') {
        next = end + 1;
        break;
      }
      if (end > start && MayBreakBetween(text[size_t(end) - 1].character, c)) opportunity = end;
      const int advance = text[size_t(end)].advance;
      const bool fits = pen + advance <= width;
      // Spaces and characters that may not start a line hang past the width.
      if (fits || end == start || IsSpaceCharacter(c) || NeverStartsLine(c)) {
        pen += advance;
        continue;
      }
      if (opportunity > start) {
        end = next = opportunity;
      } else if (end - 1 > start && NeverEndsLine(text[size_t(end) - 1].character)) {
        // A word broken between characters: an opening bracket goes on with what follows it.
        next = --end;
      } else {
        next = end;
      }
      break;
    }
    if (next < 0) next = end;
    lines.push_back(BrokenLine{start, end - start});
    start = next;
  }
  return lines;
}

}  // namespace qr::text
