// Runs of fully transparent (alpha 0) and fully opaque (alpha 255) texels along each row of a
// texture, found once after the texture changes, so that key-colour and alpha-tested sprites skip
// and copy whole runs instead of testing texel by texel.
#pragma once

#include <cstdint>
#include <vector>

namespace qr::platform::gpu {

enum class RunKind : uint8_t { Transparent, Opaque, Mixed };

// A run begins where the previous one of its row ends (the first at 0) and ends before end.
struct TexelRun {
  uint16_t end;
  RunKind kind;
};

struct TexelRuns {
  std::vector<uint32_t> rowFirst;  // index of each row's first run; one more entry closes the last row
  std::vector<TexelRun> runs;
  int meanLength = 0;  // texels per run of alpha 0 or 255 kept
};

// Runs shorter than this beside mixed texels are counted with them: skipping or copying them
// apart costs more than it saves.
constexpr int kShortestRun = 8;

// Walking a row's runs costs about what blending this many texels does: textures whose runs are
// shorter on average keep none.
constexpr int kShortestMeanRun = 16;

// A row of a texture whose texels are transparent (alpha 0) but for one stretch of opaque ones
// (alpha 255) from first to end - 1: a key-colour sprite's row, whose texels that pass an alpha
// test are known without testing them. first == end: every texel transparent. first < 0: a row
// of other alphas or of more stretches than one.
struct TexelStretch {
  int32_t first = -1, end = -1;
};

// One stretch a row into out (height entries); returns whether any row has one.
bool FindOpaqueStretches(const uint32_t* texels, int width, int height, std::vector<TexelStretch>& out);

// Fills out and returns true when runs of alpha 0 or 255 cover enough of the texels, and are long
// enough, to pay; false leaves out empty. width is at most 65535.
bool FindTexelRuns(const uint32_t* texels, int width, int height, TexelRuns& out);

}  // namespace qr::platform::gpu
