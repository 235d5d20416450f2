// The one door between the runtime's strings (the game's encoding: Shift-JIS unless the program
// chose UTF-8) and UTF-8 text meant for people and the host: save folders handed back to the
// game, log lines echoed to a terminal, line cutting at character boundaries.
#pragma once

#include <cstddef>
#include <string>

namespace qr::core {

enum class StringEncoding { ShiftJis = 0, Utf8 = 1 };

// The encoding game strings are in right now.
StringEncoding StringEncodingInForce();

// Game string -> UTF-8, and back; bytes that do not convert become '?'.
std::string RuntimeTextToUtf8(const std::string& text);
std::string Utf8ToRuntimeText(const std::string& utf8);

// The byte length of the character that starts with `lead` in the encoding in force (1 or 2 for
// Shift-JIS, 1 to 4 for UTF-8).
size_t CharacterLength(unsigned char lead);

}  // namespace qr::core
