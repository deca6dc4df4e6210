// A standard allocator whose blocks come from the imaging kernel, so that
// what a container holds counts against the one memory budget of the run
// (--max-memory) like the drawing it is building.  A block the budget does
// not allow throws std::bad_alloc.
#ifndef TOOLS_KERNELALLOC_H
#define TOOLS_KERNELALLOC_H

#include <cstddef>
#include <limits>
#include <new>

#include "host/ImagingKernel.h"

namespace gerbfilt {

template <typename T>
struct KernelAllocator {
    using value_type = T;

    KernelAllocator() noexcept = default;
    template <typename U>
    KernelAllocator(const KernelAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* block = AllocBlock(n, sizeof(T), __LINE__, L"tools/kernelalloc");
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { FreeBlock(block, __LINE__, L"tools/kernelalloc"); }

    template <typename U>
    bool operator==(const KernelAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const KernelAllocator<U>&) const noexcept {
        return false;
    }
};

} // namespace gerbfilt

#endif
