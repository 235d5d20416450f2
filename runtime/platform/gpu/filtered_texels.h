// The bilinear samples of a row of pixels whose texture coordinates step by a constant amount:
// what SampleStage gives pixel by pixel, computed without its general form (filter and address
// switches, one channel at a time) for the filter turned and scaled sprites use.
#pragma once

#include <cstdint>

#include "platform/gpu/pipeline.h"

namespace qr::platform::gpu {

enum class FilteredInstructions { Plain, Sse2, Avx2 };

// texels[i] = SampleStage(stage, float(u_i), float(v_i)) for i < count, where u_0 = u and
// u_{i+1} = u_i + du (summed in that order, in double), and v the same. False (nothing written)
// where the stage does not filter linearly: the caller samples then.
bool BilinearTexels(const StageSetup& stage, double u, double du, double v, double dv, int count,
                    uint32_t* texels);

// The same with a chosen instruction set, for tests; false also where the processor lacks it.
bool BilinearTexelsWith(FilteredInstructions set, const StageSetup& stage, double u, double du, double v,
                        double dv, int count, uint32_t* texels);

}  // namespace qr::platform::gpu
