#pragma once

#include "PluginProcessor.h"

#include <complex>
#include <memory>

// The transform and the window come from the framework's DSP module, which only
// SpectrumEngine.cpp includes: the editor's sources that include this header do without it.
namespace juce::dsp
{
class FFT;
template <typename FloatType>
class WindowingFunction;
} // namespace juce::dsp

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
    ~SpectrumEngine();

    // One analysis pass. A sample rate of 0 or below leaves every result as it was. `ticks` is
    // the number of display ticks the pass stands for: after a pause (an editor that was not
    // showing), the smoothing moves as far as that many ticks of the present signal would have
    // moved it, so the display is caught up at once. 1 for every ordinary tick.
    void update (const AnalyzerRing& ring, double sampleRate, int ticks = 1);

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

    // The magnitude of each bin of the last pass (bins 0 … fftSize / 2 - 1; only those that some
    // display point reads are computed, the others stay 0).
    const float* magnitudes() const noexcept { return magnitude; }

private:
    // update()'s steps: which bins each display point reads at a new sample rate; the newest
    // fftSize samples of the ring into `timeData` (false when all are silent); each display
    // point's level from the bins, smoothed, with the loudest point of each region.
    void prepareRanges (double sampleRate);
    bool copyNewestSamples (const AnalyzerRing& ring);
    void smoothPoints (int ticks, float (&regionPeak)[3]);
    void transform();

    // The windowed block of fftSize real samples is transformed as fftSize / 2 complex ones (even
    // samples real, odd samples imaginary) with JUCE's FFT of half the size, and the real
    // block's spectrum is then split out of the result: half the work of a complex transform of
    // the whole block.
    static constexpr int halfSize = fftSize / 2;
    std::unique_ptr<juce::dsp::FFT> fft;                         // of order fftOrder - 1
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window; // Hann, normalised, fftSize long
    float timeData[fftSize] {};
    std::complex<float> packed[halfSize] {};
    std::complex<float> spectrum[halfSize] {};
    std::complex<float> twiddle[halfSize] {}; // e^(-2πik / fftSize)
    float magnitude[halfSize] {};

    // What each display point reads, for the sample rate they were made for.
    double rangesRate = 0.0;
    BinRange ranges[kSpectrumPoints] {};
    int lowestBin = 1, highestBin = 1;
    float tilt[kSpectrumPoints] {};
    int region[kSpectrumPoints] {};
};
