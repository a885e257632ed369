/*
 * Parses the render command's arguments and runs either one render or a batch. runRender reads the
 * options listed by renderOptions(), then prints help, or goes to renderMany when --out-dir is
 * present and to renderOne otherwise. Both paths build one RenderSettings through
 * renderSettings(), which checks the word length, normalization and block size and serializes a
 * processor configured by the settings options. renderOne checks OUT, writes any state file and
 * then renders under an interrupt guard with a progress bar. renderMany validates the batch
 * options and passes them, with a callback that writes the state file, to renderBatch.
 */
#include "Batch.h"
#include "Commands.h"
#include "OutputFiles.h"
#include "Platform.h"
#include "ProgressBar.h"
#include "RenderJob.h"
#include "Settings.h"

namespace cli
{
namespace
{
// The text is built on each call, so the format list, the output options and the parameter list
// come from writableExtensions(), outputOptionsHelp() and parameterHelp().
juce::String renderHelp()
{
    return "Usage: vozuzi render IN OUT [OPTIONS]\n"
           "       vozuzi render IN... --out-dir DIR [-r] [-j N] [--format EXT] [--suffix TEXT] [OPTIONS]\n"
           "\n"
           "Processes IN (mono or stereo) through the plug-in at the file's sample rate and writes OUT in\n"
           "the format its extension names: "
           + writableExtensions()
           + ".\n"
             "Formats with a bit depth get the input's unless --bits says otherwise (FLAC holds whole numbers\n"
             "up to 24 bits, so a float input becomes 24-bit FLAC; a lossy input gives 24 bits). Opus takes\n"
             "8, 12, 16, 24 or 48 kHz and MP3 the rates from 8 to 48 kHz; WAV and AIFF hold up to 4 GB. A\n"
             "format that cannot hold the result is refused before anything is processed.\n"
             "\n"
             "IN is never overwritten. An existing OUT is replaced only with -y, and never when it is\n"
             "write-protected. OUT is written to a temporary file beside it (.OUT.vozuzi-PID-XXXXXXXX.part)\n"
             "that replaces OUT only when every write succeeded; a later run into the same folder removes\n"
             "such files left behind by a run that was killed. The output has as many frames as IN: the\n"
             "render has no latency and adds nothing after the last input sample. Metadata (text tags, loop\n"
             "and cue points, broadcast data) is kept where OUT's format holds it; what is not is named.\n"
             "With the plug-in switched off (--set power=off) the samples are copied as they are, bit for\n"
             "bit at every depth.\n"
             "\n"
             "With --out-dir, every IN is rendered into DIR under its own name, several files at once,\n"
             "each through its own instance of the plug-in with the same settings. A file that fails is\n"
             "named at the end and does not stop the others; the exit code is then 1.\n"
             "\n"
             "Options (settings apply in this order: --state, then --preset, then each --set):\n"
             "  --state FILE       settings from a state saved by the plug-in (or a host's copy of one)\n"
             "  --preset NAME      a factory preset\n"
             "  --set ID=VALUE     one parameter: a number in its range with an optional unit (Hz, k or\n"
             "                     kHz for the crossovers, dB, %), on/off, or a choice, for example\n"
             "                     xhi=1.2k, stack=x3, clip=on, \"in=+3 dB\" (repeatable)\n"
             "  --save-state FILE  write the resulting state, loadable by the plug-in and by --state\n"
             "  --block N          processing block size in samples, 1 to 65536 (default 512). The engine\n"
             "                     works in steps of 32 samples, so a size that is not a multiple of 32\n"
             "                     changes the sound slightly, as the same block size would in a host\n"
             "  -y, --overwrite    replace outputs (and a --save-state file) that exist\n"
             "  -n, --no-clobber   leave outputs that exist alone and skip their inputs\n"
             "  --normalize LUFS   after the plug-in, one gain for the whole file so that its integrated\n"
             "                     loudness is LUFS (-70 to 0, for example -14), without its true peak\n"
             "                     going above --true-peak; both figures are printed before and after\n"
             "  --true-peak DBTP   the ceiling for --normalize, -20 to 0 (default -1)\n"
           + outputOptionsHelp()
           + "  --out-dir DIR      render every IN into DIR (created if missing)\n"
             "  -r                 take the audio files in folders given as IN, and in their subfolders;\n"
             "                     the tree is mirrored under DIR\n"
             "  --suffix TEXT      with --out-dir: append TEXT to each output's name (mix.wav ->\n"
             "                     mix-davaz.wav with --suffix -davaz)\n"
             "  -j N               files rendered at once with --out-dir (default: the number of cores)\n"
             "  --format EXT       with --out-dir: write this format instead of each input's own, e.g. flac\n"
             "  --                 everything after this is IN or OUT, even when it starts with -\n"
             "\n"
           + parameterHelp();
}

// Starts from the shared settings and replace options. The second field is true for the options
// added here that are followed by a value (--block N) and false for the bare switches (-r).
std::vector<OptionSpec> renderOptions()
{
    auto options = settingsOptions;
    options.insert (options.end(), replaceOptions.begin(), replaceOptions.end());

    for (const auto* name : { "--save-state", "--block", "--bits", "--quality", "--normalize", "--true-peak",
                              "--out-dir", "-j", "--format", "--suffix" })
        options.push_back ({ name, true });

    for (const auto* name : { "--float", "--no-dither", "-r" })
        options.push_back ({ name, false });

    return options;
}

// --bits is lowercased before the check, so "FLOAT" passes as float. --float then acts as --bits
// float and is refused only beside a different --bits: "--float --bits float" passes, while
// "--float --bits 24" is a usage error.
OutputRequest outputRequest (const Arguments& args)
{
    OutputRequest request;
    request.bits = args.single ("--bits").toLowerCase();
    request.quality = args.single ("--quality").trim();
    request.dither = ! args.has ("--no-dither");

    if (args.has ("--bits") && ! juce::StringArray { "16", "24", "32", "float" }.contains (request.bits))
        usageError ("--bits takes 16, 24, 32 or float, not \"" + args.single ("--bits") + "\"");

    if (args.has ("--float") && request.bits.isNotEmpty() && request.bits != "float")
        usageError ("--float and --bits " + request.bits + " ask for different word lengths");

    // This runs after both checks, so request.bits is "float" whenever --float is given.
    if (args.has ("--float"))
        request.bits = "float";

    return request;
}

// The settings every file shares, with the processor's state from the settings options.
RenderSettings renderSettings (const Arguments& args)
{
    RenderSettings settings;
    settings.blockSize = args.integer ("--block", 512, minBlockSize, maxBlockSize);
    settings.output = outputRequest (args);

    // The normalize value is read only when the option is present. --true-peak alone is refused
    // because the ceiling only bounds the normalization gain, yet the ceiling is still stored, -1
    // by default, when neither option is given.
    if (args.has ("--normalize"))
        settings.normalizeLufs = args.number ("--normalize", -14.0, -70.0, 0.0);
    else if (args.has ("--true-peak"))
        usageError ("--true-peak goes with --normalize");

    settings.truePeakCeiling = args.number ("--true-peak", -1.0, -20.0, 0.0);

    // A fresh processor takes --state, --preset and each --set in turn and is then serialized, so
    // every file, whether one render or a whole batch, starts from these same state bytes. A raw
    // power value below 0.5 is recorded as powerOff.
    DazuviVizirProcessor processor;
    applySettings (processor, args);
    settings.powerOff = processor.apvts.getRawParameterValue (paramid::power)->load() < 0.5f;
    processor.getStateInformation (settings.state);
    return settings;
}

int renderOne (const Arguments& args)
{
    args.expectPositional (2, "IN OUT");

    // These options mean something only to a batch, so each one is refused here by name.
    for (const auto* batchOnly : { "-j", "--format", "--suffix", "-r" })
        if (args.has (batchOnly))
            usageError (juce::String (batchOnly) + " goes with --out-dir");

    const auto in = fileArgument (args.positional()[0]);
    const auto out = outputArgument (args.positional()[1], "OUT");
    const auto stateFile =
        args.has ("--save-state") ? outputArgument (args.single ("--save-state"), "--save-state") : juce::File();
    const auto policy = replacePolicy (args);
    const auto settings = renderSettings (args);
    // The file is prepared before the no-clobber and overwrite checks, so anything it reports
    // stops the command even when OUT would later be skipped.
    auto file = prepareFile (in, out, settings);

    // With -n an existing OUT ends the command successfully with nothing rendered and no state
    // file written.
    if (policy.noClobber && out.existsAsFile())
    {
        printErr ("vozuzi: " + out.getFullPathName() + " exists; skipped (--no-clobber)\n");
        return exitOk;
    }

    checkTarget (out, "OUT", { in }, policy.overwrite);

    if (stateFile != juce::File())
    {
        // Both the paths and the files' identities are compared, so a hard link, a symbolic link
        // or a path differing only in letter case that reaches OUT is refused too. The state file
        // is written before rendering begins.
        if (stateFile == out || platform::isSameFile (stateFile, out))
            usageError ("--save-state names OUT; give the state file a name of its own");

        checkTarget (stateFile, "--save-state FILE", { in }, policy.overwrite);
        writeFileSafely (stateFile, settings.state.getData(), settings.state.getSize(), "state file");
    }

    // The guard lasts until the return, so an interrupt during renderFile sets the flag instead of
    // ending the process. The progress bar is declared after the guard, so it is destroyed first
    // and clears its line.
    const platform::InterruptGuard interruptGuard;
    ProgressBar progress;
    renderFile (file, settings, [&] (double fraction) { progress.update (fraction); });
    return exitOk;
}

int renderMany (const Arguments& args)
{
    if (args.positional().isEmpty())
        usageError ("missing arguments: expected IN... --out-dir DIR");

    BatchOptions options;
    options.outDir = fileArgument (args.single ("--out-dir"));
    // -j defaults to the number of CPUs and is bounded to 1..256.
    options.threads = args.integer ("-j", juce::SystemStats::getNumCpus(), 1, 256);
    // Leading dots are trimmed and the text lowercased, so ".FLAC", "FLAC" and "flac" all reach
    // writesExtension as "flac".
    options.format = args.single ("--format").trimCharactersAtStart (".").toLowerCase();
    options.suffix = args.single ("--suffix");
    options.recursive = args.has ("-r");
    options.policy = replacePolicy (args);

    if (args.has ("--format") && ! writesExtension (options.format))
        usageError ("--format takes one of " + writableExtensions() + ", not \"" + args.single ("--format") + "\"");

    // The suffix becomes part of each output's file name, so a slash in it would name a folder.
    if (options.suffix.containsAnyOf ("/\\"))
        usageError ("--suffix is added to file names and cannot hold a slash");

    if (args.has ("--save-state"))
        options.stateFile = outputArgument (args.single ("--save-state"), "--save-state");

    const auto settings = renderSettings (args);
    // The state file is not written here: the callback hands its writing to renderBatch, which
    // decides when to call it.
    return renderBatch (args.positional(), options, settings, [&] {
        if (options.stateFile != juce::File())
            writeFileSafely (options.stateFile, settings.state.getData(), settings.state.getSize(), "state file");
    });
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

    // Only the presence of --out-dir decides the mode, so a single IN given with --out-dir still
    // runs as a batch.
    return args.has ("--out-dir") ? renderMany (args) : renderOne (args);
}
} // namespace cli
