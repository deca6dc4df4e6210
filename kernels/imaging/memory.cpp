/*
 * Memory blocks of the stand-in imaging kernel, with the per-thread
 * budget and test support: call counters, fault injection, peak
 * accounting and the record of live blocks.
 *
 * The budget (KernelSetAllocationLimit, 2 GiB by default) bounds the bytes
 * that a thread's blocks add up to: a request that would take the thread's
 * held bytes past it fails, the thread keeping what it has.  The vector
 * kernel stores its drawings in these blocks, so one call of the filter
 * stays within one budget whatever the file asks for.
 *
 * Every block carries a 16-byte header in front of the caller's bytes: its
 * size and the thread state of the thread that last allocated or resized
 * it.  The header keeps the caller's bytes at malloc's 16-byte alignment.
 *
 * All accounting is per thread (thread_local) and no lock is taken.  A
 * block's header names the account of the thread that made it: a small
 * record of its own, which outlives the thread while bytes of the thread
 * are left.  A block released on another thread is released normally and
 * its bytes are handed back to its maker's account (atomically), which
 * the maker takes off what it holds when it asks for room, so that a host
 * that frees on one thread what it loaded on another keeps its whole
 * budget; when the maker recorded the block, the maker's record keeps it
 * (it then shows up as live there).  Blocks of no bytes have no owner.  While no test support is armed a call
 * costs one counter increment and one branch.  The thread's state keeps the
 * quick paths' conditions as ready values (UpdateQuick), so that a small
 * block is taken after a bound test on its size and one on the budget, and
 * returned after a bound test on its size and one on its owner.
 *
 * Small blocks (up to 2048 bytes) are recycled: a released one goes to the
 * releasing thread's cache of its size class instead of back to malloc,
 * and the next request of that class takes it (zero-filled again).  A
 * reader takes and releases a small block per number, so this saves the
 * malloc round trip on the hottest path.  The cache changes nothing that a
 * caller sees: accounting, limits and fault injection happen before it is
 * asked, and it holds at most a few dozen blocks per class, released when
 * the thread ends.  Sanitizer builds go straight to malloc, so that a use
 * after release is still caught.
 *
 * Costs.  A thread may have its blocks counted at what they cost rather
 * than at the bytes asked for (KernelChargeBlockCosts, kernels/costs.h):
 * the header, the class's capacity for a small block, and malloc's own
 * word and rounding (and whole pages for a block malloc maps by itself),
 * so that a budget of resident memory holds for a million blocks of a
 * few bytes as for a few large ones.  A block remembers how it was
 * counted (the top bit of its size word), so that it is taken off as it
 * was counted whatever the thread's mode is by then.
 */
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>
#include <vector>

#include "../../host/ImagingKernel.h"
#include "../costs.h"
#include "KernelInternal.h"

namespace {

const uint64_t kDefaultLimit = 2ull * 1024 * 1024 * 1024; /* 2 GiB */

struct BlockHeader {
    uint64_t size; /* bytes the caller asked for; kCharged set when counted at its cost */
    void* owner;   /* the Account of the thread that made or last resized it, or null */
};

/* The size word's flag of a block counted at its cost, and its size. */
const uint64_t kCharged = 1ull << 63;
inline uint64_t SizeOf(const BlockHeader* header) {
    return header->size & ~kCharged;
}

/* What other threads hand back to a thread: the bytes of its blocks that
 * they released.  Made by the thread at its first block (malloc'ed) and
 * released by whoever brings `balance` to 0: each release elsewhere adds
 * its bytes, and the thread at its end subtracts all that it holds (its
 * heldBytes, those bytes included), so that the balance is 0 once every
 * byte of the thread is released. */
struct Account {
    std::atomic<int64_t> balance;
};
static_assert(sizeof(BlockHeader) == 16, "header keeps 16-byte alignment");

const size_t kCachedLargest = 2048;              /* largest block size the cache keeps */
const int kCacheClasses = 23;                    /* 16-byte steps to 256, then 256-byte steps */
[[maybe_unused]] const uint8_t kCacheDepth = 32; /* blocks kept per class (unused without the cache) */

/* The quick paths of AllocBlock and FreeBlock take and return blocks of up
 * to this many bytes. */
const uint64_t kQuickLargest = 32;

/* Released small blocks by size class, each list linked through the first
 * word of its blocks' headers.  The blocks are malloc'ed with the full
 * capacity of their class, so that any request of the class fits.  The
 * releaser below empties it when the thread ends. */
struct BlockCache {
    BlockHeader* heads[kCacheClasses];
    uint8_t counts[kCacheClasses];
    uint8_t state; /* 0 before the first block is kept, 1 open, 2 closed (thread ending) */
};

/* A thread's accounting and its block cache: plain data with a constant
 * initialiser, so that access needs no initialisation guard, and one
 * thread-local object, so that a call finds all of it from one address. */
struct ThreadState {
    int64_t calls[IK_FAULT_KINDS];     /* calls per kind since the last reset */
    int64_t countdown[IK_FAULT_KINDS]; /* > 0: calls of that kind until one fails */
    uint64_t limit;                    /* the budget: most bytes this thread's blocks may add up to */
    uint64_t heldBytes;                /* bytes of the blocks made here and not released here; those released
                                 elsewhere are the account's balance */
    Account* account;                  /* this thread's, or null before its first block and after its end */
    int32_t ended;                     /* 1 once the account was closed: blocks made later have no owner */
    uint64_t peakBytes;                /* largest heldBytes since the last reset (or what it held then) */
    int32_t tracking;                  /* 1 while live blocks are recorded */
    int32_t slow;                      /* 1 when a fault is armed or blocks are recorded */
    int32_t charging;                  /* 1: blocks made here are counted at their cost (KernelBlockCost) */
    int64_t recordedBlocks;            /* entries in the live table */
    /* The quick paths' conditions, kept up to date by UpdateQuick: */
    uint64_t quickBelow; /* AllocBlock(1, b) is quick when b - 1 < quickBelow (kQuickLargest
                                 while nothing is armed or recorded, else 0) and the budget has room */
    uint64_t quickCharge; /* what a quick block is counted at: 0 its size, else its cost */
    uint64_t quickFlag;   /* the size word's flag of a quick block: 0, or kCharged */
    void* quickOwner;    /* the account while the cache is open and no block is recorded,
                                 else this state (no block's owner): FreeBlock is quick for a block
                                 of this owner */
    BlockCache cache;    /* released small blocks */
};

struct LiveEntry {
    const wchar_t* module; /* the tag of the last call that made or resized it */
    int32_t line;
    uint64_t size;
    uint64_t sequence; /* order of recording, for a stable listing */
};

/* The cold part: the live-block table, touched only while recording. */
struct LiveTable {
    std::unordered_map<void*, LiveEntry> blocks;
    uint64_t nextSequence = 0;
};

/* The hot per-thread data is reached through the initial-exec model: a
 * fixed offset from the thread pointer instead of a call per access. */
#define KERNEL_FAST_TLS __attribute__((tls_model("initial-exec")))

/* The quick paths open with the thread's account (UpdateQuick). */
thread_local ThreadState threadState KERNEL_FAST_TLS = {{0}, {0}, kDefaultLimit, 0, nullptr, 0, 0, 0, 0, 0,
                                                        0,   0,   0,       0,    nullptr, {}};

thread_local LiveTable liveTable;

#if defined(__SANITIZE_ADDRESS__)
#define KERNEL_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KERNEL_BLOCK_CACHE 0
#endif
#endif
#ifndef KERNEL_BLOCK_CACHE
#define KERNEL_BLOCK_CACHE 1
#endif

/* Sets the quick paths' conditions from the state they stand for. */
uint64_t CostOf(uint64_t size);
/* What a block of the quick classes (up to kQuickLargest bytes) costs:
 * CostOf of any of their sizes. */
const uint64_t kQuickCost = 64;

void UpdateQuick(ThreadState& state) {
    state.quickBelow = (state.slow || !state.account) ? 0 : kQuickLargest;
    state.quickCharge = state.charging ? kQuickCost : 0;
    state.quickFlag = state.charging ? kCharged : 0;
    bool quick = KERNEL_BLOCK_CACHE && state.cache.state == 1 && state.recordedBlocks == 0 && state.account;
    state.quickOwner = quick ? static_cast<void*>(state.account) : static_cast<void*>(&state);
}

/* x less y, never below 0. */
inline uint64_t LessFloored(uint64_t x, uint64_t y) {
    return x - std::min(y, x);
}

/* The bytes this thread holds: its held count less what other threads
 * released of it. */
inline uint64_t HeldNow(const ThreadState& state) {
    if (!state.account) return state.heldBytes;
    uint64_t back = static_cast<uint64_t>(state.account->balance.load(std::memory_order_acquire));
    return LessFloored(state.heldBytes, back);
}

/* Adds to an account's balance; releases the account when that brings it
 * to 0 (its thread has ended and no byte of it is left). */
void Credit(Account* account, int64_t bytes) {
    if (account->balance.fetch_add(bytes, std::memory_order_acq_rel) + bytes == 0) {
        account->~Account();
        free(account);
    }
}

/* Closes the thread's account at the thread's end. */
struct AccountCloser {
    ~AccountCloser() {
        ThreadState& state = threadState;
        Account* account = state.account;
        state.account = nullptr;
        state.ended = 1;
        UpdateQuick(state);
        if (account) Credit(account, -static_cast<int64_t>(state.heldBytes));
        state.heldBytes = 0;
    }
};

thread_local AccountCloser accountCloser;

/* Makes the thread's account at its first block; false without memory. */
__attribute__((noinline)) bool OpenAccount(ThreadState& state) {
    void* room = malloc(sizeof(Account));
    if (!room) return false;
    Account* account = new (room) Account();
    account->balance.store(0);
    AccountCloser* closer = &accountCloser; /* the first use registers its destructor */
    (void)closer;
    state.account = account;
    UpdateQuick(state);
    return true;
}

/* Whether the thread may make blocks: it has its account, or opens it now.
 * After the thread's end there is none, and its blocks have no owner. */
inline bool HaveAccount(ThreadState& state) {
    return state.account || state.ended || OpenAccount(state);
}

/* Releases the cached blocks of its thread at the thread's end and closes
 * the cache, so that blocks released later go straight to free. */
struct CacheReleaser {
    ~CacheReleaser() {
        BlockCache& cache = threadState.cache;
        for (int c = 0; c < kCacheClasses; ++c) {
            while (cache.heads[c]) {
                BlockHeader* next = *reinterpret_cast<BlockHeader**>(cache.heads[c]);
                free(cache.heads[c]);
                cache.heads[c] = next;
            }
            cache.counts[c] = 0;
        }
        cache.state = 2;
        UpdateQuick(threadState);
    }
};

thread_local CacheReleaser cacheReleaser;

/* Opens the cache on a thread's first release of a small block: makes sure
 * that the releaser runs at the thread's end.  1 when blocks may be kept. */
[[maybe_unused]] __attribute__((noinline)) bool OpenCache(ThreadState& state) {
    BlockCache& cache = state.cache;
    if (cache.state == 0) {
        CacheReleaser* releaser = &cacheReleaser; /* the first use registers its destructor */
        (void)releaser;
        cache.state = 1;
        UpdateQuick(state);
    }
    return cache.state == 1;
}

/* The size class of a block size, or -1 for a block the cache does not
 * keep. */
inline int CacheClass(uint64_t size) {
    if (size <= 256) return size == 0 ? 0 : static_cast<int>((size - 1) / 16);
    if (size <= kCachedLargest) return 15 + static_cast<int>((size - 1) / 256);
    return -1;
}

/* The bytes malloc'ed behind a block of size bytes: the capacity of its
 * class for a small block, else the size itself. */
inline size_t BlockCapacity(size_t size) {
    int c = CacheClass(size);
    if (c < 0) return size;
    /* the first class has room for 32 bytes like the second, so that the
     * quick path clears every small block the same way */
    if (c == 0) return 32;
    return c < 16 ? static_cast<size_t>(c + 1) * 16 : static_cast<size_t>(c - 14) * 256;
}

/* What a block of size bytes costs: its header and the bytes malloc'ed
 * for it behind the header, with malloc's own word, rounded to its 16
 * bytes (32 at the least), or, from malloc's mapping threshold on, whole
 * pages with its two words.  The small classes cost the same for every
 * size of the class. */
const uint64_t kMallocWord = 8;
const uint64_t kMapThreshold = 128 * 1024;
const uint64_t kPage = 4096;
inline __attribute__((always_inline)) uint64_t CostOf(uint64_t size) {
    if (size == 0) return 0;
    if (size > SIZE_MAX - 2 * kPage) return size;
    uint64_t chunk = sizeof(BlockHeader) + (KERNEL_BLOCK_CACHE ? BlockCapacity(size) : size) + kMallocWord;
    if (chunk >= kMapThreshold) return (chunk + kMallocWord + kPage - 1) & ~(kPage - 1);
    chunk = (chunk + 15) & ~static_cast<uint64_t>(15);
    return chunk < 32 ? 32 : chunk;
}

/* What a block is counted at: its size, or its cost when charged. */
inline uint64_t Counted(const BlockHeader* header) {
    return (header->size & kCharged) ? CostOf(SizeOf(header)) : header->size;
}

/* What a new block of size bytes is counted at on this thread. */
inline uint64_t ToCount(const ThreadState& state, uint64_t size) {
    return state.charging ? CostOf(size) : size;
}

/* A zeroed block with room for size bytes behind its header, from the
 * cache when it has one of the class, else from calloc; null on failure. */
inline BlockHeader* TakeBlock(size_t size) {
#if KERNEL_BLOCK_CACHE
    int c = CacheClass(size);
    if (c >= 0) {
        BlockCache& cache = threadState.cache;
        BlockHeader* header = cache.heads[c];
        if (header) {
            cache.heads[c] = *reinterpret_cast<BlockHeader**>(header);
            cache.counts[c] -= 1;
            /* the first two classes hold 32 bytes: a fixed-size clear for
             * the common small blocks */
            if (size <= 32)
                memset(header + 1, 0, 32);
            else
                memset(header + 1, 0, size);
            return header;
        }
        return static_cast<BlockHeader*>(calloc(1, sizeof(BlockHeader) + BlockCapacity(size)));
    }
#endif
    return static_cast<BlockHeader*>(calloc(1, sizeof(BlockHeader) + size));
}

/* Releases a block's memory: into the cache when its class has room, else
 * to free. */
inline void GiveBlock(BlockHeader* header) {
#if KERNEL_BLOCK_CACHE
    int c = CacheClass(SizeOf(header));
    if (c >= 0) {
        ThreadState& state = threadState;
        BlockCache& cache = state.cache;
        if (cache.counts[c] < kCacheDepth && (cache.state == 1 || OpenCache(state))) {
            *reinterpret_cast<BlockHeader**>(header) = cache.heads[c];
            cache.heads[c] = header;
            cache.counts[c] += 1;
            return;
        }
    }
#endif
    free(header);
}

void UpdateSlow(ThreadState& state) {
    bool armed = false;
    for (int kind = 0; kind < IK_FAULT_KINDS; ++kind) armed = armed || state.countdown[kind] > 0;
    state.slow = (armed || state.tracking || state.recordedBlocks > 0) ? 1 : 0;
    UpdateQuick(state);
}

/* The fault check behind the slow flag: 1 when this call must fail. */
int32_t ConsumeFault(ThreadState& state, int32_t kind) {
    if (state.countdown[kind] <= 0) return 0;
    state.countdown[kind] -= 1;
    int32_t fail = state.countdown[kind] == 0 ? 1 : 0;
    if (fail) UpdateSlow(state);
    return fail;
}

inline int32_t CountCall(ThreadState& state, int32_t kind) {
    state.calls[kind] += 1;
    if (!state.slow) return 0;
    return ConsumeFault(state, kind);
}

void Hold(ThreadState& state, uint64_t size) {
    state.heldBytes += size;
    if (state.heldBytes > state.peakBytes) state.peakBytes = state.heldBytes;
}

/* Takes a released (or resized) block off its maker's count: this
 * thread's, or, for a block of another thread, its account's. */
void Release(ThreadState& state, BlockHeader* header) {
    Account* maker = static_cast<Account*>(header->owner);
    if (!maker) return;
    if (maker == state.account) {
        state.heldBytes = LessFloored(state.heldBytes, Counted(header));
        return;
    }
    Credit(maker, static_cast<int64_t>(Counted(header)));
}

/* Forgets the record of a block (if any) and, while tracking, records the
 * block under its new address and tag. */
void Rerecord(ThreadState& state, void* oldBlock, void* newBlock, uint64_t size, int32_t line, const wchar_t* module) {
    LiveTable& table = liveTable;
    bool wasRecorded = false;
    if (oldBlock) wasRecorded = table.blocks.erase(oldBlock) > 0;
    if (newBlock && (state.tracking || wasRecorded)) {
        table.blocks[newBlock] = LiveEntry{module, line, size, table.nextSequence++};
    }
    state.recordedBlocks = static_cast<int64_t>(table.blocks.size());
    UpdateSlow(state);
}

/* Whether a block of size bytes may be added to what this thread holds
 * (less `returned` bytes that the request gives back, the old size of a
 * block being resized): within the budget and within what one malloc can
 * be asked for. */
inline bool SizeAllowed(ThreadState& state, uint64_t size, uint64_t returned = 0) {
    if (size > SIZE_MAX - sizeof(BlockHeader) || size > state.limit) return false;
    /* the held count without what other threads released is never less:
     * the account is asked only when that count leaves no room */
    if (LessFloored(state.heldBytes, returned) <= state.limit - size) return true;
    return LessFloored(HeldNow(state), returned) <= state.limit - size;
}

/* A new block of a * b bytes held by this thread: null when the product
 * overflows, the limit forbids it or there is no memory.  Neither faults
 * nor records. */
inline __attribute__((always_inline)) void* NewBlock(ThreadState& state, size_t a, size_t b, size_t* size) {
    if (__builtin_mul_overflow(a, b, size)) return nullptr;
    if (*size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    uint64_t counted = ToCount(state, *size);
    if (!SizeAllowed(state, counted)) return nullptr;
    if (!HaveAccount(state)) return nullptr;
    BlockHeader* header = TakeBlock(*size);
    if (!header) return nullptr;
    header->size = *size | (state.charging && *size ? kCharged : 0);
    header->owner = *size ? state.account : nullptr;
    if (header->owner) Hold(state, counted);
    return header + 1;
}

/* The part of AllocBlock after the call was counted: the fault check, the
 * block, and the record of it while blocks are recorded. */
__attribute__((noinline)) void* AllocBlockSlow(ThreadState& state, size_t a, size_t b, int32_t line,
                                               const wchar_t* module) {
    if (ConsumeFault(state, IK_FAULT_ALLOC)) return nullptr;
    size_t size;
    void* block = NewBlock(state, a, b, &size);
    if (block && state.slow) Rerecord(state, nullptr, block, size, line, module);
    return block;
}

/* Everything AllocBlock does not do in its own frame: armed test support,
 * products, large blocks, a class without a cached block.  The call is
 * counted already. */
__attribute__((noinline)) void* AllocBlockGeneral(ThreadState& state, size_t a, size_t b, int32_t line,
                                                  const wchar_t* module) {
    if (state.slow) return AllocBlockSlow(state, a, b, line, module);
    size_t size;
    return NewBlock(state, a, b, &size);
}

/* Everything FreeBlock does not do in its own frame. */
__attribute__((noinline)) void FreeBlockGeneral(ThreadState& state, void* block) {
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    Release(state, header);
    if (state.recordedBlocks > 0) Rerecord(state, block, nullptr, 0, 0, nullptr);
    GiveBlock(header);
}

} // namespace

int32_t KernelCountCall(int32_t kind) {
    if (kind < 0 || kind >= IK_FAULT_KINDS) return 0;
    return CountCall(threadState, kind);
}

/* ---- Memory ------------------------------------------------------------- */

/* The reader asks for a block of the same small size (up to 32 bytes) for
 * every number and releases it at once.  While no test support is armed
 * and such a block waits in the cache, AllocBlock takes it in its own
 * frame and FreeBlock puts it back there; everything else goes through
 * the general paths above. */
extern "C" void* AllocBlock(size_t a, size_t b, int32_t line, const wchar_t* module) {
    ThreadState& state = threadState;
    state.calls[IK_FAULT_ALLOC] += 1;
#if KERNEL_BLOCK_CACHE
    uint64_t charge = state.quickCharge ? state.quickCharge : b;
    if (a == 1 && b - 1 < state.quickBelow && state.heldBytes + charge <= state.limit) {
        BlockCache& cache = state.cache;
        size_t c = (b - 1) >> 4;
        BlockHeader* header = cache.heads[c];
        if (header) {
            cache.heads[c] = *reinterpret_cast<BlockHeader**>(header);
            cache.counts[c] -= 1;
            unsigned char* bytes = reinterpret_cast<unsigned char*>(header + 1);
            memset(bytes, 0, 32); /* both quick classes hold 32 bytes */
            header->size = b | state.quickFlag;
            header->owner = state.quickOwner; /* the account: the cache is open, nothing recorded */
            Hold(state, charge);
            return bytes;
        }
    }
#endif
    return AllocBlockGeneral(state, a, b, line, module);
}

extern "C" void* ReallocBlock(void* block, size_t size, int32_t line, const wchar_t* module) {
    if (!block) return AllocBlock(1, size, line, module);
    ThreadState& state = threadState;
    if (CountCall(state, IK_FAULT_ALLOC)) return nullptr;
    BlockHeader* old = static_cast<BlockHeader*>(block) - 1;
    uint64_t oldWord = old->size;
    uint64_t oldSize = SizeOf(old);
    void* oldOwner = old->owner;
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    uint64_t counted = ToCount(state, size);
    if (!SizeAllowed(state, counted, oldOwner == state.account && state.account ? Counted(old) : 0)) return nullptr;
    if (!HaveAccount(state)) return nullptr;
    /* a small block keeps the capacity of its class, so that it can go to
     * the cache when it is released */
    size_t capacity = KERNEL_BLOCK_CACHE ? BlockCapacity(size) : size;
    BlockHeader* header = static_cast<BlockHeader*>(realloc(old, sizeof(BlockHeader) + capacity));
    if (!header) return nullptr;
    /* the old header is gone: settle the accounting from the saved copy */
    BlockHeader saved = {oldWord, oldOwner};
    Release(state, &saved);
    header->size = size | (state.charging && size ? kCharged : 0);
    header->owner = size ? state.account : nullptr;
    if (header->owner) Hold(state, counted);
    if (size > oldSize) memset(reinterpret_cast<uint8_t*>(header + 1) + oldSize, 0, size - oldSize);
    void* grown = header + 1;
    if (state.slow) Rerecord(state, block, grown, size, line, module);
    return grown;
}

extern "C" void FreeBlock(void* block, int32_t line, const wchar_t* module) {
    (void)line;
    (void)module;
    if (!block) return;
    ThreadState& state = threadState;
#if KERNEL_BLOCK_CACHE
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    uint64_t word = header->size;
    uint64_t size = word & ~kCharged;
    BlockCache& cache = state.cache;
    if (size - 1 < kQuickLargest && header->owner == state.quickOwner) {
        size_t c = (size - 1) >> 4;
        if (cache.counts[c] < kCacheDepth) {
            state.heldBytes = LessFloored(state.heldBytes, (word & kCharged) ? kQuickCost : size);
            *reinterpret_cast<BlockHeader**>(header) = cache.heads[c];
            cache.heads[c] = header;
            cache.counts[c] += 1;
            return;
        }
    }
#endif
    FreeBlockGeneral(state, block);
}

extern "C" void FillBytes(void* target, int32_t value, size_t count) {
    if (target && count) memset(target, value, count);
}

extern "C" void CopyBytes(void* target, const void* source, size_t count) {
    if (target && source && count) memmove(target, source, count);
}

/* ---- Test support --------------------------------------------------------- */

/* Starting a recording forgets what an earlier one left; stopping keeps the
 * records, which releases still take off. */
extern "C" void KernelTrackBlocks(int32_t on) {
    ThreadState& state = threadState;
    if (on && !state.tracking) {
        liveTable.blocks.clear();
        state.recordedBlocks = 0;
    }
    state.tracking = on ? 1 : 0;
    UpdateSlow(state);
}

extern "C" int64_t KernelLiveBlockCount(void) {
    return threadState.recordedBlocks;
}

/* Records in the order the blocks were made or last resized. */
extern "C" int64_t KernelLiveBlocks(KernelBlockInfo* out, int64_t max) {
    if (threadState.recordedBlocks == 0) return 0;
    std::vector<LiveEntry> entries;
    entries.reserve(liveTable.blocks.size());
    for (const auto& item : liveTable.blocks) entries.push_back(item.second);
    std::sort(entries.begin(), entries.end(),
              [](const LiveEntry& x, const LiveEntry& y) { return x.sequence < y.sequence; });
    int64_t count = static_cast<int64_t>(entries.size());
    for (int64_t i = 0; out && i < max && i < count; ++i) {
        out[i].module = entries[i].module;
        out[i].line = entries[i].line;
        out[i].size = entries[i].size;
    }
    return count;
}

/* The countdown runs on calls of that kind, independent of the counters,
 * and fires once. */
extern "C" void KernelFailAt(int32_t kind, int64_t n) {
    if (kind < 0 || kind >= IK_FAULT_KINDS) return;
    ThreadState& state = threadState;
    state.countdown[kind] = n > 0 ? n : 0;
    UpdateSlow(state);
}

extern "C" int64_t KernelCallCount(int32_t kind) {
    if (kind < 0 || kind >= IK_FAULT_KINDS) return 0;
    return threadState.calls[kind];
}

/* Clears the call counters and restarts the peak from what the thread holds
 * now; armed faults and recorded blocks stay. */
extern "C" void KernelResetCounters(void) {
    ThreadState& state = threadState;
    for (int kind = 0; kind < IK_FAULT_KINDS; ++kind) state.calls[kind] = 0;
    state.peakBytes = HeldNow(state);
}

extern "C" void KernelChargeBlockCosts(int32_t on) {
    threadState.charging = on ? 1 : 0;
    UpdateQuick(threadState);
}

extern "C" uint64_t KernelBlockCost(uint64_t bytes) {
    return CostOf(bytes);
}

extern "C" void KernelSetAllocationLimit(uint64_t bytes) {
    threadState.limit = bytes;
    UpdateQuick(threadState);
}

extern "C" uint64_t KernelGetAllocationLimit(void) {
    return threadState.limit;
}

extern "C" uint64_t KernelPeakBytes(void) {
    return threadState.peakBytes;
}

extern "C" uint64_t KernelHeldBytes(void) {
    return HeldNow(threadState);
}
