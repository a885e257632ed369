/*
 * Renders one prepared input through a plug-in instance of its own into its output file.
 * ProcessedInput pulls blocks from the AudioInput and, unless the plug-in is switched off, runs
 * them through the processor in single precision. writeAudio drains any such block source into an
 * AudioOutput, applying a gain, metering and reporting progress, and writeSafely wraps it so the
 * target is replaced only by the commit after a complete write. renderFile either makes one pass
 * or hands off to renderNormalized, whose first pass measures loudness into a temporary W64 float
 * file and whose second pass applies one gain to that file. Input warnings come after the input
 * has been read to its end.
 */
#include "RenderJob.h"

#include "Commands.h"
#include "Loudness.h"
#include "OutputFiles.h"
#include "Platform.h"

#include <PluginProcessor.h>

#include <sndfile.h>

#include <cmath>

namespace cli
{
namespace
{
using BlockSource = std::function<int (juce::AudioBuffer<double>&)>; // frames read, 0 at the end

// Any channel count other than one asks for a stereo layout.
void prepareProcessor (DazuviVizirProcessor& processor, int numChannels, double sampleRate, int blockSize)
{
    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor.setBusesLayout (layout))
        fileError ("the processor refused a " + channels.getDescription() + " layout");

    // Non-realtime mode and the rate and block size are set before prepareToPlay, so the processor
    // prepares with them.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void warn (const juce::String& text) { printErr ("vozuzi: warning: " + text + "\n"); }

// The input, block by block, through the plug-in (or, with the plug-in switched off, as it is:
// the samples never pass through single precision then, so every depth comes out bit for bit).
class ProcessedInput
{
public:
    ProcessedInput (AudioInput& in, const RenderSettings& settings) : input (in), powerOff (settings.powerOff)
    {
        // The state is restored before preparing, so the processor prepares with the render's
        // settings already in place.
        processor.setStateInformation (settings.state.getData(), (int) settings.state.getSize());
        prepareProcessor (processor, input.channels(), input.sampleRate(), settings.blockSize);
        floats.setSize (input.channels(), settings.blockSize);
    }

    int operator() (juce::AudioBuffer<double>& block)
    {
        const auto count = input.read (block);

        if (count == 0 || powerOff)
            return count;

        // Shrinks the float buffer to the frames read without reallocating, so processBlock sees
        // only real frames: a 1000-frame input with 512-frame blocks gives a second block of 488.
        floats.setSize (input.channels(), count, false, false, true);

        for (int ch = 0; ch < input.channels(); ++ch)
            for (int i = 0; i < count; ++i)
                floats.setSample (ch, i, (float) block.getSample (ch, i));

        // Processes in place with an empty MIDI buffer; the result is copied back into the double
        // block below.
        processor.processBlock (floats, midi);

        for (int ch = 0; ch < input.channels(); ++ch)
            for (int i = 0; i < count; ++i)
                block.setSample (ch, i, (double) floats.getSample (ch, i));

        return count;
    }

private:
    AudioInput& input;
    bool powerOff;
    DazuviVizirProcessor processor;
    juce::AudioBuffer<float> floats;
    juce::MidiBuffer midi;
};

// Reports what reading the input found once it is done.
void warnAboutInput (const AudioInput& input)
{
    const auto& bad = input.nonFinite();
    const auto name = input.file().getFullPathName();

    if (bad.count > 0)
        warn (name + " holds " + juce::String (bad.count) + " sample(s) that are not finite numbers (NaN or infinity), "
              + "the first at " + juce::String ((double) bad.firstFrame / input.sampleRate(), 3)
              + " s; the plug-in writes silence for them and clears its filters where it meets them, so the "
                "output mutes there and its gain recovers afterwards");

    if (const auto shortfall = input.shortfall(); shortfall.isNotEmpty())
        warn (name + " " + shortfall + "; the output holds the " + juce::String (input.framesRead()) + " frames read");
}

// Writes what the source gives into the sink in the format, times `gain`, and measures it with
// `meter` where there is one. Returns the frames written.
juce::int64 writeAudio (const BlockSource& source, ByteSink& sink, const OutputFormat& format, const AudioInput& shape,
                        int blockSize, const FileMetadata* metadata, double gain, LoudnessMeter* meter,
                        const std::function<void (juce::int64)>& progress)
{
    // The output always takes the input's channel count and sample rate; only its format comes
    // from `format`.
    AudioOutput output (sink, format, shape.channels(), shape.sampleRate());

    // With no metadata, as in the first normalized pass, nothing is written and nothing is warned
    // about.
    if (metadata != nullptr)
        if (const auto lost = writeMetadata (output, format, *metadata); ! lost.isEmpty())
            warn (format.name + " cannot hold the metadata of " + shape.file().getFullPathName() + ": "
                  + lost.joinIntoString (", ") + " not kept");

    juce::AudioBuffer<double> block (shape.channels(), blockSize);
    juce::int64 done = 0;

    for (;;)
    {
        // Checked before every block; the exception leaves writeSafely before its commit, so the
        // target is not replaced.
        if (platform::interruptRequested())
            throw Error ("interrupted; nothing was written", exitInterrupted);

        // Each read gets a block of the full size again, whatever size the last one left.
        block.setSize (shape.channels(), blockSize, false, false, true);
        const auto count = source (block);

        if (count == 0)
            break;

        // The gain touches only the frames read and comes before the meter, so the meter measures
        // exactly what is written.
        block.applyGain (0, count, gain);

        if (meter != nullptr)
            meter->add (block, count);

        output.write (block, count);
        progress (done += count);
    }

    output.close();
    return done;
}

// Writes through a temporary file beside `target` that replaces it once every write, flush and
// close has succeeded.
void writeSafely (const juce::File& target, const std::function<void (ByteSink&)>& write)
{
    PendingFile pending (target);
    CheckedFileSink sink (pending.file());

    try
    {
        write (sink);
    }
    catch (const Error& error)
    {
        // When the sink has recorded a failure, that failure is reported against the target in
        // place of the thrown error; an interrupt keeps its own message. Otherwise the error is
        // rethrown as it is.
        if (sink.failure().isNotEmpty() && error.code != exitInterrupted)
            fileError (writeFailure (target, sink.failure()));

        throw;
    }

    // Closing flushes, so it can still fail after every write succeeded; the commit is reached
    // only past this check.
    if (! sink.close())
        fileError (writeFailure (target, sink.failure()));

    pending.commit();
}

juce::String loudnessText (double lufs, double truePeak)
{
    const auto number = [] (double value, const char* unit) {
        // A non-finite figure, such as the loudness of silence, shows as "-inf": -14 and -1.2 give
        // "-14.00 LUFS, -1.20 dBTP".
        return (std::isfinite (value) ? juce::String (value, 2) : juce::String ("-inf")) + " " + unit;
    };
    return number (lufs, "LUFS") + ", " + number (truePeak, "dBTP");
}

// The one gain that brings the measured loudness to the target without taking the true peak
// above the ceiling.
double normalizationGainDb (const LoudnessMeter& before, const RenderSettings& settings, bool& limited)
{
    // Target -14 LUFS over a measured -20 gives +6 dB; a ceiling of -1 dBTP over a peak of -4
    // leaves 3 dB of headroom, so the gain is held at +3 and limited is set.
    const auto gain = *settings.normalizeLufs - before.integrated();
    const auto headroom = settings.truePeakCeiling - before.truePeakDb();
    limited = gain > headroom;
    return limited ? headroom : gain;
}

// Two passes: the plug-in's output into a temporary float file beside OUT while its loudness
// is measured, then that file times one gain into OUT, measured again.
void renderNormalized (PreparedFile& file, const RenderSettings& settings, const FileMetadata& metadata,
                       const std::function<void (double)>& progress)
{
    auto& input = *file.input;
    // At least one frame, so the progress fractions never divide by zero.
    const auto total = (double) juce::jmax ((juce::int64) 1, input.lengthInFrames());
    // This temporary is never committed; it only names the intermediate float file.
    const PendingFile rendered (file.out);
    OutputFormat floatFormat;
    // 32-bit float keeps the plug-in's float output without clipping what goes above full scale.
    floatFormat.libraryFormat = SF_FORMAT_W64 | SF_FORMAT_FLOAT;
    floatFormat.name = "W64";
    floatFormat.depth = { SampleDepth::Kind::floatingPoint, 32 };

    LoudnessMeter before (input.channels(), input.sampleRate(), false);
    {
        // The scope destroys the source and closes the sink before the intermediate file is opened
        // again for reading.
        ProcessedInput source (input, settings);
        CheckedFileSink sink (rendered.file());
        // Unity gain and no metadata; this pass fills the first half of the progress.
        writeAudio (std::ref (source), sink, floatFormat, input, settings.blockSize, nullptr, 1.0, &before,
                    [&] (juce::int64 done) { progress (0.5 * juce::jmin (1.0, (double) done / total)); });

        if (! sink.close())
            fileError (writeFailure (rendered.file(), sink.failure()));
    }

    warnAboutInput (input);
    bool limited = false;
    // When the loudness cannot be measured, the gain stays at 0 dB and the file is copied
    // unchanged.
    auto gainDb = std::isfinite (before.integrated()) ? normalizationGainDb (before, settings, limited) : 0.0;

    if (! std::isfinite (before.integrated()))
        warn (input.file().getFullPathName() + " is too quiet or too short to measure its loudness; not normalized");

    // The second pass reads the float file back; `input` still supplies the channels, rate and
    // file name.
    AudioInput again (rendered.file());
    LoudnessMeter after (input.channels(), input.sampleRate(), false);
    writeSafely (file.out, [&] (ByteSink& sink) {
        writeAudio ([&] (juce::AudioBuffer<double>& block) { return again.read (block); }, sink, file.format, input,
                    settings.blockSize, &metadata, juce::Decibels::decibelsToGain (gainDb, -1000.0), &after,
                    [&] (juce::int64 done) { progress (0.5 + 0.5 * juce::jmin (1.0, (double) done / total)); });
    });

    // Reports both measurements and the gain applied, with a "+" sign for a gain of zero or more.
    printOut ("normalized " + file.out.getFullPathName() + ": "
              + loudnessText (before.integrated(), before.truePeakDb()) + " before, "
              + loudnessText (after.integrated(), after.truePeakDb()) + " after (gain " + (gainDb >= 0.0 ? "+" : "")
              + juce::String (gainDb, 2) + " dB" + (limited ? ", held back by the true-peak ceiling" : "") + ")\n");
}
} // namespace

PreparedFile prepareFile (const juce::File& in, const juce::File& out, const RenderSettings& settings)
{
    PreparedFile prepared;
    // Opening the input may throw, which stops this file before any output exists.
    prepared.input = std::make_unique<AudioInput> (in);
    prepared.out = out;
    const auto& input = *prepared.input;
    prepared.format = chooseOutputFormat (
        out, { input.channels(), input.sampleRate(), input.lengthInFrames(), input.depth() }, settings.output);
    return prepared;
}

void renderFile (PreparedFile& file, const RenderSettings& settings, const std::function<void (double)>& progress)
{
    // Clears leftover temporaries in the output directory before a new one is made there.
    removeStaleTemporaries (file.out.getParentDirectory());
    auto& input = *file.input;
    // Metadata is read once here and written by whichever path follows.
    const auto metadata = readMetadata (input);

    if (settings.normalizeLufs.has_value())
        return renderNormalized (file, settings, metadata, progress);

    const auto total = (double) input.lengthInFrames();
    ProcessedInput source (input, settings);
    writeSafely (file.out, [&] (ByteSink& sink) {
        writeAudio (std::ref (source), sink, file.format, input, settings.blockSize, &metadata, 1.0, nullptr,
                    [&] (juce::int64 done) {
            // An input of unknown or zero length reports no progress.
            if (total > 0)
                progress (juce::jmin (1.0, (double) done / total));
        });
    });
    // Warnings follow the write, when the non-finite count and any shortfall are known.
    warnAboutInput (input);
}
} // namespace cli
