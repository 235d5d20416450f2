/*
 * Keeps the game's string encoding in one atomic and sends every conversion and byte scan through
 * it: Shift-JIS goes through the platform's CP932 routines, and UTF-8 passes text through
 * unchanged. SetStringEncoding is the only writer, and it calls the registered listener when the
 * value changes. DecodeUtf8 and ShiftJisToUnicode turn bytes into code points without looking at
 * the current choice.
 */
#include "core/runtime_text.h"

#include <iconv.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/encoding.h"
#include "qr.h"

namespace qr::core {

namespace {

std::atomic<int> encoding{0};  // SetStringEncoding's choice
void (*encodingListener)() = nullptr;

}  // namespace

// The relaxed load reads only the encoding value itself and orders no other memory.
StringEncoding StringEncodingInForce() { return StringEncoding(encoding.load(std::memory_order_relaxed)); }

void SetStringEncodingListener(void (*listener)()) { encodingListener = listener; }

std::string RuntimeTextToUtf8(const std::string& text) {
  if (StringEncodingInForce() == StringEncoding::Utf8) return text;
  return platform::Cp932ToUtf8(text);
}

std::string Utf8ToRuntimeText(const std::string& utf8) {
  if (StringEncodingInForce() == StringEncoding::Utf8) return utf8;
  return platform::Utf8ToCp932(utf8);
}

size_t CharacterLength(unsigned char lead) {
  if (StringEncodingInForce() == StringEncoding::ShiftJis)
    return platform::IsCp932LeadByte(lead) ? 2 : 1;
  // For UTF-8, lead bytes F0..F4 give 4, E0..EF give 3 and F5..FF fall back to 1. C2..DF give 2,
  // and ASCII, continuation bytes and C0/C1 give 1.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

bool IsDoubleByteLead(unsigned char c) { return !Utf8Strings() && platform::IsCp932LeadByte(c); }

std::string OwnText(const char* shiftJis) {
  if (!shiftJis) return std::string();
  if (!Utf8Strings()) return shiftJis;
  return platform::Cp932ToUtf8(shiftJis);
}

std::string ShiftJisNameToGame(const std::string& stored) {
  return Utf8Strings() ? platform::Cp932ToUtf8(stored) : stored;
}

bool GameToShiftJisName(const std::string& text, std::string& out) {
  if (!Utf8Strings()) {
    out = text;
    return true;
  }
  std::string failed;
  return platform::Utf8ToCp932Exactly(text, out, failed);
}

DecodedCharacter DecodeUtf8(const unsigned char* text, size_t i, size_t length) {
  const unsigned char c = text[i];
  if (c < 0x80) return DecodedCharacter{c, 1};
  int needed;
  char32_t value;
  char32_t smallest;
  if (c >= 0xC2 && c <= 0xDF) {
    needed = 1, value = c & 0x1F, smallest = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    needed = 2, value = c & 0x0F, smallest = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    needed = 3, value = c & 0x07, smallest = 0x10000;
  } else {
    return DecodedCharacter{kReplacementCharacter, 1};  // stray continuation, C0/C1, F5..FF
  }
  int read = 1;
  for (; read <= needed; ++read) {
    // A sequence cut off by `length` stops here, so the returned byte count never goes past the
    // end.
    if (i + size_t(read) >= length) break;
    const unsigned char next = text[i + size_t(read)];
    if ((next & 0xC0) != 0x80) break;
    value = value << 6 | (next & 0x3F);
    // An overlong form, a surrogate or a value past U+10FFFF is known by its second byte.
    if (read == 1) {
      // Shifts the partial value into its final place as if the missing bytes were zero. E0 80 80
      // gives top 0, below 0x800, so it is overlong. ED A0 80 gives 0xD800, a surrogate. E3 81 82
      // gives 0x3040 and goes on to decode U+3042 over 3 bytes.
      const char32_t top = value << (6 * (needed - 1));
      if (top < smallest || (top >= 0xD800 && top <= 0xDFFF) || top > 0x10FFFF) break;
    }
  }
  // `read` counts the bytes that looked valid, so E0 80 80 yields U+FFFD over 1 byte and the
  // caller resumes at the second byte.
  if (read <= needed) return DecodedCharacter{kReplacementCharacter, read};
  return DecodedCharacter{value, needed + 1};
}

char32_t ShiftJisToUnicode(unsigned code) {
  if (code < 0x80) return code;
  // Built once: every one- and two-byte code through iconv.
  static std::once_flag built;
  static std::unique_ptr<char32_t[]> table;
  std::call_once(built, [] {
    // make_unique value-initialises the array. Every code iconv cannot map therefore stays 0, and
    // so does every code if iconv_open fails.
    table = std::make_unique<char32_t[]>(65536);
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == iconv_t(-1)) return;
    auto convert = [&](unsigned key, const char* bytes, size_t count) {
      unsigned char out[8];
      char* in = const_cast<char*>(bytes);
      char* o = reinterpret_cast<char*>(out);
      size_t inLeft = count, outLeft = sizeof out;
      // Resets the conversion state so that one code's failure cannot affect the next code.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // A code is accepted only when all its input was consumed and exactly one four-byte UTF-32LE
      // unit came out.
      if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1) || inLeft != 0 || outLeft != 4) return;
      table[key] = char32_t(out[0] | out[1] << 8 | out[2] << 16 | unsigned(out[3]) << 24);
    };
    for (unsigned c = 0x80; c < 0x100; ++c) {
      if (platform::IsCp932LeadByte(static_cast<unsigned char>(c))) {
        for (unsigned t = 0x40; t <= 0xFC; ++t) {
          const char pair[2] = {char(c), char(t)};
          // The key keeps the first byte low and the second high, so c = 0x81 and t = 0x40 are
          // stored at 0x4081.
          convert(c + 256 * t, pair, 2);
        }
      } else {
        const char single[1] = {char(c)};
        convert(c, single, 1);
      }
    }
    iconv_close(cd);
  });
  // Codes of 65536 and above have no entry and give 0.
  return code < 65536 && table ? table[code] : 0;
}

}  // namespace qr::core

int SetStringEncoding(int encoding) {
  if (encoding != 0 && encoding != 1) return -1;
  // exchange returns the old value, so the listener runs only on a real change; setting 1 twice
  // calls it once.
  if (qr::core::encoding.exchange(encoding) != encoding && qr::core::encodingListener) qr::core::encodingListener();
  return 0;
}
