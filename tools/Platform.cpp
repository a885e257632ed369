#include "Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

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
#include <fcntl.h>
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

namespace
{
int savedStandardError()
{
    static const int fd = [] {
        const auto copy = _dup (2);
        _setmode (copy, _O_BINARY);
        return copy;
    }();
    return fd;
}

int openNullDevice() { return _open ("NUL", _O_WRONLY); }
void redirect (int from, int to) { _dup2 (from, to); }
void closeDescriptor (int fd) { _close (fd); }
int writeDescriptor (int fd, const char* data, size_t size) { return _write (fd, data, (unsigned) size); }
} // namespace

// Text mode would turn every "\n" into "\r\n" (and a "\r\n" into "\r\r\n"); the console shows
// UTF-8 once told that it is UTF-8.
void prepareStandardStreams()
{
    _setmode (_fileno (stdout), _O_BINARY);
    _setmode (_fileno (stderr), _O_BINARY);
    SetConsoleOutputCP (CP_UTF8);
    savedStandardError();
}

std::FILE* openForWriting (const juce::File& file)
{
    return _wfopen (file.getFullPathName().toWideCharPointer(), L"wb");
}
bool seekFile (std::FILE* f, juce::int64 position, int whence) { return _fseeki64 (f, position, whence) == 0; }
juce::int64 tellFile (std::FILE* f) { return _ftelli64 (f); }

bool replaceFile (const juce::File& from, const juce::File& to)
{
    return MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
           != 0;
}

bool isWriteProtected (const juce::File& file)
{
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

int processId() { return (int) GetCurrentProcessId(); }

bool processIsRunning (int id)
{
    const auto handle = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) id);

    if (handle == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;

    DWORD code = 0;
    const bool running = GetExitCodeProcess (handle, &code) != 0 && code == STILL_ACTIVE;
    CloseHandle (handle);
    return running;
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

namespace
{
int savedStandardError()
{
    static const int fd = fcntl (2, F_DUPFD_CLOEXEC, 3);
    return fd;
}

int openNullDevice() { return open ("/dev/null", O_WRONLY | O_CLOEXEC); }
void redirect (int from, int to) { dup2 (from, to); }
void closeDescriptor (int fd) { close (fd); }
int writeDescriptor (int fd, const char* data, size_t size) { return (int) write (fd, data, size); }
} // namespace

void prepareStandardStreams() { savedStandardError(); }

std::FILE* openForWriting (const juce::File& file) { return std::fopen (file.getFullPathName().toRawUTF8(), "wb"); }
bool seekFile (std::FILE* f, juce::int64 position, int whence) { return fseeko (f, (off_t) position, whence) == 0; }
juce::int64 tellFile (std::FILE* f) { return (juce::int64) ftello (f); }

bool replaceFile (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

bool isWriteProtected (const juce::File& file)
{
    struct stat info
    {};

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return (info.st_mode & S_IWUSR) == 0 || access (file.getFullPathName().toRawUTF8(), W_OK) != 0;
}

int processId() { return (int) getpid(); }
bool processIsRunning (int id) { return id > 0 && (kill ((pid_t) id, 0) == 0 || errno == EPERM); }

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

void writeStandardError (const juce::String& text)
{
    const auto fd = savedStandardError() >= 0 ? savedStandardError() : 2;
    const auto* data = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        const auto written = writeDescriptor (fd, data, remaining);

        if (written <= 0)
            return;

        data += written;
        remaining -= (size_t) written;
    }
}

namespace
{
std::mutex quietMutex;
int quietCount = 0;
} // namespace

QuietLibraryOutput::QuietLibraryOutput()
{
    const std::scoped_lock lock (quietMutex);

    if (quietCount++ == 0 && savedStandardError() >= 0)
    {
        const auto null = openNullDevice();

        if (null >= 0)
        {
            redirect (null, 2);
            closeDescriptor (null);
        }
    }
}

QuietLibraryOutput::~QuietLibraryOutput()
{
    const std::scoped_lock lock (quietMutex);

    if (--quietCount == 0 && savedStandardError() >= 0)
        redirect (savedStandardError(), 2);
}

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
