#pragma once

#include <juce_core/juce_core.h>

// TPDF (triangular) dither for rounding to a shorter word length: the sum of two independent
// uniform values of ±½ step each, added before rounding, so that the rounding error becomes
// noise of constant power that does not follow the signal. The sequence is fixed by the seed, so
// that a render gives the same bytes on every run, on any number of threads and on every system.
namespace cli
{
class TpdfDither
{
public:
    explicit TpdfDither (juce::uint32 seed) noexcept : state (seed != 0 ? seed : 0x9e3779b9u) {}

    // The next dither value in steps of the output's last bit: from -1 to +1, triangular.
    double next() noexcept { return uniform() + uniform(); }

private:
    // xorshift32: a uniform value from -0.5 to just under 0.5.
    double uniform() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (double) state / 4294967296.0 - 0.5;
    }

    juce::uint32 state;
};
} // namespace cli
