#include "core/Memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace meniskor {

void keepFreedMemory() {
#if defined(__GLIBC__)
    // Both together: either alone stops the allocator's own adjustment of the other, which then stays at its
    // default of 128 KiB (every buffer mapped afresh, or the heap's top handed back after every frame).
    // 32 MiB is the largest mapping threshold the allocator takes on 64-bit systems.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace meniskor
