/*
 * Checks what the processor publishes for its displays: the analyser ring of mono-mixed samples,
 * the output RMS and per-channel peaks, and the per-band gain and level readings. Each test builds
 * a fresh processor, sets parameters with setPlain, prepares it, and runs blocks through the local
 * process helper. It then reads the published atomics directly and compares them with values
 * recomputed here from the buffer as it left the plug-in. Ring slots are read through the ring's
 * mask, so a running sample count can be used as a slot index.
 */
#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using helpers::setPlain;
using Processor = DazuviVizirProcessor;

// processBlock needs a MIDI buffer, so an empty one is passed on each call.
void process (Processor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// The seed is passed on so that tests can ask for a distinct signal per block (block + 1) or a
// different one (7).
juce::AudioBuffer<float> noise (int channels, int samples, float rmsDb = -12.0f, juce::int64 seed = 1)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    testsignals::fillPinkNoise (buffer, rmsDb, seed);
    return buffer;
}

// Masking the slot lets callers pass running positions such as written - 300 + i, or sample
// indices past the ring's size, and still land on the slot that position was written to.
float ringAt (const Processor& p, int slot) { return p.ring.data[slot & AnalyzerRing::mask].load(); }

// What the ring should hold for sample i of a block as it leaves the plug-in.
float monoMix (const juce::AudioBuffer<float>& b, int i)
{
    // A mono buffer is taken as is, and a stereo one is averaged, so an anti-phase pair mixes to
    // exactly zero.
    return b.getNumChannels() >= 2 ? (b.getSample (0, i) + b.getSample (1, i)) * 0.5f : b.getSample (0, i);
}

struct Meters
{
    float rms, peakL, peakR;
};

// Only channel 0 feeds the RMS, and it is summed in double. The right peak stays 0 for a mono
// buffer.
Meters expectedMeters (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    float peakL = 0.0f, peakR = 0.0f;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        sum += (double) b.getSample (0, i) * b.getSample (0, i);
        peakL = std::max (peakL, std::abs (b.getSample (0, i)));

        if (b.getNumChannels() >= 2)
            peakR = std::max (peakR, std::abs (b.getSample (1, i)));
    }

    return { (float) std::sqrt (sum / b.getNumSamples()), peakL, peakR };
}

// The RMS is compared within a few ULPs, since the processor may sum in another order. The peaks
// must match exactly, because a maximum of absolute values rounds nothing.
void expectMetersOf (const Processor& p, const juce::AudioBuffer<float>& b)
{
    const auto m = expectedMeters (b);
    EXPECT_FLOAT_EQ (p.outRms.load(), m.rms);
    EXPECT_EQ (p.outPeakL.load(), m.peakL);
    EXPECT_EQ (p.outPeakR.load(), m.peakR);
}
} // namespace

// Blocks with zero samples or zero channels must leave the write position and every meter at their
// initial zero.
TEST (Metering, NothingIsPublishedBeforeTheFirstBlockOrByAnEmptyOne)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    process (p, noSamples);
    process (p, noChannels);

    EXPECT_EQ (p.ring.writePos.load(), 0);
    EXPECT_EQ (p.outRms.load(), 0.0f);
    EXPECT_EQ (p.outPeakL.load(), 0.0f);
    EXPECT_EQ (p.outPeakR.load(), 0.0f);

    for (int band = 0; band < 3; ++band)
    {
        EXPECT_EQ (p.bandGainDb[band].load(), 0.0f);
        EXPECT_EQ (p.bandLevelDb[band].load(), 0.0f);
    }
}

// The ring and the meters describe the block as it leaves the plug-in: the processed output with
// power on, the untouched input with power off, for mono and stereo instances.
TEST (Metering, RingAndMetersFollowTheOutgoingBlock)
{
    const struct
    {
        int channels;
        bool powerOn;
    } cases[] { { 2, true }, { 2, false }, { 1, true }, { 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, power " << (c.powerOn ? "on" : "off"));
        Processor p;
        setPlain (p, "power", c.powerOn ? 1.0f : 0.0f);
        setPlain (p, "in", 6.0f);
        p.prepareToPlay (48000.0, 512);

        int written = 0;

        for (int block = 0; block < 4; ++block)
        {
            const auto input = noise (c.channels, 300, -12.0f, block + 1);
            auto buffer = input;
            process (p, buffer);
            written += 300;

            // With power on and "in" at +6 dB, the sample must change; with power off it must pass
            // bit for bit. not_equal_to compares the floats exactly.
            EXPECT_EQ (c.powerOn, std::not_equal_to<float> {}(buffer.getSample (0, 10), input.getSample (0, 10)));
            EXPECT_EQ (p.ring.writePos.load(), written);

            // The block just processed fills the 300 slots ending at the running count.
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (ringAt (p, written - 300 + i), monoMix (buffer, i)) << "sample " << i;

            expectMetersOf (p, buffer);
        }

        // A mono instance has no right channel, so its right peak must stay at zero.
        if (c.channels == 1)
        {
            EXPECT_EQ (p.outPeakR.load(), 0.0f);
        }
    }
}

// Example of the wrap: 8191 samples fill slots 0 to 8190. The next three go to 8191, 0 and 1, and
// the write position ends at 8194 masked to 2, which fits a ring of 8192 slots.
TEST (Metering, WriteIndexWrapsToZeroAfterTheLastSlot)
{
    Processor p;
    setPlain (p, "power", 0.0f);
    p.prepareToPlay (48000.0, 8191);

    auto fill = noise (2, 8191);
    process (p, fill);
    ASSERT_EQ (p.ring.writePos.load(), 8191);

    juce::AudioBuffer<float> three (2, 3);
    for (int i = 0; i < 3; ++i)
    {
        three.setSample (0, i, 0.25f * (i + 1));
        three.setSample (1, i, 0.25f * (i + 1));
    }

    process (p, three);
    EXPECT_EQ (p.ring.writePos.load(), 2);
    EXPECT_EQ (ringAt (p, 8191), 0.25f);
    EXPECT_EQ (ringAt (p, 0), 0.5f);
    EXPECT_EQ (ringAt (p, 1), 0.75f);
}

TEST (Metering, BlockLongerThanTheRingLeavesItsNewestSamples)
{
    Processor p;
    setPlain (p, "power", 0.0f);
    p.prepareToPlay (48000.0, 10000);

    const auto input = noise (2, 10000);
    auto buffer = input;
    process (p, buffer);

    // The write position is the total count masked, as if the block had been written sample by
    // sample.
    EXPECT_EQ (p.ring.writePos.load(), 10000 & AnalyzerRing::mask);

    // Only the newest AnalyzerRing::size samples can remain, since the earlier ones share their
    // slots. Power is off, so the input is what left the plug-in.
    for (int i = 10000 - AnalyzerRing::size; i < 10000; ++i)
        ASSERT_EQ (ringAt (p, i), monoMix (input, i)) << "sample " << i;
}

// Channel 1 the negative of channel 0 cancels in the mono mix, while both peaks show in full.
TEST (Metering, AntiPhaseStereoFeedsZerosButFullPeaks)
{
    for (bool powerOn : { true, false })
    {
        Processor p;
        setPlain (p, "power", powerOn ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, 512);

        auto buffer = noise (2, 512);
        // Channel 1 becomes the exact negative of channel 0.
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);
        buffer.applyGain (1, 0, 512, -1.0f);
        process (p, buffer);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (ringAt (p, i), 0.0f) << "sample " << i;

        EXPECT_GT (p.outPeakL.load(), 0.1f);
        EXPECT_EQ (p.outPeakL.load(), p.outPeakR.load());
        expectMetersOf (p, buffer);
    }
}

// With power off the ring and meters keep following the signal, the band gains read 0 and the
// band levels stand still; with power back on the levels move again.
TEST (Metering, PowerOffZeroesBandGainsAndFreezesBandLevels)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);

    auto loud = noise (2, 512, -6.0f);

    // Forty loud blocks move the band levels and gains well away from their resting values before
    // power is switched off.
    for (int i = 0; i < 40; ++i)
    {
        auto block = loud;
        process (p, block);
    }

    float levels[3], gains[3];

    for (int band = 0; band < 3; ++band)
    {
        levels[band] = p.bandLevelDb[band].load();
        gains[band] = p.bandGainDb[band].load();
        EXPECT_GT (levels[band], -60.0f) << "band " << band;
        EXPECT_NE (gains[band], 0.0f) << "band " << band;
    }

    setPlain (p, "power", 0.0f);
    const auto quiet = noise (2, 512, -40.0f, 7);
    auto block = quiet;
    process (p, block);

    // The quiet block continues the ring at slot 40 × 512, right after the forty loud blocks.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (ringAt (p, 40 * 512 + i), monoMix (quiet, i));

    expectMetersOf (p, quiet);

    for (int band = 0; band < 3; ++band)
    {
        EXPECT_EQ (p.bandGainDb[band].load(), 0.0f) << "band " << band;
        EXPECT_EQ (p.bandLevelDb[band].load(), levels[band]) << "band " << band;
    }

    setPlain (p, "power", 1.0f);

    // Twenty blocks at -40 dBFS must pull each band level at least 10 dB below its frozen loud
    // value.
    for (int i = 0; i < 20; ++i)
    {
        block = quiet;
        process (p, block);
    }

    for (int band = 0; band < 3; ++band)
        EXPECT_LT (p.bandLevelDb[band].load(), levels[band] - 10.0f) << "band " << band;
}

// A non-finite sample (here passed through with power off) is shown to the analyser as silence,
// and the meters stay finite.
TEST (Metering, NonFiniteSamplesArePublishedAsZero)
{
    for (bool powerOn : { false, true })
    {
        Processor p;
        setPlain (p, "power", powerOn ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, 64);

        auto buffer = noise (2, 64);
        buffer.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 9, std::numeric_limits<float>::infinity());
        process (p, buffer);

        // Only with power off does the NaN or infinity reach the output unchanged, so only then
        // are the exact slots checked. With power on, finiteness alone is required.
        if (! powerOn)
        {
            EXPECT_EQ (ringAt (p, 5), 0.0f);
            EXPECT_EQ (ringAt (p, 9), 0.0f);
            EXPECT_EQ (ringAt (p, 6), monoMix (buffer, 6));
        }

        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (std::isfinite (ringAt (p, i))) << "sample " << i;

        EXPECT_TRUE (std::isfinite (p.outRms.load()));
        EXPECT_TRUE (std::isfinite (p.outPeakL.load()));
        EXPECT_TRUE (std::isfinite (p.outPeakR.load()));
    }
}

// A block longer than the prepared size is processed in slices, but the ring and the meters
// describe the whole host block: a peak near its start is not lost behind the last slice. With
// "mix" at 0 the block leaves the plug-in as it came in.
TEST (Metering, LongBlockIsMeteredWhole)
{
    const struct
    {
        int channels;
        bool powerOn;
    } cases[] { { 2, true }, { 2, false }, { 1, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, power " << (c.powerOn ? "on" : "off"));
        Processor p;
        setPlain (p, "power", c.powerOn ? 1.0f : 0.0f);
        setPlain (p, "mix", 0.0f);
        // Preparing for 256 samples makes the 1024-sample block arrive in four slices.
        p.prepareToPlay (48000.0, 256);

        // The quiet noise keeps the spikes at samples 5 and 9 as the block's peaks, and both lie
        // in the first slice.
        auto input = noise (c.channels, 1024, -40.0f);
        input.setSample (0, 5, 0.9f);

        if (c.channels == 2)
            input.setSample (1, 9, -0.7f);

        auto buffer = input;
        process (p, buffer);

        // With "mix" at 0 the output equals the input, so the meters are checked against the
        // input.
        expectMetersOf (p, input);
        EXPECT_EQ (p.outPeakL.load(), 0.9f);
        EXPECT_EQ (p.ring.writePos.load(), 1024);

        int wrongSlots = 0;

        // Mismatches are counted rather than asserted one by one, so a single failure reports the
        // whole block.
        for (int i = 0; i < 1024; ++i)
            wrongSlots += std::not_equal_to<float>() (ringAt (p, i), monoMix (input, i));

        EXPECT_EQ (wrongSlots, 0);
    }
}
