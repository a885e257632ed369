// vozuzi: batch rendering, editor snapshots, identity and benchmarks for the Vozuzi Davaz
// plug-in, built from the same processor and editor code as the plug-in itself.
#include "Arguments.h"
#include "Commands.h"
#include "Platform.h"

#include <juce_events/juce_events.h>

#include <ebur128.h>
#include <sndfile.h>

#include <iostream>

namespace
{
// The general usage text is shown for help requests, sent to standard error when no arguments are
// given, and appended to the unknown-command error.
const char* const usage = "Usage: vozuzi COMMAND [OPTIONS]\n"
                          "\n"
                          "Commands:\n"
                          "  render IN OUT     process an audio file through the plug-in (WAV, AIFF, FLAC, Ogg, Opus,\n"
                          "                    MP3, W64, RF64); render IN... --out-dir DIR for many at once\n"
                          "  snapshot OUT.png  draw the plug-in's window to a PNG, no display needed\n"
                          "  info              the plug-in's identity and parameters\n"
                          "  measure FILE...   a file's peak, RMS and integrated loudness (EBU R 128)\n"
                          "  bench             processing speed on pink noise\n"
                          "\n"
                          "Run 'vozuzi COMMAND --help' (or 'vozuzi help COMMAND') for a command's options;\n"
                          "'vozuzi --version' prints the version.\n"
                          "Exit codes: 0 done, 1 a file could not be read or written, 2 wrong command line,\n"
                          "130 interrupted (a render then leaves no output file).\n";

// Matching is exact and case-sensitive. Each command's runner receives only the arguments after
// the command word.
int dispatch (const juce::String& command, const juce::StringArray& rest)
{
    if (command == "render")
        return cli::runRender (rest);
    if (command == "snapshot")
        return cli::runSnapshot (rest);
    if (command == "info")
        return cli::runInfo (rest);
    if (command == "measure")
        return cli::runMeasure (rest);
    if (command == "bench")
        return cli::runBench (rest);

    // "vozuzi help render" becomes dispatch("render", {"--help"}). "help help" and "help" with
    // several words skip this and fall through to the general usage below.
    if (command == "help" && rest.size() == 1 && rest[0] != "help")
        return dispatch (rest[0], { "--help" });

    if (command == "-h" || command == "--help" || command == "help")
    {
        cli::printOut (usage);
        return cli::exitOk;
    }

    if (command == "--version" || command == "-V")
    {
        // The version and name macros are string literals joined at compile time, followed by the
        // versions of the audio libraries.
        cli::printOut ("vozuzi " JucePlugin_VersionString " (" JucePlugin_Name " " JucePlugin_VersionString ", "
                       + cli::libraryVersions() + ")\n");
        return cli::exitOk;
    }

    // Anything unmatched, including options given before a command, ends here with the usage text
    // attached.
    cli::usageError ("unknown command \"" + command + "\"\n\n" + usage);
}
} // namespace

namespace cli
{
// Flushing after each write keeps standard output in step with messages sent to standard error.
void printOut (const juce::String& text) { std::cout << text.toStdString() << std::flush; }
void printErr (const juce::String& text) { platform::writeStandardError (text); }

// libsndfile supplies its version as a ready string, while libebur128's three numbers are joined
// with dots.
juce::String libraryVersions()
{
    int major = 0, minor = 0, patch = 0;
    ebur128_get_version (&major, &minor, &patch);
    return juce::String::fromUTF8 (sf_version_string()) + ", libebur128 " + juce::String (major) + "."
           + juce::String (minor) + "." + juce::String (patch);
}
} // namespace cli

int main (int argc, char* argv[])
{
    platform::prepareStandardStreams();
    auto args = platform::commandLineArguments (argc, argv);

    // With no arguments at all, the usage goes to standard error and the exit code marks a usage
    // error.
    if (args.isEmpty())
    {
        cli::printErr (usage);
        return cli::exitUsageError;
    }

    // The processor and the editor expect a message manager, as they have in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        const auto command = args[0];
        // The command word is removed so that dispatch and the runners see only what follows it.
        args.remove (0);
        return dispatch (command, args);
    }
    catch (const cli::Error& error)
    {
        // Command failures surface as cli::Error. Its message is prefixed with the program name,
        // and its code becomes the exit status.
        cli::printErr ("vozuzi: " + juce::String::fromUTF8 (error.what()) + "\n");
        return error.code;
    }
}
