// The one door between the runtime's strings (the game's encoding: Shift-JIS unless the program
// chose UTF-8 with SetStringEncoding) and UTF-8 text meant for people and the host: texts, paths,
// the window title, typed text, save folders handed back to the game, log lines echoed to a
// terminal, line cutting at character boundaries, and the characters fonts draw.
#pragma once

#include <cstddef>
#include <string>

namespace qr::core {

enum class StringEncoding { ShiftJis = 0, Utf8 = 1 };

// The encoding game strings are in right now.
StringEncoding StringEncodingInForce();
inline bool Utf8Strings() { return StringEncodingInForce() == StringEncoding::Utf8; }

// Called whenever the encoding changes (the font caches are keyed by the codes of the encoding).
void SetStringEncodingListener(void (*listener)());

// Game string -> UTF-8, and back; bytes that do not convert become '?'.
std::string RuntimeTextToUtf8(const std::string& text);
std::string Utf8ToRuntimeText(const std::string& utf8);

// The byte length of the character that starts with `lead` in the encoding in force (1 or 2 for
// Shift-JIS, 1 to 4 for UTF-8).
size_t CharacterLength(unsigned char lead);

// Whether the byte starts a two-byte character of the encoding in force, so that scans for
// separators and terminators step over its second byte. Never true in UTF-8: there every byte
// of a multi-byte character is 0x80 or above.
bool IsDoubleByteLead(unsigned char c);

// The runtime's own text (its messages, written in the sources as Shift-JIS) in the encoding in
// force: the same bytes in Shift-JIS, UTF-8 for a UTF-8 game. Every message the runtime makes is
// put through this once, where it is made, so that what reaches the log, the terminal or the
// game is in one encoding.
std::string OwnText(const char* shiftJis);

// A game's path as the Shift-JIS name an archive stores; false when a character has no
// Shift-JIS form (no archive can hold such a name).
bool GameToShiftJisName(const std::string& text, std::string& out);

// A Shift-JIS name an archive stores as the game's string (UTF-8 for a UTF-8 game).
std::string ShiftJisNameToGame(const std::string& stored);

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
