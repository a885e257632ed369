/*
 * Implements `vozuzi measure`. runMeasure walks the paths it is given, and measure streams each
 * file through AudioInput in blocks of 65536 frames. Each block passes first through scanBlock,
 * which zeroes non-finite samples and adds up clipping and the sum of squares, and then into the
 * LoudnessMeter, whose readings fill a Levels. In text mode each Levels is printed as soon as it
 * is done. In JSON mode every result, failed files included, goes into one array that is printed
 * at the end. A file that throws Error is reported on standard error and counted, and the loop
 * goes on to the next file.
 */
#include "Arguments.h"
#include "AudioFiles.h"
#include "Commands.h"
#include "Loudness.h"

#include <cmath>

namespace cli
{
namespace
{
// The help text shown for `vozuzi measure --help`.
juce::String measureHelp()
{
    return "Usage: vozuzi measure FILE... [--json]\n"
           "\n"
           "Prints each file's levels as EBU R 128 / ITU-R BS.1770 define them (measured with libebur128):\n"
           "integrated loudness, loudness range (LRA), the highest momentary (400 ms) and short-term (3 s)\n"
           "loudness, sample peak (of each channel too) and true peak, the RMS level over every sample of\n"
           "every channel, and how many samples sit at full scale (clipped), so that a render can be\n"
           "checked against its input. Silence reads -inf (null in JSON).\n"
           "\n"
           "Each file's result is printed as soon as it is measured. A file that cannot be read is named\n"
           "on standard error, the others are measured, and the exit code is then 1. Samples that are not\n"
           "finite numbers (NaN, infinity) are counted and left out (measured as silence), and the first\n"
           "one's place is given; a file that ends before its header says is measured as far as it goes,\n"
           "with a warning.\n"
           "\n"
           "  --json  machine-readable output: one array, a failed file as {\"file\", \"error\"}\n";
}

// One file's results. The level fields may hold -inf for silence; levelText and levelJson turn
// that into "-inf" or null only when printing.
struct Levels
{
    juce::String path, format;
    int channels = 0;
    double sampleRate = 0.0, seconds = 0.0;
    double peakDb = 0.0, truePeakDb = 0.0, rmsDb = 0.0, loudness = 0.0, range = 0.0, momentary = 0.0, shortTerm = 0.0;
    std::vector<double> channelPeaksDb;
    juce::int64 clipped = 0;
    // The count and first place of non-finite samples, taken from input.nonFinite(), because
    // scanBlock zeroes them without counting.
    NonFiniteSamples nonFinite;
};

// The smallest magnitude that counts as full scale: the largest code of a whole-number file (whose
// negative full scale is one step further), 1.0 for float and lossy files.
double fullScaleOf (const SampleDepth& depth)
{
    // Example: for 16 bits this is 1 - 2^-15 = 32767/32768, the largest positive code. The
    // negative code -32768/32768 = -1.0 is also at least that large in magnitude, so it counts as
    // clipped too.
    return depth.kind == SampleDepth::Kind::integer ? 1.0 - std::ldexp (1.0, 1 - depth.bits) : 1.0;
}

// Counts the clipped samples and the sum of squares, and measures non-finite samples as silence.
void scanBlock (juce::AudioBuffer<double>& buffer, int count, double fullScale, Levels& levels, double& sumOfSquares)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // A write pointer is needed because non-finite samples are overwritten in place. The meter
        // then measures them as zeros in the same buffer.
        auto* samples = buffer.getWritePointer (ch);

        // Only the first `count` frames hold data from this read; the rest of the 65536-frame
        // buffer is stale.
        for (int i = 0; i < count; ++i)
        {
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0;

            // The sum runs over every channel, and measure divides it by frames × channels.
            sumOfSquares += samples[i] * samples[i];
            // Uses >= so that a sample sitting exactly at full scale counts as clipped.
            levels.clipped += std::abs (samples[i]) >= fullScale ? 1 : 0;
        }
    }
}

Levels measure (const juce::File& file)
{
    AudioInput input (file);
    // `true` asks for the full set of readings: loudness range and the highest momentary and
    // short-term values as well as integrated loudness and peaks.
    LoudnessMeter meter (input.channels(), input.sampleRate(), true);
    const int channels = input.channels();
    const auto fullScale = fullScaleOf (input.depth());
    juce::AudioBuffer<double> buffer (channels, 65536);
    double sumOfSquares = 0.0;
    Levels levels;

    // read returns the number of frames it filled, and 0 at the end of the file. An exception from
    // it leaves measure and reaches runMeasure's handler.
    for (int count; (count = input.read (buffer)) > 0;)
    {
        // Must run before meter.add, so that the meter never sees a NaN or infinity.
        scanBlock (buffer, count, fullScale, levels, sumOfSquares);
        meter.add (buffer, count);
    }

    // A non-empty shortfall means the file ended before its header said it would. The warning goes
    // to standard error and the levels measured so far are still returned.
    if (const auto shortfall = input.shortfall(); shortfall.isNotEmpty())
        printErr ("vozuzi: warning: " + file.getFullPathName() + " " + shortfall + "; measured as far as it goes\n");

    const auto frames = input.framesRead();
    levels.path = file.getFullPathName();
    levels.format = input.formatName() + " " + input.depth().describe();
    levels.channels = channels;
    levels.sampleRate = input.sampleRate();
    // Uses the frames actually read rather than the header's length, so a truncated file reports
    // how long it really is.
    levels.seconds = (double) frames / input.sampleRate();
    levels.peakDb = meter.samplePeakDb();
    levels.truePeakDb = meter.truePeakDb();
    // Example: two channels of 48000 frames give a divisor of 96000. An empty file skips the
    // division, which would be 0/0, and reads -inf.
    levels.rmsDb = frames > 0 ? decibels (std::sqrt (sumOfSquares / (double) (frames * channels))) : -HUGE_VAL;
    levels.loudness = meter.integrated();
    levels.range = meter.range();
    levels.momentary = meter.maxMomentary();
    levels.shortTerm = meter.maxShortTerm();
    levels.nonFinite = input.nonFinite();

    // Per-channel sample peaks, in channel order. measureText prints them only when there is more
    // than one channel.
    for (int ch = 0; ch < channels; ++ch)
        levels.channelPeaksDb.push_back (meter.samplePeakDb (ch));

    return levels;
}

juce::String levelText (double value, const char* unit)
{
    // Two decimals for finite values. Both -inf and NaN print as "-inf".
    return (std::isfinite (value) ? juce::String (value, 2) : juce::String ("-inf")) + " " + unit;
}

// A default-constructed var becomes null in JSON.
juce::var levelJson (double value) { return std::isfinite (value) ? juce::var (value) : juce::var(); }

juce::String nonFiniteText (const Levels& levels)
{
    // The report gives the first bad sample's time in seconds, its frame index and its channel.
    const auto& bad = levels.nonFinite;

    if (bad.count == 0)
        return "none";

    // firstChannel counts from zero but is shown from one. Example: firstFrame 96000 at 48000 Hz
    // reads "2.000 s (frame 96000, channel 1)" when firstChannel is 0.
    return juce::String (bad.count) + " sample(s), left out; the first at "
           + juce::String ((double) bad.firstFrame / levels.sampleRate, 3) + " s (frame "
           + juce::String (bad.firstFrame) + ", channel " + juce::String (bad.firstChannel + 1) + ")";
}

juce::String measureText (const Levels& levels)
{
    juce::StringArray peaks;

    for (auto peak : levels.channelPeaksDb)
        peaks.add (levelText (peak, "dBFS"));

    // Pads each label to 18 characters so that the values line up in one column.
    const auto line = [] (const char* label, const juce::String& value) {
        return "  " + juce::String (label).paddedRight (' ', 18) + value + "\n";
    };

    // The file's path heads the block, and each reading follows on an indented line.
    return levels.path + "\n"
           + line ("format", levels.format + ", " + juce::String (levels.channels) + " ch, "
                                 + juce::String (juce::roundToInt (levels.sampleRate)) + " Hz, "
                                 + juce::String (levels.seconds, 3) + " s")
           + line ("peak", levelText (levels.peakDb, "dBFS"))
           + (levels.channels > 1 ? line ("channel peaks", peaks.joinIntoString (", ")) : juce::String())
           + line ("true peak", levelText (levels.truePeakDb, "dBTP")) + line ("RMS", levelText (levels.rmsDb, "dBFS"))
           + line ("integrated", levelText (levels.loudness, "LUFS"))
           + line ("loudness range", juce::String (levels.range, 2) + " LU")
           + line ("max momentary", levelText (levels.momentary, "LUFS"))
           + line ("max short-term", levelText (levels.shortTerm, "LUFS"))
           + line ("clipped", juce::String (levels.clipped) + " sample(s)")
           + line ("non-finite", nonFiniteText (levels));
}

juce::var measureJson (const Levels& levels)
{
    // The returned var holds the DynamicObject by reference count, so the raw pointer needs no
    // delete.
    auto* object = new juce::DynamicObject();
    object->setProperty ("file", levels.path);
    object->setProperty ("format", levels.format);
    object->setProperty ("channels", levels.channels);
    object->setProperty ("sampleRate", levels.sampleRate);
    object->setProperty ("seconds", levels.seconds);
    object->setProperty ("peakDbfs", levelJson (levels.peakDb));
    juce::Array<juce::var> peaks;

    for (auto peak : levels.channelPeaksDb)
        peaks.add (levelJson (peak));

    // An array with one entry per channel; silent channels are null.
    object->setProperty ("channelPeaksDbfs", peaks);
    object->setProperty ("truePeakDbtp", levelJson (levels.truePeakDb));
    object->setProperty ("rmsDbfs", levelJson (levels.rmsDb));
    object->setProperty ("integratedLufs", levelJson (levels.loudness));
    object->setProperty ("loudnessRangeLu", levels.range);
    object->setProperty ("maxMomentaryLufs", levelJson (levels.momentary));
    object->setProperty ("maxShortTermLufs", levelJson (levels.shortTerm));
    object->setProperty ("clippedSamples", levels.clipped);
    object->setProperty ("nonFiniteSamples", levels.nonFinite.count);
    // Null when no sample was non-finite, so that frame 0 is not mistaken for "none".
    object->setProperty ("firstNonFiniteFrame",
                         levels.nonFinite.count > 0 ? juce::var (levels.nonFinite.firstFrame) : juce::var());
    return object;
}

// A failed file's entry in the JSON array.
juce::var errorJson (const juce::File& file, const juce::String& message)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("file", file.getFullPathName());
    object->setProperty ("error", message);
    return object;
}
} // namespace

int runMeasure (const juce::StringArray& argList)
{
    const Arguments args (argList, { { "--json", false } });

    if (args.help())
    {
        printOut (measureHelp());
        return exitOk;
    }

    // At least one FILE is required.
    if (args.positional().isEmpty())
        usageError ("missing arguments: expected FILE...");

    const bool json = args.has ("--json");
    juce::Array<juce::var> list;
    int failures = 0;

    for (const auto& path : args.positional())
    {
        // Converted before the try block, so the catch handler can still name the file in
        // errorJson.
        const auto file = fileArgument (path);

        try
        {
            const auto levels = measure (file);
            // The JSON entry is added even in text mode, because the separator test below uses the
            // list's size.
            list.add (measureJson (levels));

            if (! json)
                printOut ((list.size() + failures > 1 ? "\n" : "") + measureText (levels));
        }
        catch (const Error& error)
        {
            const auto message = juce::String::fromUTF8 (error.what());
            printErr ("vozuzi: " + message + "\n");
            // In text mode this entry only counts for the separator test; in JSON mode it is the
            // array's record of the failure.
            list.add (errorJson (file, message));
            ++failures;
        }
    }

    if (json)
        printOut (juce::JSON::toString (juce::var (list)) + "\n");

    // One unreadable file makes the exit code non-zero, even when the others were measured.
    return failures > 0 ? exitFileError : exitOk;
}
} // namespace cli
