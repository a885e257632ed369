#pragma once

#include "PluginProcessor.h"

#include <stdexcept>

// Small operations on a processor that the tests, the fuzz targets and the benchmarks share.
namespace helpers
{
// Sets a parameter by its plain value (in its own unit), as a host's automation would.
// Throws for an ID the processor does not have.
inline void setPlain (DazuviVizirProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);

    if (param == nullptr)
        throw std::invalid_argument ("no parameter \"" + id.toStdString() + "\"");

    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// The processor's saved state, as a host saves it.
inline juce::MemoryBlock save (DazuviVizirProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Restores a saved state, as a host does.
inline void restore (DazuviVizirProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A tree as the bytes a state holds (the binary ValueTree format). Trees are compared as these
// bytes: a NaN in a property is kept as it is, and ValueTree::isEquivalentTo would call it
// different from itself.
inline juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}
} // namespace helpers
