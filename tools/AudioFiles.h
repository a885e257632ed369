#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// The audio files the tool reads and writes, all through libsndfile: WAV, AIFF, FLAC, Ogg Vorbis,
// Opus, MP3 (where the library was built with it), W64 and RF64, mono or stereo.
typedef struct sf_private_tag SNDFILE;

namespace cli
{
// How a file stores its samples: whole numbers of some bits, floating point, or no fixed depth
// (a lossy format).
struct SampleDepth
{
    enum class Kind
    {
        integer,
        floatingPoint,
        none
    };

    Kind kind = Kind::none;
    int bits = 0;

    bool operator== (const SampleDepth& other) const { return kind == other.kind && bits == other.bits; }
    juce::String describe() const;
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

    int channels() const noexcept { return numChannels; }
    double sampleRate() const noexcept { return rate; }
    juce::int64 lengthInFrames() const noexcept { return frames; } // as the header states it
    SampleDepth depth() const noexcept { return sampleDepth; }
    const juce::String& formatName() const noexcept { return format; }

    // Reads up to buffer.getNumSamples() frames into the buffer from the current position and
    // returns how many it read (fewer only at the end of the file).
    int read (juce::AudioBuffer<float>& buffer);

private:
    juce::File file;
    SNDFILE* handle = nullptr;
    int numChannels = 0;
    double rate = 0.0;
    juce::int64 frames = 0;
    SampleDepth sampleDepth;
    juce::String format;
    std::vector<float> interleaved;
};

// An output file's format, chosen from its name's extension.
struct OutputFormat
{
    int libraryFormat = 0; // libsndfile's major format and subtype
    juce::String name;     // "FLAC", "Ogg Vorbis", ...
    SampleDepth depth;
};

// The extensions the tool writes with the libsndfile it runs with, for messages and help:
// "wav, aiff, flac, ...".
juce::String writableExtensions();
bool writesExtension (const juce::String& extensionWithoutDot);

// The format for writing `out` from the input: the format the extension names, with the input's
// bit depth where the format has one (FLAC holds up to 24 bits), or 32-bit float with `asFloat`.
// A usage error when the extension names no format the tool writes, or the format cannot hold
// the result (a bit depth, a sample rate or a channel count it does not take).
OutputFormat chooseOutputFormat (const juce::File& out, const AudioInput&, bool asFloat);

// A file being written. Whole-number formats get samples rounded to their bit depth and limited
// to full scale; float and lossy formats get the samples as they are.
class AudioOutput
{
public:
    AudioOutput (const juce::File&, const OutputFormat&, int channels, double sampleRate);
    ~AudioOutput();

    AudioOutput (const AudioOutput&) = delete;
    AudioOutput& operator= (const AudioOutput&) = delete;

    void write (const juce::AudioBuffer<float>& buffer, int numFrames);

    // Finishes the file; throws when that fails. The destructor closes an unfinished file.
    void close();

private:
    SNDFILE* handle = nullptr;
    OutputFormat format;
    int numChannels;
    std::vector<float> floats;
    std::vector<int> ints;
};

// A path given on the command line, relative to the working directory.
juce::File fileArgument (const juce::String& path);
} // namespace cli
