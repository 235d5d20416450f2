/*
 * Reads and writes pictures as PNG through libpng's simplified png_image API and compares pictures
 * channel by channel. It also decides how a golden picture is checked: within per-channel
 * tolerances on the software device, or by the looser device rule when QR_TEST_DEVICE selects GL.
 * CompareWithGolden ties these together, reading or updating the golden file and writing the
 * actual picture beside it on a mismatch.
 */
#include "support/pictures.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qr::testing {

bool WritePng(const std::filesystem::path& path, const Picture& picture, bool withAlpha) {
  png_image image;
  // The simplified API wants a zeroed png_image with its version set before any call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  // On a little-endian host, a 0xAARRGGBB word lies in memory as B, G, R, A, which is this format.
  image.format = PNG_FORMAT_BGRA;
  if (!withAlpha) {
    // Drop the alpha bytes: BGR rows.
    std::vector<uint8_t> rows;
    rows.reserve(picture.pixels.size() * 3);
    for (uint32_t p : picture.pixels) {
      // The low byte is blue, then green, then red. The alpha byte (p >> 24) is left out.
      rows.push_back(uint8_t(p));
      rows.push_back(uint8_t(p >> 8));
      rows.push_back(uint8_t(p >> 16));
    }
    image.format = PNG_FORMAT_BGR;
    // A row stride of 0 lets libpng derive the stride from the width and format.
    return png_image_write_to_file(&image, path.c_str(), 0, rows.data(), 0, nullptr) != 0;
  }
  return png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::filesystem::path& path, Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format is set after the header is read, so libpng converts whatever the file holds into
  // BGRA words.
  image.format = PNG_FORMAT_BGRA;
  // The picture is resized to the file's dimensions before the pixels are read into it.
  picture = Picture(int(image.width), int(image.height));
  return png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) != 0;
}

Difference ComparePictures(const Picture& actual, const Picture& expected, Tolerance tolerance) {
  Difference d;
  if (actual.width != expected.width || actual.height != expected.height) {
    // Differing sizes are reported as -1 pixels, with no first position.
    d.pixels = -1;
    return d;
  }
  auto channel = [](uint32_t c, int shift) { return int(c >> shift & 0xFF); };
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x) {
      uint32_t a = actual.at(x, y), e = expected.at(x, y);
      // The shifts 16, 8 and 0 select red, green and blue, and alpha at 24 must be equal. For
      // example, with a red tolerance of 2, reds 0x80 and 0x83 differ by 3 and count as off.
      bool off = std::abs(channel(a, 16) - channel(e, 16)) > tolerance.red ||
                 std::abs(channel(a, 8) - channel(e, 8)) > tolerance.green ||
                 std::abs(channel(a, 0) - channel(e, 0)) > tolerance.blue || channel(a, 24) != channel(e, 24);
      if (!off) continue;
      // The post-increment means only the first differing pixel in row-major order is recorded.
      if (d.pixels++ == 0) {
        d.x = x;
        d.y = y;
        d.actual = a;
        d.expected = e;
      }
    }
  return d;
}

std::string DescribeDifference(const Picture& actual, const Picture& expected, Tolerance tolerance) {
  if (actual.width != expected.width || actual.height != expected.height)
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  Difference d = ComparePictures(actual, expected, tolerance);
  if (d.pixels == 0) return "";
  char text[160];
  std::snprintf(text, sizeof text, "%d pixels differ; the first at (%d, %d): %08X, expected %08X", d.pixels, d.x,
                d.y, d.actual, d.expected);
  return text;
}

bool TestsRunOnGlDevice() {
  const char* device = std::getenv("QR_TEST_DEVICE");
  // An unset variable or any other value means the software device.
  return device && (std::string(device) == "gl" || std::string(device) == "gles");
}

bool TestsRunOnGlEs() {
  const char* device = std::getenv("QR_TEST_DEVICE");
  return device && std::string(device) == "gles";
}

std::string DescribeDeviceDifference(const Picture& actual, const Picture& expected) {
  if (actual.width != expected.width || actual.height != expected.height)
    return DescribeDifference(actual, expected);
  const Tolerance two{2, 2, 2};
  Difference d = ComparePictures(actual, expected, two);
  // For example, 640x480 is 307200 pixels, so 307 may differ. The 64-bit product avoids overflow
  // on large pictures.
  const int64_t allowed = int64_t(actual.width) * actual.height / 1000;  // 0.1 %
  if (d.pixels <= allowed) return "";
  return DescribeDifference(actual, expected, two) + " (at most " + std::to_string(allowed) + " may)";
}

std::string CompareWithGolden(const Picture& actual, const std::string& name, Tolerance tolerance) {
  std::filesystem::path golden = std::filesystem::path(QR_TEST_DATA) / "golden" / (name + ".png");
  const char* update = std::getenv("QR_UPDATE_GOLDEN");
  const bool gl = TestsRunOnGlDevice();
  // On GL runs the update request is ignored, so golden files come only from the software device.
  if (update && std::string(update) == "1" && !gl) {
    std::filesystem::create_directories(golden.parent_path());
    WritePng(golden, actual, true);
    return "";
  }
  Picture expected;
  std::string problem;
  // A missing or unreadable golden file is a failure, and the actual picture is then written
  // beside it.
  if (!ReadPng(golden, expected))
    problem = "no golden picture " + golden.string();
  else if (gl)
    problem = DescribeDeviceDifference(actual, expected);
  else
    problem = DescribeDifference(actual, expected, tolerance);
  if (!problem.empty()) {
    std::filesystem::path out = golden;
    // "name.png" becomes "name.actual.png", or "name.gl.actual.png" on GL runs, so each device's
    // output stays separate.
    out.replace_extension(gl ? ".gl.actual.png" : ".actual.png");
    std::filesystem::create_directories(out.parent_path());
    WritePng(out, actual, true);
    problem += " (actual picture written to " + out.string() + ")";
  }
  return problem;
}

}  // namespace qr::testing
