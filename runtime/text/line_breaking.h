// Where wrapped text breaks its lines: at line feeds, between Latin words at spaces, between any
// two Japanese or Chinese characters, keeping closing punctuation and small kana off the start
// of a line and opening punctuation off its end.
#pragma once

#include <vector>

namespace qr::text {

struct BreakCharacter {
  char32_t character;  // Unicode
  int advance;         // pixels the pen moves
};

// A line: characters [first, first + count) of the text. A line feed ending a line is not part
// of it; spaces at a wrapped line's end are (they hang past the width without counting).
struct BrokenLine {
  int first;
  int count;
};

// The lines of a text wrapped to `width` pixels. Each "\n" ends a line; a text ending in "\n"
// has no empty line after it. A line holds at least one character, however narrow the width.
std::vector<BrokenLine> BreakLines(const std::vector<BreakCharacter>& text, int width);

// The classes the rules above use.
bool NeverStartsLine(char32_t c);  // closing punctuation, small kana, prolonged sound marks
bool NeverEndsLine(char32_t c);    // opening punctuation
bool BreaksAnywhere(char32_t c);   // Japanese, Chinese and Korean characters and their punctuation

}  // namespace qr::text
