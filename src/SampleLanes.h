#pragma once

#include <juce_core/juce_core.h>

// Four samples processed side by side, one per lane; inlined, the compiler keeps them in one
// vector register. Every operation is done lane by lane in single precision, so each lane gives
// exactly what the same scalar code gives. With GCC and Clang the lanes are one of their vector
// types, whose operators compile to one packed instruction each (SSE on x86-64); elsewhere a loop
// over four floats does the same arithmetic.
// VOZUZI_VECTOR_LANES may be defined as 0 on the command line to build the portable loop on
// GCC or Clang as well, to check that both give the same samples.
#ifndef VOZUZI_VECTOR_LANES
#if defined(__GNUC__) || defined(__clang__)
#define VOZUZI_VECTOR_LANES 1
#else
#define VOZUZI_VECTOR_LANES 0
#endif
#endif

struct alignas (16) SampleLanes
{
    static constexpr int size = 4;
#if VOZUZI_VECTOR_LANES
    typedef float Vector __attribute__ ((vector_size (16)));
    Vector lane {};
#else
    float lane[size] {};
#endif

    forcedinline static SampleLanes of (float value) noexcept
    {
        SampleLanes r;
        for (int i = 0; i < size; ++i)
            r.lane[i] = value;
        return r;
    }

    // Lanes 0 and 1 of `a` followed by lanes 0 and 1 of `b`.
    forcedinline static SampleLanes lowHalves (SampleLanes a, SampleLanes b) noexcept
    {
#if VOZUZI_VECTOR_LANES
        a.lane = __builtin_shufflevector (a.lane, b.lane, 0, 1, 4, 5);
#else
        a.lane[2] = b.lane[0];
        a.lane[3] = b.lane[1];
#endif
        return a;
    }

    forcedinline friend SampleLanes operator+ (SampleLanes a, SampleLanes b) noexcept
    {
#if VOZUZI_VECTOR_LANES
        a.lane += b.lane;
#else
        for (int i = 0; i < size; ++i)
            a.lane[i] += b.lane[i];
#endif
        return a;
    }

    forcedinline friend SampleLanes operator- (SampleLanes a, SampleLanes b) noexcept
    {
#if VOZUZI_VECTOR_LANES
        a.lane -= b.lane;
#else
        for (int i = 0; i < size; ++i)
            a.lane[i] -= b.lane[i];
#endif
        return a;
    }

    forcedinline friend SampleLanes operator* (SampleLanes a, SampleLanes b) noexcept
    {
#if VOZUZI_VECTOR_LANES
        a.lane *= b.lane;
#else
        for (int i = 0; i < size; ++i)
            a.lane[i] *= b.lane[i];
#endif
        return a;
    }
};
