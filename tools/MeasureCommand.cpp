#include "Arguments.h"
#include "AudioFiles.h"
#include "Commands.h"

#include <ebur128.h>

#include <cmath>

namespace cli
{
namespace
{
juce::String measureHelp()
{
    return "Usage: vozuzi measure FILE... [--json]\n"
           "\n"
           "Prints each file's sample peak and true peak, RMS level (over every sample of every channel)\n"
           "and integrated loudness (EBU R 128 / ITU-R BS.1770, measured with libebur128), so that a\n"
           "render can be checked against its input. Silence reads -inf (null in JSON).\n"
           "\n"
           "  --json  machine-readable output\n";
}

struct Levels
{
    juce::String path, format;
    int channels = 0;
    double sampleRate = 0.0, seconds = 0.0;
    double peakDb = 0.0, truePeakDb = 0.0, rmsDb = 0.0, loudness = 0.0;
};

double decibels (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -HUGE_VAL; }

struct LoudnessMeter
{
    LoudnessMeter (int channels, double rate)
        : state (ebur128_init ((unsigned) channels, (unsigned long) juce::roundToInt (rate),
                               EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK))
    {
        if (state == nullptr)
            fileError ("libebur128 cannot measure " + juce::String (channels) + " channel(s) at " + juce::String (rate)
                       + " Hz");
    }

    ~LoudnessMeter() { ebur128_destroy (&state); }

    ebur128_state* state;
};

Levels measure (const juce::File& file)
{
    AudioInput input (file);
    LoudnessMeter meter (input.channels(), input.sampleRate());
    const int channels = input.channels();
    juce::AudioBuffer<float> buffer (channels, 65536);
    std::vector<float> interleaved ((size_t) channels * (size_t) buffer.getNumSamples());
    double sumOfSquares = 0.0;
    juce::int64 frames = 0;

    for (int count; (count = input.read (buffer)) > 0; frames += count)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);

            for (int i = 0; i < count; ++i)
            {
                sumOfSquares += (double) samples[i] * samples[i];
                interleaved[(size_t) i * (size_t) channels + (size_t) ch] = samples[i];
            }
        }

        if (ebur128_add_frames_float (meter.state, interleaved.data(), (size_t) count) != EBUR128_SUCCESS)
            fileError ("libebur128 failed on " + file.getFullPathName());
    }

    Levels levels;
    levels.path = file.getFullPathName();
    levels.format = input.formatName() + " " + input.depth().describe();
    levels.channels = channels;
    levels.sampleRate = input.sampleRate();
    levels.seconds = (double) frames / input.sampleRate();
    double peak = 0.0, truePeak = 0.0;

    for (int ch = 0; ch < channels; ++ch)
    {
        double value = 0.0;
        ebur128_sample_peak (meter.state, (unsigned) ch, &value);
        peak = juce::jmax (peak, value);
        ebur128_true_peak (meter.state, (unsigned) ch, &value);
        truePeak = juce::jmax (truePeak, value);
    }

    levels.peakDb = decibels (peak);
    levels.truePeakDb = decibels (truePeak);
    levels.rmsDb = frames > 0 ? decibels (std::sqrt (sumOfSquares / (double) (frames * channels))) : -HUGE_VAL;

    if (ebur128_loudness_global (meter.state, &levels.loudness) != EBUR128_SUCCESS)
        levels.loudness = -HUGE_VAL;

    return levels;
}

juce::String levelText (double value, const char* unit)
{
    return (std::isfinite (value) ? juce::String (value, 2) : juce::String ("-inf")) + " " + unit;
}

juce::var levelJson (double value) { return std::isfinite (value) ? juce::var (value) : juce::var(); }

juce::String measureText (const Levels& levels)
{
    return levels.path + "\n" + "  format            " + levels.format + ", " + juce::String (levels.channels) + " ch, "
           + juce::String (juce::roundToInt (levels.sampleRate)) + " Hz, " + juce::String (levels.seconds, 3) + " s\n"
           + "  peak              " + levelText (levels.peakDb, "dBFS") + "\n" + "  true peak         "
           + levelText (levels.truePeakDb, "dBTP") + "\n" + "  RMS               " + levelText (levels.rmsDb, "dBFS")
           + "\n" + "  integrated        " + levelText (levels.loudness, "LUFS") + "\n";
}

juce::var measureJson (const Levels& levels)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("file", levels.path);
    object->setProperty ("format", levels.format);
    object->setProperty ("channels", levels.channels);
    object->setProperty ("sampleRate", levels.sampleRate);
    object->setProperty ("seconds", levels.seconds);
    object->setProperty ("peakDbfs", levelJson (levels.peakDb));
    object->setProperty ("truePeakDbtp", levelJson (levels.truePeakDb));
    object->setProperty ("rmsDbfs", levelJson (levels.rmsDb));
    object->setProperty ("integratedLufs", levelJson (levels.loudness));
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

    if (args.positional().isEmpty())
        usageError ("missing arguments: expected FILE...");

    juce::Array<juce::var> list;
    juce::StringArray texts;

    for (const auto& path : args.positional())
    {
        const auto levels = measure (fileArgument (path));
        list.add (measureJson (levels));
        texts.add (measureText (levels));
    }

    printOut (args.has ("--json") ? juce::JSON::toString (juce::var (list)) + "\n" : texts.joinIntoString ("\n"));
    return exitOk;
}
} // namespace cli
