#include "platform/heap_limits.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qpos {

void settleHeapLimits() {
#ifdef __GLIBC__
    // Setting either limit stops glibc moving both; the mapping limit is the
    // largest it would have grown to by itself.
    mallopt(M_TRIM_THRESHOLD, kHeapTopKeptBytes);
    mallopt(M_MMAP_THRESHOLD, kHeapMappedFromBytes);
    // No fast bins: a small block freed joins its free neighbours at once.
    mallopt(M_MXFAST, 0);
#endif
}

void returnFreeHeap() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace qpos
