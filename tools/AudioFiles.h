#pragma once

#include "Dither.h"
#include "OutputFormats.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// The audio files the tool reads and writes, all through libsndfile: WAV, AIFF, FLAC, Ogg Vorbis,
// Opus, MP3 (where the library was built with it), W64 and RF64, mono or stereo. Samples travel
// as doubles, which hold every sample of every format exactly.
typedef struct sf_private_tag SNDFILE;

namespace cli
{
class ByteSink;

// Where an input holds samples that are not finite numbers (NaN or an infinity).
struct NonFiniteSamples
{
    juce::int64 count = 0;
    juce::int64 firstFrame = -1;
    int firstChannel = -1;
};

// A mono or stereo audio file opened for reading. Throws cli::Error (a file error) with a clear
// message when the file is missing, not audio the library reads, or has another channel count.
class AudioInput
{
public:
    explicit AudioInput (const juce::File&);
    ~AudioInput();

    AudioInput (const AudioInput&) = delete;
    AudioInput& operator= (const AudioInput&) = delete;

    const juce::File& file() const noexcept { return source; }
    int channels() const noexcept { return numChannels; }
    double sampleRate() const noexcept { return rate; }
    juce::int64 lengthInFrames() const noexcept { return frames; } // as the header states it; -1 unknown
    SampleDepth depth() const noexcept { return sampleDepth; }
    const juce::String& formatName() const noexcept { return format; }

    // Reads up to buffer.getNumSamples() frames into the buffer from the current position and
    // returns how many it read: fewer only at the end of what can be read. A file that ends
    // before its header says (or whose data cannot be decoded further) ends there; shortfall()
    // then says so.
    int read (juce::AudioBuffer<double>& buffer);

    juce::int64 framesRead() const noexcept { return done; }
    const NonFiniteSamples& nonFinite() const noexcept { return nonFiniteSamples; }

    // Once reading has ended: a sentence on what was missing ("ends after 1000 of 48000 frames"),
    // or empty when the file held all its header promised.
    juce::String shortfall() const;

    // libsndfile's command interface on this file (metadata), and its text tags.
    int command (int commandId, void* data, int size);
    const char* text (int stringType);

private:
    juce::File source;
    SNDFILE* handle = nullptr;
    int numChannels = 0;
    double rate = 0.0;
    juce::int64 frames = 0, done = 0;
    SampleDepth sampleDepth;
    juce::String format, readError;
    bool quietDecoder = false, endMissing = false;
    std::vector<double> interleaved;
    NonFiniteSamples nonFiniteSamples;
};

// A file being written through a sink that checks every write. Whole-number formats get samples
// rounded to their bit depth (with TPDF dither where the format asks for it) and limited to full
// scale; float and lossy formats get the samples as they are.
class AudioOutput
{
public:
    AudioOutput (ByteSink&, const OutputFormat&, int channels, double sampleRate);
    ~AudioOutput();

    AudioOutput (const AudioOutput&) = delete;
    AudioOutput& operator= (const AudioOutput&) = delete;

    // Throws a file error when the library or the sink reports a failure.
    void write (const juce::AudioBuffer<double>& buffer, int numFrames);

    // Finishes the file; throws when that fails. The destructor closes an unfinished file.
    void close();

    // libsndfile's command interface on this file (metadata, before the first write).
    int command (int commandId, void* data, int size);
    bool setString (int stringType, const char* text);

private:
    void failIfSinkFailed();

    SNDFILE* handle = nullptr;
    ByteSink& sink;
    OutputFormat format;
    int numChannels;
    std::vector<double> doubles;
    std::vector<int> ints;
    std::vector<TpdfDither> dithers; // one sequence per channel
};

// A path given on the command line, relative to the working directory.
juce::File fileArgument (const juce::String& path);
} // namespace cli
