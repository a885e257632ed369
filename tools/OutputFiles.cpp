/*
 * Carries out the safe-write scheme. replacePolicy, outputArgument and checkTarget reject bad
 * targets before any work is done. CheckedFileSink keeps the system's reason for the first failed
 * write, seek, flush or close. PendingFile names a temporary sibling of the target, moves it over
 * the target on commit, and deletes it on destruction otherwise. writeFileSafely combines these
 * for bytes already in memory, and removeStaleTemporaries clears dead runs' temporaries once per
 * folder. PendingFile writes the temporary name pattern and temporaryOwner parses it, so the two
 * must change together.
 */
#include "OutputFiles.h"

#include "AudioFiles.h"
#include "Commands.h"
#include "Platform.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace cli
{
namespace
{
// When this run started: temporary files older than this may be left over from another run.
const juce::Time runStart = juce::Time::getCurrentTime();

// PendingFile builds the name from these two constants, and temporaryOwner parses it with them.
constexpr const char* temporaryTag = ".vozuzi-";
// temporaryOwner drops exactly five characters for this extension, so its length matters there.
constexpr const char* temporaryExtension = ".part";

bool endsWithSeparator (const juce::String& path)
{
#if JUCE_WINDOWS
    return path.endsWithChar ('/') || path.endsWithChar ('\\');
#else
    return path.endsWithChar ('/');
#endif
}

// Reads errno as it stands, so it must be called right after the failing call.
juce::String systemError() { return juce::String::fromUTF8 (std::strerror (errno)); }

// The process id in a name of the temporary pattern ".NAME.vozuzi-PID-RANDOM.part", or 0 when the
// name is not of that pattern.
int temporaryOwner (const juce::String& name)
{
    // Example: ".song.wav.vozuzi-4711-0a1b2c3d.part" gives the tail "4711-0a1b2c3d", the pid 4711
    // and the random part "0a1b2c3d".
    if (! name.startsWithChar ('.') || ! name.endsWith (temporaryExtension))
        return 0;

    const auto tail = name.fromLastOccurrenceOf (temporaryTag, false, false).dropLastCharacters (5);
    const auto pid = tail.upToFirstOccurrenceOf ("-", false, false);
    const auto random = tail.fromFirstOccurrenceOf ("-", false, false);

    // The contains test rejects names without the tag, whatever the tail parse produced. The
    // random part must be exactly eight lower-case hex digits, which is what PendingFile writes.
    if (! name.contains (temporaryTag) || pid.isEmpty() || ! pid.containsOnly ("0123456789") || random.length() != 8
        || ! random.containsOnly ("0123456789abcdef"))
        return 0;

    // A pid of 0 reads the same as "not of the pattern", and removeStaleTemporaries skips it
    // either way.
    return pid.getIntValue();
}
} // namespace

ReplacePolicy replacePolicy (const Arguments& args)
{
    ReplacePolicy policy;
    policy.overwrite = args.has ("-y") || args.has ("--overwrite");
    policy.noClobber = args.has ("-n") || args.has ("--no-clobber");

    // Giving both options is a usage error rather than letting one win.
    if (policy.overwrite && policy.noClobber)
        usageError ("-y (--overwrite) and -n (--no-clobber) contradict each other: give one");

    return policy;
}

juce::File outputArgument (const juce::String& path, const juce::String& role)
{
    // The test is on the text as typed, before fileArgument turns it into a File.
    if (endsWithSeparator (path))
        usageError (role + " \"" + path + "\" ends with a slash, which names a folder; name a file");

    return fileArgument (path);
}

void checkTarget (const juce::File& target, const juce::String& role, const juce::Array<juce::File>& inputs,
                  bool overwrite)
{
    // Runs first, so that writing onto an input fails as a usage error, even with -y.
    for (const auto& input : inputs)
        if (platform::isSameFile (input, target))
            usageError (role + " is the input file " + input.getFullPathName() + "; vozuzi never overwrites its input");

    if (target.isDirectory())
        fileError ("cannot write " + target.getFullPathName() + ": it is a folder");

    if (! target.getParentDirectory().isDirectory())
        fileError ("cannot write " + target.getFullPathName() + ": the folder does not exist");

    // A target that does not exist yet needs no further checks.
    if (! target.existsAsFile())
        return;

    // A write-protected file is refused even with -y.
    if (platform::isWriteProtected (target))
        fileError ("cannot write " + target.getFullPathName() + ": it is write-protected; vozuzi does not replace it");

    if (! overwrite)
        usageError (target.getFullPathName() + " exists; give -y (--overwrite) to replace it");
}

// --- sinks --------------------------------------------------------------------------------------

CheckedFileSink::CheckedFileSink (const juce::File& f) : file (f), handle (platform::openForWriting (f))
{
    // errno still holds the reason that openForWriting failed.
    if (handle == nullptr)
        fileError ("cannot create a file in " + file.getParentDirectory().getFullPathName() + ": " + systemError());
}

CheckedFileSink::~CheckedFileSink()
{
    if (handle != nullptr)
        std::fclose (handle);
}

bool CheckedFileSink::fail()
{
    // Keeps only the first reason; later failures return false without replacing it.
    if (firstFailure.isEmpty())
        firstFailure = systemError();

    return false;
}

bool CheckedFileSink::write (const void* data, size_t size)
{
    // Cleared so that a short write that sets no errno is not reported with an older, unrelated
    // reason.
    errno = 0;
    return handle != nullptr && std::fwrite (data, 1, size, handle) == size ? true : fail();
}

bool CheckedFileSink::seek (juce::int64 position, int whence)
{
    return handle != nullptr && platform::seekFile (handle, position, whence) ? true : fail();
}

juce::int64 CheckedFileSink::tell() { return handle != nullptr ? platform::tellFile (handle) : -1; }

juce::int64 CheckedFileSink::length()
{
    // Saves the current position, seeks to the end to read the size, then restores the position.
    // Any failed step gives -1.
    const auto here = tell();

    if (here < 0 || ! seek (0, SEEK_END))
        return -1;

    const auto end = tell();
    return seek (here, SEEK_SET) ? end : -1;
}

size_t CheckedFileSink::read (void* data, size_t size)
{
    return handle != nullptr ? std::fread (data, 1, size, handle) : 0;
}

bool CheckedFileSink::close()
{
    // Clearing handle first means a second close returns false and the destructor does not close
    // the file again.
    auto* closing = std::exchange (handle, nullptr);

    if (closing == nullptr)
        return false;

    // Both steps always run, so the file is closed even when the flush fails.
    const bool flushed = std::fflush (closing) == 0 || fail();
    const bool closed = std::fclose (closing) == 0 || fail();
    // A failed earlier write also makes close return false, because firstFailure is then set.
    return flushed && closed && firstFailure.isEmpty();
}

bool DiscardSink::write (const void*, size_t count)
{
    // Acts like a file that stores nothing. size tracks the furthest byte written.
    position += (juce::int64) count;
    size = juce::jmax (size, position);
    return true;
}

bool DiscardSink::seek (juce::int64 offset, int whence)
{
    // Example: with size 100, seek(-10, SEEK_END) moves to 90. Seeking past the end is allowed,
    // but only a write grows size.
    const auto base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? position : size);

    if (base + offset < 0)
        return false;

    position = base + offset;
    return true;
}

// --- pending files ------------------------------------------------------------------------------

PendingFile::PendingFile (const juce::File& t) : target (t)
{
    // The shared counter changes the seed for every PendingFile, so two made in the same tick
    // still get different names.
    static std::atomic<juce::uint32> counter { 0 };
    juce::Random random (juce::Time::getHighResolutionTicks() + counter++);
    // Casting to uint32 first keeps the value non-negative. The padding gives exactly the eight
    // hex digits that temporaryOwner requires.
    const auto tag = juce::String::toHexString ((juce::int64) (juce::uint32) random.nextInt()).paddedLeft ('0', 8);
    temporary = target.getSiblingFile ("." + target.getFileName() + temporaryTag + juce::String (platform::processId())
                                       + "-" + tag + temporaryExtension);
}

PendingFile::~PendingFile()
{
    // Also runs when an exception leaves the caller before commit, so a failed write leaves no
    // temporary file.
    if (! committed)
        temporary.deleteFile();
}

void PendingFile::commit()
{
    // committed is set only after the move succeeds. On failure the throw leaves it false, and the
    // destructor deletes the temporary.
    if (! platform::replaceFile (temporary, target))
        fileError ("cannot move the finished file into place as " + target.getFullPathName() + ": " + systemError());

    committed = true;
}

void writeFileSafely (const juce::File& target, const void* data, size_t size, const juce::String& what)
{
    removeStaleTemporaries (target.getParentDirectory());
    PendingFile pending (target);
    CheckedFileSink sink (pending.file());
    // Writes the whole buffer in one call.
    const bool written = sink.write (data, size);

    // close is tested first, so it always runs; a failure in the flush or close counts as much as
    // a failed write.
    if (! sink.close() || ! written)
        fileError (writeFailure (target, sink.failure()) + " (the " + what + " was not written)");

    pending.commit();
}

juce::String writeFailure (const juce::File& target, const juce::String& reason)
{
    // Falls back to a generic reason when no system reason was recorded.
    return "cannot write " + target.getFullPathName() + ": " + (reason.isNotEmpty() ? reason : "the write failed");
}

void removeStaleTemporaries (const juce::File& folder)
{
    // The mutex and the set are shared by every call in the process. The set keeps a folder from
    // being scanned twice in one run.
    static std::mutex mutex;
    static std::set<juce::String> done;
    const std::scoped_lock lock (mutex);

    if (! done.insert (folder.getFullPathName()).second)
        return;

    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + temporaryExtension))
    {
        const auto owner = temporaryOwner (file.getFileName());

        // Skips names outside the pattern, this process's own files, files of a running process,
        // and anything modified since this run started. Any one of these keeps the file.
        if (owner == 0 || owner == platform::processId() || platform::processIsRunning (owner)
            || file.getLastModificationTime() >= runStart)
            continue;

        // A failed delete is passed over silently; only removals are reported.
        if (file.deleteFile())
            printErr ("vozuzi: removed " + file.getFullPathName() + ", left behind by an interrupted run\n");
    }
}
} // namespace cli
