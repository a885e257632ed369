#pragma once

#include <juce_core/juce_core.h>

// What the command-line tool needs from the operating system beyond what JUCE hides: file
// identity and interrupt signals. Everything platform-specific in the tool lives behind this.
namespace platform
{
// True when both paths name one existing file, also through hard or symbolic links.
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
