/*
 * Carries out the snapshot command, which draws the plug-in's editor to a PNG file without a
 * display. runSnapshot parses and checks every option and the output path first. It then
 * optionally reads a capped stretch of an input file through readInput and passes it, with the
 * size, preset index and seconds, to editorsnapshot::renderEditor. The image it gets back must
 * match the requested size before it is encoded as a PNG in memory and handed to writeFileSafely.
 */
#include "AudioFiles.h"
#include "Commands.h"
#include "OutputFiles.h"
#include "Settings.h"

#include <EditorSnapshot.h>
#include <FactoryPresets.h>
#include <PluginEditor.h>
#include <Snapshot.h>

namespace cli
{
namespace
{
// The preset list is joined into the text each time it is called, so the help always names the
// current factory presets.
juce::String snapshotHelp()
{
    return "Usage: vozuzi snapshot OUT.png [--size WxH] [--input FILE] [--preset NAME] [--seconds S]\n"
           "\n"
           "Draws the plug-in's window to a PNG without a display, after playing audio through the\n"
           "plug-in so that the spectrum, meters and animations show a settled state.\n"
           "\n"
           "  --size WxH     window size in pixels (default 1180x660; 1000x560 to 2200x1400)\n"
           "  --input FILE   an audio file to play, looped as needed (default: a music-like test\n"
           "                 signal); it is played at 48 kHz whatever its own rate\n"
           "  --preset NAME  a factory preset: "
           + factoryPresetNames().joinIntoString (", ")
           + "\n"
             "  --seconds S    seconds of audio to play first (default 3, at least 1)\n"
             "  -y, --overwrite  replace OUT.png if it exists\n"
             "\n"
             "OUT.png is written to a temporary file beside it that replaces it once the whole image is\n"
             "written; its folder must exist.\n";
}

juce::Point<int> parseSize (const juce::String& text)
{
    // The split is at the first "x", matched without regard to case, so "1180x660" and "1180X660"
    // both give w "1180" and h "660". With no "x", h comes out empty and the text is rejected.
    const auto w = text.upToFirstOccurrenceOf ("x", false, true);
    const auto h = text.fromFirstOccurrenceOf ("x", false, true);
    // Allowing at most five digits per side keeps getIntValue far from int overflow before the
    // range check runs.
    const bool wellFormed = w.isNotEmpty() && h.isNotEmpty() && w.containsOnly ("0123456789")
                            && h.containsOnly ("0123456789") && w.length() < 6 && h.length() < 6;
    const juce::Point<int> size (w.getIntValue(), h.getIntValue());

    // Malformed text and sizes outside the editor's own limits get the same message, which quotes
    // the allowed range and the text given.
    if (! wellFormed || size.x < DazuviVizirEditor::minWidth || size.x > DazuviVizirEditor::maxWidth
        || size.y < DazuviVizirEditor::minHeight || size.y > DazuviVizirEditor::maxHeight)
        usageError ("--size takes WIDTHxHEIGHT from " + juce::String (DazuviVizirEditor::minWidth) + "x"
                    + juce::String (DazuviVizirEditor::minHeight) + " to " + juce::String (DazuviVizirEditor::maxWidth)
                    + "x" + juce::String (DazuviVizirEditor::maxHeight) + ", not \"" + text + "\"");

    return size;
}

// The input file's audio, at most `seconds` of it (the snapshot loops it as needed).
juce::AudioBuffer<float> readInput (const juce::File& file, double seconds)
{
    AudioInput input (file);
    // One extra frame covers truncation, e.g. 3 s at 44100 Hz asks for 132301 frames.
    const auto wanted = (juce::int64) (seconds * input.sampleRate()) + 1;
    // A negative reported length is taken as unknown, so the full wanted count is requested.
    // Otherwise the file's own length caps it.
    const auto length = (int) (input.lengthInFrames() >= 0 ? juce::jmin (input.lengthInFrames(), wanted) : wanted);

    if (length <= 0)
        fileError (file.getFullPathName() + " holds no audio");

    // Reading happens in double precision. The float buffer is then sized to the frame count read
    // returns, which can be smaller than length.
    juce::AudioBuffer<double> samples (input.channels(), length);
    juce::AudioBuffer<float> audio (input.channels(), input.read (samples));

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, (float) samples.getSample (ch, i));

    // This second check catches files that report frames but yield none when read.
    if (audio.getNumSamples() <= 0)
        fileError (file.getFullPathName() + " holds no audio");

    return audio;
}
} // namespace

int runSnapshot (const juce::StringArray& argList)
{
    std::vector<OptionSpec> options {
        { "--size", true }, { "--input", true }, { "--preset", true }, { "--seconds", true }
    };
    // The shared replace options (-y, --overwrite) are accepted alongside the snapshot's own.
    options.insert (options.end(), replaceOptions.begin(), replaceOptions.end());
    const Arguments args (argList, options);

    if (args.help())
    {
        printOut (snapshotHelp());
        return exitOk;
    }

    args.expectPositional (1, "OUT.png");
    const auto out = outputArgument (args.positional()[0], "OUT.png");
    const auto size = parseSize (args.single ("--size", "1180x660"));
    // Defaults to 3 seconds and is bounded to between 1 and 600.
    const auto seconds = args.number ("--seconds", 3.0, 1.0, 600.0);
    // -1 stands for no preset.
    const auto preset = args.has ("--preset") ? presetIndex (args.single ("--preset")) : -1;

    if (! out.hasFileExtension ("png"))
        usageError ("OUT must be a .png file, not \"" + out.getFileName() + "\"");

    const auto inputFile = args.has ("--input") ? fileArgument (args.single ("--input")) : juce::File();
    // The target is checked before any audio is read or drawn, so a bad output path fails without
    // that work. The input file is passed along so checkTarget can compare against it.
    checkTarget (out, "OUT.png", { inputFile }, replacePolicy (args).overwrite);
    juce::AudioBuffer<float> input;

    if (args.has ("--input"))
        input = readInput (inputFile, seconds);

    // A null input pointer leaves the renderer to play its own test signal, as the help text
    // describes.
    const auto image =
        editorsnapshot::renderEditor (size.x, size.y, preset, args.has ("--input") ? &input : nullptr, seconds);

    // A size the editor did not honour is reported as a file error rather than written out.
    if (image.getWidth() != size.x || image.getHeight() != size.y)
        fileError ("the editor drew " + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight())
                   + " instead of the requested size");

    // The PNG is encoded fully in memory first, so a failed encoding leaves OUT.png untouched.
    juce::MemoryOutputStream png;

    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        fileError ("cannot encode the editor's image as a PNG");

    writeFileSafely (out, png.getData(), png.getDataSize(), "PNG");

    return exitOk;
}
} // namespace cli
