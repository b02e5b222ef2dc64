/*
 * Provides test-time allocation failure injection and the memory-mapping side of RecordBlock:
 * zeroed mappings aligned to huge pages, growth by remapping, and zero-filling that gives whole
 * huge pages back to the system. Work mappings freed by a build go into a queue guarded by a
 * mutex, oldest first, and MapWork reuses one of exactly the right length before it maps fresh.
 * BeginWork and EndWork bracket a build and move the queue's byte bound. Each kept mapping that is
 * dropped is unmapped only after the lock is released.
 */
#include "model/record_block.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <vector>
#include <mutex>

namespace {
// Counts down on each allocation; once it reaches 0, the next g_failCount allocations fail.
int g_failSuccesses = -1;  // -1: no failure injected
int g_failCount = 0;
}  // namespace

void InjectAllocationFailures(int successes, int failures) {
    g_failSuccesses = successes;
    g_failCount = failures;
}

// Example: after InjectAllocationFailures(2, 1), the first two calls return false and the third
// returns true. From the fourth call on, injection is off again.
bool TakeInjectedAllocationFailure() {
    if (g_failSuccesses < 0 || g_failCount <= 0) return false;
    if (g_failSuccesses > 0) {
        --g_failSuccesses;
        return false;
    }
    if (--g_failCount == 0) g_failSuccesses = -1;
    return true;
}

namespace record_block {

void* MapZeroed(size_t bytes) {
    const size_t length = MappedLength(bytes);
    // A length below bytes means the round-up wrapped; the extra huge page mapped below must not
    // wrap either.
    if (length < bytes || length > SIZE_MAX - kHugePage) return nullptr;
    // One huge page more than needed, so an aligned run of length bytes always lies inside;
    // private anonymous pages read as zero.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    // Keep the part that starts on a huge-page boundary.
    char* const begin = static_cast<char*>(raw);
    char* const aligned = begin + (kHugePage - reinterpret_cast<uintptr_t>(begin) % kHugePage) % kHugePage;
    if (aligned > begin) munmap(begin, static_cast<size_t>(aligned - begin));
    // The tail past aligned + length is begin + kHugePage - aligned bytes, so the head and the
    // tail together give back exactly the extra huge page.
    if (begin + kHugePage > aligned) munmap(aligned + length, static_cast<size_t>(begin + kHugePage - aligned));
#ifdef MADV_HUGEPAGE
    madvise(aligned, length, MADV_HUGEPAGE);
#endif
    return aligned;
}

void* Remap(void* p, size_t mapped, size_t bytes) {
    const size_t length = MappedLength(bytes);
    if (length < bytes) return nullptr;
    if (length <= mapped) {
        if (length < mapped) munmap(static_cast<char*>(p) + length, mapped - length);
        return p;
    }
    // Nothing is copied: the pages move, the new ones come zeroed when first used.
    void* moved = mremap(p, mapped, length, MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) return moved;
    // If the pages cannot be moved, the data is copied into a fresh mapping and the old one is
    // unmapped only after the copy. If that also fails, the old mapping is untouched.
    void* fresh = MapZeroed(length);
    if (!fresh) return nullptr;
    std::memcpy(fresh, p, mapped);
    munmap(p, mapped);
    return fresh;
}

void ZeroMapped(char* from, char* to) {
    auto up = [](char* q) {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(q) + kHugePage - 1) / kHugePage * kHugePage);
    };
    auto down = [](char* q) {
        return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(q) / kHugePage * kHugePage);
    };
    // Only whole huge pages inside [from, to) are dropped. Example: from at 1 MiB and to at 5 MiB
    // past a boundary gives madvise 2..4 MiB and a memset of the 1 MiB at each end.
    char* const first = up(from);
    char* const last = down(to);
    // MADV_DONTNEED on a private anonymous mapping makes the pages read as zero when next touched.
    // If no whole page fits or the call fails, memset clears everything.
    if (first >= last || madvise(first, static_cast<size_t>(last - first), MADV_DONTNEED) != 0) {
        std::memset(from, 0, static_cast<size_t>(to - from));
        return;
    }
    std::memset(from, 0, static_cast<size_t>(first - from));
    std::memset(last, 0, static_cast<size_t>(to - last));
}

namespace {
struct KeptMapping {
    void* p;
    size_t length;
    bool freedByBuild;  // freed while the current or last build ran
};
std::mutex g_keptLock;
std::deque<KeptMapping> g_kept;  // oldest first
size_t g_keptTotal = 0;
// Bound on g_keptTotal: BeginWork raises it, while EndWork and KeepOnlyBaseWork lower it.
size_t g_keptBound = kKeptBytes;
// Nesting depth of BeginWork; only the outermost Begin/End pair moves the bound.
int g_workDepth = 0;

// A quarter of the memory: kept work must not crowd out the rest of the system.
size_t KeptCeiling() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // When sysconf cannot tell, the floor kKeptBytes is used.
    if (pages <= 0 || pageSize <= 0) return kKeptBytes;
    return std::max(kKeptBytes, static_cast<size_t>(pages) / 4 * static_cast<size_t>(pageSize));
}

// Gives back kept mappings until at most `bound` bytes stay, into `drop`: first the oldest of
// those the last build did not free, then the oldest of the rest.
void TrimKept(size_t bound, std::vector<KeptMapping>& drop) {
    // Each sweep stops as soon as the total is within bound.
    for (bool stale : {true, false}) {
        for (auto it = g_kept.begin(); it != g_kept.end() && g_keptTotal > bound;) {
            if (stale && it->freedByBuild) {
                ++it;
                continue;
            }
            drop.push_back(*it);
            g_keptTotal -= it->length;
            it = g_kept.erase(it);
        }
    }
}

void Unmap(const std::vector<KeptMapping>& drop) {
    for (const KeptMapping& m : drop) munmap(m.p, m.length);
}
}  // namespace

void* MapWork(size_t bytes) {
    const size_t length = MappedLength(bytes);
    {
        std::lock_guard lock(g_keptLock);
        // Searches newest first and takes only an exact length match. The reused mapping holds
        // whatever its last user left in it.
        for (auto it = g_kept.rbegin(); it != g_kept.rend(); ++it) {
            if (it->length != length) continue;
            void* p = it->p;
            g_keptTotal -= length;
            // std::next(it).base() is the forward iterator to the same element.
            g_kept.erase(std::next(it).base());
            return p;
        }
    }
    return MapZeroed(bytes);
}

void UnmapWork(void* p, size_t bytes) {
    const size_t length = MappedLength(bytes);
    std::vector<KeptMapping> drop;
    {
        std::lock_guard lock(g_keptLock);
        // A mapping larger than the whole bound could never stay kept, so it is unmapped at once.
        if (length > g_keptBound) {
            drop.push_back({p, length, false});
        } else {
            // Flagged as freed by the build only while a BeginWork is open; trimming may drop it
            // again at once.
            g_kept.push_back({p, length, g_workDepth > 0});
            g_keptTotal += length;
            TrimKept(g_keptBound, drop);
        }
    }
    Unmap(drop);
}

void BeginWork() {
    std::lock_guard lock(g_keptLock);
    // Only the outermost Begin resets the flags and raises the bound.
    if (g_workDepth++ > 0) return;
    for (KeptMapping& m : g_kept) m.freedByBuild = false;
    g_keptBound = KeptCeiling();
}

void EndWork() {
    std::vector<KeptMapping> drop;
    {
        std::lock_guard lock(g_keptLock);
        // An End without a Begin is ignored.
        if (g_workDepth == 0 || --g_workDepth > 0) return;
        // What the build freed is what the next build of this survey asks for again.
        size_t freed = 0;
        for (const KeptMapping& m : g_kept) freed += m.freedByBuild ? m.length : 0;
        // Example: a build that freed 600 MiB keeps a 600 MiB bound if that is under the ceiling,
        // while one that freed 10 MiB keeps 256 MiB.
        g_keptBound = std::clamp(freed, kKeptBytes, KeptCeiling());
        TrimKept(g_keptBound, drop);
    }
    Unmap(drop);
}

size_t KeptWorkBytes() {
    std::lock_guard lock(g_keptLock);
    return g_keptTotal;
}

void KeepOnlyBaseWork() {
    std::vector<KeptMapping> drop;
    {
        std::lock_guard lock(g_keptLock);
        // While a build runs, the bound stays where BeginWork put it.
        if (g_workDepth > 0) return;
        g_keptBound = kKeptBytes;
        TrimKept(g_keptBound, drop);
    }
    Unmap(drop);
}

void ReleaseKeptWork() {
    std::deque<KeptMapping> drop;
    {
        std::lock_guard lock(g_keptLock);
        // The queue is taken out under the lock and unmapped outside it; the bound is left as it
        // is.
        drop.swap(g_kept);
        g_keptTotal = 0;
    }
    for (const KeptMapping& m : drop) munmap(m.p, m.length);
}

}  // namespace record_block
