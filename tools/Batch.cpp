/*
 * Renders a batch of audio files into an output folder on several threads. renderBatch runs the
 * steps in a fixed order: batchItems expands the paths and names each output, checkOutputs vets
 * every output, the state is written, folders are made, renderItems works through the items and
 * reportBatch prints the outcome. The BatchItem vector is the shared record: the checks mark items
 * failed or skipped, worker threads fill in each item's result by index, and the report reads them
 * all after the threads have joined.
 */
#include "Batch.h"

#include "Commands.h"
#include "Platform.h"
#include "ProgressBar.h"

#include <atomic>
#include <map>
#include <thread>

namespace cli
{
namespace
{
// One input, its output and what became of it; a worker thread writes only the item whose index it
// took.
struct BatchItem
{
    juce::File in, out;
    juce::String failure; // empty when the file was rendered
    bool skipped = false; // an existing output left alone (--no-clobber)
    double seconds = 0.0; // audio rendered
};

// The audio files in a folder and its subfolders, in a stable order, leaving out hidden files
// (the tool's own temporary files among them) and the output folder should it lie inside.
juce::Array<juce::File> audioFilesIn (const juce::File& folder, const juce::File& outDir)
{
    juce::Array<juce::File> found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();

        // Anything under the output folder is left out, so outputs of an earlier run inside the
        // input tree are not taken as inputs; readsExtension gets the extension without its dot,
        // e.g. "wav".
        if (! entry.isHidden() && ! file.isAChildOf (outDir)
            && readsExtension (file.getFileExtension().trimCharactersAtStart (".")))
            found.add (file);
    }

    // Directory iteration order depends on the file system; sorting by full path keeps the batch
    // order, and the order failures are printed in, the same on every run.
    std::sort (found.begin(), found.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return found;
}

// Each input with the folder its output goes to (the tree below a folder given with -r is
// mirrored under the output folder).
std::vector<std::pair<juce::File, juce::File>> batchInputs (const juce::StringArray& paths, const BatchOptions& options)
{
    std::vector<std::pair<juce::File, juce::File>> inputs;

    for (const auto& path : paths)
    {
        const auto file = fileArgument (path);

        if (! file.isDirectory())
        {
            inputs.emplace_back (file, options.outDir);
            continue;
        }

        if (! options.recursive)
            usageError (file.getFullPathName() + " is a folder: give -r to render the audio files in it");

        // The output mirrors the input's place below the given folder: with folder in/ and file
        // in/a/b.wav, the relative path is "a" and the output goes to OUTDIR/a.
        for (const auto& found : audioFilesIn (file, options.outDir))
            inputs.emplace_back (found,
                                 options.outDir.getChildFile (found.getParentDirectory().getRelativePathFrom (file)));
    }

    return inputs;
}

std::vector<BatchItem> batchItems (const juce::StringArray& paths, const BatchOptions& options)
{
    std::vector<BatchItem> items;
    std::map<juce::String, juce::String> claimed; // output path -> the input that writes it

    for (const auto& [in, folder] : batchInputs (paths, options))
    {
        BatchItem item;
        item.in = in;
        // With --format flac the extension becomes ".flac"; without it the input's own extension,
        // dot included, is kept, so song.wav with suffix "_x" becomes song_x.wav.
        const auto extension = options.format.isNotEmpty() ? "." + options.format : in.getFileExtension();
        item.out = folder.getChildFile (in.getFileNameWithoutExtension() + options.suffix + extension);
        const auto key = item.out.getFullPathName();

        // a.wav and a.aiff with --format flac would both become a.flac; that is refused before
        // anything is written.
        if (claimed.count (key) > 0)
            usageError ("\"" + claimed[key] + "\" and \"" + in.getFullPathName() + "\" would both be written to "
                        + key);

        claimed[key] = in.getFullPathName();
        items.push_back (item);
    }

    if (items.empty())
        usageError ("no audio files found in " + paths.joinIntoString (", "));

    return items;
}

// Before any work: an output may not be any of the batch's inputs (which other threads may be
// reading; that file then fails and the others go on), nor the state file; an existing one needs
// -y, or is skipped with -n.
void checkOutputs (std::vector<BatchItem>& items, const BatchOptions& options)
{
    juce::Array<juce::File> inputs;

    for (const auto& item : items)
        inputs.add (item.in);

    juce::StringArray existing;

    for (auto& item : items)
    {
        // Checked before the existence test, so the clash is refused even when the file does not
        // exist yet.
        if (options.stateFile != juce::File() && item.out == options.stateFile)
            usageError ("--save-state names " + item.out.getFullPathName() + ", an output of this batch");

        if (! item.out.existsAsFile())
            continue;

        try
        {
            // An error here becomes this item's failure; renderItems passes the item by and
            // reportBatch counts it as failed.
            checkTarget (item.out, item.out.getFullPathName(), inputs, true);
        }
        catch (const Error& error)
        {
            item.failure = juce::String::fromUTF8 (error.what()); // this file fails, the others go on
            continue;
        }

        // -n wins when both -n and -y are given; with neither, the path is collected so that every
        // clash is counted in one message.
        if (options.policy.noClobber)
            item.skipped = true;
        else if (! options.policy.overwrite)
            existing.add (item.out.getFullPathName());
    }

    // This runs before the state is written or any file is rendered, so a refused batch leaves
    // nothing behind.
    if (! existing.isEmpty())
        usageError (juce::String (existing.size()) + " output(s) exist already, the first " + existing[0]
                    + ": give -y (--overwrite) to replace them or -n (--no-clobber) to skip them");
}

// Creates each output's mirrored subfolder before any thread starts; skipped items get none, items
// already marked failed still do.
void makeFolders (const std::vector<BatchItem>& items)
{
    for (const auto& item : items)
        if (! item.skipped && ! item.out.getParentDirectory().isDirectory()
            && ! item.out.getParentDirectory().createDirectory().wasOk())
            fileError ("cannot create the folder " + item.out.getParentDirectory().getFullPathName());
}

// Renders every item that is not skipped on `threads` threads, with one progress bar.
bool renderItems (std::vector<BatchItem>& items, const RenderSettings& settings, int threads)
{
    // At least one thread and never more than there are items: 8 threads asked for with 3 files
    // start 3.
    const auto numThreads = (size_t) juce::jmax (1, juce::jmin (threads, (int) items.size()));
    // Each post-increment hands out a distinct index, so every item is taken by exactly one
    // thread.
    std::atomic<size_t> next { 0 };
    std::atomic<int> finished { 0 };
    std::atomic<bool> interrupted { false };
    std::vector<std::atomic<double>> current (numThreads); // each thread's fraction of its file

    auto work = [&] (size_t thread) {
        // The increment of finished sits in the loop step, so it also runs after each continue;
        // the progress loop needs every item counted to end.
        for (size_t i; (i = next++) < items.size(); ++finished)
        {
            auto& item = items[i];
            current[thread] = 0.0;

            if (item.skipped || item.failure.isNotEmpty())
                continue;

            try
            {
                auto file = prepareFile (item.in, item.out, settings);
                // Seconds of audio from the header's length, set before rendering, so a file that
                // then fails may still have it.
                item.seconds = (double) file.input->lengthInFrames() / file.input->sampleRate();
                renderFile (file, settings, [&] (double fraction) { current[thread] = fraction; });
            }
            catch (const Error& error)
            {
                // Only ever turns true: one interrupted file marks the whole batch interrupted.
                interrupted = interrupted || error.code == exitInterrupted;
                item.failure = juce::String::fromUTF8 (error.what());
            }

            // Cleared before finished goes up, so a completed file is not counted once in finished
            // and again as a fraction.
            current[thread] = 0.0;
        }
    };

    std::vector<std::thread> pool;

    for (size_t t = 0; t < numThreads; ++t)
        pool.emplace_back (work, t);

    {
        ProgressBar progress;

        // Progress is finished files plus each thread's fraction: 10 items, 4 finished and threads
        // at 0.5 and 0.25 give 4.75 / 10 = 0.475.
        while (finished < (int) items.size())
        {
            double done = finished;

            for (auto& fraction : current)
                done += fraction;

            progress.update (done / (double) items.size(),
                             "  " + juce::String (finished.load()) + "/" + juce::String (items.size()) + " files");
            juce::Thread::sleep (50);
        }
    }

    for (auto& thread : pool)
        thread.join();

    return interrupted;
}
// Names the files that failed, then one summary line; throws when the batch was interrupted.
// Returns the exit code.
int reportBatch (const std::vector<BatchItem>& items, const BatchOptions& options, bool interrupted, double elapsed)
{
    int failures = 0, skipped = 0;
    double audioSeconds = 0.0;

    for (const auto& item : items)
    {
        skipped += item.skipped ? 1 : 0;
        // Only items without a failure add their seconds; skipped ones add 0.
        audioSeconds += item.failure.isEmpty() ? item.seconds : 0.0;

        if (item.failure.isEmpty())
            continue;

        // When the batch was interrupted, files whose failure begins "interrupted" are not listed
        // one by one; the thrown summary covers them.
        if (! (interrupted && item.failure.startsWith ("interrupted")))
            printErr ("vozuzi: failed " + item.in.getFullPathName() + ": " + item.failure + "\n");

        ++failures;
    }

    const auto rendered = (int) items.size() - failures - skipped;

    if (interrupted)
        throw Error ("interrupted; " + juce::String (rendered) + " of " + juce::String (items.size())
                         + " files were rendered, the unfinished ones were not written",
                     exitInterrupted);

    // The same clamp as in renderItems, so the summary names the thread count that ran.
    const auto threads = juce::jmax (1, juce::jmin (options.threads, (int) items.size()));
    // Realtime factor is audio over elapsed time: 120 s of audio in 12 s prints 10.0x.
    printOut ("rendered " + juce::String (rendered) + " of " + juce::String (items.size()) + " files into "
              + options.outDir.getFullPathName() + " in " + juce::String (elapsed, 2) + " s ("
              + juce::String (audioSeconds, 1) + " s of audio, "
              + juce::String (elapsed > 0.0 ? audioSeconds / elapsed : 0.0, 1) + "x realtime, " + juce::String (threads)
              + (threads == 1 ? " thread)" : " threads)")
              + (skipped > 0 ? "; " + juce::String (skipped) + " skipped (they exist)" : juce::String())
              + (failures > 0 ? "; " + juce::String (failures) + " failed" : juce::String()) + "\n");

    // Any failed file, including one refused in checkOutputs, makes the exit code a file error;
    // skipped ones do not.
    return failures > 0 ? exitFileError : exitOk;
}
} // namespace

int renderBatch (const juce::StringArray& paths, const BatchOptions& options, const RenderSettings& settings,
                 const std::function<void()>& writeState)
{
    // Every check comes before writeState, folder creation and rendering.
    auto items = batchItems (paths, options);
    checkOutputs (items, options);

    if (options.stateFile != juce::File())
    {
        juce::Array<juce::File> inputs;

        for (const auto& item : items)
            inputs.add (item.in);

        checkTarget (options.stateFile, "--save-state FILE", inputs, options.policy.overwrite);
    }

    writeState();

    if (! options.outDir.isDirectory() && ! options.outDir.createDirectory().wasOk())
        fileError ("cannot create the folder " + options.outDir.getFullPathName());

    makeFolders (items);
    const platform::InterruptGuard interruptGuard;
    // Timing covers rendering only, not the checks or folder creation.
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const bool interrupted = renderItems (items, settings, options.threads);
    return reportBatch (items, options, interrupted, (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
}
} // namespace cli
