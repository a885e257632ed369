#pragma once

#include "PluginProcessor.h"
#include "StereoLinkwitzRiley.h"

// One compression stage: a three-band Linkwitz-Riley split and, per band, an envelope follower
// and a smoothed gain. `lowSplit` divides the signal at the low crossover; `highSplit` then works
// at the high crossover on both of its parts at once: lanes 0 and 1 split the upper part into mid
// and high, lanes 2 and 3 run the lower part through the allpass, so that low, mid and high add
// up to an allpass. The two are independent, and sharing one filter keeps all four lanes of its
// arithmetic busy. Kept out of PluginProcessor.h so that the editor's sources do not see the
// vector lanes.
struct DazuviVizirProcessor::Stage
{
    static constexpr int allpassLane = 2; // where `SampleLanes::lowHalves` puts the lower part

    StereoLinkwitzRiley lowSplit;
    StereoLinkwitzRiley highSplit;
    double env[numBands] { 1.0e-4, 1.0e-4, 1.0e-4 };
    double gainDb[numBands] { 0.0, 0.0, 0.0 };

    // Remembered results of exp and pow, reused while their inputs stay the same.
    struct FollowerCoefficients
    {
        double dt = 0.0, attack = 0.0, release = 0.0;
        double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    };

    struct GainFactor
    {
        double db = 0.0;
        float factor = 1.0f;
    };

    FollowerCoefficients followerCoefficients[numBands] {};
    GainFactor lastEndFactor[numBands] {};
};
