#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a ScopedAllocationCounter is alive:
// operator new in all its forms and the C allocation functions (malloc, calloc, realloc and the
// aligned ones), which JUCE's own containers (HeapBlock, and so AudioBuffer) call directly.
// Linking this file replaces the global operator new/delete of the executable and, outside
// sanitizer builds, interposes glibc's malloc family; in a sanitizer build the sanitizer's
// runtime owns the malloc family and its allocation hook does the counting.
namespace alloccount
{
struct ScopedAllocationCounter
{
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasCounting;
};
} // namespace alloccount
