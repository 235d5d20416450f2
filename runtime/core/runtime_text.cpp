#include "core/runtime_text.h"

#include "platform/encoding.h"

namespace qr::core {

// Game strings are Shift-JIS; a program that chooses UTF-8 strings changes only this answer.
StringEncoding StringEncodingInForce() { return StringEncoding::ShiftJis; }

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
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace qr::core
