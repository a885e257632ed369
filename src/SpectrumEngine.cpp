#include "SpectrumEngine.h"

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

void smoothActivity (float& activity, float peak) { activity += (peak - activity) * (peak > activity ? 0.5f : 0.08f); }
} // namespace

SpectrumEngine::SpectrumEngine() { std::fill (std::begin (bins), std::end (bins), -120.0f); }

SpectrumEngine::BinRange SpectrumEngine::binRangeForPoint (int point, double sampleRate)
{
    return binRange (pointEdgeHz (point), pointEdgeHz (point + 1), sampleRate * (1.0 / (double) fftSize));
}

double SpectrumEngine::pointCentreHz (int point) { return std::sqrt (pointEdgeHz (point) * pointEdgeHz (point + 1)); }

int SpectrumEngine::regionForCentre (double hz) { return hz < 120.0 ? 0 : (hz < 2000.0 ? 1 : 2); }

void SpectrumEngine::update (const AnalyzerRing& ring, double sampleRate)
{
    if (! (sampleRate > 0.0))
        return;

    // The audio thread may be writing newer slots while this copies; only the index is read once.
    const auto writePos = ring.writePos.load (std::memory_order_relaxed);
    const auto start = (writePos - fftSize) & AnalyzerRing::mask;

    for (int n = 0; n < fftSize; ++n)
    {
        const auto sample = ring.data[(start + n) & AnalyzerRing::mask].load (std::memory_order_relaxed);
        // A non-finite sample would spread over the whole transform; show it as silence.
        timeData[n] = std::isfinite (sample) ? sample : 0.0f;
    }

    std::fill (fftData + fftSize, fftData + 2 * fftSize, 0.0f);
    std::copy (timeData, timeData + fftSize, fftData);
    window.multiplyWithWindowingTable (fftData, (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData, false);

    const auto binWidth = sampleRate * (1.0 / (double) fftSize);
    float regionPeak[3] {};

    for (int i = 0; i < kSpectrumPoints; ++i)
    {
        const auto fLo = pointEdgeHz (i);
        const auto fHi = pointEdgeHz (i + 1);
        const auto centre = std::sqrt (fLo * fHi);
        const auto range = binRange (fLo, fHi, binWidth);

        float peak = 0.0f;

        for (int k = range.lo; k <= range.hi; ++k)
            if (fftData[k] > peak && std::isfinite (fftData[k])) // an overflowed bin counts as silence
                peak = fftData[k];

        const auto magnitude = peak / fullScaleMagnitude;
        const auto level = magnitude > 0.0f ? std::max (20.0f * std::log10 (magnitude), -140.0f) : -140.0f;
        const auto tilted = level + 4.5f * (float) std::log2 (centre / 1000.0);

        auto& value = bins[i];
        value += (tilted - value) * (tilted > value ? riseCoefficient : fallCoefficient);

        const auto linear = value > -100.0f ? std::pow (10.0f, value / 20.0f) : 0.0f;
        auto& region = regionPeak[regionForCentre (centre)];
        region = std::max (region, linear);
    }

    smoothActivity (lowActivity, regionPeak[0]);
    smoothActivity (midActivity, regionPeak[1]);
    smoothActivity (highActivity, regionPeak[2]);
}
