// Which texture formats the device can use for each kind of graphic, tried in order of
// preference, each row logged with the format it settled on.
#include <initializer_list>

#include "core/log.h"
#include "core/runtime_text.h"
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "qr.h"

namespace qr::graphics {
namespace {

using platform::DeviceResult;
using platform::ResourceKind;
using platform::ResourceUsage;
using F = TextureFormat;

// A format to try, and the name written to the log when it is chosen.
struct Candidate {
  TextureFormat format;
  const char* name;
};

// Checks a format against the device's screen format. Plain and drawable use check it as a
// texture. A depth buffer checks it as a surface that must also pair with the screen.
bool Usable(TextureFormat format, ResourceUsage usage) {
  platform::GraphicsDevice* host = Host();
  TextureFormat screen = Device().formats.screen;
  // A depth format needs both checks: the device must offer it, and it must match the screen
  // format used as both display and render-target format.
  if (usage == ResourceUsage::DepthStencil)
    return platform::Succeeded(host->CheckDeviceFormat(screen, usage, ResourceKind::Surface, format)) &&
           platform::Succeeded(host->CheckDepthStencilMatch(screen, screen, format));
  return platform::Succeeded(host->CheckDeviceFormat(screen, usage, ResourceKind::Texture, format));
}

// The first usable candidate, or null.
const Candidate* FirstUsable(std::initializer_list<Candidate> candidates, ResourceUsage usage) {
  // Candidates are tried in list order, so the list order is the preference. The returned pointer
  // points into the caller's initializer list and is valid only while that list lives.
  for (const Candidate& c : candidates)
    if (Usable(c.format, usage)) return &c;
  return nullptr;
}

// A row that the device cannot do without: its line, or the failure message.
bool RequiredRow(int index, std::initializer_list<Candidate> candidates, ResourceUsage usage,
                 const char* line, const char* missing) {
  // With nothing usable, the entry is left as it was and the caller stops probing.
  const Candidate* found = FirstUsable(candidates, usage);
  if (!found) {
    qr::core::WriteOwnLog(missing);
    return false;
  }
  Device().formats.entries[index] = found->format;
  qr::core::WriteOwnLogFormat(line, found->name);
  return true;
}

// A drawable row: its line, or the message and an empty entry.
void DrawableRow(int index, std::initializer_list<Candidate> candidates, const char* line,
                 const char* missing) {
  const Candidate* found = FirstUsable(candidates, ResourceUsage::RenderTarget);
  if (!found) {
    Device().formats.entries[index] = F::Unknown;
    qr::core::WriteOwnLog(missing);
    return;
  }
  Device().formats.entries[index] = found->format;
  qr::core::WriteOwnLogFormat(line, found->name);
}

// Only R5G6B5 or X1R5G5B5 can reach the 16-bit entry, so any format other than R5G6B5 is named
// X1R5G5B5.
const char* NameOf16(TextureFormat format) {
  return format == F::R5G6B5 ? "Q_D3DFMT_R5G6B5" : "Q_D3DFMT_X1R5G5B5";
}

}  // namespace

// Fills the table in a fixed order because later rows copy earlier ones. The 32-bit fallback reads
// the 16-bit entry, the DXT fallbacks read the alpha-test 16 and alpha 32 entries, and the screen
// rows read the drawable and alpha-test rows. Returns -1 at the first required row with no usable
// format, leaving later entries unset. Drawable rows never fail.
int ProbeTextureFormats() {
  TextureFormatTable& t = Device().formats;
  const ResourceUsage plain = ResourceUsage::Plain;

  if (!RequiredRow(kFormatDepth, {{F::D16, "D3DFMT_D16"}, {F::D24X8, "D3DFMT_D24X8"}, {F::D32, "D3DFMT_D32"}},
                   ResourceUsage::DepthStencil, "Ｚバッファのフォーマットは %s です",
                   "使用できる Zバッファフォーマットが見つかりませんでした\n"))
    return -1;
  if (!RequiredRow(kFormatColour16, {{F::R5G6B5, "Q_D3DFMT_R5G6B5"}, {F::X1R5G5B5, "Q_D3DFMT_X1R5G5B5"}},
                   plain, "16bit カラーフォーマットは %s です",
                   "使用できる 16bit カラーフォーマットが見つかりませんでした\n"))
    return -1;
  // 32-bit colour is not required. Without X8R8G8B8 it shares the 16-bit format, for example
  // R5G6B5, and the log names that format.
  if (Usable(F::X8R8G8B8, plain)) {
    t.entries[kFormatColour32] = F::X8R8G8B8;
    qr::core::WriteOwnLogFormat("32bit カラーフォーマットは %s です", "Q_D3DFMT_X8R8G8B8");
  } else {
    t.entries[kFormatColour32] = t.entries[kFormatColour16];
    qr::core::WriteOwnLogFormat("32bit カラーフォーマットは %s です", NameOf16(t.entries[kFormatColour16]));
  }
  // The two alpha rows try the same two formats in opposite order of preference.
  if (!RequiredRow(kFormatAlpha16, {{F::A4R4G4B4, "Q_D3DFMT_A4R4G4B4"}, {F::A8R8G8B8, "Q_D3DFMT_A8R8G8B8"}},
                   plain, "アルファ付き 16bit カラーフォーマットは %s です",
                   "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n"))
    return -1;
  if (!RequiredRow(kFormatAlpha32, {{F::A8R8G8B8, "Q_D3DFMT_A8R8G8B8"}, {F::A4R4G4B4, "Q_D3DFMT_A4R4G4B4"}},
                   plain, "アルファ付き 32bit カラーフォーマットは %s です",
                   "使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n"))
    return -1;
  // Alpha-test rows prefer one-bit alpha for 16 bits and eight-bit alpha for 32 bits, then fall
  // back through the others.
  if (!RequiredRow(kFormatAlphaTest16,
                   {{F::A1R5G5B5, "Q_D3DFMT_A1R5G5B5"}, {F::A8R8G8B8, "Q_D3DFMT_A8R8G8B8"},
                    {F::A4R4G4B4, "Q_D3DFMT_A4R4G4B4"}},
                   plain, "アルファテスト用 16bit カラーフォーマットは %s です",
                   "使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n"))
    return -1;
  if (!RequiredRow(kFormatAlphaTest32,
                   {{F::A8R8G8B8, "Q_D3DFMT_A8R8G8B8"}, {F::A1R5G5B5, "Q_D3DFMT_A1R5G5B5"},
                    {F::A4R4G4B4, "Q_D3DFMT_A4R4G4B4"}},
                   plain, "アルファテスト用 32bit カラーフォーマットは %s です",
                   "使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n"))
    return -1;

  static const char* const kDxtLines[5] = {
      "ＤＸＴ１テクスチャフォーマットは%s", "ＤＸＴ２テクスチャフォーマットは%s",
      "ＤＸＴ３テクスチャフォーマットは%s", "ＤＸＴ４テクスチャフォーマットは%s",
      "ＤＸＴ５テクスチャフォーマットは%s"};
  static const char* const kDxtNames[5] = {" Q_D3DFMT_DXT1 です", " Q_D3DFMT_DXT2 です",
                                           " Q_D3DFMT_DXT3 です", " Q_D3DFMT_DXT4 です",
                                           " Q_D3DFMT_DXT5 です"};
  // Missing DXT support is never an error. DXT1 falls back to the alpha-test 16 entry, and DXT2 to
  // DXT5 fall back to the alpha 32 entry.
  for (int i = 0; i < 5; ++i) {
    // The five DXT formats are taken as consecutive values from DXT1, matching the entries
    // kFormatDxt1 + i.
    TextureFormat dxt = TextureFormat(int(F::DXT1) + i);
    if (Usable(dxt, plain)) {
      t.entries[kFormatDxt1 + i] = dxt;
      qr::core::WriteOwnLogFormat(kDxtLines[i], qr::core::OwnText(kDxtNames[i]).c_str());
    } else {
      // Without DXT the picture is decompressed into the nearest plain kind.
      t.entries[kFormatDxt1 + i] = t.entries[i == 0 ? kFormatAlphaTest16 : kFormatAlpha32];
      qr::core::WriteOwnLogFormat(kDxtLines[i], qr::core::OwnText("使えません").c_str());
    }
  }

  // When the screen is R5G6B5, the drawable 16-bit row tries that format first; otherwise it tries
  // X1R5G5B5 first. X8R8G8B8 is the last resort in both cases.
  if (t.screen == F::R5G6B5)
    DrawableRow(kFormatDrawable16,
                {{F::R5G6B5, "D3DFMT_R5G6B5"}, {F::X1R5G5B5, "D3DFMT_R5G5B5"}, {F::X8R8G8B8, "Q_D3DFMT_X8R8G8B8"}},
                "描画用 16bit カラーフォーマットは %s です",
                "使用できる描画用 16bit カラーフォーマットがありませんでした\n");
  else
    DrawableRow(kFormatDrawable16,
                {{F::X1R5G5B5, "Q_D3DFMT_R5G5B5"}, {F::R5G6B5, "Q_D3DFMT_R5G6B5"}, {F::X8R8G8B8, "Q_D3DFMT_X8R8G8B8"}},
                "描画用 16bit カラーフォーマットは %s です",
                "使用できる描画用 16bit カラーフォーマットがありませんでした\n");
  // A drawable row with no usable format is left Unknown, and probing goes on.
  DrawableRow(kFormatDrawable32,
              {{F::X8R8G8B8, "Q_D3DFMT_X8R8G8B8"}, {F::R5G6B5, "D3DFMT_R5G6B5"}, {F::X1R5G5B5, "D3DFMT_R5G5B5"}},
              "描画用 32bit カラーフォーマットは %s です",
              "使用できる描画用 32bit カラーフォーマットがありませんでした\n");
  DrawableRow(kFormatDrawableAlpha32, {{F::A8R8G8B8, "Q_D3DFMT_A8R8G8B8"}, {F::A4R4G4B4, "D3DFMT_A4R4G4B4"}},
              "描画用アルファ付き 32bit カラーフォーマットは %s です",
              "使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n");

  // A 32-bit screen setting makes the screen rows copy the 32-bit drawable and alpha-test entries.
  // Any other depth, for example 16, copies the 16-bit ones, including an Unknown drawable entry.
  bool deep = Screen().colourBits == 32;
  t.entries[kFormatDrawableScreen] = t.entries[deep ? kFormatDrawable32 : kFormatDrawable16];
  t.entries[kFormatAlphaTestScreen] = t.entries[deep ? kFormatAlphaTest32 : kFormatAlphaTest16];
  return 0;
}

}  // namespace qr::graphics
