#pragma once

#include "PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

// The editor's spectrum analyser. Once per timer tick, update() transforms the newest 4096
// samples of the processor's analyser ring and reduces them to 240 display values in dB,
// logarithmically spaced from 20 Hz to 20 kHz, tilted by +4.5 dB per octave around 1 kHz and
// smoothed with a fast rise and a slow fall; plus one smoothed activity figure per region
// (low below 120 Hz, mid up to 2 kHz, high above). Runs on the message thread only and
// allocates nothing after construction.
struct SpectrumEngine
{
    static constexpr int kSpectrumPoints = 240;
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;

    SpectrumEngine();

    // One analysis pass. A sample rate of 0 or below leaves every result as it was.
    void update (const AnalyzerRing& ring, double sampleRate);

    // Inclusive range of transform bins a display point takes its peak from.
    struct BinRange
    {
        int lo, hi;
    };

    static BinRange binRangeForPoint (int point, double sampleRate);

    // Geometric centre of a display point's frequency span, in Hz.
    static double pointCentreHz (int point);

    // Region of a centre frequency: 0 low (below 120 Hz), 1 mid (120 Hz up to, not including,
    // 2000 Hz), 2 high.
    static int regionForCentre (double hz);

    float bins[kSpectrumPoints];
    float lowActivity = 0.0f;
    float midActivity = 0.0f;
    float highActivity = 0.0f;

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true,
                                                 0.0f };
    float timeData[fftSize] {};
    float fftData[2 * fftSize] {};
};
