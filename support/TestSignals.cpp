/*
 * Fills buffers with repeatable signals. Pink noise is scaled to a target RMS on each channel, and
 * the music-like signal adds a half-second pulse and a falling kick on top of that noise.
 */
#include "TestSignals.h"

#include <cmath>

namespace testsignals
{
void fillPinkNoise (juce::AudioBuffer<float>& buffer, float rmsDb, juce::int64 seed)
{
    // A single generator runs through the channels in order, so each channel gets different noise
    // but the whole buffer repeats for the same seed.
    juce::Random random (seed);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        auto* data = buffer.getWritePointer (ch);
        double sumSquares = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
            data[i] = static_cast<float> (pink);
            sumSquares += pink * pink;
        }

        // The RMS is measured on the unscaled samples. An empty buffer leaves sumSquares at 0, and
        // jmax avoids dividing by zero, so no gain is applied.
        const auto rms = std::sqrt (sumSquares / juce::jmax (1, buffer.getNumSamples()));

        if (rms > 0.0)
            buffer.applyGain (ch, 0, buffer.getNumSamples(),
                              static_cast<float> (juce::Decibels::decibelsToGain ((double) rmsDb) / rms));
    }
}

void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, double frequency, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = amplitude
                      * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    }
}

void fillMusicLike (juce::AudioBuffer<float>& buffer, double sampleRate, juce::int64 seed)
{
    fillPinkNoise (buffer, -24.0f, seed);
    // At 48000 Hz, one beat is 24000 samples.
    const int beat = static_cast<int> (sampleRate * 0.5);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // t restarts at each beat, so every beat begins with an envelope of 0.35 + 1.6 = 1.95.
            // Each kick also starts at 130 Hz and falls toward 50 Hz.
            const double t = (i % beat) / sampleRate;
            const double envelope = 0.35 + 1.6 * std::exp (-t * 14.0);
            const double kick =
                0.5 * std::exp (-t * 9.0)
                * std::sin (juce::MathConstants<double>::twoPi * (50.0 + 80.0 * std::exp (-t * 30.0)) * t);
            data[i] = static_cast<float> (data[i] * envelope + kick);
        }
    }
}
} // namespace testsignals
