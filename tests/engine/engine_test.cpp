// The engine step by step: the crossovers, the gain computer, the bands, the stages, the clip and
// the sub-blocks.
#include "EngineTest.h"

#include <juce_dsp/juce_dsp.h>

using namespace enginetest;

//==============================================================================
// The engine's crossover runs both channels side by side; each channel must come out exactly as
// JUCE's Linkwitz-Riley filter gives it, for the two-output split and for the allpass, also while
// the cutoff moves (the engine sets it every sub-block). The same holds for the filter that gives
// both at once, which the engine runs with the channels in lanes 0-1 and again in lanes 2-3.
TEST (Engine, CrossoverMatchesJuceLinkwitzRiley)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        juce::dsp::LinkwitzRileyFilter<float> juceSplit, juceAllpass;
        const juce::dsp::ProcessSpec spec { fs, 512, 2 };
        juceSplit.prepare (spec);
        juceAllpass.prepare (spec);
        juceAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
        StereoLinkwitzRiley split, allpass, both;

        juce::AudioBuffer<float> input (2, 8192);
        testsignals::fillPinkNoise (input, -6.0f, (juce::int64) fs);
        const float cutoffs[] { 40.0f, 88.3f, 400.0f, 2500.0f, 8000.0f, (float) (fs * 0.49) };
        int mismatches = 0;

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            if (i % 32 == 0)
            {
                const auto hz = cutoffs[(i / 512) % 6];
                juceSplit.setCutoffFrequency (hz);
                juceAllpass.setCutoffFrequency (hz);
                split.setCutoffFrequency (hz, fs);
                allpass.setCutoffFrequency (hz, fs);
                both.setCutoffFrequency (hz, fs);
            }

            SampleLanes x, low, high;
            x.lane[0] = input.getSample (0, i);
            x.lane[1] = input.getSample (1, i);
            split.split (x, low, high);
            const auto ap = allpass.allpass (x);
            SampleLanes x4 = x, low4, high4, ap4;
            x4.lane[2] = x.lane[0];
            x4.lane[3] = x.lane[1];
            both.splitAndAllpass (x4, low4, high4, ap4);

            for (int ch = 0; ch < 2; ++ch)
            {
                float juceLow = 0.0f, juceHigh = 0.0f;
                juceSplit.processSample (ch, x.lane[ch], juceLow, juceHigh);
                const auto juceAp = juceAllpass.processSample (ch, x.lane[ch]);
                const std::not_equal_to<float> differs; // exact on purpose
                mismatches +=
                    differs (low.lane[ch], juceLow) + differs (high.lane[ch], juceHigh) + differs (ap.lane[ch], juceAp);
                mismatches += differs (low4.lane[ch], juceLow) + differs (high4.lane[ch], juceHigh)
                              + differs (ap4.lane[ch], juceAp) + differs (ap4.lane[ch + 2], juceAp);
            }
        }

        EXPECT_EQ (mismatches, 0) << fs << " Hz";
    }
}

//==============================================================================
// With no upward or downward gain, the engine is the crossover network: low, mid and high add up
// to an allpass, at every crossover setting and however many stages run.
struct FlatCase
{
    double sampleRate;
    float xlo, xhi;
    int stack;
    float makeUpDb;
};

class AllpassWhenIdle : public ::testing::TestWithParam<FlatCase>
{};

TEST_P (AllpassWhenIdle, MagnitudeIsFlatFrom20HzTo20kHz)
{
    const auto c = GetParam();
    Processor p;
    setAllBands (p, "up", 0.0f);
    setAllBands (p, "down", 0.0f);
    setAllBands (p, "gain", c.makeUpDb);
    setPlain (p, "xlo", c.xlo);
    setPlain (p, "xhi", c.xhi);
    setPlain (p, "stack", (float) c.stack);
    p.prepareToPlay (c.sampleRate, 512);

    // Let anything that could still move settle on silence first.
    auto silence = constant (2, (int) c.sampleRate / 2, 0.0f);
    processInBlocks (p, silence, 512);

    constexpr int order = 16;
    constexpr int size = 1 << order;
    juce::AudioBuffer<float> impulse (2, size);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    processInBlocks (p, impulse, 512);

    juce::dsp::FFT fft (order);

    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<float> data (2 * size, 0.0f);
        std::copy (impulse.getReadPointer (ch), impulse.getReadPointer (ch) + size, data.begin());
        fft.performFrequencyOnlyForwardTransform (data.data());

        double lowest = 1.0e9, highest = -1.0e9;

        for (int bin = 1; bin < size / 2; ++bin)
        {
            const double hz = bin * c.sampleRate / size;

            if (hz < 20.0 || hz > 20000.0)
                continue;

            const double db = 20.0 * std::log10 (data[(size_t) bin]);
            lowest = std::min (lowest, db);
            highest = std::max (highest, db);
        }

        EXPECT_NEAR (lowest, c.makeUpDb, 0.05) << "channel " << ch;
        EXPECT_NEAR (highest, c.makeUpDb, 0.05) << "channel " << ch;
    }

    // Make-up gain is counted once, however many stages run.
    EXPECT_NEAR (p.bandGainDb[0].load(), c.makeUpDb, 1.0e-6);
}

std::vector<FlatCase> flatCases()
{
    std::vector<FlatCase> cases;
    const struct
    {
        float xlo, xhi;
    } crossovers[] { { 88.3f, 2500.0f }, { 40.0f, 800.0f }, { 400.0f, 8000.0f }, { 400.0f, 800.0f } };

    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (auto x : crossovers)
            for (int stack = 0; stack < 3; ++stack)
                cases.push_back ({ fs, x.xlo, x.xhi, stack, 0.0f });

    // Equal make-up on every band lifts the whole response by exactly that much, once.
    for (int stack = 0; stack < 3; ++stack)
        cases.push_back ({ 48000.0, 88.3f, 2500.0f, stack, 6.0f });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Engine, AllpassWhenIdle, ::testing::ValuesIn (flatCases()), [] (const auto& testInfo) {
    const auto& c = testInfo.param;
    return "fs" + std::to_string ((int) c.sampleRate) + "_xlo" + std::to_string ((int) c.xlo) + "_xhi"
           + std::to_string ((int) c.xhi) + "_x" + std::to_string (c.stack + 1) + "_makeup"
           + std::to_string ((int) c.makeUpDb);
});

//==============================================================================
// "mix" 0 and "power" off both give back the input sample for sample, whatever the gain stages
// and the clipper are set to.
TEST (Engine, MixZeroAndPowerOffReturnTheInputExactly)
{
    const struct
    {
        float inDb, outDb;
        bool clip;
        int stack;
    } settings[] {
        { 24.0f, 24.0f, true, 2 },
        { -24.0f, 0.0f, false, 0 },
        { 12.0f, -12.0f, true, 1 },
        { 0.0f, 24.0f, false, 2 },
    };

    const auto input = musicLike (2, 48000, 48000.0, 2.0f);

    for (const auto& s : settings)
    {
        for (bool viaPower : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "in " << s.inDb << " out " << s.outDb << " clip " << s.clip << " stack "
                                             << s.stack << (viaPower ? " power off" : " mix 0"));
            Processor p;
            setPlain (p, "in", s.inDb);
            setPlain (p, "out", s.outDb);
            setPlain (p, "clip", s.clip ? 1.0f : 0.0f);
            setPlain (p, "stack", (float) s.stack);
            setAllBands (p, "gain", 12.0f);
            p.prepareToPlay (48000.0, 512);

            auto warmUp = musicLike (2, 4800, 48000.0, 2.0f);
            processInBlocks (p, warmUp, 512);
            ASSERT_NE (p.bandGainDb[0].load(), 0.0f);

            if (viaPower)
                setPlain (p, "power", 0.0f);
            else
                setPlain (p, "mix", 0.0f);

            // The mix change ramps over 30 ms; from then on the output must be the input.
            auto ramp = musicLike (2, 2048, 48000.0, 2.0f);
            processInBlocks (p, ramp, 512);

            auto buffer = input;
            processInBlocks (p, buffer, 512);
            EXPECT_TRUE (identical (buffer, input));

            if (viaPower)
            {
                for (int band = 0; band < 3; ++band)
                    EXPECT_EQ (p.bandGainDb[band].load(), 0.0f) << "band " << band;
            }
        }
    }
}

//==============================================================================
// The gain computer in steady state. A constant input reaches only the low band (the mid and
// high bands block DC), so the low band's envelope settles exactly on the input level and its
// stage gain on the computer's target for that level.
struct ComputerCase
{
    double levelDb;
    float up, down, depth;
    double expectedDb;
    const char* what;
};

class GainComputer : public ::testing::TestWithParam<ComputerCase>
{};

TEST_P (GainComputer, SettlesOnTheTableValue)
{
    const auto c = GetParam();
    Processor p;
    setPlain (p, "L_up", c.up);
    setPlain (p, "L_down", c.down);
    setPlain (p, "depth", c.depth);
    p.prepareToPlay (48000.0, 480);

    const auto amplitude = (float) std::pow (10.0, c.levelDb / 20.0);
    auto buffer = constant (2, 48000 * 3, amplitude);
    processInBlocks (p, buffer, 480);

    EXPECT_NEAR (p.bandLevelDb[0].load(), c.levelDb, 1.0e-3);
    EXPECT_NEAR (p.bandGainDb[0].load(), c.expectedDb, 2.0e-3);

    // The other bands see no signal: their level sits on the floor and they get no gain.
    for (int band = 1; band < 3; ++band)
    {
        EXPECT_EQ (p.bandLevelDb[band].load(), -90.0f) << "band " << band;
        EXPECT_NEAR (p.bandGainDb[band].load(), 0.0, 1.0e-6) << "band " << band;
    }

    // The output carries that gain: the constant comes out scaled by it.
    const double outDb = 20.0 * std::log10 (std::abs (buffer.getSample (0, buffer.getNumSamples() - 1)) / amplitude);
    EXPECT_NEAR (outDb, c.expectedDb, 2.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Engine, GainComputer,
                          ::testing::Values (ComputerCase { -20.0, 100, 100, 100, -7.5, "DownwardFourToOne" },
                                             ComputerCase { -30.0, 100, 100, 100, 0.0, "DownwardThreshold" },
                                             ComputerCase { -33.0, 100, 100, 100, 0.0, "DeadZone" },
                                             ComputerCase { -36.0, 100, 100, 100, 0.0, "UpwardThreshold" },
                                             ComputerCase { -43.0, 100, 100, 100, 5.25, "Upward" },
                                             ComputerCase { -50.0, 100, 100, 100, 10.5, "FullUpwardAtMinus50" },
                                             ComputerCase { -54.0, 100, 100, 100, 0.5 * 0.75 * 18.0,
                                                            "UpwardHalfFaded" },
                                             ComputerCase { -58.0, 100, 100, 100, 0.0, "UpwardFadedOut" },
                                             ComputerCase { -70.0, 100, 100, 100, 0.0, "BelowTheFade" },
                                             ComputerCase { -20.0, 100, 200, 100, -15.0, "DownwardSlope200Percent" },
                                             ComputerCase { -10.0, 100, 200, 100, -30.0, "LevelFallsAsInputRises" },
                                             ComputerCase { 0.0, 100, 200, 100, -40.0, "GainFloor" },
                                             ComputerCase { -20.0, 100, 100, 50, -3.75, "DepthScalesDownward" },
                                             ComputerCase { -50.0, 200, 100, 100, 21.0, "Upward200Percent" },
                                             ComputerCase { -50.0, 200, 100, 200, 24.0, "GainCeiling" },
                                             ComputerCase { -50.0, 0, 100, 100, 0.0, "NoUpward" },
                                             ComputerCase { -10.0, 100, 0, 100, 0.0, "NoDownward" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.what); });

// The gain computer itself, against its level table: one stage with "up" and "down" at 100 %
// and amount 1 unless a row says otherwise.
TEST (Engine, GainTargetFollowsTheLevelTable)
{
    const struct
    {
        double level, up, down, amount, expectedDb;
        const char* what;
    } rows[] {
        { 30.0, 100, 100, 1.0, -40.0, "far above -30: the -40 dB floor" },
        { -10.0, 100, 100, 1.0, -15.0, "above -30: 0.75 dB per dB" },
        { -29.0, 100, 100, 1.0, -0.75, "just above -30" },
        { -30.0, 100, 100, 1.0, 0.0, "-30 itself" },
        { -33.0, 100, 100, 1.0, 0.0, "between -36 and -30" },
        { -36.0, 100, 100, 1.0, 0.0, "-36 itself" },
        { -37.0, 100, 100, 1.0, 0.75, "just below -36" },
        { -50.0, 100, 100, 1.0, 10.5, "-50: the full upward gain" },
        { -52.0, 100, 100, 1.0, 9.0, "-52: three quarters of 12" },
        { -54.0, 100, 100, 1.0, 6.75, "-54: half of 13.5" },
        { -56.0, 100, 100, 1.0, 3.75, "-56: a quarter of 15" },
        { -58.0, 100, 100, 1.0, 0.0, "-58: faded out" },
        { -70.0, 100, 100, 1.0, 0.0, "below the fade" },
        { -90.0, 100, 100, 1.0, 0.0, "the level floor" },
        { -10.0, 100, 200, 1.0, -30.0, "200 % down: 1.5 dB per dB" },
        { -10.0, 100, 0, 1.0, 0.0, "no downward amount" },
        { -50.0, 200, 100, 1.0, 21.0, "200 % up" },
        { -50.0, 0, 100, 1.0, 0.0, "no upward amount" },
        { -50.0, 200, 100, 2.0, 24.0, "the +24 dB ceiling" },
        { -10.0, 100, 100, 0.65 * 0.5, -15.0 * 0.325, "second stage at depth 50 %" },
        { -50.0, 100, 100, 0.45, 10.5 * 0.45, "third stage" },
    };

    for (const auto& r : rows)
        EXPECT_NEAR (ProcessorTestAccess::gainTargetDb (r.level, r.up, r.down, r.amount), r.expectedDb, 1.0e-12)
            << r.what;
}

// Each band reads its own "up"/"down" and follows its own signal: a tone in one band, with only
// that band's downward amount set, moves only that band's gain, to the computer's value for the
// level its detector reports. The tones repeat every 32 or 16 samples, so every sub-block sees
// the same peak and the envelope settles exactly.
TEST (Engine, EachBandFollowsItsOwnSignalAndParameters)
{
    // Linkwitz-Riley magnitudes: lowpass 1 / (1 + r^4), highpass r^4 / (1 + r^4), r = f / fc.
    auto lowpassDb = [] (double r) { return 20.0 * std::log10 (1.0 / (1.0 + std::pow (r, 4.0))); };
    auto highpassDb = [] (double r) { return 20.0 * std::log10 (std::pow (r, 4.0) / (1.0 + std::pow (r, 4.0))); };

    const struct
    {
        int band;
        double hz;
        float xhi;
        double bandResponseDb;
    } cases[] {
        { 1, 1500.0, 2500.0f, lowpassDb (1500.0 / 2500.0) + highpassDb (1500.0 / 88.3) },
        { 2, 3000.0, 800.0f, highpassDb (3000.0 / 800.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band " << c.band);
        Processor p;
        setAllBands (p, "up", 0.0f);
        setAllBands (p, "down", 0.0f);
        setPlain (p, Processor::bandId (c.band, "down"), 150.0f);
        setPlain (p, "xhi", c.xhi);
        p.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 48000 * 2);
        testsignals::fillSine (buffer, 48000.0, c.hz, 0.5f);
        processInBlocks (p, buffer, 512);

        const double expectedLevel = 20.0 * std::log10 (0.5) + c.bandResponseDb;
        const double level = p.bandLevelDb[c.band].load();
        EXPECT_NEAR (level, expectedLevel, 0.2); // the sampled peak is up to 0.17 dB below the tone's
        EXPECT_NEAR (p.bandGainDb[c.band].load(), ProcessorTestAccess::gainTargetDb (level, 0, 150, 1.0), 2.0e-3);
        EXPECT_LT (p.bandGainDb[c.band].load(), -10.0f);

        for (int other = 0; other < 3; ++other)
        {
            if (other != c.band)
            {
                EXPECT_NEAR (p.bandGainDb[other].load(), 0.0, 1.0e-6) << "band " << other;
            }
        }
    }
}

//==============================================================================
// bandGainDb is the make-up gain plus every running stage's gain: "stack" x2, "L_gain" +3 dB and
// both stages' low-band gains at -2 dB read -1 dB.
TEST (Engine, BandGainSumsTheStagesAndAddsTheMakeUpOnce)
{
    Processor p;
    setAllBands (p, "up", 0.0f);
    setAllBands (p, "down", 0.0f);
    setPlain (p, "stack", 1.0f);
    setPlain (p, "L_gain", 3.0f);
    p.prepareToPlay (48000.0, 512);

    ProcessorTestAccess::stage (p, 0).gainDb[0] = -2.0;
    ProcessorTestAccess::stage (p, 1).gainDb[0] = -2.0;

    // One sample moves each stage gain toward its target of 0 dB by a factor 1 - exp(-1 / (fs * 6 ms)).
    auto buffer = constant (2, 1, 0.0f);
    processInBlocks (p, buffer, 1);

    const double g0 = ProcessorTestAccess::stage (p, 0).gainDb[0];
    const double g1 = ProcessorTestAccess::stage (p, 1).gainDb[0];
    const double moved = -2.0 * std::exp (-1.0 / (48000.0 * 0.006));
    EXPECT_NEAR (g0, moved, 1.0e-12);
    EXPECT_NEAR (g1, moved, 1.0e-12);
    EXPECT_NEAR (p.bandGainDb[0].load(), 3.0 + g0 + g1, 1.0e-5);
    EXPECT_NEAR (p.bandGainDb[0].load(), -1.0, 0.02);

    // A stage that is not running is not counted.
    setPlain (p, "stack", 0.0f);
    ProcessorTestAccess::stage (p, 1).gainDb[0] = -2.0;
    processInBlocks (p, buffer, 1);
    EXPECT_NEAR (p.bandGainDb[0].load(), 3.0 + ProcessorTestAccess::stage (p, 0).gainDb[0], 1.0e-5);
    EXPECT_EQ (ProcessorTestAccess::stage (p, 1).gainDb[0], -2.0);
}

// The stage and its detector level: the level shown is the first stage's, whatever the stack.
TEST (Engine, PublishedLevelIsTheFirstStages)
{
    float levels[3] {};

    for (int stack = 0; stack < 3; ++stack)
    {
        Processor p;
        setPlain (p, "stack", (float) stack);
        p.prepareToPlay (48000.0, 512);
        auto buffer = constant (2, 24000, 0.1f);
        processInBlocks (p, buffer, 512);
        levels[stack] = p.bandLevelDb[0].load();
    }

    EXPECT_NEAR (levels[0], -20.0f, 1.0e-3f);
    EXPECT_EQ (levels[1], levels[0]);
    EXPECT_EQ (levels[2], levels[0]);
}

//==============================================================================
// A band switched off fades out in 8 ms with one stage; the three ramps are one set that every
// stage advances, so with S stages the fade takes 8 ms / S. Both channels start each stage from
// the same ramp values.
TEST (Engine, SwitchedOffBandFadesInEightMillisecondsDividedByTheStageCount)
{
    constexpr double fs = 48000.0;
    const double samplesPerFade = fs * 0.008; // 384

    for (int stack = 0; stack < 3; ++stack)
    {
        SCOPED_TRACE (testing::Message() << "stages " << stack + 1);
        const int S = stack + 1;
        Processor p;
        setPlain (p, "stack", (float) stack);
        p.prepareToPlay (fs, 512);

        setPlain (p, "M_on", 0.0f);
        juce::AudioBuffer<float> buffer (2, 32);
        int processed = 0;

        while (processed < 480)
        {
            testsignals::fillSine (buffer, fs, 1500.0, 0.5f);
            processInBlocks (p, buffer, 32);
            processed += 32;

            const double expected = juce::jmax (0.0, 1.0 - processed * S / samplesPerFade);
            EXPECT_NEAR (ProcessorTestAccess::bandOn (p, 1), expected, 1.0e-4) << "after " << processed;
            EXPECT_EQ (ProcessorTestAccess::bandOn (p, 0), 1.0f);
            EXPECT_EQ (ProcessorTestAccess::bandOn (p, 2), 1.0f);
        }

        // The switched-off band is still measured and its gain still reported.
        EXPECT_GT (p.bandLevelDb[1].load(), -20.0f);
        EXPECT_LT (p.bandGainDb[1].load(), -1.0f);

        // And it fades back in at the same rate.
        setPlain (p, "M_on", 1.0f);
        processInBlocks (p, buffer, 32);
        EXPECT_NEAR (ProcessorTestAccess::bandOn (p, 1), juce::jmin (1.0, 32.0 * S / samplesPerFade), 1.0e-4);
    }
}

//==============================================================================
TEST (Engine, SoftClipBoundsTheWetOutputAtOne)
{
    for (int stack = 0; stack < 3; ++stack)
    {
        for (bool clip : { true, false })
        {
            Processor p;
            setPlain (p, "stack", (float) stack);
            setPlain (p, "in", 24.0f);
            setPlain (p, "out", 24.0f);
            setAllBands (p, "gain", 12.0f);
            setPlain (p, "clip", clip ? 1.0f : 0.0f);
            p.prepareToPlay (48000.0, 512);

            auto buffer = musicLike (2, 48000, 48000.0, 4.0f);
            processInBlocks (p, buffer, 512);

            const auto peak = juce::jmax (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                                          buffer.getMagnitude (1, 0, buffer.getNumSamples()));

            if (clip)
                EXPECT_LE (peak, 1.0f) << "stack " << stack;
            else
                EXPECT_GT (peak, 4.0f) << "stack " << stack; // the same settings, unclipped, go far beyond it
        }
    }
}

//==============================================================================
// A 100-sample block is processed as sub-blocks of 32, 32, 32 and 4: exactly what host blocks of
// those sizes give, and not what four blocks of 25 give.
TEST (Engine, BlockIsCutIntoSubBlocksOf32)
{
    auto run = [] (std::vector<int> hostBlocks) {
        Processor p;
        setPlain (p, "stack", 2.0f);
        p.prepareToPlay (48000.0, 100);
        auto signal = musicLike (2, 100 * 200, 48000.0);
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples();)
            for (int size : hostBlocks)
            {
                juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, size);
                p.processBlock (block, midi);
                start += size;
            }

        return signal;
    };

    const auto whole = run ({ 100 });
    EXPECT_TRUE (identical (whole, run ({ 32, 32, 32, 4 })));
    EXPECT_FALSE (identical (whole, run ({ 25, 25, 25, 25 })));
}

//==============================================================================
// A mono instance processes its one channel and its detector sees that channel at full level:
// channel 0 comes out exactly as channel 0 of a stereo instance fed the same signal twice.
TEST (Engine, MonoDetectorSeesTheFullLevel)
{
    constexpr int length = 48000;
    juce::AudioBuffer<float> stereo (2, length);
    testsignals::fillMusicLike (stereo, 48000.0);
    stereo.copyFrom (1, 0, stereo, 0, 0, length);
    juce::AudioBuffer<float> mono (1, length);
    mono.copyFrom (0, 0, stereo, 0, 0, length);

    Processor stereoProc, monoProc;
    juce::AudioProcessor::BusesLayout monoLayout;
    monoLayout.inputBuses.add (juce::AudioChannelSet::mono());
    monoLayout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (monoProc.setBusesLayout (monoLayout));

    for (auto* p : { &stereoProc, &monoProc })
    {
        setPlain (*p, "stack", 2.0f);
        p->prepareToPlay (48000.0, 512);
    }

    processInBlocks (stereoProc, stereo, 512);
    processInBlocks (monoProc, mono, 512);

    EXPECT_EQ (std::memcmp (mono.getReadPointer (0), stereo.getReadPointer (0), sizeof (float) * length), 0);

    for (int band = 0; band < 3; ++band)
        EXPECT_EQ (monoProc.bandLevelDb[band].load(), stereoProc.bandLevelDb[band].load()) << "band " << band;
}

// Mono blocks after stereo ones, with no prepareToPlay between: the detector's second slot holds
// the mono channel's own bands, not what the second channel's filters make of their stereo
// history.
TEST (Engine, MonoBlocksAfterStereoOnesDetectTheMonoChannel)
{
    Processor p;
    setPlain (p, "stack", 2.0f);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> stereo (2, 9600);
    testsignals::fillMusicLike (stereo, 48000.0);
    juce::AudioBuffer<float> other (1, 9600);
    testsignals::fillPinkNoise (other, -10.0f, 5);
    stereo.copyFrom (1, 0, other, 0, 0, 9600);
    processInBlocks (p, stereo, 512);

    auto mono = musicLike (1, 512 + 100 + 31, 48000.0);
    int start = 0;

    for (int size : { 512, 100, 31 })
    {
        juce::AudioBuffer<float> block (mono.getArrayOfWritePointers(), 1, start, size);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        start += size;

        const int lastSubBlock = (size - 1) % 32 + 1;
        int differing = 0;

        for (int band = 0; band < 3; ++band)
            for (int i = 0; i < lastSubBlock; ++i)
                differing += std::not_equal_to<float>() (ProcessorTestAccess::bandSample (p, band, 1, i),
                                                         ProcessorTestAccess::bandSample (p, band, 0, i));

        EXPECT_EQ (differing, 0) << "block of " << size;
    }
}

// A host that stops or suspends the plug-in (a VST3 host's setProcessing (false)) calls reset().
// After it the engine sounds exactly as freshly prepared: the upward gain that the detectors
// built up on quiet material before the pause does not burst out on the next onset. reset()
// does not allocate.
TEST (Engine, ResetStartsAfreshAsPrepareToPlayDoes)
{
    for (int stack = 0; stack < 3; ++stack)
    {
        SCOPED_TRACE (testing::Message() << "stages " << stack + 1);

        auto makeProcessor = [stack] {
            auto p = std::make_unique<Processor>();
            setPlain (*p, "stack", (float) stack);
            p->prepareToPlay (48000.0, 512);
            return p;
        };

        auto suspended = makeProcessor();
        juce::AudioBuffer<float> quiet (2, 48000 * 2);
        testsignals::fillPinkNoise (quiet, -50.0f);
        processInBlocks (*suspended, quiet, 512);
        ASSERT_GT (suspended->bandGainDb[2].load(), 5.0f);

        {
            alloccount::ScopedAllocationCounter counter;
            suspended->reset();
            EXPECT_EQ (counter.count(), 0u);
        }

        auto fresh = makeProcessor();
        EXPECT_TRUE (playAlike (*suspended, *fresh, 24000));
    }
}

// prepareToPlay and reset() put the band ramps where the band switches are: a band that is off
// stays silent, instead of fading out over 8 ms from fully on.
TEST (Engine, MutedBandStaysMutedAcrossPrepareAndReset)
{
    for (bool viaReset : { false, true })
    {
        SCOPED_TRACE (viaReset ? "reset" : "prepareToPlay");
        Processor p;
        setPlain (p, "M_on", 0.0f);
        p.prepareToPlay (48000.0, 512);

        if (viaReset)
        {
            auto before = musicLike (2, 4800, 48000.0);
            processInBlocks (p, before, 512);
            p.reset();
        }

        EXPECT_EQ (ProcessorTestAccess::bandOn (p, 1), 0.0f);
        EXPECT_EQ (ProcessorTestAccess::bandOn (p, 0), 1.0f);

        // A 1 kHz tone in the muted band: only the crossovers' leakage comes through.
        juce::AudioBuffer<float> tone (2, 1024);
        testsignals::fillSine (tone, 48000.0, 1000.0, 0.5f);
        processInBlocks (p, tone, 512);
        EXPECT_LT (tone.getMagnitude (0, 0, tone.getNumSamples()), 0.06f);
    }
}
