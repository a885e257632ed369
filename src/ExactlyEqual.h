#pragma once

#include <functional>

// Exact comparison of two values, for the places where exactly equal is what is meant (a cached
// input unchanged, a ramp at its target). Spelled out so that it is not taken for a slip.
template <typename Type>
constexpr bool exactlyEqual (Type a, Type b) noexcept
{
    return std::equal_to<Type>() (a, b);
}
