#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/heap_limits.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace qpos;

namespace {

#ifdef __GLIBC__

// The resident KiB of the mapping that holds `address` (-1: none found).
long heapLimitsResidentKiBAt(const void* address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash) {
            bool okFrom = false, okTo = false;
            const auto from = line.left(dash).toULongLong(&okFrom, 16);
            const auto to = line.mid(dash + 1, space - dash - 1).toULongLong(&okTo, 16);
            if (okFrom && okTo) {
                inside = at >= from && at < to;
                continue;
            }
        }
        if (inside && line.startsWith("Rss:")) return line.mid(4).trimmed().split(' ').first().toLong();
    }
    return -1;
}

#endif

}  // namespace

// A small block freed joins its free neighbours at once, none is held in a
// fast bin, so what a thread frees at the top of its heap can go back.
TEST(HeapLimitsTest, SmallBlocksFreedAreNeverHeldInFastBins) {
#ifndef __GLIBC__
    GTEST_SKIP() << "glibc only";
#else
    settleHeapLimits();
    malloc_trim(0);  // what other tests' threads left before the limits
    std::thread([] {
        std::vector<void*> blocks;
        for (int i = 0; i < 4000; ++i) blocks.push_back(std::malloc(16 + (i % 6) * 16));
        for (void* block : blocks) std::free(block);
    }).join();
    EXPECT_EQ(mallinfo2().fsmblks, 0u);
#endif
}

// A thread that frees what it took at the top of its heap gives the pages
// back, though they are fewer than glibc's own limit of 4 MiB or more. The
// thread allocates nothing else meanwhile: the mappings are read on this one.
TEST(HeapLimitsTest, AThreadsHeapGivesBackWhatItFreedAtItsTop) {
#ifndef __GLIBC__
    GTEST_SKIP() << "glibc only";
#else
    settleHeapLimits();
    constexpr int kBlocks = 256;
    constexpr std::size_t kBlockBytes = 8 * 1024;
    std::binary_semaphore toTest{0}, toThread{0};
    void* probe = nullptr;
    void* lastBlock = nullptr;
    std::thread thread([&] {
        probe = std::malloc(64);  // the thread's own heap, not the main one
        toTest.release();
        toThread.acquire();
        void* blocks[kBlocks];
        for (void*& block : blocks) {
            block = std::malloc(kBlockBytes);
            std::memset(block, 1, kBlockBytes);
        }
        lastBlock = blocks[kBlocks - 1];
        toTest.release();
        toThread.acquire();
        for (int i = kBlocks - 1; i >= 0; --i) std::free(blocks[i]);
        std::free(probe);
    });
    toTest.acquire();
    const long before = heapLimitsResidentKiBAt(probe);
    toThread.release();
    toTest.acquire();
    const long held = heapLimitsResidentKiBAt(lastBlock);
    toThread.release();
    thread.join();
    const long after = heapLimitsResidentKiBAt(probe);
    if (before < 0 || held < 0 || after < 0) GTEST_SKIP() << "no mapping in /proc/self/smaps";
    ASSERT_GE(held, before + 1536);  // the 2 MiB were taken from that heap
    EXPECT_LE(after, before + kHeapTopKeptBytes / 1024);
#endif
}
