#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

// Loudness and peaks as EBU R 128 / ITU-R BS.1770 define them, measured with libebur128: for
// `vozuzi measure` and for loudness normalisation.
namespace cli
{
class LoudnessMeter
{
public:
    // `everything` adds the loudness range and the highest momentary and short-term loudness,
    // which cost more; without it: integrated loudness, sample and true peak.
    LoudnessMeter (int channels, double sampleRate, bool everything);
    ~LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    void add (const juce::AudioBuffer<double>& buffer, int numFrames);

    // In LUFS, LU and dB; -inf where nothing was loud enough to measure.
    double integrated() const;
    double range() const;
    double maxMomentary() const noexcept { return highestMomentary; }
    double maxShortTerm() const noexcept { return highestShortTerm; }
    double samplePeakDb (int channel) const;
    double samplePeakDb() const; // of all channels
    double truePeakDb() const;

private:
    void addChunk (const juce::AudioBuffer<double>& buffer, int start, int numFrames);

    ebur128_state* state = nullptr;
    int numChannels;
    bool full;
    int hop, sinceHop = 0; // the momentary and short-term values are read every 100 ms
    double highestMomentary = -HUGE_VAL, highestShortTerm = -HUGE_VAL;
    std::vector<double> interleaved;
};

double decibels (double gain);
} // namespace cli
