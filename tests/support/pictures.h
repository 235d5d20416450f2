// Small pictures made by tests: written as PNG files, or compared with what the window showed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qr::testing {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first

  Picture() = default;
  Picture(int w, int h, uint32_t fill = 0xFF000000u) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Writes the picture as an 8-bit RGBA PNG (withAlpha) or RGB PNG.
bool WritePng(const std::filesystem::path& path, const Picture& picture, bool withAlpha);
bool ReadPng(const std::filesystem::path& path, Picture& picture);

// Per-channel tolerances (red, green, blue) of a comparison; alpha must match.
struct Tolerance {
  int red = 0, green = 0, blue = 0;
};
// Pixels whose red, green or blue differ by more than the tolerance: how many, and the first.
struct Difference {
  int pixels = 0;
  int x = -1, y = -1;
  uint32_t actual = 0, expected = 0;
};
Difference ComparePictures(const Picture& actual, const Picture& expected, Tolerance tolerance = {});
// "" when equal within the tolerance, else the count and the first difference.
std::string DescribeDifference(const Picture& actual, const Picture& expected, Tolerance tolerance = {});

// Whether this run draws with the OpenGL device (QR_TEST_DEVICE=gl or gles in the environment): the
// headless fixtures then offer the runtime the GL device, and golden pictures are held to the
// rule of DescribeDeviceDifference instead of exact equality.
bool TestsRunOnGlDevice();
// Whether that device is held to OpenGL ES 3.0 (QR_TEST_DEVICE=gles): the same runs on the ES path.
bool TestsRunOnGlEs();

// The rule two devices' frames of one scene are held to: red, green and blue within 2 on at least
// 99.9 % of the pixels (alpha equal). "" when met, else the count and the first difference.
std::string DescribeDeviceDifference(const Picture& actual, const Picture& expected);

// Compares with a golden PNG under tests/data/golden; on a difference writes the actual picture
// beside the golden one (name.actual.png) and returns a description of the first difference.
// An empty string means equal. With QR_UPDATE_GOLDEN=1 in the environment, writes the golden file.
std::string CompareWithGolden(const Picture& actual, const std::string& name, Tolerance tolerance = {});

}  // namespace qr::testing
