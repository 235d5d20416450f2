// qrimg: looks at pictures the way the runtime sees them.
//   qrimg info FILE            which decoder took the file, and the picture's format
//   qrimg decode FILE OUT.png  the decoded picture as 8-bit RGBA PNG (--alpha: with its _a file)
//   qrimg show FILE            the picture in a window (--transparent: over a checkerboard;
//                              --software: drawn without the graphics device)
//   qrimg text TEXT OUT.png    a string drawn with a font, as PNG (see qrimg_text.cpp)
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file/stream_reader.h"
#include "graphics/graphic_handles.h"
#include "image/image_decoders.h"
#include "platform/encoding.h"
#include "qr.h"
#include "qrimg_text.h"

namespace {

// Printed to standard output with exit status 0 for --help or -h, and to standard error with exit
// status 2 when the arguments fit no command.
const char* kUsage =
    "usage: qrimg info FILE\n"
    "       qrimg decode [--alpha] FILE OUT.png\n"
    "       qrimg show [--transparent] [--software] [--device gl|cpu|software] FILE\n"
    "       qrimg text TEXT OUT.png [--size N] [--type T] [--edge E] [--face NAME]\n"
    "                  [--colour RRGGBB] [--edge-colour RRGGBB]\n"
    "\n"
    "info    prints which decoder accepted the file (BMP, JPEG, PNG, BGRA, TGA, DDS), its width,\n"
    "        height, colour bits, the red, green, blue and alpha masks, whether it is paletted,\n"
    "        its compression and its mip count.\n"
    "decode  writes the decoded picture as 8-bit RGBA PNG, alpha 255 where the picture has no\n"
    "        alpha channel. --alpha applies the companion file named like FILE with _a before\n"
    "        its extension the way a graphic upload does: its red channel becomes the alpha.\n"
    "show    opens a window showing the picture as a game would draw it; --transparent draws it\n"
    "        with its transparency over a checkerboard; --software draws it without the graphics\n"
    "        device, through the software renderer; --device picks the OpenGL device, the CPU\n"
    "        device or the software renderer. Escape or closing the window ends it.\n"
    "text    draws TEXT (UTF-8) with a font made by CreateFontToHandle (size 16, type 0: plain,\n"
    "        1: edged, 2: anti-aliased, 3: both; edge 1; the default face; white on a black\n"
    "        edge) onto a transparent canvas and writes it as 8-bit RGBA PNG, exactly the\n"
    "        string's box: its width by the font's cell height. A character Shift-JIS cannot\n"
    "        express is refused.\n"
    "\n"
    "An undecodable or missing file gives one line on standard error and exit status 1.\n";

// Pairs each decoder with a printable name, so Info can report which decoder accepted the file.
struct NamedDecoder {
  const char* name;
  qr::image::ImageDecoder decode;
};
// The order matters: Decode tries these decoders top to bottom and stops at the first that returns
// 0, so a file two decoders accept is reported under the earlier one.
const NamedDecoder kDecoders[] = {
    {"BMP", qr::image::DecodeBmp},   {"JPEG", qr::image::DecodeJpeg}, {"PNG", qr::image::DecodePng},
    {"BGRA", qr::image::DecodeBgra}, {"TGA", qr::image::DecodeTga},   {"DDS", qr::image::DecodeDds},
};

// Reads the whole file in binary mode; it returns false only when the file cannot be opened.
bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream buffer;
  buffer << file.rdbuf();
  bytes = buffer.str();
  return true;
}

// Decodes with the chain's decoders in the chain's order; the name of the one that took it.
const char* Decode(const std::string& bytes, qr::image::BaseImage& image) {
  // A new memory reader is opened for each attempt, so every decoder starts at the first byte,
  // however far a rejecting decoder read.
  for (const NamedDecoder& d : kDecoders) {
    qr::file::StreamReader reader;
    // If the memory reader cannot be opened, the whole search ends with nullptr rather than trying
    // the next decoder.
    if (!qr::file::OpenMemoryReader(bytes.data(), bytes.size(), reader)) return nullptr;
    // Each decoder starts from an all-zero image, so fields left by a decoder that rejected the
    // file do not carry into the next attempt.
    std::memset(&image, 0, sizeof image);
    int result = d.decode(reader, &image);
    reader.Close();
    // On success the image stays filled, and the caller must release its pixels with
    // FreeImagePixels.
    if (result == 0) return d.name;
  }
  return nullptr;
}

int Info(const std::string& path) {
  std::string bytes;
  // The comma operator prints the message and then yields 1 as the exit status; the other error
  // returns use the same pattern.
  if (!ReadFile(path, bytes)) return std::fprintf(stderr, "qrimg: cannot read %s\n", path.c_str()), 1;
  qr::image::BaseImage image;
  const char* decoder = Decode(bytes, image);
  if (!decoder) return std::fprintf(stderr, "qrimg: %s: no decoder accepts this file\n", path.c_str()), 1;
  const qr::image::ColorFormat& f = image.format;
  // Indexed by the compression value; a value above 5 prints "unknown", and for example
  // compression 3 prints "DXT3".
  static const char* const kCompression[] = {"none", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
  std::printf("decoder: %s\n", decoder);
  std::printf("width: %d\nheight: %d\n", image.width, image.height);
  std::printf("colour bits: %d\n", f.colorBits);
  std::printf("masks: red %08X green %08X blue %08X alpha %08X\n", f.redMask, f.greenMask, f.blueMask, f.alphaMask);
  std::printf("paletted: %s\n", qr::image::IsPaletteFormat(f) ? "yes" : "no");
  std::printf("compression: %s\n", f.compression <= 5 ? kCompression[f.compression] : "unknown");
  std::printf("mips: %d\n", image.mipCount);
  qr::image::FreeImagePixels(&image);
  return 0;
}

// This overload uses the runtime's own file loading rather than the in-memory decoder chain, and
// hands the loaders the CP932 form of the UTF-8 path.
int Decode(const std::string& path, const std::string& out, bool withAlpha) {
  std::string sjis = qr::platform::Utf8ToCp932(path);
  qr::image::BaseImage image{}, alpha{};
  // A negative result is a failure. With --alpha, only a result of 0 counts as the companion alpha
  // having been loaded; any other non-negative result writes the picture without it, and alpha is
  // neither read nor freed.
  int loaded = withAlpha ? qr::image::LoadImageWithAlpha(sjis.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0)
                         : qr::image::LoadImageFile(sjis.c_str(), nullptr, 0, 0, 0, 0, &image, nullptr, nullptr);
  if (loaded < 0) return std::fprintf(stderr, "qrimg: %s: cannot be decoded\n", path.c_str()), 1;
  bool hasAlpha = withAlpha && loaded == 0;
  // DXT-compressed pictures are expanded to plain pixels first, so ConvertPixels always receives
  // uncompressed source rows.
  if (image.format.compression != 0) qr::image::DecodeDxtImage(&image);
  qr::image::BaseImage rgba{};
  // The destination is an ARGB8 buffer of the same size as the picture; this allocation's result
  // is not checked.
  qr::image::AllocArgb8ImagePixels(image.width, image.height, &rgba);
  qr::image::PixelConversion c;
  c.destPixels = rgba.pixels;
  c.destPitch = rgba.pitch;
  c.destFormat = &rgba.format;
  c.sourcePixels = image.pixels;
  c.sourcePitch = image.pitch;
  c.sourceFormat = &image.format;
  // The alpha fields are set only when the companion was loaded, so its red channel becomes the
  // alpha only in that case.
  if (hasAlpha) {
    c.alphaPixels = alpha.pixels;
    c.alphaPitch = alpha.pitch;
    c.alphaFormat = &alpha.format;
  }
  // Right and bottom span the full width and height, so the whole picture is converted.
  c.right = image.width;
  c.bottom = image.height;
  int converted = qr::image::ConvertPixels(c);
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(rgba.width);
  png.height = png_uint_32(rgba.height);
  png.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words, little-endian
  // If the conversion fails, the write is skipped and written stays 0, so a conversion failure is
  // reported with the same "cannot write" message as a failed PNG write.
  int written = converted >= 0 ? png_image_write_to_file(&png, out.c_str(), 0, rgba.pixels, rgba.pitch, nullptr) : 0;
  qr::image::FreeImagePixels(&rgba);
  qr::image::FreeImagePixels(&image);
  // The alpha image is freed only when it was loaded, which matches the condition under which it
  // was used.
  if (hasAlpha) qr::image::FreeImagePixels(&alpha);
  if (!written) return std::fprintf(stderr, "qrimg: cannot write %s\n", out.c_str()), 1;
  return 0;
}

// A checkerboard graphic the size of the screen, for seeing transparency.
int Checkerboard(int width, int height) {
  // The board is XRGB8; a failed allocation returns -1, the same value as a failed graphic.
  qr::image::BaseImage board{};
  if (qr::image::AllocXrgb8ImagePixels(width, height, &board) != 0) return -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The squares are 16 pixels and alternate two opaque greys. For example, at (20,5): 20/16 +
      // 5/16 = 1 + 0 = 1, which is odd, so the pixel is the lighter 0xFFC8C8C8. At (40,5) the sum
      // is 2, which is even, so it is 0xFF989898.
      uint32_t p = ((x / 16 + y / 16) & 1) ? 0xFFC8C8C8u : 0xFF989898u;
      // Each row begins at y times the pitch, so any padding past width*4 bytes is left untouched.
      std::memcpy(board.pixels + size_t(y) * size_t(board.pitch) + size_t(x) * 4, &p, 4);
    }
  // The pixels are transferred only when the graphic was created. The handle, possibly -1, is
  // returned as it is, and Show skips drawing a -1 board.
  int handle = qr::graphics::CreateGraphicForImage(&board, nullptr);
  if (handle != -1)
    qr::graphics::TransferImageToGraphic(handle, &board, nullptr, qr::graphics::TransferRect{0, 0, width, height}, 0,
                                         0, 0, nullptr);
  qr::image::FreeImagePixels(&board);
  return handle;
}

// device: "" chooses, else gl, cpu or software.
int Show(const std::string& path, bool transparent, bool software, const std::string& device) {
  std::string sjis = qr::platform::Utf8ToCp932(path);
  qr::image::BaseImage image{};
  if (qr::image::LoadImageFile(sjis.c_str(), nullptr, 0, 0, 0, 0, &image, nullptr, nullptr) != 0)
    return std::fprintf(stderr, "qrimg: %s: cannot be decoded\n", path.c_str()), 1;
  // The picture is decoded here only to learn its size, then freed. The window is at least 64 by
  // 64, so a 16x16 picture gets a 64x64 window.
  int width = std::max(image.width, 64), height = std::max(image.height, 64);
  qr::image::FreeImagePixels(&image);

  // These settings are all issued before RuntimeInit, the call whose failure is reported as being
  // unable to open a window.
  SetLogFileEnabled(0);
  SetScreenMode(width, height, 32, 0);
  // When the path has no '/', find_last_of returns npos, and npos + 1 wraps to 0, so the title
  // uses the whole path.
  std::string title = "qrimg - " + path.substr(path.find_last_of('/') + 1);
  SetWindowTitleText(qr::platform::Utf8ToCp932(title).c_str());
  ChangeWindowMode(1);
  // --software and --device software both turn off hardware rendering. Because these are separate
  // checks, --software combined with --device gl or cpu applies both settings.
  if (software || device == "software") SetHardwareRendering(0);
  if (device == "gl") SetGraphicsDeviceKind(1);
  if (device == "cpu") SetGraphicsDeviceKind(2);
  if (RuntimeInit() != 0) return std::fprintf(stderr, "qrimg: cannot open a window\n"), 1;
  SetDrawTarget(-2);
  // The runtime loads the picture itself, after initialisation, from the same CP932 path; the
  // handle is not checked.
  int picture = LoadGraphic(sjis.c_str(), 0);
  int board = transparent ? Checkerboard(width, height) : -1;
  // Per the usage, the loop ends when PumpMessages reports the window closing or when
  // IsKeyPressed(1) is true for Escape. The 16 ms sleep paces it at roughly 60 frames a second.
  while (PumpMessages() == 0 && !IsKeyPressed(1)) {
    ClearScreen();
    if (board != -1) DrawGraphic(0, 0, board, 0);
    // The board is drawn first and the picture over it; the last argument asks for transparency
    // only with --transparent.
    DrawGraphic(0, 0, picture, transparent ? 1 : 0);
    FlipScreen();
    SleepMilliseconds(16);
  }
  RuntimeEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The text command is handed off before flag parsing, so its own options such as --size never
  // reach the loop below.
  if (!args.empty() && args[0] == "text") return TextCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  bool alpha = false, transparent = false, software = false;
  std::string device;
  std::vector<std::string> plain;
  // Flags may appear anywhere among the arguments; everything else is kept, in order, as
  // positional words.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--device") {
      // --device given as the last argument leaves device empty, which the check below rejects
      // with exit status 2.
      device = i + 1 < args.size() ? args[++i] : "";
      if (device != "gl" && device != "cpu" && device != "software") {
        std::fputs("qrimg: --device wants gl, cpu or software\n", stderr);
        return 2;
      }
      continue;
    }
    // Help is honoured wherever it appears, unless an invalid --device earlier in the list has
    // already ended the run.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Flags that do not belong to the chosen command are accepted silently, for example --alpha
    // with show.
    if (a == "--alpha") alpha = true;
    else if (a == "--transparent") transparent = true;
    else if (a == "--software") software = true;
    else plain.push_back(a);
  }
  // The command is chosen by its name together with the exact count of positional words; anything
  // else prints the usage to standard error.
  if (plain.size() == 2 && plain[0] == "info") return Info(plain[1]);
  if (plain.size() == 3 && plain[0] == "decode") return Decode(plain[1], plain[2], alpha);
  if (plain.size() == 2 && plain[0] == "show") return Show(plain[1], transparent, software, device);
  std::fputs(kUsage, stderr);
  return 2;
}
