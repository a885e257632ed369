// The engine under what hosts and signals do wrong: no preparation, long blocks, non-finite
// parameters and samples, low sample rates.
#include "EngineTest.h"

using namespace enginetest;

//==============================================================================
// Before any prepareToPlay there is nothing to process with: the audio passes untouched.
TEST (EngineFaults, UnpreparedProcessorPassesAudioUntouched)
{
    for (int channels : { 1, 2, 3 })
        for (int samples : { 1, 512, 5000 })
        {
            Processor p;
            const auto input = musicLike (channels, samples, 48000.0);
            auto buffer = input;
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            EXPECT_TRUE (identical (buffer, input)) << channels << " channels, " << samples << " samples";
        }
}

// A block longer than the prepared size is processed in slices of the prepared size, exactly as
// if the host had sent them, without touching the dry buffer's size.
TEST (EngineFaults, OverlongBlockIsProcessedInPreparedSizeSlices)
{
    const struct
    {
        int prepared, block;
        bool powerOn;
        int channels;
    } cases[] {
        { 64, 1000, true, 2 }, { 64, 1000, false, 2 }, { 100, 4096, true, 1 },
        { 1, 70, true, 2 },    { 512, 513, true, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "prepared " << c.prepared << ", block " << c.block);

        // Three long blocks, each sent whole or cut by the host into blocks of the prepared size.
        auto run = [&c] (bool hostCutsBlocks) {
            Processor p;
            setPlain (p, "stack", 2.0f);
            setPlain (p, "power", c.powerOn ? 1.0f : 0.0f);
            p.prepareToPlay (48000.0, c.prepared);
            auto signal = musicLike (c.channels, c.block * 3, 48000.0, 2.0f);

            for (int start = 0; start < signal.getNumSamples(); start += c.block)
            {
                juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), c.channels, start, c.block);
                processInBlocks (p, block, hostCutsBlocks ? c.prepared : c.block);
            }

            EXPECT_EQ (ProcessorTestAccess::dryBuffer (p).getNumSamples(), c.prepared);
            return signal;
        };

        const auto whole = run (false);
        EXPECT_TRUE (identical (whole, run (true)));

        if (c.powerOn)
        {
            EXPECT_FALSE (identical (whole, musicLike (c.channels, c.block * 3, 48000.0, 2.0f)));
        }
    }
}

// A parameter holding NaN or infinity is read as its default: the output is exactly that of an
// instance left at its defaults.
TEST (EngineFaults, NonFiniteParameterIsReadAsItsDefault)
{
    auto run = [] (const juce::String& poisonedId, float poison) {
        Processor p;

        if (poisonedId.isNotEmpty())
            p.apvts.getRawParameterValue (poisonedId)->store (poison);

        p.prepareToPlay (48000.0, 512);
        auto signal = musicLike (2, 8192, 48000.0);
        processInBlocks (p, signal, 512);
        return signal;
    };

    const auto reference = run ({}, 0.0f);
    Processor ids;

    for (auto* param : ids.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;

        for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() })
        {
            const auto output = run (id, poison);
            EXPECT_TRUE (identical (output, reference)) << id << " = " << poison;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << id << " = " << poison;
        }
    }
}

// A non-finite sample that reaches the engine's filters, envelopes or gains is cleared at the end
// of its block: from the next block on, the output is exactly that of a freshly prepared
// instance fed the same audio.
TEST (EngineFaults, NonFiniteStateIsClearedAtTheEndOfTheBlock)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const struct
    {
        float value;
        int channel, sample;
        const char* what;
    } faults[] {
        { nan, 0, 0, "NaN first" },
        { inf, 0, 511, "Inf last" },
        { -inf, 1, 200, "-Inf in channel 1" },
        { nan, 1, 31, "NaN in channel 1 at a sub-block's end" },
        { FLT_MAX, 0, 300, "largest finite float" },
    };

    for (const auto& f : faults)
        for (int stack = 0; stack < 3; ++stack)
        {
            SCOPED_TRACE (testing::Message() << f.what << ", stages " << stack + 1);

            auto makeProcessor = [stack] {
                auto p = std::make_unique<Processor>();
                setPlain (*p, "stack", (float) stack);
                setPlain (*p, "in", 6.0f);
                p->prepareToPlay (48000.0, 512);
                return p;
            };

            auto hit = makeProcessor();
            auto bad = musicLike (2, 512, 48000.0);
            processInBlocks (*hit, bad, 512);
            bad.setSample (f.channel, f.sample, f.value);
            processInBlocks (*hit, bad, 512);

            // The display never receives a non-finite value, and the block gives no non-finite
            // output of its own.
            for (int band = 0; band < 3; ++band)
            {
                EXPECT_TRUE (std::isfinite (hit->bandGainDb[band].load()));
                EXPECT_TRUE (std::isfinite (hit->bandLevelDb[band].load()));
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < bad.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (bad.getSample (ch, i))) << "sample " << i;

            auto fresh = makeProcessor();
            EXPECT_TRUE (playAlike (*hit, *fresh, 48000));
        }
}

// Recovery from a non-finite sample clears only what the sample can reach. The band ramps and the
// smoothed input gain, output gain and mix carry on exactly as in the same run without the fault:
// a muted band stays muted, and a ramp in progress goes on from where it was.
TEST (EngineFaults, RecoveryKeepsTheBandRampsAndSmoothedValues)
{
    const struct
    {
        const char* what;
        const char* id;
        float value;
        bool midMutedBefore;
    } cases[] {
        { "mid band muted and settled", nullptr, 0.0f, true },
        { "mid band switched off just before", "M_on", 0.0f, false },
        { "input gain ramping", "in", -18.0f, false },
        { "output gain ramping", "out", 12.0f, false },
        { "mix ramping", "mix", 20.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        auto makeProcessor = [&c] {
            auto p = std::make_unique<Processor>();
            setPlain (*p, "stack", 1.0f);
            setPlain (*p, "M_on", c.midMutedBefore ? 0.0f : 1.0f);
            p->prepareToPlay (48000.0, 512);
            auto warmUp = musicLike (2, 4096, 48000.0);
            processInBlocks (*p, warmUp, 512);

            if (c.id != nullptr)
                setPlain (*p, c.id, c.value);

            return p;
        };

        auto clean = makeProcessor();
        auto hit = makeProcessor();
        auto block = musicLike (2, 512, 48000.0);
        auto bad = block;
        bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        processInBlocks (*clean, block, 512);
        processInBlocks (*hit, bad, 512);

        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (ProcessorTestAccess::bandOn (*hit, band), ProcessorTestAccess::bandOn (*clean, band))
                << "band " << band;

        const auto expected = ProcessorTestAccess::smoothedValues (*clean);
        const auto recovered = ProcessorTestAccess::smoothedValues (*hit);

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ (recovered[i], expected[i]) << "smoothed value " << i;

        if (c.midMutedBefore)
        {
            // A 1 kHz tone sits in the muted band: only the crossovers' leakage comes through.
            juce::AudioBuffer<float> tone (2, 4800);
            testsignals::fillSine (tone, 48000.0, 1000.0, 0.5f);
            auto toneAfterFault = tone;
            processInBlocks (*clean, tone, 512);
            processInBlocks (*hit, toneAfterFault, 512);
            const auto leakage = tone.getMagnitude (0, 0, tone.getNumSamples());
            EXPECT_LT (leakage, 0.06f);
            EXPECT_LT (toneAfterFault.getMagnitude (0, 0, tone.getNumSamples()), 1.5f * leakage);
        }
    }
}

// Finite input, however extreme the settings, gives finite output with no subnormal numbers.
TEST (EngineFaults, FiniteInputGivesFiniteNormalOutput)
{
    const struct
    {
        float amplitude;
        float inDb, outDb, amount, makeUp, mix;
        bool clip;
        const char* what;
    } cases[] {
        { 1.0f, 24.0f, 24.0f, 200.0f, 12.0f, 100.0f, false, "full scale, everything up" },
        { 1.0e30f, 24.0f, 24.0f, 200.0f, 12.0f, 100.0f, false, "very loud" },
        { 1.0e30f, 24.0f, 24.0f, 200.0f, 12.0f, 50.0f, false, "very loud, half mix" },
        { 3.0e38f, 24.0f, 24.0f, 200.0f, 12.0f, 100.0f, true, "overflowing" },
        { 3.0e38f, 0.0f, 0.0f, 100.0f, 0.0f, 50.0f, false, "overflowing, half mix" },
        { 1.0e-20f, -24.0f, -24.0f, 200.0f, -12.0f, 100.0f, false, "tiny" },
        { 1.0e-38f, -24.0f, -24.0f, 200.0f, -12.0f, 30.0f, false, "near the smallest normal" },
        { 1.0e-41f, 0.0f, 0.0f, 100.0f, 0.0f, 50.0f, true, "subnormal input" },
    };

    for (const auto& c : cases)
        for (int stack = 0; stack < 3; ++stack)
        {
            SCOPED_TRACE (testing::Message() << c.what << ", stages " << stack + 1);
            Processor p;
            setPlain (p, "stack", (float) stack);
            setPlain (p, "in", c.inDb);
            setPlain (p, "out", c.outDb);
            setPlain (p, "depth", c.amount);
            setAllBands (p, "up", c.amount);
            setAllBands (p, "down", c.amount);
            setAllBands (p, "gain", c.makeUp);
            setPlain (p, "mix", c.mix);
            setPlain (p, "clip", c.clip ? 1.0f : 0.0f);
            p.prepareToPlay (48000.0, 512);

            // A square wave, then silence: the release tail decays toward the subnormal range.
            juce::AudioBuffer<float> buffer (2, 48000);
            buffer.clear();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 12000; ++i)
                    buffer.setSample (ch, i, (i / 50) % 2 == 0 ? c.amplitude : -c.amplitude);

            processInBlocks (p, buffer, 512);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto v = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (v)) << "sample " << i;
                    ASSERT_TRUE (std::fpclassify (v) != FP_SUBNORMAL) << "sample " << i << " is subnormal: " << v;
                }
        }
}

// Crossovers are kept below Nyquist, so that very low sample rates stay stable.
TEST (EngineFaults, CrossoversStayStableAtLowSampleRates)
{
    for (double fs : { 1000.0, 4000.0, 8000.0, 11025.0 })
        for (float xhi : { 2500.0f, 5000.0f, 8000.0f })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, xhi " << xhi);
            Processor p;
            setPlain (p, "xlo", 400.0f);
            setPlain (p, "xhi", xhi);
            setPlain (p, "stack", 2.0f);
            p.prepareToPlay (fs, 256);

            juce::AudioBuffer<float> buffer (2, (int) fs * 4);
            testsignals::fillPinkNoise (buffer, -20.0f);
            processInBlocks (p, buffer, 256);

            // Stable, and still passing audio (a blown-up engine would be cleared to silence).
            const auto half = buffer.getNumSamples() / 2;
            const auto peak = buffer.getMagnitude (0, half, half);
            EXPECT_TRUE (std::isfinite (peak));
            EXPECT_LT (peak, 2.0f);
            EXPECT_GT (buffer.getRMSLevel (0, half, half), 0.01f);
        }
}
