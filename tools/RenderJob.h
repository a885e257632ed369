#pragma once

#include "AudioFiles.h"
#include "Metadata.h"

#include <functional>
#include <optional>

// One file's render: the input read, processed by an instance of the plug-in of its own, finished
// (loudness normalisation, word length and dither) and written safely, with its metadata.
namespace cli
{
// What every file of a render shares.
struct RenderSettings
{
    juce::MemoryBlock state; // the processor's settings as a saved state
    int blockSize = 512;
    bool powerOff = false; // the plug-in switched off: the samples are copied as they are
    OutputRequest output;
    std::optional<double> normalizeLufs; // --normalize: the integrated loudness to reach
    double truePeakCeiling = -1.0;       // --true-peak: the ceiling it may not exceed (dBTP)
};

// An input opened and checked, with the output it will be written to.
struct PreparedFile
{
    std::unique_ptr<AudioInput> input;
    juce::File out;
    OutputFormat format;
};

// Opens the input and chooses the output's format; throws on anything that stops the file.
PreparedFile prepareFile (const juce::File& in, const juce::File& out, const RenderSettings&);

// Renders the file into a temporary file beside OUT, which replaces OUT at the end. Warnings
// (non-finite input, a file cut short, metadata the output cannot hold) go to standard error, the
// normalisation's figures to standard output. `progress` gets the fraction done.
void renderFile (PreparedFile&, const RenderSettings&, const std::function<void (double)>& progress);

// The block sizes a render and a benchmark take.
constexpr int minBlockSize = 1, maxBlockSize = 65536;
} // namespace cli
