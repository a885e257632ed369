/*
 * Measures loudness and peaks with libebur128. The constructor fixes whether everything is
 * measured; add then takes planar double buffers, which addChunk interleaves for the library, and
 * when measuring everything also splits the input at 100 ms boundaries to keep the highest
 * momentary and short-term loudness. The queries turn library failures or non-finite results into
 * fixed fallbacks and peaks into decibels.
 */
#include "Loudness.h"

#include "Arguments.h"

#include <ebur128.h>

#include <cmath>

namespace cli
{
// Zero or negative gains give minus infinity; 0.5 gives about -6.02 dB.
double decibels (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -HUGE_VAL; }

// hop is 100 ms in frames, e.g. 4800 at 48 kHz, and at least 1.
LoudnessMeter::LoudnessMeter (int channels, double sampleRate, bool everything)
    : numChannels (channels), full (everything), hop (juce::jmax (1, juce::roundToInt (sampleRate / 10.0)))
{
    const int mode = EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK
                     | (everything ? EBUR128_MODE_LRA | EBUR128_MODE_M | EBUR128_MODE_S : 0);
    state = ebur128_init ((unsigned) channels, (unsigned long) juce::roundToInt (sampleRate), mode);

    if (state == nullptr)
        fileError ("libebur128 cannot measure " + juce::String (channels) + " channel(s) at "
                   + juce::String (sampleRate) + " Hz");
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy (&state); }

void LoudnessMeter::add (const juce::AudioBuffer<double>& buffer, int numFrames)
{
    for (int start = 0; start < numFrames;)
    {
        // Chunks end on hop boundaries that carry across calls: with hop 4800, 3000 frames since
        // the last hop and 4096 new frames, 1800 go in, loudness is read, then the other 2296.
        const auto count = full ? juce::jmin (numFrames - start, hop - sinceHop) : numFrames - start;
        addChunk (buffer, start, count);
        start += count;

        if (full && (sinceHop += count) == hop)
        {
            sinceHop = 0;
            double value = 0.0;

            if (ebur128_loudness_momentary (state, &value) == EBUR128_SUCCESS && value > highestMomentary)
                highestMomentary = value;

            if (ebur128_loudness_shortterm (state, &value) == EBUR128_SUCCESS && value > highestShortTerm)
                highestShortTerm = value;
        }
    }
}

void LoudnessMeter::addChunk (const juce::AudioBuffer<double>& buffer, int start, int numFrames)
{
    // Reused between calls, so it only grows when a larger chunk arrives.
    interleaved.resize ((size_t) numFrames * (size_t) numChannels);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch, start);

        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) i * (size_t) numChannels + (size_t) ch] = samples[i];
    }

    if (ebur128_add_frames_double (state, interleaved.data(), (size_t) numFrames) != EBUR128_SUCCESS)
        fileError ("libebur128 could not measure the audio");
}

double LoudnessMeter::integrated() const
{
    double value = -HUGE_VAL;
    return ebur128_loudness_global (state, &value) == EBUR128_SUCCESS && std::isfinite (value) ? value : -HUGE_VAL;
}

double LoudnessMeter::range() const
{
    double value = 0.0;
    return ebur128_loudness_range (state, &value) == EBUR128_SUCCESS && std::isfinite (value) ? value : 0.0;
}

double LoudnessMeter::samplePeakDb (int channel) const
{
    double value = 0.0;
    // The return is not checked; if the call fails, value stays 0 and the peak reads as minus
    // infinity.
    ebur128_sample_peak (state, (unsigned) channel, &value);
    return decibels (value);
}

double LoudnessMeter::samplePeakDb() const
{
    auto peak = -HUGE_VAL;

    for (int ch = 0; ch < numChannels; ++ch)
        peak = juce::jmax (peak, samplePeakDb (ch));

    return peak;
}

double LoudnessMeter::truePeakDb() const
{
    // Starting at 0 keeps the loudest channel's linear peak; converting once at the end makes
    // all-silent input read minus infinity.
    auto peak = 0.0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        double value = 0.0;
        ebur128_true_peak (state, (unsigned) ch, &value);
        peak = juce::jmax (peak, value);
    }

    return decibels (peak);
}
} // namespace cli
