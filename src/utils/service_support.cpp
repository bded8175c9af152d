#include "utils/service_support.h"

#include <QByteArrayView>
#include <QUuid>
#include <cstring>

#if defined(__linux__) && __has_include(<sys/random.h>)
#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#define QPOS_KERNEL_RANDOM_UUIDS 1
#endif

namespace qpos {

namespace {

#ifdef QPOS_KERNEL_RANDOM_UUIDS
// Raised in a forked child, so that no byte drawn before the fork is handed
// out in both processes.
std::atomic<unsigned> uuidForkGeneration{0};

void forgetUuidBytesInChild() { uuidForkGeneration.fetch_add(1, std::memory_order_relaxed); }

struct UuidRandomBytes {
    unsigned char bytes[4096];
    size_t used = sizeof bytes;
    unsigned generation = 0;
};

// Sixteen random bytes from the kernel, through the thread's buffer; false
// when the kernel gives none (the caller then takes QUuid's).
bool takeKernelUuidBytes(unsigned char* out) {
    static const bool watched = pthread_atfork(nullptr, nullptr, forgetUuidBytesInChild) == 0;
    if (!watched) return false;
    thread_local UuidRandomBytes kept;
    const unsigned generation = uuidForkGeneration.load(std::memory_order_relaxed);
    if (kept.generation != generation) {
        kept.used = sizeof kept.bytes;
        kept.generation = generation;
    }
    if (kept.used + 16 > sizeof kept.bytes) {
        size_t filled = 0;
        while (filled < sizeof kept.bytes) {
            const ssize_t n = getrandom(kept.bytes + filled, sizeof kept.bytes - filled, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            filled += size_t(n);
        }
        kept.used = 0;
    }
    std::memcpy(out, kept.bytes + kept.used, 16);
    std::memset(kept.bytes + kept.used, 0, 16);
    kept.used += 16;
    return true;
}
#endif

}  // namespace

QString newUuidV4() {
#ifdef QPOS_KERNEL_RANDOM_UUIDS
    unsigned char b[16];
    if (takeKernelUuidBytes(b)) {
        b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
        b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // the RFC 4122 variant
        return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(b), 16)).toString(QUuid::WithoutBraces);
    }
#endif
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace qpos
