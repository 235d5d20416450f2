#include "graphics/memory_blit_span.h"

namespace qr::graphics {

int DrawMemoryImageTriangle(MemoryImage*, const MemoryImage*, const MemoryVertex[3], bool,
                            const MemoryImage*, const MemoryBlitState&) {
  return -1;
}

}  // namespace qr::graphics
