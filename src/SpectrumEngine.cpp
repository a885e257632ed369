#include "SpectrumEngine.h"

#include "ExactlyEqual.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lowestHz = 20.0;
constexpr double displayRange = 1000.0; // 20 Hz … 20 kHz
constexpr int firstBin = 1;             // bin 0 (DC) is never shown
constexpr int lastBin = SpectrumEngine::fftSize / 2 - 1;
constexpr float fullScaleMagnitude = 2048.0f; // a full-scale sine through the normalised Hann window
constexpr float riseCoefficient = 0.6f;
constexpr float fallCoefficient = 0.12f;
constexpr float activityRise = 0.5f;
constexpr float activityFall = 0.08f;

double pointEdgeHz (int edge)
{
    return lowestHz * std::pow (displayRange, (double) edge / (double) SpectrumEngine::kSpectrumPoints);
}

SpectrumEngine::BinRange binRange (double fLo, double fHi, double binWidth)
{
    const auto lo = juce::jlimit (firstBin, lastBin, (int) (fLo / binWidth));
    const auto hi = juce::jlimit (firstBin, lastBin, (int) std::ceil (fHi / binWidth));
    return { lo, std::max (lo, hi) };
}

// The share of the way to its target that a smoothed value moves in `ticks` ticks of a steady
// target, moving `coefficient` of the rest on each: exactly `coefficient` for one tick.
float stepFor (float coefficient, int ticks)
{
    return ticks <= 1 ? coefficient : 1.0f - std::pow (1.0f - coefficient, (float) ticks);
}

void smoothActivity (float& activity, float peak, int ticks)
{
    activity += (peak - activity) * stepFor (peak > activity ? activityRise : activityFall, ticks);
}
} // namespace

SpectrumEngine::SpectrumEngine()
    : fft (std::make_unique<juce::dsp::FFT> (fftOrder - 1)),
      window (std::make_unique<juce::dsp::WindowingFunction<float>> (
          (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f))
{
    std::fill (std::begin (bins), std::end (bins), -120.0f);

    for (int k = 0; k < halfSize; ++k)
    {
        const auto angle = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) fftSize;
        twiddle[k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }

    for (int i = 0; i < kSpectrumPoints; ++i)
    {
        const auto centre = pointCentreHz (i);
        tilt[i] = 4.5f * (float) std::log2 (centre / 1000.0);
        region[i] = regionForCentre (centre);
    }
}

SpectrumEngine::~SpectrumEngine() = default;

SpectrumEngine::BinRange SpectrumEngine::binRangeForPoint (int point, double sampleRate)
{
    return binRange (pointEdgeHz (point), pointEdgeHz (point + 1), sampleRate * (1.0 / (double) fftSize));
}

double SpectrumEngine::pointCentreHz (int point) { return std::sqrt (pointEdgeHz (point) * pointEdgeHz (point + 1)); }

int SpectrumEngine::regionForCentre (double hz) { return hz < 120.0 ? 0 : (hz < 2000.0 ? 1 : 2); }

void SpectrumEngine::transform()
{
    window->multiplyWithWindowingTable (timeData, (size_t) fftSize);

    for (int n = 0; n < halfSize; ++n)
        packed[n] = { timeData[2 * n], timeData[2 * n + 1] };

    fft->perform (packed, spectrum, false);

    // With Z the transform of the packed block, the even samples' spectrum is
    // (Z[k] + conj Z[N/2 - k]) / 2 and the odd samples' (Z[k] - conj Z[N/2 - k]) / 2i; the
    // block's is the even one plus the odd one turned by e^(-2πik / N).
    for (int k = lowestBin; k <= highestBin; ++k)
    {
        const auto z = spectrum[k];
        const auto mirrored = std::conj (spectrum[halfSize - k]);
        const auto sum = z + mirrored;
        const auto difference = z - mirrored;
        const std::complex<float> even (0.5f * sum.real(), 0.5f * sum.imag());
        const std::complex<float> odd (0.5f * difference.imag(), -0.5f * difference.real());
        const auto bin = even + twiddle[k] * odd;
        magnitude[k] = std::sqrt (bin.real() * bin.real() + bin.imag() * bin.imag());
    }
}

void SpectrumEngine::update (const AnalyzerRing& ring, double sampleRate, int ticks)
{
    if (! (sampleRate > 0.0))
        return;

    if (! ::exactlyEqual (sampleRate, rangesRate))
        prepareRanges (sampleRate);

    // Digital silence (a stopped transport) transforms to nothing at all.
    if (copyNewestSamples (ring))
        transform();
    else
        std::fill (magnitude + lowestBin, magnitude + highestBin + 1, 0.0f);

    float regionPeak[3] {};
    smoothPoints (ticks, regionPeak);

    smoothActivity (lowActivity, regionPeak[0], ticks);
    smoothActivity (midActivity, regionPeak[1], ticks);
    smoothActivity (highActivity, regionPeak[2], ticks);
}

void SpectrumEngine::prepareRanges (double sampleRate)
{
    const auto binWidth = sampleRate * (1.0 / (double) fftSize);
    lowestBin = lastBin;
    highestBin = firstBin;

    for (int i = 0; i < kSpectrumPoints; ++i)
    {
        ranges[i] = binRange (pointEdgeHz (i), pointEdgeHz (i + 1), binWidth);
        lowestBin = std::min (lowestBin, ranges[i].lo);
        highestBin = std::max (highestBin, ranges[i].hi);
    }

    rangesRate = sampleRate;
}

bool SpectrumEngine::copyNewestSamples (const AnalyzerRing& ring)
{
    // The audio thread may be writing newer slots while this copies; only the index is read once.
    const auto writePos = ring.writePos.load (std::memory_order_relaxed);
    const auto start = (writePos - fftSize) & AnalyzerRing::mask;

    bool silent = true;

    for (int n = 0; n < fftSize; ++n)
    {
        const auto sample = ring.data[(start + n) & AnalyzerRing::mask].load (std::memory_order_relaxed);
        // A non-finite sample would spread over the whole transform; show it as silence.
        timeData[n] = std::isfinite (sample) ? sample : 0.0f;
        silent = silent && std::fpclassify (timeData[n]) == FP_ZERO;
    }

    return ! silent;
}

void SpectrumEngine::smoothPoints (int ticks, float (&regionPeak)[3])
{
    const auto rise = stepFor (riseCoefficient, ticks);
    const auto fall = stepFor (fallCoefficient, ticks);

    for (int i = 0; i < kSpectrumPoints; ++i)
    {
        float peak = 0.0f;

        for (int k = ranges[i].lo; k <= ranges[i].hi; ++k)
            if (magnitude[k] > peak && std::isfinite (magnitude[k])) // an overflowed bin counts as silence
                peak = magnitude[k];

        const auto level = peak > 0.0f ? std::max (20.0f * std::log10 (peak / fullScaleMagnitude), -140.0f) : -140.0f;
        const auto tilted = level + tilt[i];

        auto& value = bins[i];
        value += (tilted - value) * (tilted > value ? rise : fall);

        if (value > -100.0f)
        {
            auto& peakOfRegion = regionPeak[region[i]];
            peakOfRegion = std::max (peakOfRegion, std::pow (10.0f, value / 20.0f));
        }
    }
}
