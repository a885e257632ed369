#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Deterministic test signals shared by the tests, the benchmarks and the tools.
namespace testsignals
{
// Pink noise (Paul Kellett's refined filter on white noise) at the given RMS level in dBFS,
// the same on every run for a given seed. Every channel gets its own noise.
void fillPinkNoise (juce::AudioBuffer<float>& buffer, float rmsDb, juce::int64 seed = 1);

// A sine of the given frequency and peak amplitude on every channel, starting at phase 0.
void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, double frequency, float amplitude);

// Pink noise under a decaying kick-like envelope (120 bpm), a rough stand-in for music.
void fillMusicLike (juce::AudioBuffer<float>& buffer, double sampleRate, juce::int64 seed = 1);
} // namespace testsignals
