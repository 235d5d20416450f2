#include "graphics/memory_blit_span.h"

namespace qr::graphics {

int DrawMemoryImageStretched(MemoryImage*, const MemoryImage*, int, int, int, int, bool,
                             const MemoryImage*, const MemoryBlitState&) {
  return -1;
}

}  // namespace qr::graphics
