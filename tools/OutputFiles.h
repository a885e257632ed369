#pragma once

#include "Arguments.h"

#include <cstdio>

// How the tool writes files without ever losing one: every output is checked before any work,
// written to a temporary file beside it with every write, flush and close checked, and moved over
// the target only when all of that succeeded.
namespace cli
{
// Whether existing files may be replaced (-y/--overwrite), or skipped in a batch (-n/--no-clobber).
struct ReplacePolicy
{
    bool overwrite = false;
    bool noClobber = false;
};

// The options that set the policy, for the subcommands that write files.
inline const std::vector<OptionSpec> replaceOptions { { "-y", false },
                                                      { "--overwrite", false },
                                                      { "-n", false },
                                                      { "--no-clobber", false } };

ReplacePolicy replacePolicy (const Arguments&);

// A path given on the command line for a file the tool writes. A path that ends with a slash names
// a folder and is a usage error, naming the `role` ("OUT", "--save-state").
juce::File outputArgument (const juce::String& path, const juce::String& role);

// Fails (before any work) when the tool may not write `target`: it is one of `inputs` (also through
// a link), a folder, in a folder that does not exist, write-protected, or an existing file without
// `overwrite`.
void checkTarget (const juce::File& target, const juce::String& role, const juce::Array<juce::File>& inputs,
                  bool overwrite);

// Where bytes go while a file is written: a stdio file whose every write, seek, flush and close is
// checked, or nowhere (to try an encoder's settings before any work).
class ByteSink
{
public:
    virtual ~ByteSink() = default;

    // Each returns false on failure; the first failure is kept for the message.
    virtual bool write (const void* data, size_t size) = 0;
    virtual bool seek (juce::int64 position, int whence) = 0;
    virtual juce::int64 tell() = 0;
    virtual juce::int64 length() = 0;
    virtual size_t read (void* data, size_t size) = 0;

    // The first failure, as the system describes it ("No space left on device"); empty if none.
    virtual juce::String failure() const { return {}; }
};

class CheckedFileSink : public ByteSink
{
public:
    explicit CheckedFileSink (const juce::File&); // throws a file error when it cannot be created
    ~CheckedFileSink() override;

    bool write (const void* data, size_t size) override;
    bool seek (juce::int64 position, int whence) override;
    juce::int64 tell() override;
    juce::int64 length() override;
    size_t read (void* data, size_t size) override;

    // Flushes and closes the file; false when that or any earlier step failed.
    bool close();

    juce::String failure() const override { return firstFailure; }

private:
    bool fail();

    juce::File file;
    std::FILE* handle = nullptr;
    juce::String firstFailure;
};

class DiscardSink : public ByteSink
{
public:
    bool write (const void*, size_t size) override;
    bool seek (juce::int64 position, int whence) override;
    juce::int64 tell() override { return position; }
    juce::int64 length() override { return size; }
    size_t read (void*, size_t) override { return 0; }

private:
    juce::int64 position = 0, size = 0;
};

// A temporary file beside the target, named after it and this process
// (".NAME.vozuzi-PID-RANDOM.part"), deleted again unless commit() moved it over the target.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;

    const juce::File& file() const noexcept { return temporary; }

    // Moves the finished temporary file over the target; throws a file error when that fails.
    void commit();

private:
    juce::File target, temporary;
    bool committed = false;
};

// Writes the bytes to `target` through a pending file; `what` names the file in messages
// ("state file", "PNG").
void writeFileSafely (const juce::File& target, const void* data, size_t size, const juce::String& what);

// The message for a failed write: the system's reason, and where the disk is the likely cause,
// that the disk is full.
juce::String writeFailure (const juce::File& target, const juce::String& reason);

// Removes temporary files of the tool's own naming in the folder that an earlier run left behind
// when it was killed: only files of that pattern, made before this run started, by a process
// that is no longer running. Each removal is reported on standard error. Once per folder per run.
void removeStaleTemporaries (const juce::File& folder);
} // namespace cli
