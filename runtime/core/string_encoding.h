// The encoding of every string the runtime takes from the game or gives back to it (texts,
// paths, the window title, typed text, the log): Shift-JIS unless the game chose UTF-8. This is
// the one place that knows the choice; everything that crosses to the host converts here.
#pragma once

#include <cstddef>
#include <string>

namespace qr::core {

enum class StringEncoding { ShiftJis = 0, Utf8 = 1 };

StringEncoding CurrentStringEncoding();
inline bool Utf8Strings() { return CurrentStringEncoding() == StringEncoding::Utf8; }

// Called whenever the encoding changes (the font caches are keyed by the codes of the encoding).
void SetStringEncodingListener(void (*listener)());

// Whether the byte starts a two-byte character of the encoding in force, so that scans for
// separators and terminators step over its second byte. Never true in UTF-8: there every byte
// of a multi-byte character is 0x80 or above.
bool IsDoubleByteLead(unsigned char c);

// A game's string as the host's UTF-8, and back. Bytes that do not convert become '?'.
std::string GameToHostText(const std::string& text);
std::string HostToGameText(const std::string& utf8);
// A game's path as the Shift-JIS name an archive stores; false when a character has no
// Shift-JIS form (no archive can hold such a name).
bool GameToShiftJisName(const std::string& text, std::string& out);

// One character of a UTF-8 string: its code point and its length in bytes (at least 1, never
// past `length`). A cut-off sequence, an overlong form, a surrogate, a value past U+10FFFF or a
// stray continuation byte reads as U+FFFD, advancing over the longest valid-looking prefix.
struct DecodedCharacter {
  char32_t codePoint;
  int bytes;
};
constexpr char32_t kReplacementCharacter = 0xFFFD;
DecodedCharacter DecodeUtf8(const unsigned char* text, size_t i, size_t length);

// The Unicode character of a Shift-JIS code (one byte, or lead + 256 x trail); 0 when it has none.
char32_t ShiftJisToUnicode(unsigned code);

}  // namespace qr::core
