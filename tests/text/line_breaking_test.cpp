// Where wrapped text breaks: a table of paragraphs with the lines they give. Every character
// here advances 1 unit, and Japanese and Chinese ones (and their full-width forms) 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/line_breaking.h"

namespace {

// Works out the sequence length from the lead byte alone: below 0x80 one byte, from 0xF0 four,
// from 0xE0 three, otherwise two. The mask keeps the lead's payload bits, so for "あ" (E3 81 82) it
// is 0x03, then (0x03 << 6 | 0x01) << 6 | 0x02 gives 0x3042. The input is taken as well-formed
// UTF-8.
std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) v = v << 6 | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
    out.push_back(v);
    i += size_t(n);
  }
  return out;
}

// Writes one, two or three bytes by range; every character in the table below fits in three.
std::string Encode(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | c >> 6)), out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | c >> 12)), out.push_back(char(0x80 | (c >> 6 & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The lines of the text at the width, joined by "|".
std::string Lines(const std::string& utf8, int width) {
  std::u32string text = Decode(utf8);
  std::vector<qr::text::BreakCharacter> characters;
  for (char32_t c : text)
    characters.push_back({c, c == U'\n' ? 0 : (c >= 0x2E80 && !(c >= 0xFF61 && c <= 0xFF9F)) ? 2 : 1});
  std::string out;
  bool first = true;
  // Each line is a start index and a count in the character list. Characters and decoded code
  // points correspond one to one, so the same range cut from the decoded text is that line's text.
  for (const qr::text::BrokenLine& line : qr::text::BreakLines(characters, width)) {
    // The separator goes before every line but the first. An empty line between two line feeds
    // therefore shows as "||", and no lines at all give "".
    if (!first) out += '|';
    out += Encode(text.substr(size_t(line.first), size_t(line.count)));
    first = false;
  }
  return out;
}

struct Case {
  const char* name;
  const char* text;
  int width;
  const char* lines;
};

TEST(LineBreaking, ParagraphsBreakByTheRules) {
  const Case cases[] = {
      {"latin words at spaces", "hello big world", 9, "hello big |world"},
      {"spaces hang at a line's end", "ab    cd", 3, "ab    |cd"},
      {"a word longer than the line", "abcdefghij", 4, "abcd|efgh|ij"},
      {"a long word after a short one", "a bcdefgh", 4, "a |bcde|fgh"},
      {"line feeds", "a b\nc\n\nd", 10, "a b|c||d"},
      {"a final line feed adds no line", "ab\n", 10, "ab"},
      {"a leading line feed", "\nab", 10, "|ab"},
      {"japanese between any characters", "あいうえお", 4, "あい|うえ|お"},
      {"a full stop hangs", "あい。うえ", 4, "あい。|うえ"},
      {"two closings hang together", "あい」。う", 4, "あい」。|う"},
      {"a comma hangs", "あい、う", 4, "あい、|う"},
      {"small kana hang", "あいっう", 4, "あいっ|う"},
      {"small katakana hang", "アイャウ", 4, "アイャ|ウ"},
      {"the prolonged sound mark hangs", "ケーキー", 4, "ケー|キー"},
      {"the prolonged sound mark at the edge", "アイーウ", 4, "アイー|ウ"},
      {"iteration marks hang", "いすゞき", 4, "いすゞ|き"},
      {"half-width forms hang", "ｱｲ｡ｳ", 2, "ｱｲ｡|ｳ"},
      {"half-width small katakana hang", "ｱｲｯｳ", 2, "ｱｲｯ|ｳ"},
      {"an opening bracket moves on", "あい「う」", 6, "あい|「う」"},
      {"an opening bracket at the edge", "あ「いう", 4, "あ|「い|う"},
      {"latin opening bracket in a long word", "abc(def", 4, "abc|(def"},
      {"ascii closing punctuation hangs", "word.", 4, "word."},
      {"ascii closing after a space break", "one two!", 6, "one |two!"},
      {"latin then japanese", "abc あいう", 6, "abc あ|いう"},
      {"a latin word after japanese moves whole", "あいabc", 5, "あい|abc"},
      {"a latin word inside japanese", "あword", 4, "あ|word"},
      {"a full-width space hangs", "あい\u3000う", 4, "あい\u3000|う"},
      {"a box narrower than one character", "abc", 0, "a|b|c"},
      {"a narrow box of japanese", "あいう", 1, "あ|い|う"},
      {"the empty text", "", 10, ""},
  };
  // For example, "あい。うえ" at width 4: あ and い fill the 4 units, and 。 stays on their line past the
  // edge, giving "あい。|うえ". The case name is printed when a case fails.
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.name;
}

}  // namespace
