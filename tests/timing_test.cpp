// Attack and release of every band's detector in every stage, at two sample rates and over the
// range of "time".
//
// The detector's envelope moves once per 32-sample sub-block, by as much as a one-pole follower
// with the stage's attack (level rising) or release (level falling) time constant moves in those
// samples. The test measures that time constant directly: with "depth" at 0 no stage changes the
// signal, so each stage's bands see the same steady, 32-sample-periodic signal, and each
// envelope settles on its band's peak p. A step of the level is then applied at the detector:
// the envelope is set to 0 (a step up, the attack) or to 2p (a step down, the release) and one
// sub-block is processed. From e0 to e1 in n samples, exp(-n / (fs * tau)) = (p - e1) / (p - e0).
#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace
{
using helpers::setPlain;
using Processor = DazuviVizirProcessor;

// The attack and release times of the first stage at "time" 100 %, in seconds, and how much
// slower each later stage is.
constexpr double firstStageAttack[] { 0.025, 0.008, 0.0025 };
constexpr double firstStageRelease[] { 0.150, 0.080, 0.040 };
constexpr double laterStageFactor[] { 1.0, 1.6, 2.56 };
constexpr double shortestAttack = 0.0005, shortestRelease = 0.002;

double expectedSeconds (double firstStage, double shortest, double timePercent, int stage)
{
    const auto scaled = firstStage * std::max (timePercent, 10.0) / 100.0 * laterStageFactor[stage];
    return scaled > shortest ? scaled : shortest;
}

constexpr int subBlock = 32;

// One sub-block of a signal with a component in each band and a period of 32 samples: a DC
// offset (low band, below "xlo" at 40 Hz), a sine of fs/32 (mid band) and one of fs/4 (high
// band, above "xhi" at 8 kHz). Every sub-block holds the same samples.
void fillPeriodic (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < subBlock; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * i / subBlock;
            buffer.setSample (ch, i, (float) (0.2 + 0.3 * std::sin (phase) + 0.25 * std::sin (8.0 * phase + 0.3)));
        }
}

struct TimingCase
{
    double sampleRate;
    float timePercent;
};

void PrintTo (const TimingCase& c, std::ostream* os) { *os << c.sampleRate << " Hz, time " << c.timePercent << " %"; }

class DetectorTiming : public ::testing::TestWithParam<TimingCase>
{};

TEST_P (DetectorTiming, AttackAndReleaseOfEveryBandAndStage)
{
    const auto [sampleRate, timePercent] = GetParam();

    Processor p;
    setPlain (p, "depth", 0.0f);
    setPlain (p, "stack", 2.0f);
    setPlain (p, "time", timePercent);
    setPlain (p, "xlo", 40.0f);
    setPlain (p, "xhi", 8000.0f);
    p.prepareToPlay (sampleRate, subBlock);

    juce::AudioBuffer<float> buffer (2, subBlock);
    juce::MidiBuffer midi;
    auto processOneSubBlock = [&] {
        fillPeriodic (buffer);
        p.processBlock (buffer, midi);
    };

    // Long enough for the slowest envelope (the low band's third stage at this "time") and the
    // crossovers to settle to float precision.
    const auto slowest = expectedSeconds (firstStageRelease[0], shortestRelease, timePercent, 2);
    const auto settleBlocks = (int) std::ceil (40.0 * slowest * sampleRate / subBlock);

    for (int i = 0; i < settleBlocks; ++i)
        processOneSubBlock();

    const auto dt = subBlock / sampleRate;

    for (int stage = 0; stage < Processor::maxStages; ++stage)
        for (int band = 0; band < Processor::numBands; ++band)
        {
            SCOPED_TRACE (testing::Message() << "stage " << stage + 1 << ", band " << band);
            auto& env = ProcessorTestAccess::stage (p, stage).env[band];
            const auto peak = env;
            ASSERT_GT (peak, 1.0e-3);

            env = 0.0;
            processOneSubBlock();
            const auto attack = -dt / std::log ((peak - env) / peak);

            env = 2.0 * peak;
            processOneSubBlock();
            const auto release = -dt / std::log ((peak - env) / (peak - 2.0 * peak));

            const auto expectedAttack = expectedSeconds (firstStageAttack[band], shortestAttack, timePercent, stage);
            const auto expectedRelease = expectedSeconds (firstStageRelease[band], shortestRelease, timePercent, stage);
            EXPECT_NEAR (attack, expectedAttack, expectedAttack * 5.0e-3);
            EXPECT_NEAR (release, expectedRelease, expectedRelease * 5.0e-3);

            // Back to the settled state for the next band.
            env = peak;
        }
}

// "time" from its floor (10 %, where the high band's attack meets the 0.5 ms minimum in the
// first two stages) through 100 % to its top.
INSTANTIATE_TEST_SUITE_P (Engine, DetectorTiming,
                          ::testing::Values (TimingCase { 48000.0, 10.0f }, TimingCase { 48000.0, 100.0f },
                                             TimingCase { 48000.0, 400.0f }, TimingCase { 44100.0, 10.0f },
                                             TimingCase { 44100.0, 100.0f }, TimingCase { 44100.0, 400.0f }));
} // namespace
