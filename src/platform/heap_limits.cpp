#include "platform/heap_limits.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qpos {

void settleHeapLimits() {
#ifdef __GLIBC__
    // Setting either limit stops glibc moving both; the mapping limit is the
    // largest it would have grown to by itself.
    constexpr int kKeptAtTopBytes = 4 * 1024 * 1024;
    constexpr int kMappedFromBytes = 32 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kKeptAtTopBytes);
    mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
#endif
}

}  // namespace qpos
