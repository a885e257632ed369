#include "Platform.h"

#include <csignal>
#include <cstdio>

#if JUCE_WINDOWS
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform
{
#if JUCE_WINDOWS
// The C runtime gives main() the arguments in the system's ANSI code page, which cannot hold
// every file name: the wide command line holds them all.
juce::StringArray commandLineArguments (int, char*[])
{
    juce::StringArray args;
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.add (juce::String (wide[i]));

        LocalFree (static_cast<void*> (wide));
    }

    return args;
}

// Text mode would turn every "\n" into "\r\n" (and a "\r\n" into "\r\r\n"); the console shows
// UTF-8 once told that it is UTF-8.
void prepareStandardStreams()
{
    _setmode (_fileno (stdout), _O_BINARY);
    _setmode (_fileno (stderr), _O_BINARY);
    SetConsoleOutputCP (CP_UTF8);
}

namespace
{
// A file's identity on Windows: the volume's serial number and the file's index on it. The C
// library's stat() has no inode there (st_ino is always 0), so it cannot tell files apart.
struct FileIdentity
{
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;

    bool operator== (const FileIdentity& other) const
    {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

// Opens the file itself (a symbolic link is followed) without reading it, as a path of any
// letter case reaches it.
bool identityOf (const juce::File& file, FileIdentity& identity)
{
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);

    identity = { info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow };
    return known;
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    FileIdentity ia, ib;
    return identityOf (a, ia) && identityOf (b, ib) && ia == ib;
}
#else
juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return args;
}

void prepareStandardStreams() {}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    return stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
#endif

namespace
{
// Set by an interrupt signal while an InterruptGuard exists.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt (int) { interrupted = 1; }

// Ctrl-C and termination everywhere; a closed terminal (SIGHUP) where there is one, and
// Ctrl-Break on Windows, which has no SIGHUP.
#if JUCE_WINDOWS
constexpr int interruptSignals[] { SIGINT, SIGTERM, SIGBREAK };
#else
constexpr int interruptSignals[] { SIGINT, SIGTERM, SIGHUP };
#endif
} // namespace

InterruptGuard::InterruptGuard()
{
    for (auto sig : interruptSignals)
        std::signal (sig, onInterrupt);
}

InterruptGuard::~InterruptGuard()
{
    for (auto sig : interruptSignals)
        std::signal (sig, SIG_DFL);
}

bool interruptRequested() { return interrupted != 0; }

#if JUCE_WINDOWS
// A console, not a file or a pipe; the C library's isatty() also calls the NUL device a terminal.
bool standardErrorIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode (GetStdHandle (STD_ERROR_HANDLE), &mode) != 0;
}
#else
bool standardErrorIsTerminal() { return isatty (STDERR_FILENO) != 0; }
#endif
} // namespace platform
