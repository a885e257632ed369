#pragma once

#include "PluginProcessor.h"

// Lets tests look at (and set up) engine internals that the processor keeps private.
struct ProcessorTestAccess
{
    static const juce::AudioBuffer<float>& dryBuffer (const DazuviVizirProcessor& p) { return p.dryBuffer; }
    static DazuviVizirProcessor::Stage& stage (DazuviVizirProcessor& p, int index) { return p.stages[index]; }
    static float bandOn (const DazuviVizirProcessor& p, int band) { return p.bandOn[band]; }
    static int preparedBlockSize (const DazuviVizirProcessor& p) { return p.preparedBlockSize; }
};
