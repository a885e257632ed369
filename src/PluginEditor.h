#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's window.
class DazuviVizirEditor final : public juce::AudioProcessorEditor
{
public:
    explicit DazuviVizirEditor (DazuviVizirProcessor&);
    ~DazuviVizirEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    DazuviVizirProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DazuviVizirEditor)
};
