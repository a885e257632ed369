#include "AudioFiles.h"
#include "Commands.h"
#include "Platform.h"
#include "Settings.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace cli
{
namespace
{
juce::String renderHelp()
{
    return "Usage: vozuzi render IN OUT [OPTIONS]\n"
           "\n"
           "Processes IN (WAV or AIFF, mono or stereo) through the plug-in at the file's sample rate and\n"
           "writes OUT in the input's format and bit depth. FLAC is not supported (the plug-in's code is\n"
           "built without libFLAC): convert it to WAV first. IN is never overwritten, and OUT is written\n"
           "to a temporary file that replaces OUT only when everything succeeded.\n"
           "\n"
           "Options (applied in this order: --state, then --preset, then each --set):\n"
           "  --state FILE       settings from a state saved by the plug-in (or a host's copy of one)\n"
           "  --preset NAME      a factory preset\n"
           "  --set ID=TEXT      one parameter, from its text as a host's text entry reads it,\n"
           "                     for example xhi=1.2k, stack=x3, clip=on, \"in=+3 dB\" (repeatable)\n"
           "  --save-state FILE  write the resulting state, loadable by the plug-in and by --state\n"
           "  --block N          processing block size in samples (default 512)\n"
           "  --float            write a 32-bit float WAV\n"
           "\n"
           + parameterHelp();
}

const std::vector<OptionSpec> renderOptions()
{
    auto options = settingsOptions;
    options.push_back ({ "--save-state", true });
    options.push_back ({ "--block", true });
    options.push_back ({ "--float", false });
    return options;
}

// The format OUT is written in: the input's, or WAV with --float. An OUT whose extension names the
// other format is refused rather than written with a misleading name.
juce::AudioFormat& outputFormat (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                                 const juce::File& out, bool asFloat)
{
    auto* format = asFloat ? formats.findFormatForFileExtension ("wav") : formats.getKnownFormat (0);

    if (! asFloat)
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            if (formats.getKnownFormat (i)->getFormatName() == reader.getFormatName())
                format = formats.getKnownFormat (i);

    auto* named = formats.findFormatForFileExtension (out.getFileExtension());

    if (named != nullptr && named != format)
        usageError ("OUT \"" + out.getFileName() + "\" is named for another format than the output, a "
                    + format->getFormatName()
                    + (asFloat ? " (--float writes WAV)" : " like the input") + ": name it "
                    + out.withFileExtension (format->getFileExtensions()[0]).getFileName());

    return *format;
}

void checkOutput (const juce::File& in, const juce::File& out)
{
    if (platform::isSameFile (in, out))
        usageError ("OUT is the input file " + in.getFullPathName() + "; vozuzi never overwrites its input");

    if (out.isDirectory())
        fileError ("cannot write " + out.getFullPathName() + ": it is a folder");

    if (! out.getParentDirectory().isDirectory())
        fileError ("cannot write " + out.getFullPathName() + ": the folder does not exist");
}

void prepareProcessor (DazuviVizirProcessor& processor, int numChannels, double sampleRate, int blockSize)
{
    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor.setBusesLayout (layout))
        fileError ("the processor refused a " + channels.getDescription() + " layout");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// A progress bar on standard error, shown only on a terminal and only once the work has taken
// longer than a moment.
class ProgressBar
{
public:
    void update (double fraction)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (! enabled || now - startMs < 500.0 || now - lastDrawMs < 100.0)
            return;

        lastDrawMs = now;
        const int filled = juce::roundToInt (fraction * width);
        printErr ("\rrendering [" + juce::String::repeatedString ("#", filled)
                  + juce::String::repeatedString ("-", width - filled) + "] "
                  + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + " %");
        shown = true;
    }

    ~ProgressBar()
    {
        if (shown)
            printErr ("\r" + juce::String::repeatedString (" ", width + 20) + "\r");
    }

private:
    static constexpr int width = 40;
    const bool enabled = platform::standardErrorIsTerminal();
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    double lastDrawMs = 0.0;
    bool shown = false;
};

void processFile (DazuviVizirProcessor& processor, juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                  int blockSize)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress;

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += blockSize)
    {
        if (platform::interruptRequested())
            throw Error ("interrupted; nothing was written", exitInterrupted);

        const auto count = (int) juce::jmin ((juce::int64) blockSize, reader.lengthInSamples - pos);
        buffer.setSize ((int) reader.numChannels, count, false, false, true);

        if (! reader.read (&buffer, 0, count, pos, true, true))
            fileError ("reading the input failed at sample " + juce::String (pos));

        processor.processBlock (buffer, midi);

        if (! writer.writeFromAudioSampleBuffer (buffer, 0, count))
            fileError ("writing the output failed (disk full?)");

        progress.update ((double) (pos + count) / (double) reader.lengthInSamples);
    }
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format, const juce::File& file,
                                                       const juce::AudioFormatReader& reader, bool asFloat)
{
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
        fileError ("cannot create a file in " + file.getParentDirectory().getFullPathName());

    const int bits = asFloat ? 32 : (int) reader.bitsPerSample;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), reader.sampleRate, reader.numChannels, bits, {}, 0));

    if (writer == nullptr)
        fileError ("cannot write a " + juce::String (bits) + "-bit " + format.getFormatName());

    stream.release(); // now owned by the writer
    return writer;
}
} // namespace

int runRender (const juce::StringArray& argList)
{
    const Arguments args (argList, renderOptions());

    if (args.help())
    {
        printOut (renderHelp());
        return exitOk;
    }

    args.expectPositional (2, "IN OUT");
    const auto in = fileArgument (args.positional()[0]);
    const auto out = fileArgument (args.positional()[1]);
    const auto blockSize = args.integer ("--block", 512, 1, 65536);
    const bool asFloat = args.has ("--float");

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    const auto reader = openAudioInput (formats, in);
    checkOutput (in, out);
    auto& format = outputFormat (formats, *reader, out, asFloat);

    DazuviVizirProcessor processor;
    applySettings (processor, args);

    if (args.has ("--save-state"))
        saveStateFile (processor, fileArgument (args.single ("--save-state")));

    prepareProcessor (processor, (int) reader->numChannels, reader->sampleRate, blockSize);

    const platform::InterruptGuard interruptGuard;
    juce::TemporaryFile temp (out, juce::TemporaryFile::useHiddenFile);
    {
        const auto writer = createWriter (format, temp.getFile(), *reader, asFloat);
        processFile (processor, *reader, *writer, blockSize);
    }

    if (! temp.overwriteTargetFileWithTemporary())
        fileError ("cannot replace " + out.getFullPathName());

    return exitOk;
}
} // namespace cli
