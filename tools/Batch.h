#pragma once

#include "Arguments.h"
#include "OutputFiles.h"
#include "RenderJob.h"

// Many files rendered at once into a folder: the inputs (files, or with -r the audio files in
// folders, mirrored under the output folder), their output names (--suffix, --format), every
// output checked before any work, and the files rendered on several threads.
namespace cli
{
struct BatchOptions
{
    juce::File outDir;
    juce::String suffix, format; // --suffix TEXT, --format EXT (without the dot)
    bool recursive = false;
    int threads = 1;
    ReplacePolicy policy;
    juce::File stateFile; // --save-state, checked against every input and output; empty if none
};

int renderBatch (const juce::StringArray& paths, const BatchOptions&, const RenderSettings&,
                 const std::function<void()>& writeState);
} // namespace cli
