/*
 * Turns UTF-8 typed text into game strings one UTF-8 sequence at a time, keeping each sequence as
 * it is or converting it through Utf8ToCp932Exactly and dropping what fails, while mapping a
 * character cursor to a byte offset. CopyCut fits a game string into a fixed buffer.
 */
#include "input/game_strings.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/runtime_text.h"
#include "input/input_state.h"
#include "platform/encoding.h"
#include "qr.h"

namespace qr::input {

namespace {

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string TypedTextToGameString(const std::string& utf8, int* cursorCharacters) {
  std::string out, piece, failed;
  int characters = 0;
  int cursorBytes = -1;
  int wantCursor = cursorCharacters ? *cursorCharacters : -1;
  for (size_t at = 0; at < utf8.size(); ++characters) {
    // The cursor's byte offset is taken before its character is appended; a cursor at or past the
    // last character leaves -1, which becomes out.size().
    if (characters == wantCursor) cursorBytes = int(out.size());
    size_t length = std::min(Utf8Length(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    if (core::Utf8Strings()) {
      out.append(utf8, at, length);  // a UTF-8 game takes the text as it is
    } else if (platform::Utf8ToCp932Exactly(utf8.substr(at, length), piece, failed)) {
      out += piece;
    } else if (!Input().typedTextDropNoted) {
      Input().typedTextDropNoted = true;
      qr::core::WriteOwnLog("入力された文字のうち Shift-JIS で表せないものを除きました\n");
    }
    at += length;
  }
  if (cursorCharacters) *cursorCharacters = cursorBytes < 0 ? int(out.size()) : cursorBytes;
  return out;
}

int CopyCut(const std::string& text, char* out, int size) {
  // room keeps one byte for the terminator. Example: "ab" followed by a two-byte character with
  // size 4 gives room 3; the character would end at byte 4, so only 2 bytes are copied.
  size_t room = size_t(size) - 1, used = 0;
  while (used < text.size()) {
    size_t step = std::min(core::CharacterLength(static_cast<unsigned char>(text[used])), text.size() - used);
    if (used + step > room) break;
    used += step;
  }
  std::memcpy(out, text.data(), used);
  out[used] = '\0';
  return int(used);
}

}  // namespace qr::input
