#include "AudioFiles.h"
#include "Commands.h"
#include "Platform.h"
#include "Settings.h"

#include <atomic>
#include <map>
#include <thread>

namespace cli
{
namespace
{
juce::String renderHelp()
{
    return "Usage: vozuzi render IN OUT [OPTIONS]\n"
           "       vozuzi render IN... --out-dir DIR [-j N] [--format EXT] [OPTIONS]\n"
           "\n"
           "Processes IN (mono or stereo) through the plug-in at the file's sample rate and writes OUT in\n"
           "the format its extension names: "
           + writableExtensions()
           + ".\n"
             "Formats with a bit depth get the input's (FLAC holds whole numbers up to 24 bits, so a\n"
             "float input becomes 24-bit FLAC; a lossy input gives 24 bits). Opus takes 8, 12, 16, 24 or\n"
             "48 kHz and MP3 the rates from 8 to 48 kHz; WAV and AIFF hold up to 4 GB. A format that\n"
             "cannot hold the result is refused before anything is processed. IN is never\n"
             "overwritten, and OUT is written to a temporary file that replaces OUT only when everything\n"
             "succeeded.\n"
             "\n"
             "With --out-dir, every IN is rendered into DIR under its own name, several files at once,\n"
             "each through its own instance of the plug-in with the same settings. A file that fails is\n"
             "named at the end and does not stop the others; the exit code is then 1.\n"
             "\n"
             "Options (settings apply in this order: --state, then --preset, then each --set):\n"
             "  --state FILE       settings from a state saved by the plug-in (or a host's copy of one)\n"
             "  --preset NAME      a factory preset\n"
             "  --set ID=TEXT      one parameter, from its text as a host's text entry reads it,\n"
             "                     for example xhi=1.2k, stack=x3, clip=on, \"in=+3 dB\" (repeatable)\n"
             "  --save-state FILE  write the resulting state, loadable by the plug-in and by --state\n"
             "  --block N          processing block size in samples (default 512)\n"
             "  --float            write 32-bit float samples (WAV, AIFF, W64, RF64)\n"
             "  --out-dir DIR      render every IN into DIR (created if missing)\n"
             "  -j N               files rendered at once with --out-dir (default: the number of cores)\n"
             "  --format EXT       with --out-dir: write this format instead of each input's own, e.g. flac\n"
             "\n"
           + parameterHelp();
}

const std::vector<OptionSpec> renderOptions()
{
    auto options = settingsOptions;
    options.push_back ({ "--save-state", true });
    options.push_back ({ "--block", true });
    options.push_back ({ "--float", false });
    options.push_back ({ "--out-dir", true });
    options.push_back ({ "-j", true });
    options.push_back ({ "--format", true });
    return options;
}

// What every file of a render shares: the processor's settings as a saved state, and how to write.
struct RenderSettings
{
    juce::MemoryBlock state;
    int blockSize = 512;
    bool asFloat = false;
};

// Applies the settings options once and keeps the result as the state each file's processor loads.
RenderSettings renderSettings (const Arguments& args)
{
    RenderSettings settings;
    settings.blockSize = args.integer ("--block", 512, 1, 65536);
    settings.asFloat = args.has ("--float");

    DazuviVizirProcessor processor;
    applySettings (processor, args);

    if (args.has ("--save-state"))
        saveStateFile (processor, fileArgument (args.single ("--save-state")));

    processor.getStateInformation (settings.state);
    return settings;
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

// An input that has been opened and checked, with the format its output will have.
struct CheckedFile
{
    std::unique_ptr<AudioInput> input;
    OutputFormat format;
};

CheckedFile checkFile (const juce::File& in, const juce::File& out, const RenderSettings& settings)
{
    CheckedFile checked;
    checked.input = std::make_unique<AudioInput> (in);
    checkOutput (in, out);
    checked.format = chooseOutputFormat (out, *checked.input, settings.asFloat);
    return checked;
}

// Renders one checked file through a processor of its own into a temporary file next to OUT,
// which replaces OUT at the end. `progress` gets the fraction done after every block.
void renderFile (CheckedFile& file, const juce::File& out, const RenderSettings& settings,
                 const std::function<void (double)>& progress)
{
    auto& input = *file.input;
    DazuviVizirProcessor processor;
    processor.setStateInformation (settings.state.getData(), (int) settings.state.getSize());
    prepareProcessor (processor, input.channels(), input.sampleRate(), settings.blockSize);

    juce::TemporaryFile temp (out, juce::TemporaryFile::useHiddenFile);
    {
        AudioOutput output (temp.getFile(), file.format, input.channels(), input.sampleRate());
        juce::AudioBuffer<float> buffer (input.channels(), settings.blockSize);
        juce::MidiBuffer midi;
        juce::int64 done = 0;

        for (;;)
        {
            if (platform::interruptRequested())
                throw Error ("interrupted; nothing was written", exitInterrupted);

            buffer.setSize (input.channels(), settings.blockSize, false, false, true);
            const auto count = input.read (buffer);

            if (count == 0)
                break;

            buffer.setSize (input.channels(), count, true, false, true);
            processor.processBlock (buffer, midi);
            output.write (buffer, count);
            done += count;

            if (input.lengthInFrames() > 0)
                progress (juce::jmin (1.0, (double) done / (double) input.lengthInFrames()));
        }

        output.close();
    }

    if (! temp.overwriteTargetFileWithTemporary())
        fileError ("cannot replace " + out.getFullPathName());
}

// A progress bar on standard error, shown only on a terminal and only once the work has taken
// longer than a moment.
class ProgressBar
{
public:
    void update (double fraction, const juce::String& detail = {})
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (! enabled || now - startMs < 500.0 || now - lastDrawMs < 100.0)
            return;

        lastDrawMs = now;
        const int filled = juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * width);
        printErr ("\rrendering [" + juce::String::repeatedString ("#", filled)
                  + juce::String::repeatedString ("-", width - filled) + "] "
                  + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + " %" + detail);
        shown = true;
    }

    ~ProgressBar()
    {
        if (shown)
            printErr ("\r" + juce::String::repeatedString (" ", width + 40) + "\r");
    }

private:
    static constexpr int width = 40;
    const bool enabled = platform::standardErrorIsTerminal();
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    double lastDrawMs = 0.0;
    bool shown = false;
};

int renderOne (const Arguments& args)
{
    args.expectPositional (2, "IN OUT");

    if (args.has ("-j") || args.has ("--format"))
        usageError ((args.has ("-j") ? "-j" : "--format") + juce::String (" goes with --out-dir"));

    const auto in = fileArgument (args.positional()[0]);
    const auto out = fileArgument (args.positional()[1]);

    // The files first, so that a missing input leaves no --save-state file behind.
    RenderSettings settings;
    settings.asFloat = args.has ("--float");
    auto file = checkFile (in, out, settings);
    settings = renderSettings (args);

    const platform::InterruptGuard interruptGuard;
    ProgressBar progress;
    renderFile (file, out, settings, [&] (double fraction) { progress.update (fraction); });
    return exitOk;
}

// --- many files at once -------------------------------------------------------------------------

struct BatchItem
{
    juce::File in, out;
    juce::String failure; // empty when the file was rendered
    double seconds = 0.0; // audio rendered
};

juce::String outputExtension (const Arguments& args, const juce::File& in)
{
    const auto format = args.single ("--format").trimCharactersAtStart (".");
    return format.isNotEmpty() ? "." + format : in.getFileExtension();
}

std::vector<BatchItem> batchItems (const Arguments& args, const juce::File& dir)
{
    std::vector<BatchItem> items;
    std::map<juce::String, juce::String> claimed; // output path -> the input that writes it

    for (const auto& path : args.positional())
    {
        BatchItem item;
        item.in = fileArgument (path);
        item.out = dir.getChildFile (item.in.getFileNameWithoutExtension() + outputExtension (args, item.in));
        const auto key = item.out.getFullPathName();

        if (claimed.count (key) > 0)
            usageError ("\"" + claimed[key] + "\" and \"" + path + "\" would both be written to " + key);

        claimed[key] = path;
        items.push_back (item);
    }

    return items;
}

// An output may not replace any of the batch's inputs, which other threads may be reading.
void checkNotAnInput (const BatchItem& item, const std::vector<BatchItem>& items)
{
    if (! item.out.exists())
        return;

    for (const auto& other : items)
        if (platform::isSameFile (other.in, item.out))
            usageError (item.out.getFullPathName() + " is the input file " + other.in.getFullPathName()
                        + "; vozuzi never overwrites its input");
}

int renderMany (const Arguments& args)
{
    if (args.positional().isEmpty())
        usageError ("missing arguments: expected IN... --out-dir DIR");

    const auto dir = fileArgument (args.single ("--out-dir"));
    const auto threads = args.integer ("-j", juce::SystemStats::getNumCpus(), 1, 256);

    if (args.has ("--format") && ! writesExtension (args.single ("--format").trimCharactersAtStart (".")))
        usageError ("--format takes one of " + writableExtensions() + ", not \"" + args.single ("--format") + "\"");

    auto items = batchItems (args, dir);
    const auto settings = renderSettings (args);

    if (! dir.isDirectory() && ! dir.createDirectory().wasOk())
        fileError ("cannot create the folder " + dir.getFullPathName());

    const platform::InterruptGuard interruptGuard;
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto numThreads = (size_t) juce::jmin (threads, (int) items.size());
    std::atomic<size_t> next { 0 };
    std::atomic<int> finished { 0 };
    std::atomic<bool> interrupted { false };
    std::vector<std::atomic<double>> current (numThreads); // each thread's fraction of its file

    auto work = [&] (size_t thread) {
        for (size_t i; (i = next++) < items.size();)
        {
            auto& item = items[i];
            current[thread] = 0.0;

            try
            {
                checkNotAnInput (item, items);
                auto file = checkFile (item.in, item.out, settings);
                item.seconds = (double) file.input->lengthInFrames() / file.input->sampleRate();
                renderFile (file, item.out, settings, [&] (double fraction) { current[thread] = fraction; });
            }
            catch (const Error& error)
            {
                if (error.code == exitInterrupted)
                    interrupted = true;

                item.failure = juce::String::fromUTF8 (error.what());
            }

            current[thread] = 0.0;
            ++finished;
        }
    };

    {
        std::vector<std::thread> pool;

        for (size_t t = 0; t < numThreads; ++t)
            pool.emplace_back (work, t);

        ProgressBar progress;

        while (finished < (int) items.size())
        {
            double done = finished;

            for (auto& fraction : current)
                done += fraction;

            progress.update (done / (double) items.size(),
                             "  " + juce::String (finished.load()) + "/" + juce::String (items.size()) + " files");
            juce::Thread::sleep (50);
        }

        for (auto& thread : pool)
            thread.join();
    }

    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    int failures = 0;
    double audioSeconds = 0.0;

    for (const auto& item : items)
    {
        if (item.failure.isEmpty())
        {
            audioSeconds += item.seconds;
            continue;
        }

        if (! (interrupted && item.failure.startsWith ("interrupted")))
            printErr ("vozuzi: failed " + item.in.getFullPathName() + ": " + item.failure + "\n");

        ++failures;
    }

    const auto rendered = (int) items.size() - failures;

    if (interrupted)
        throw Error ("interrupted; " + juce::String (rendered) + " of " + juce::String (items.size())
                         + " files were rendered, the unfinished ones were not written",
                     exitInterrupted);

    printOut ("rendered " + juce::String (rendered) + " of " + juce::String (items.size()) + " files into "
              + dir.getFullPathName() + " in " + juce::String (elapsed, 2) + " s (" + juce::String (audioSeconds, 1)
              + " s of audio, " + juce::String (elapsed > 0.0 ? audioSeconds / elapsed : 0.0, 1) + "x realtime, "
              + juce::String (numThreads) + (numThreads == 1 ? " thread)" : " threads)")
              + (failures > 0 ? "; " + juce::String (failures) + " failed" : juce::String()) + "\n");

    return failures > 0 ? exitFileError : exitOk;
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

    return args.has ("--out-dir") ? renderMany (args) : renderOne (args);
}
} // namespace cli
