#pragma once

#include "ExactlyEqual.h"
#include "SampleLanes.h"

#include <cmath>

// A Linkwitz-Riley crossover that runs the channels of a signal side by side, one per lane of
// SampleLanes, with the topology and arithmetic of juce::dsp::LinkwitzRileyFilter<float>: each
// lane's output equals that filter's output for the same channel, sample for sample. The
// two-output `split` gives the lowpass and its complement, `allpass` the allpass response.
//
// The filter is two identical second-order sections in series (`section`): the first section's
// three outputs give the allpass, the second one's lowpass the crossover's lowpass, and the
// highpass is the allpass less that lowpass.
class StereoLinkwitzRiley
{
public:
    void setCutoffFrequency (float hz, double sampleRate) noexcept
    {
        if (exactlyEqual (hz, cutoff) && exactlyEqual (sampleRate, rate))
            return;

        cutoff = hz;
        rate = sampleRate;
        const auto gain = static_cast<float> (std::tan (juce::MathConstants<double>::pi * hz / sampleRate));
        const auto norm = static_cast<float> (1.0 / (1.0 + R2 * gain + gain * gain));
        g = SampleLanes::of (gain);
        h = SampleLanes::of (norm);
        R2plusG = SampleLanes::of (R2 + gain);
    }

    void reset() noexcept { s1 = s2 = s3 = s4 = {}; }

    forcedinline void split (SampleLanes x, SampleLanes& low, SampleLanes& high) noexcept
    {
        SampleLanes allpassed;
        splitAndAllpass (x, low, high, allpassed);
    }

    // Both responses at once: `low` and `high` as `split` gives them and `allpass` as `allpass`
    // gives it, lane by lane, from one pass over the filter. The allpass output is the first
    // section's sum, which the complement of the split reuses. So one filter can carry, in
    // different lanes, signals of which some need the split and others the allpass.
    forcedinline void splitAndAllpass (SampleLanes x, SampleLanes& low, SampleLanes& high, SampleLanes& ap) noexcept
    {
        const auto first = section (x, s1, s2);
        const auto second = section (first.low, s3, s4);

        ap = allpassOf (first);
        low = second.low;
        high = ap - second.low;
    }

    forcedinline SampleLanes allpass (SampleLanes x) noexcept { return allpassOf (section (x, s1, s2)); }

    bool isFinite() const noexcept
    {
        for (const auto* s : { &s1, &s2, &s3, &s4 })
            for (int i = 0; i < SampleLanes::size; ++i)
                if (! std::isfinite (s->lane[i]))
                    return false;

        return true;
    }

private:
    static constexpr float R2 = static_cast<float> (1.4142135623730951); // sqrt (2)

    // The lowpass, bandpass and highpass outputs of one second-order section.
    struct SectionOutputs
    {
        SampleLanes low, band, high;
    };

    // One sample through a section whose memories are `sa` and `sb`.
    forcedinline SectionOutputs section (SampleLanes x, SampleLanes& sa, SampleLanes& sb) const noexcept
    {
        SectionOutputs y;
        y.high = (x - R2plusG * sa - sb) * h;
        y.band = g * y.high + sa;
        sa = g * y.high + y.band;
        y.low = g * y.band + sb;
        sb = g * y.band + y.low;
        return y;
    }

    forcedinline static SampleLanes allpassOf (const SectionOutputs& y) noexcept
    {
        return y.low - SampleLanes::of (R2) * y.band + y.high;
    }

    float cutoff = 0.0f;
    double rate = 0.0;
    SampleLanes g, h, R2plusG;
    SampleLanes s1, s2, s3, s4;
};
