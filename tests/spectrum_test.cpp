#include "AllocationCounter.h"
#include "SpectrumEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Rings and engines are tens of kilobytes: keep them off the stack.
struct Fixture
{
    std::unique_ptr<AnalyzerRing> ring = std::make_unique<AnalyzerRing>();
    std::unique_ptr<SpectrumEngine> engine = std::make_unique<SpectrumEngine>();

    void fillSine (double hz, double sampleRate, float amplitude = 1.0f, int writePos = 1234)
    {
        for (int n = 0; n < AnalyzerRing::size; ++n)
            ring->data[(writePos + n) & AnalyzerRing::mask].store (
                amplitude * (float) std::sin (2.0 * kPi * hz * n / sampleRate));

        ring->writePos.store (writePos);
    }

    void fillSilence()
    {
        for (auto& sample : ring->data)
            sample.store (0.0f);
    }

    void run (int ticks, double sampleRate = 48000.0)
    {
        for (int i = 0; i < ticks; ++i)
            engine->update (*ring, sampleRate);
    }

    float peakNear (double hz) const
    {
        float best = -1000.0f;

        for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
            if (std::abs (std::log2 (SpectrumEngine::pointCentreHz (i) / hz)) < 0.1)
                best = std::max (best, engine->bins[i]);

        return best;
    }
};

float tiltAt (int point) { return 4.5f * (float) std::log2 (SpectrumEngine::pointCentreHz (point) / 1000.0); }

bool allFinite (const SpectrumEngine& e)
{
    for (auto v : e.bins)
        if (! std::isfinite (v))
            return false;

    return std::isfinite (e.lowActivity) && std::isfinite (e.midActivity) && std::isfinite (e.highActivity);
}
} // namespace

TEST (SpectrumEngine, StartsAtMinus120WithNoActivity)
{
    Fixture f;

    for (auto v : f.engine->bins)
        EXPECT_EQ (v, -120.0f);

    EXPECT_EQ (f.engine->lowActivity, 0.0f);
    EXPECT_EQ (f.engine->midActivity, 0.0f);
    EXPECT_EQ (f.engine->highActivity, 0.0f);
}

TEST (SpectrumEngine, NonPositiveSampleRateChangesNothing)
{
    Fixture f;
    f.fillSine (1000.0, 48000.0);
    f.run (3);
    const auto before = std::make_unique<SpectrumEngine>();
    std::memcpy (before->bins, f.engine->bins, sizeof (before->bins));
    const float activities[] { f.engine->lowActivity, f.engine->midActivity, f.engine->highActivity };

    f.fillSine (60.0, 48000.0);

    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        f.engine->update (*f.ring, rate);
        EXPECT_EQ (std::memcmp (before->bins, f.engine->bins, sizeof (before->bins)), 0) << rate;
        EXPECT_EQ (f.engine->lowActivity, activities[0]);
        EXPECT_EQ (f.engine->midActivity, activities[1]);
        EXPECT_EQ (f.engine->highActivity, activities[2]);
    }
}

TEST (SpectrumEngine, SilenceFallsTwelvePercentTowardsTheTiltedFloor)
{
    Fixture f;
    f.fillSilence();
    f.run (1);

    for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
    {
        const auto floor = -140.0f + tiltAt (i);
        EXPECT_NEAR (f.engine->bins[i], -120.0f + (floor - -120.0f) * 0.12f, 1.0e-4f) << i;
    }

    // Far below -100 dB nothing counts as activity.
    EXPECT_EQ (f.engine->lowActivity, 0.0f);
    EXPECT_EQ (f.engine->midActivity, 0.0f);
    EXPECT_EQ (f.engine->highActivity, 0.0f);

    f.run (300);

    for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
        EXPECT_NEAR (f.engine->bins[i], -140.0f + tiltAt (i), 1.0e-3f) << i;

    EXPECT_NEAR (f.engine->bins[0], -165.0f, 0.5f);
    EXPECT_NEAR (f.engine->bins[239], -120.6f, 0.5f);
}

TEST (SpectrumEngine, FullScaleSinesSettleOnTheTiltedScale)
{
    Fixture f;
    f.fillSine (1000.0, 48000.0);
    f.run (60);
    const auto at1k = f.peakNear (1000.0);
    EXPECT_NEAR (at1k, 0.0f, 1.0f);

    f.fillSine (125.0, 48000.0);
    f.run (200);
    EXPECT_NEAR (f.peakNear (125.0), at1k - 13.5f, 1.0f);

    // Half amplitude reads 6 dB lower.
    f.fillSine (1000.0, 48000.0, 0.5f);
    f.run (200);
    EXPECT_NEAR (f.peakNear (1000.0), at1k - 6.02f, 0.1f);
}

TEST (SpectrumEngine, RisesSixtyPercentAndFallsTwelvePercentPerTick)
{
    // Settled levels of one point with the sine and with silence, then one step each way.
    const int point = 120; // about 632 Hz
    Fixture loud, quiet;
    loud.fillSine (630.0, 48000.0);
    loud.run (100);
    quiet.fillSilence();
    quiet.run (400);
    const auto high = loud.engine->bins[point];
    const auto low = quiet.engine->bins[point];
    ASSERT_GT (high - low, 100.0f);

    quiet.fillSine (630.0, 48000.0);
    quiet.run (1);
    EXPECT_NEAR (quiet.engine->bins[point], low + (high - low) * 0.6f, 0.01f);

    loud.fillSilence();
    loud.run (1);
    EXPECT_NEAR (loud.engine->bins[point], high + (low - high) * 0.12f, 0.01f);
}

// The real block is transformed as a complex one of half the size and split apart: the bins'
// magnitudes are those of JUCE's transform of the whole block, to the last few bits.
TEST (SpectrumEngine, HalfSizeTransformGivesTheWholeBlocksMagnitudes)
{
    Fixture f;
    juce::Random random (7);

    for (int n = 0; n < AnalyzerRing::size; ++n)
        f.ring->data[n].store (0.3f * (float) std::sin (2.0 * kPi * 1234.5 * n / 48000.0)
                               + 0.2f * (random.nextFloat() - 0.5f));

    f.ring->writePos.store (0);
    f.run (1);

    // The same newest fftSize samples through JUCE's transform of the whole (real) block.
    std::vector<float> data (2 * SpectrumEngine::fftSize, 0.0f);
    const auto start = (0 - SpectrumEngine::fftSize) & AnalyzerRing::mask;

    for (int n = 0; n < SpectrumEngine::fftSize; ++n)
        data[(size_t) n] = f.ring->data[(start + n) & AnalyzerRing::mask].load();

    juce::dsp::WindowingFunction<float> window ((size_t) SpectrumEngine::fftSize,
                                                juce::dsp::WindowingFunction<float>::hann, true, 0.0f);
    window.multiplyWithWindowingTable (data.data(), (size_t) SpectrumEngine::fftSize);
    juce::dsp::FFT (SpectrumEngine::fftOrder).performFrequencyOnlyForwardTransform (data.data(), false);

    const auto lo = SpectrumEngine::binRangeForPoint (0, 48000.0).lo;
    const auto hi = SpectrumEngine::binRangeForPoint (SpectrumEngine::kSpectrumPoints - 1, 48000.0).hi;
    float peak = 0.0f;

    for (int k = lo; k <= hi; ++k)
        peak = std::max (peak, data[(size_t) k]);

    for (int k = lo; k <= hi; ++k)
        EXPECT_NEAR (f.engine->magnitudes()[k], data[(size_t) k], 1.0e-5f * peak + 1.0e-4f * data[(size_t) k]) << k;
}

// After ticks that were missed (an editor that was not showing), one pass with the number of
// ticks it stands for leaves the display where that many passes of the same signal would have.
TEST (SpectrumEngine, MissedTicksAreMadeUpInOnePass)
{
    for (const auto& [first, then] : { std::pair<double, double> { 630.0, 5000.0 }, { 5000.0, 630.0 } })
    {
        Fixture oneByOne, atOnce;

        for (auto* f : { &oneByOne, &atOnce })
        {
            f->fillSine (first, 48000.0);
            f->run (60);
            f->fillSine (then, 48000.0, 0.1f);
        }

        oneByOne.run (40);
        atOnce.engine->update (*atOnce.ring, 48000.0, 40);

        for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
            EXPECT_NEAR (atOnce.engine->bins[i], oneByOne.engine->bins[i], 1.0e-3f) << i;

        // The activities follow the display values, which moved during the missed ticks, so one
        // step lands within a few percent of where they went one by one.
        for (const auto& [a, b] : { std::pair { atOnce.engine->lowActivity, oneByOne.engine->lowActivity },
                                    { atOnce.engine->midActivity, oneByOne.engine->midActivity },
                                    { atOnce.engine->highActivity, oneByOne.engine->highActivity } })
            EXPECT_NEAR (a, b, 0.05f * b + 1.0e-5f);
    }
}

TEST (SpectrumEngine, BinRangesOfDisplayPoints)
{
    const struct
    {
        double rate;
        int point, lo, hi;
    } cases[] {
        { 44100.0, 0, 1, 2 },        { 44100.0, 1, 1, 2 },        { 44100.0, 2, 1, 3 },
        { 44100.0, 3, 2, 3 },        { 44100.0, 5, 2, 3 },        { 44100.0, 239, 1804, 1858 },
        { 8000.0, 184, 2043, 2047 }, { 8000.0, 185, 2047, 2047 }, { 8000.0, 239, 2047, 2047 },
        { 48000.0, 0, 1, 2 },
    };

    for (const auto& c : cases)
    {
        const auto range = SpectrumEngine::binRangeForPoint (c.point, c.rate);
        EXPECT_EQ (range.lo, c.lo) << c.rate << " Hz, point " << c.point;
        EXPECT_EQ (range.hi, c.hi) << c.rate << " Hz, point " << c.point;
    }
}

TEST (SpectrumEngine, RegionBoundaries)
{
    const struct
    {
        double hz;
        int region;
    } cases[] {
        { 20.0, 0 }, { 119.999, 0 }, { 120.0, 1 }, { 1999.999, 1 }, { 2000.0, 2 }, { 20000.0, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrumEngine::regionForCentre (c.hz), c.region) << c.hz;

    EXPECT_NEAR (SpectrumEngine::pointCentreHz (0), std::sqrt (20.0 * 20.0 * std::pow (1000.0, 1.0 / 240.0)), 1.0e-9);
}

TEST (SpectrumEngine, ActivityFollowsItsRegionWithFastRiseAndSlowFall)
{
    // Each figure moves towards the largest linear value of its region's displayed points
    // (points at or below -100 dB count as 0): half way when rising, 8 % when falling.
    auto regionPeak = [] (const SpectrumEngine& e, int region) {
        float peak = 0.0f;

        for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
            if (SpectrumEngine::regionForCentre (SpectrumEngine::pointCentreHz (i)) == region && e.bins[i] > -100.0f)
                peak = std::max (peak, std::pow (10.0f, e.bins[i] / 20.0f));

        return peak;
    };

    const struct
    {
        double hz;
        int region;
    } cases[] { { 60.0, 0 }, { 700.0, 1 }, { 5000.0, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        Fixture f;
        auto activities = [&f] {
            return std::array<float, 3> { f.engine->lowActivity, f.engine->midActivity, f.engine->highActivity };
        };

        f.fillSine (c.hz, 48000.0);
        int ticks = 0;

        for (; ticks < 80; ++ticks)
        {
            const auto before = activities();
            f.run (1);
            const auto after = activities();

            for (int r = 0; r < 3; ++r)
            {
                const auto p = regionPeak (*f.engine, r);
                const auto expected =
                    before[(size_t) r] + (p - before[(size_t) r]) * (p > before[(size_t) r] ? 0.5f : 0.08f);
                EXPECT_NEAR (after[(size_t) r], expected, 1.0e-5f + 1.0e-4f * expected)
                    << "tick " << ticks << " region " << r;
            }
        }

        // Settled: the sine's own region shows its level, the others next to nothing.
        const auto settled = activities();
        const auto expectedLevel = std::pow (10.0f, 4.5f * (float) std::log2 (c.hz / 1000.0) / 20.0f);
        EXPECT_NEAR (settled[(size_t) c.region], expectedLevel, 0.15f * expectedLevel);

        for (int r = 0; r < 3; ++r)
        {
            if (r != c.region)
            {
                EXPECT_LT (settled[(size_t) r], 0.05f * settled[(size_t) c.region]) << "region " << r;
            }
        }

        // Silence: every figure falls by 8 % of its distance to the region's (falling) peak,
        // which drops to 0 once the points are below -100 dB.
        f.fillSilence();

        for (int tick = 0; tick < 150; ++tick)
        {
            const auto before = activities();
            f.run (1);
            const auto after = activities();

            for (int r = 0; r < 3; ++r)
            {
                const auto p = regionPeak (*f.engine, r);
                EXPECT_LE (after[(size_t) r], before[(size_t) r]);
                EXPECT_NEAR (after[(size_t) r], before[(size_t) r] + (p - before[(size_t) r]) * 0.08f,
                             1.0e-6f + 1.0e-4f * before[(size_t) r]);
            }
        }

        EXPECT_LT (activities()[(size_t) c.region], 0.01f * settled[(size_t) c.region]);
    }
}

TEST (SpectrumEngine, ReadsTheNewestSamplesAcrossTheWrap)
{
    // The newest 4096 samples hold a sine; the older half of the ring holds a different one.
    Fixture f;
    const int writePos = 100; // the newest block wraps round the end of the ring

    for (int n = 0; n < AnalyzerRing::size; ++n)
    {
        const int age = (writePos - 1 - n) & AnalyzerRing::mask; // 0 = newest sample
        const auto hz = age < SpectrumEngine::fftSize ? 3000.0 : 200.0;
        f.ring->data[n].store ((float) std::sin (2.0 * kPi * hz * n / 48000.0));
    }

    f.ring->writePos.store (writePos);
    f.run (40);
    EXPECT_NEAR (f.peakNear (3000.0), 4.5f * (float) std::log2 (3.0), 1.5f);
    EXPECT_LT (f.peakNear (200.0), -60.0f);
}

TEST (SpectrumEngine, NonFiniteSamplesNeverReachTheDisplay)
{
    Fixture f;
    f.fillSine (1000.0, 48000.0);
    f.run (20);

    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 3.0e38f };

    for (auto value : bad)
    {
        f.ring->data[(f.ring->writePos.load() - 10) & AnalyzerRing::mask].store (value);
        f.ring->data[(f.ring->writePos.load() - 2000) & AnalyzerRing::mask].store (value);
        f.run (3);
        EXPECT_TRUE (allFinite (*f.engine)) << value;
    }

    // Back to a clean signal, the display recovers.
    f.fillSine (1000.0, 48000.0);
    f.run (60);
    EXPECT_NEAR (f.peakNear (1000.0), 0.0f, 1.0f);
}

TEST (SpectrumEngine, UpdateAllocatesNothing)
{
    Fixture f;
    f.fillSine (440.0, 48000.0);
    f.run (1);

    alloccount::ScopedAllocationCounter counter;
    f.run (5);
    f.run (1, 44100.0);
    EXPECT_EQ (counter.count(), 0u);
}
