#pragma once

namespace qpos {

// Sets, once at the start of a process and before its threads, when the
// C library's heap gives its free memory back to the system. Left to
// glibc, freeing one block of many megabytes raises both limits for good:
// every thread's heap then keeps up to 64 MiB free at its top, which only
// the next large free in that same heap may return (malloc_trim returns
// the free pages inside each heap, but the top of the main heap alone). A
// catalogue import parsed on a dozen threads so left tens of megabytes
// resident after each import, and more after every further one. With the
// limits fixed each heap keeps at most 4 MiB at its top, while blocks of up
// to 32 MiB still come from the heap, as glibc's own raised limit has them,
// rather than from a mapping of their own each time.
// Does nothing outside glibc.
void settleHeapLimits();

}  // namespace qpos
