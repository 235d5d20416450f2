#include "graphics/memory_blit_rows.h"

namespace qr::graphics {

const RowKernels* Sse2RowKernels() { return nullptr; }
const RowKernels* Avx2RowKernels() { return nullptr; }

}  // namespace qr::graphics
