#pragma once

#include <juce_core/juce_core.h>

// The formats the tool writes, and the choice of one for an output: the extension names the
// format, the input (or --bits) the word length, --quality a lossy encoder's setting.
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

    // The bits of precision the samples carry: a float's mantissa, 24 for a lossy format.
    int precision() const;
};

// What the command line asks of an output beyond its extension.
struct OutputRequest
{
    juce::String bits;    // --bits: "16", "24", "32", "float", or empty (follow the input)
    juce::String quality; // --quality, for the lossy formats; empty for the encoder's default
    bool dither = true;   // TPDF dither when the word length shrinks (--no-dither turns it off)
};

// What the input brings to the choice of an output format.
struct InputShape
{
    int channels = 2;
    double sampleRate = 44100.0;
    juce::int64 frames = 0; // -1 when not known
    SampleDepth depth;
};

// An output file's format, chosen from its name's extension.
struct OutputFormat
{
    int libraryFormat = 0; // libsndfile's major format, subtype and byte order
    juce::String name;     // "FLAC", "Ogg Vorbis", ...
    SampleDepth depth;
    bool dither = false;          // TPDF dither before rounding to `depth`
    double compressionLevel = -1; // libsndfile's compression level (0..1); below 0: the default
    int bitrateMode = -1;         // libsndfile's bitrate mode; below 0: the default
    juce::String qualityText;     // what --quality chose, for messages
};

// The extensions the tool writes with the libsndfile it runs with, for messages and help:
// "wav, aiff, flac, ...".
juce::String writableExtensions();
bool writesExtension (const juce::String& extensionWithoutDot);

// The extensions of the audio files a recursive batch takes from a folder.
bool readsExtension (const juce::String& extensionWithoutDot);

// The name of a libsndfile format read from a file ("WAV", "MP3", ...).
juce::String formatNameOf (int libraryFormat);
SampleDepth depthOfSubtype (int subtype);

// Whether this build of libsndfile has the codec for a file's extension; the codec's name when
// it has not ("FLAC"), else empty.
juce::String missingCodecFor (const juce::File&);

// The format for writing `out`: the format the extension names, with the input's bit depth
// where the format has one (FLAC holds up to 24 bits) or the one --bits asks for. A usage error
// when the extension names no format the tool writes or the format cannot hold the result (a bit
// depth, a sample rate, a channel count, a size or a quality it does not take): each is tried
// with the library's encoder before any work.
OutputFormat chooseOutputFormat (const juce::File& out, const InputShape&, const OutputRequest&);

// The help text on --bits and --quality.
juce::String outputOptionsHelp();
} // namespace cli
