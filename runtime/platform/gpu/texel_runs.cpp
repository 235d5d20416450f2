#include "platform/gpu/texel_runs.h"

#include <algorithm>
#include <cstddef>

namespace qr::platform::gpu {

namespace {

RunKind KindOf(uint32_t texel) {
  const uint32_t a = texel >> 24;
  return a == 0 ? RunKind::Transparent : a == 255 ? RunKind::Opaque : RunKind::Mixed;
}

void Append(TexelRuns& out, size_t rowFirst, RunKind kind, int end) {
  if (out.runs.size() > rowFirst && out.runs.back().kind == kind)
    out.runs.back().end = uint16_t(end);
  else
    out.runs.push_back({uint16_t(end), kind});
}

}  // namespace

bool FindTexelRuns(const uint32_t* texels, int width, int height, TexelRuns& out) {
  out.rowFirst.clear();
  out.runs.clear();
  out.meanLength = 0;
  if (width <= 0 || height <= 0 || width > 65535) return false;
  size_t covered = 0, kept = 0;  // texels in the runs kept, and those runs
  std::vector<TexelRun> raw;
  out.rowFirst.reserve(size_t(height) + 1);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = texels + size_t(y) * size_t(width);
    raw.clear();
    for (int x = 0; x < width;) {
      const RunKind kind = KindOf(row[x]);
      int end = x + 1;
      while (end < width && KindOf(row[end]) == kind) ++end;
      raw.push_back({uint16_t(end), kind});
      x = end;
    }
    const size_t first = out.runs.size();
    out.rowFirst.push_back(uint32_t(first));
    for (size_t i = 0; i < raw.size(); ++i) {
      const int begin = i ? raw[i - 1].end : 0;
      // A short run beside mixed texels is drawn with them; between runs of its own kinds (a
      // key-colour sprite's edge) it is kept whatever its length.
      const bool besideMixed = (i > 0 && raw[i - 1].kind == RunKind::Mixed) ||
                               (i + 1 < raw.size() && raw[i + 1].kind == RunKind::Mixed);
      const bool keep = raw[i].kind != RunKind::Mixed && (raw[i].end - begin >= kShortestRun || !besideMixed);
      if (keep) {
        covered += size_t(raw[i].end - begin);
        ++kept;
      }
      Append(out, first, keep ? raw[i].kind : RunKind::Mixed, raw[i].end);
    }
  }
  out.rowFirst.push_back(uint32_t(out.runs.size()));
  // A quarter of the texels in runs: below that the walk through the runs costs about what it
  // saves.
  if (covered * 4 < size_t(width) * size_t(height) || covered < size_t(kShortestMeanRun) * kept) {
    out.rowFirst.clear();
    out.runs.clear();
    out.rowFirst.shrink_to_fit();
    out.runs.shrink_to_fit();
    return false;
  }
  out.meanLength = int(covered / kept);
  out.runs.shrink_to_fit();
  return true;
}

bool FindOpaqueStretches(const uint32_t* texels, int width, int height, std::vector<TexelStretch>& out) {
  out.assign(size_t(std::max(height, 0)), TexelStretch{});
  bool any = false;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = texels + size_t(y) * size_t(width);
    int x = 0;
    while (x < width && row[x] >> 24 == 0) ++x;
    const int first = x;
    while (x < width && row[x] >> 24 == 255) ++x;
    const int end = x;
    while (x < width && row[x] >> 24 == 0) ++x;
    if (x < width) continue;  // another alpha, or a second stretch
    out[size_t(y)] = first == end ? TexelStretch{0, 0} : TexelStretch{first, end};
    any = true;
  }
  return any;
}

}  // namespace qr::platform::gpu
