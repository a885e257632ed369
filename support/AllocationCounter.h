#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a ScopedAllocationCounter is alive.
// Linking this file replaces the global operator new/delete of the executable.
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
