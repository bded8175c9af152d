#pragma once

namespace qpos {

// Sets, once at the start of a process and before its threads, when the
// C library's heap gives its free memory back to the system. A thread's
// heap returns what lies free at its top only when a freed block joins that
// top and the top has grown past a limit; malloc_trim returns the free pages
// inside every heap, but the top of the main heap alone. And a thread's heap
// outlives the thread: the pool's threads end once idle, and later threads
// take their heaps over as they are. So what lies free at the top of a
// worker's heap when the work ends stays resident. Left to glibc, that limit
// rises to 64 MiB after one free of a block of many megabytes, and small
// blocks freed wait in glibc's fast bins, apart from the top, until
// malloc_trim merges them into it, past any limit, where nothing returns
// them. A catalogue import parsed on a dozen threads so kept 4 to 50 MiB
// resident after the first import, most of it at the tops of worker heaps.
// So each heap keeps at most kHeapTopKeptBytes free at its top, a small
// block joins its free neighbours as it is freed (no fast bins; the
// per-thread cache in front of the heap still takes most small blocks), and
// blocks of up to kHeapMappedFromBytes still come from the heap, as glibc's
// own raised limit has them, rather than from a mapping of their own each
// time.
// Does nothing outside glibc.
void settleHeapLimits();

// Gives the free pages inside every heap back to the system (malloc_trim):
// for the end of a large piece of work, once it has let its memory go. Work
// that ends on several threads calls it at the end of each: the pages freed
// after the last call would stay with the process. Does nothing outside
// glibc.
void returnFreeHeap();

inline constexpr int kHeapTopKeptBytes = 512 * 1024;
inline constexpr int kHeapMappedFromBytes = 32 * 1024 * 1024;

}  // namespace qpos
