/*
 * Counts heap allocations per thread by routing every path to the heap through one counting point:
 * the malloc family is replaced with wrappers (or, in sanitizer builds, hooked), and the global
 * operator new/delete are redefined on top of malloc and free. State is a thread-local flag and a
 * running total that is never reset. A ScopedAllocationCounter turns the flag on and reports the
 * growth of the total since it was built, so counters can nest.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOZUZI_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOZUZI_SANITIZER_OWNS_MALLOC 1
#endif
#endif

namespace
{
// Thread-local, so allocations made by other threads (a message thread, say) never show in this
// thread's counts.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

// Every allocation passes through the malloc family (operator new below calls it), so this is
// the one place that counts.
void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#ifndef VOZUZI_SANITIZER_OWNS_MALLOC
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

// Each wrapper counts and then calls glibc's internal allocator, so it does not come back into
// these definitions.
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Every realloc call counts as one, whether it grows, shrinks or moves the block.
void* realloc (void* ptr, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (ptr, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

// Reports failure through the return value, as posix_memalign does, rather than through errno.
int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}
}
#else
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

// Runs as a static initializer, so the hook is in place before any test code runs. The free hook
// does nothing because only allocations are counted.
[[maybe_unused]] static const int mallocHookInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, std::size_t) { noteAllocation(); }, [] (const volatile void*) {});
#endif

namespace
{
void* allocate (std::size_t size)
{
    // A zero-byte request becomes one byte so that new still returns a distinct non-null pointer.
    // A failed malloc throws bad_alloc.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds the size up to a whole number of alignments for aligned_alloc: size 10 with alignment
    // 64 gives (10 + 63) / 64 × 64 = 64.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every block from the operator new forms above came from malloc or aligned_alloc, so free
// releases all of them.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace alloccount
{
// Keeps the outer flag so that a nested counter, when it ends, leaves an enclosing counter still
// counting.
ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = wasCounting; }

// Includes allocations made while a nested counter was alive.
std::size_t ScopedAllocationCounter::count() const { return allocations - startCount; }
} // namespace alloccount
