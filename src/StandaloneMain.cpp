// The Standalone app's entry point on Linux, in place of the framework's: it answers --help and
// --version without opening a window, and where there is no display to open one on it says so
// and exits with status 1 (the framework's own start-up crashes there). Everything else is the
// framework's Standalone application, started as its own entry point would start it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
// True when an X display can be opened: the framework draws through X11 (libX11, loaded at run
// time as the framework loads it) and needs one.
bool displayAvailable()
{
    const auto* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return false;

    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    auto* display = open != nullptr && close != nullptr ? open (nullptr) : nullptr;

    if (display != nullptr)
        close (display);

    dlclose (x11);
    return display != nullptr;
}

void printHelp (const char* program)
{
    std::printf ("Usage: %s [--help] [--version]\n"
                 "\n"
                 "Opens the %s compressor by %s in a window of its own, between the sound card's\n"
                 "input and output; the audio and MIDI devices are chosen under the window's Options\n"
                 "button. It needs a display. To process audio files without one, use the command-line\n"
                 "tool vozuzi (vozuzi render --help).\n",
                 program, JucePlugin_Name, JucePlugin_Manufacturer);
}
} // namespace

int main (int argc, char* argv[])
{
    const auto* program = argc > 0 ? argv[0] : JucePlugin_Name;

    if (const auto* slash = std::strrchr (program, '/'))
        program = slash + 1;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            printHelp (program);
            return 0;
        }

        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::printf ("%s %s\n", JucePlugin_Name, JucePlugin_VersionString);
            return 0;
        }
    }

    if (! displayAvailable())
    {
        std::fprintf (stderr,
                      "%s: no display to open a window on (DISPLAY is not set, or its X server cannot be "
                      "reached). The app needs a graphical session; to process audio files without one, use "
                      "the command-line tool vozuzi.\n",
                      program);
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
