#include "Platform.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    return stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace
{
// Set by SIGINT, SIGTERM or SIGHUP while an InterruptGuard exists.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt (int) { interrupted = 1; }

constexpr int interruptSignals[] { SIGINT, SIGTERM, SIGHUP };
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

bool standardErrorIsTerminal() { return isatty (STDERR_FILENO) != 0; }
} // namespace platform
