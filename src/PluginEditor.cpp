#include "PluginEditor.h"

DazuviVizirEditor::DazuviVizirEditor (DazuviVizirProcessor& p)
    : AudioProcessorEditor (p), processorRef (p)
{
    setSize (1180, 660);
}

DazuviVizirEditor::~DazuviVizirEditor() = default;

void DazuviVizirEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF0A0708));
}

void DazuviVizirEditor::resized() {}
