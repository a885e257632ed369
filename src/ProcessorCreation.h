#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Lets a plug-in format wrapper of our own (the LV2 one in lv2/) learn which processor the
// framework's wrapper creates inside one of its calls: the wrapper opens a scope on its thread
// around the call, and createPluginFilter reports each processor it makes to every scope open on
// the creating thread (a test can open one around the wrapper's). Outside such a scope reporting
// does nothing.
class ProcessorCreationScope
{
public:
    ProcessorCreationScope() noexcept : outer (innermost) { innermost = this; }
    ~ProcessorCreationScope() { innermost = outer; }

    // The processor created on this thread while the scope was open (the last one if several).
    juce::AudioProcessor* created() const noexcept { return processor; }

    static juce::AudioProcessor* report (juce::AudioProcessor* newProcessor) noexcept
    {
        for (auto* scope = innermost; scope != nullptr; scope = scope->outer)
            scope->processor = newProcessor;

        return newProcessor;
    }

private:
    ProcessorCreationScope* outer;
    juce::AudioProcessor* processor = nullptr;
    static inline thread_local ProcessorCreationScope* innermost = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ProcessorCreationScope)
};
