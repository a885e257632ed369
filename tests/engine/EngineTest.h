#pragma once

// What the engine's tests share: signals, block-wise processing and comparisons.
#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "ProcessorTestAccess.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace enginetest
{
using helpers::setPlain;
using Processor = DazuviVizirProcessor;

inline void setAllBands (Processor& p, const char* suffix, float plain)
{
    for (int band = 0; band < 3; ++band)
        setPlain (p, Processor::bandId (band, suffix), plain);
}

// Feeds `buffer` to the processor in host blocks of `blockSize` samples, in place.
inline void processInBlocks (Processor& p, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (blockSize, buffer.getNumSamples() - start));
        p.processBlock (block, midi);
    }
}

inline juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);

    return buffer;
}

inline juce::AudioBuffer<float> musicLike (int channels, int samples, double sampleRate, float gain = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    testsignals::fillMusicLike (buffer, sampleRate);
    buffer.applyGain (gain);
    return buffer;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;

    return true;
}

// Whether two processors give the same output, bit for bit, for the same music-like signal of
// `samples` samples at 48 kHz, played in blocks of 512: a processor after a fault or a reset
// against a fresh one.
inline bool playAlike (Processor& a, Processor& b, int samples)
{
    auto fromA = musicLike (2, samples, 48000.0);
    auto fromB = fromA;
    processInBlocks (a, fromA, 512);
    processInBlocks (b, fromB, 512);
    return identical (fromA, fromB);
}

struct ProcessorFixture : public ::testing::Test
{
    std::unique_ptr<Processor> make() { return std::make_unique<Processor>(); }
};
} // namespace enginetest
