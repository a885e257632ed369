#pragma once

#include "PluginProcessor.h"
#include "ProcessorStage.h"

#include <array>

// Lets tests look at (and set up) engine internals that the processor keeps private.
struct ProcessorTestAccess
{
    static const juce::AudioBuffer<float>& dryBuffer (const DazuviVizirProcessor& p) { return p.dryBuffer; }
    static DazuviVizirProcessor::Stage& stage (DazuviVizirProcessor& p, int index) { return p.stages[(size_t) index]; }
    static float bandOn (const DazuviVizirProcessor& p, int band) { return p.bandOn[band]; }
    // A sample of the last band split: band, detector slot (channel), sample of the sub-block.
    static float bandSample (const DazuviVizirProcessor& p, int band, int channel, int sample)
    {
        return p.bandBuf[band][channel][sample];
    }
    // Current values of the smoothed input gain, output gain and mix.
    static std::array<float, 3> smoothedValues (const DazuviVizirProcessor& p)
    {
        return { p.inGain.getCurrentValue(), p.outGain.getCurrentValue(), p.mixAmt.getCurrentValue() };
    }
    static double gainTargetDb (double levelDb, double upPercent, double downPercent, double amount)
    {
        return DazuviVizirProcessor::gainTargetDb (levelDb, upPercent, downPercent, amount);
    }
    static int preparedBlockSize (const DazuviVizirProcessor& p) { return p.preparedBlockSize; }
};
