#pragma once

#include <juce_core/juce_core.h>

// What the command-line tool needs from the operating system beyond what JUCE hides: the command
// line, the standard streams, file identity and interrupt signals. Everything platform-specific in
// the tool lives behind this.
namespace platform
{
// The arguments after the program's name, as Unicode text whatever the system's code page.
juce::StringArray commandLineArguments (int argc, char* argv[]);

// Makes standard output and error pass the tool's text through as it is written (UTF-8, with the
// line ends it has), so that output is the same bytes everywhere. Call once at start.
void prepareStandardStreams();

// True when both paths name one existing file, also through hard or symbolic links (and, where
// the file system ignores letter case, a path spelled in another case).
bool isSameFile (const juce::File& a, const juce::File& b);

// While one of these exists, an interrupt (Ctrl-C, termination, a closed terminal) does not end
// the process but sets the flag that interruptRequested() reads, so that long work can stop
// between steps and clean up after itself.
struct InterruptGuard
{
    InterruptGuard();
    ~InterruptGuard();

    InterruptGuard (const InterruptGuard&) = delete;
    InterruptGuard& operator= (const InterruptGuard&) = delete;
};

bool interruptRequested();

// True when standard error is a terminal (progress is drawn only there).
bool standardErrorIsTerminal();
} // namespace platform
