// Text from the host as the game's strings, and the copy of a game string into a caller's buffer.
#pragma once

#include <string>

namespace qr::input {

// Typed text (UTF-8) in the runtime's string encoding. Characters the encoding cannot hold are
// dropped; the first time that happens it is noted in the log. cursorCharacters, when not null,
// is a character offset in utf8 on entry and the matching byte offset in the result on return.
std::string TypedTextToGameString(const std::string& utf8, int* cursorCharacters);

// Copies text into out (size > 0), cut at a character boundary so that no two-byte character
// is split, and ends it with a zero. Returns the bytes copied.
int CopyCut(const std::string& text, char* out, int size);

}  // namespace qr::input
