/*
 * Checks the processor's fixed host-facing behaviour: accepted bus layouts, name and program
 * handling, MIDI and editor flags, latency and version, and sample-rate and buffer sizing in
 * prepareToPlay. It also checks that input gain is fully applied from the first processed sample.
 * layoutOf builds a layout from an input and an output set, and ProcessorTestAccess exposes the
 * dry buffer so its size and storage can be inspected.
 */
#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using helpers::setPlain;
using Set = juce::AudioChannelSet;

// A disabled set adds no bus at all, so the disabled case checks a layout with zero buses rather
// than two disabled ones.
juce::AudioProcessor::BusesLayout layoutOf (Set in, Set out)
{
    juce::AudioProcessor::BusesLayout layout;

    if (! in.isDisabled())
        layout.inputBuses.add (in);

    if (! out.isDisabled())
        layout.outputBuses.add (out);

    return layout;
}
} // namespace

// Only matching mono or matching stereo input and output are accepted; mismatched widths, no buses
// and wider sets are rejected. By default the processor has stereo buses named Input and Output.
TEST (ProcessorShell, BusLayouts)
{
    DazuviVizirProcessor p;

    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorShell, IdentityAndPrograms)
{
    DazuviVizirProcessor p;
    EXPECT_EQ (p.getName(), "Vozuzi Davaz");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // With a single program, changing to any other index leaves the current program at 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getProgramName (5), "");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_STREQ (JucePlugin_Manufacturer, "Ridided Studios");
    EXPECT_STREQ (JucePlugin_VersionString, VOZUZI_EXPECTED_VERSION);
}

TEST (ProcessorShell, PrepareToPlay)
{
    DazuviVizirProcessor p;
    // 44100 Hz is the rate before any prepare.
    EXPECT_EQ (p.currentSampleRate, 44100.0);

    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.currentSampleRate, 48000.0);

    // Published values survive a prepare untouched; they only change with processing.
    EXPECT_EQ (p.outRms.load(), 0.0f);
    EXPECT_EQ (p.bandLevelDb[0].load(), 0.0f);
}

// The dry buffer has no channels until prepared and is then sized to two channels by the block
// size. A second prepare with the same block size keeps the same storage even when the rate
// changes, and a larger block resizes it.
TEST (ProcessorShell, DryBufferIsSizedByPrepareAndKeptForTheSameSize)
{
    DazuviVizirProcessor p;
    EXPECT_EQ (ProcessorTestAccess::dryBuffer (p).getNumChannels(), 0);

    p.prepareToPlay (44100.0, 512);
    const auto& dry = ProcessorTestAccess::dryBuffer (p);
    EXPECT_EQ (dry.getNumChannels(), 2);
    EXPECT_EQ (dry.getNumSamples(), 512);
    const auto* storage = dry.getReadPointer (0);

    p.prepareToPlay (96000.0, 512);
    // An unchanged read pointer shows the buffer was not reallocated.
    EXPECT_EQ (ProcessorTestAccess::dryBuffer (p).getReadPointer (0), storage);

    p.prepareToPlay (96000.0, 2048);
    EXPECT_EQ (ProcessorTestAccess::dryBuffer (p).getNumSamples(), 2048);
}

TEST (ProcessorShell, InputGainAppliesInFullToTheFirstSampleAfterPrepare)
{
    // Compare the first output sample with "in" at +6 dB against the same run at 0 dB. With no
    // upward or downward gain the wet path is the crossover allpass, so the ratio is the input
    // gain, and it must be the full factor rather than the start of a ramp from 1.
    auto firstSample = [] (float inDb) {
        DazuviVizirProcessor p;
        for (int band = 0; band < 3; ++band)
            setPlain (p, DazuviVizirProcessor::bandId (band, "up").toRawUTF8(), 0.0f);
        setPlain (p, "in", inDb);
        p.prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> buffer (2, 1);
        buffer.setSample (0, 0, 0.01f);
        buffer.setSample (1, 0, 0.01f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return buffer.getSample (0, 0);
    };

    const auto reference = firstSample (0.0f);
    ASSERT_NE (reference, 0.0f);
    // +6 dB is 10^(6/20) = 10^0.3 ≈ 1.995, so the first-sample ratio must be that factor within
    // 1e-4.
    EXPECT_NEAR (firstSample (6.0f) / reference, std::pow (10.0f, 0.3f), 1.0e-4f);
}
