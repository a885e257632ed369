#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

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

// Writes the text to the standard error the process started with. Libraries that print to
// standard error themselves are silenced with QuietLibraryOutput; the tool's own messages still
// reach the terminal through this.
void writeStandardError (const juce::String& text);

// While at least one of these exists (on any thread), what libraries print to standard error
// goes nowhere: libmpg123, for one, prints its own warnings there unasked.
struct QuietLibraryOutput
{
    QuietLibraryOutput();
    ~QuietLibraryOutput();

    QuietLibraryOutput (const QuietLibraryOutput&) = delete;
    QuietLibraryOutput& operator= (const QuietLibraryOutput&) = delete;
};

// Opens a new file for writing in binary mode (created, or emptied if it exists); nullptr when
// that fails, with errno set.
std::FILE* openForWriting (const juce::File&);

// 64-bit positions in a stdio file: fseek/ftell take a long, which is 32 bits on Windows.
bool seekFile (std::FILE*, juce::int64 position, int whence);
juce::int64 tellFile (std::FILE*);

// Moves `from` over `to` in one step, replacing a file that is there; both are in one folder.
// Returns false with errno (or the system's last error) describing the failure.
bool replaceFile (const juce::File& from, const juce::File& to);

// True when the file exists and is write-protected (no write permission for its owner, or none
// for the user running the tool; on Windows the read-only attribute).
bool isWriteProtected (const juce::File&);

// The process's id, and whether a process with the id is running (so that a temporary file named
// after a process that is gone can be told from one that is being written).
int processId();
bool processIsRunning (int id);
} // namespace platform
