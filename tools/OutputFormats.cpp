/*
 * Turns an output path and the input's shape into the libsndfile format to write. The extension
 * picks a row of writableFormats. chooseOutputFormat then settles the sample depth (or rejects
 * --bits for lossy formats), the major format and subtype, dither and the lossy encoder's quality,
 * and it checks size and sample rate. Last, tryEncoder opens the encoder against a DiscardSink, so
 * that whatever libsndfile refuses fails as a usage error before the render. The same table also
 * answers which extensions the tool reads and writes, and names the format an input came in.
 */
#include "OutputFormats.h"

#include "Arguments.h"
#include "AudioFiles.h"
#include "OutputFiles.h"

#include <sndfile.h>

namespace cli
{
namespace
{
using Kind = SampleDepth::Kind;

// One format the tool writes. Formats with a bit depth take whole-number samples up to
// `maxIntegerBits` and, where `takesFloat`, 32- and 64-bit float; the others are lossy and
// take the samples as they are.
struct WritableFormat
{
    juce::StringArray extensions;
    juce::String name;
    int major;
    int lossySubtype; // the codec of a lossy format; 0 for formats with a bit depth
    int maxIntegerBits;
    bool takesFloat;
    bool unsigned8Bit;        // 8-bit samples are unsigned (the RIFF family) rather than signed
    std::vector<int> rates;   // the sample rates the format takes; empty = any
    juce::int64 maxBytes = 0; // the most sample data the format holds; 0 = no limit that matters
};

// The sample data of a 32-bit RIFF or IFF file, leaving room for its header.
constexpr juce::int64 fourGigabytes = 0xffffffffLL - 0x10000;

// Rows in aggregate order: extensions, name, major, lossySubtype, maxIntegerBits, takesFloat,
// unsigned8Bit, rates, maxBytes. Earlier rows win in formatForExtension and formatNameOf.
const std::vector<WritableFormat>& writableFormats()
{
    static const std::vector<WritableFormat> formats {
        { { "wav" }, "WAV", SF_FORMAT_WAV, 0, 32, true, true, {}, fourGigabytes },
        { { "aiff", "aif", "aifc" }, "AIFF", SF_FORMAT_AIFF, 0, 32, true, false, {}, fourGigabytes },
        { { "flac" }, "FLAC", SF_FORMAT_FLAC, 0, 24, false, false, {} },
        { { "ogg", "oga" }, "Ogg Vorbis", SF_FORMAT_OGG, SF_FORMAT_VORBIS, 0, false, false, {} },
        { { "opus" }, "Opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, 0, false, false, { 8000, 12000, 16000, 24000, 48000 } },
        { { "mp3" },
          "MP3",
          SF_FORMAT_MPEG,
          SF_FORMAT_MPEG_LAYER_III,
          0,
          false,
          false,
          { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 } },
        { { "w64" }, "W64", SF_FORMAT_W64, 0, 32, true, true, {} },
        { { "rf64" }, "RF64", SF_FORMAT_RF64, 0, 32, true, true, {} },
    };
    return formats;
}

const WritableFormat* formatForExtension (const juce::String& extension)
{
    // Matches without regard to case.
    for (const auto& format : writableFormats())
        if (format.extensions.contains (extension, true))
            return &format;

    return nullptr;
}

juce::String extensionOf (const juce::File& file)
{
    // Example: "Song.WAV" gives "wav", and a file with no extension gives "".
    return file.getFileExtension().trimCharactersAtStart (".").toLowerCase();
}

// Whether this build of libsndfile handles a major format at all: its FLAC, Ogg and MP3 codecs
// are optional when the library is built.
bool libraryHandles (int major)
{
    // Asks the library on every call. Each index's SF_FORMAT_INFO comes back with the major format
    // code in info.format.
    int count = 0;
    sf_command (nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof (count));

    for (int i = 0; i < count; ++i)
    {
        SF_FORMAT_INFO info {};
        info.format = i;

        if (sf_command (nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof (info)) == 0 && info.format == major)
            return true;
    }

    return false;
}

juce::String rateList (const std::vector<int>& rates)
{
    juce::StringArray texts;

    for (auto rate : rates)
        texts.add (juce::String (rate));

    return texts.joinIntoString (", ");
}

juce::String withArticle (const juce::String& name)
{
    // Puts "an" before names whose first letter is read with a vowel sound, such as "an AIFF", and
    // "a" before others, such as "a WAV".
    return (juce::String ("AEIOFHLMNRSX").containsChar (name[0]) ? "an " : "a ") + name;
}

const WritableFormat& formatFor (const juce::File& out)
{
    const auto extension = extensionOf (out);
    const auto* format = formatForExtension (extension);

    if (format == nullptr)
        usageError (
            "OUT \"" + out.getFileName() + "\" "
            + (extension.isEmpty() ? juce::String ("has no extension") : "has the unknown extension ." + extension)
            + "; the extension chooses the format: " + writableExtensions());

    if (! libraryHandles (format->major))
        usageError ("this build of libsndfile has no " + format->name + " codec; it writes " + writableExtensions());

    return *format;
}

// The word length --bits asks for, or the input's as far as the format holds it.
SampleDepth chooseDepth (const WritableFormat& format, const SampleDepth& source, const juce::String& bits)
{
    if (bits.isEmpty())
    {
        // Without --bits: a float input stays float where the format takes float, and a
        // whole-number input keeps its bits up to the format's limit. Example: 32-bit integer into
        // FLAC becomes 24.
        if (source.kind == Kind::floatingPoint && format.takesFloat)
            return source;

        if (source.kind == Kind::integer)
            return { Kind::integer, juce::jmin (source.bits, format.maxIntegerBits) };

        // Example: a float input into FLAC, or an MP3 input into WAV, comes out as 24-bit.
        return { Kind::integer, 24 }; // a lossy or float source, into a whole-number format
    }

    const auto wanted =
        bits == "float" ? SampleDepth { Kind::floatingPoint, 32 } : SampleDepth { Kind::integer, bits.getIntValue() };

    // Rejects float for FLAC and too many bits for any format. A 32-bit float request passes the
    // second test wherever takesFloat, since maxIntegerBits is 32 there.
    if ((wanted.kind == Kind::floatingPoint && ! format.takesFloat) || wanted.bits > format.maxIntegerBits)
        usageError ("--bits " + bits + " asks for " + wanted.describe() + " samples, which " + format.name
                    + " does not store (it holds " + (format.takesFloat ? "8 to 32 bits or float" : "8 to 24 bits")
                    + ")");

    return wanted;
}

int subtypeFor (const WritableFormat& format, const SampleDepth& depth)
{
    if (depth.kind == Kind::floatingPoint)
        return depth.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;

    switch (depth.bits)
    {
        // WAV, W64 and RF64 get unsigned 8-bit samples; AIFF and FLAC get signed.
        case 8: return format.unsigned8Bit ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        case 16: return SF_FORMAT_PCM_16;
        case 32: return SF_FORMAT_PCM_32;
        // Covers 24 bits and any other count.
        default: return SF_FORMAT_PCM_24;
    }
}

// The library's major format for a depth: float WAV as WAVE_FORMAT_EXTENSIBLE (the extended fmt
// chunk that readers such as sox expect of a format other than plain PCM); .aifc as AIFC also
// for whole numbers (big-endian, "twos"/"in24"/"in32"), which libsndfile writes for an explicit
// byte order only.
int majorFor (const WritableFormat& format, const SampleDepth& depth, const juce::String& extension)
{
    if (format.major == SF_FORMAT_WAV && depth.kind == Kind::floatingPoint)
        return SF_FORMAT_WAVEX;

    // Float .aifc keeps the plain AIFF major format.
    if (format.major == SF_FORMAT_AIFF && extension == "aifc" && depth.kind == Kind::integer)
        return SF_FORMAT_AIFF | SF_ENDIAN_BIG;

    return format.major;
}

std::optional<double> qualityNumber (const juce::String& text, double min, double max)
{
    const auto value = parseDecimal (text);
    // Both bounds are inclusive; text that is not a number gives nullopt.
    return value.has_value() && *value >= min && *value <= max ? value : std::nullopt;
}

[[noreturn]] void qualityError (const juce::String& format, const juce::String& takes, const juce::String& text)
{
    usageError ("--quality for " + format + " takes " + takes + ", not \"" + text + "\"");
}

// MP3: a constant bitrate in kbit/s, or V0 (best) to V9 for a variable one, on lame's scales as
// libsndfile maps its compression level onto them.
void setMp3Quality (OutputFormat& result, const juce::String& text, int rate)
{
    // Example: at 44100 Hz the range is 32 to 320, at 22050 Hz it is 8 to 160, and at 11025 Hz it
    // is 8 to 64.
    const auto [low, high] =
        rate >= 32000 ? std::pair (32, 320) : (rate >= 16000 ? std::pair (8, 160) : std::pair (8, 64));
    const auto takes = "a bitrate from " + juce::String (low) + " to " + juce::String (high)
                       + " (kbit/s, constant, at this sample rate) or V0 (best) to V9 (variable)";

    // Accepts "v" or "V".
    if (text.startsWithIgnoreCase ("v"))
    {
        const auto level = qualityNumber (text.substring (1), 0.0, 9.0);

        // The digit test rejects forms such as "V2.5" that the number test alone would accept.
        if (! level.has_value() || ! text.substring (1).containsOnly ("0123456789"))
            qualityError ("MP3", takes, text);

        result.bitrateMode = SF_BITRATE_MODE_VARIABLE;
        // Example: V2 gives 0.2, and V9 gives 0.9.
        result.compressionLevel = *level / 10.0;
        return;
    }

    const auto kbps = qualityNumber (text, low, high);

    if (! kbps.has_value())
        qualityError ("MP3", takes, text);

    result.bitrateMode = SF_BITRATE_MODE_CONSTANT;
    // Maps the bitrate linearly so that the highest is 0 and the lowest is 1. Example: 128 at
    // 44100 Hz gives (320 - 128) / 288 ≈ 0.667.
    result.compressionLevel = (high - *kbps) / (double) (high - low);
}

void applyQuality (OutputFormat& result, const WritableFormat& format, const OutputRequest& request,
                   const InputShape& input)
{
    const auto& text = request.quality;

    if (text.isEmpty())
        return;

    // Kept as typed, before it is checked.
    result.qualityText = text;

    if (format.lossySubtype == SF_FORMAT_MPEG_LAYER_III)
        return setMp3Quality (result, text, juce::roundToInt (input.sampleRate));

    if (format.lossySubtype == SF_FORMAT_VORBIS)
    {
        const auto q = qualityNumber (text, 0.0, 10.0);

        if (! q.has_value())
            qualityError ("Ogg Vorbis", "a quality from 0 to 10 (as oggenc's; the default is 4)", text);

        // Example: q 4 gives 0.6, and q 10 gives 0.
        result.compressionLevel = 1.0 - *q / 10.0;
        return;
    }

    if (format.lossySubtype == SF_FORMAT_OPUS)
    {
        // The bounds scale with the channel count. Example: stereo takes 12 to 512 kbit/s.
        const auto kbps = qualityNumber (text, 6.0 * input.channels, 256.0 * input.channels);

        if (! kbps.has_value())
            qualityError ("Opus",
                          "a bitrate from " + juce::String (6 * input.channels) + " to "
                              + juce::String (256 * input.channels) + " (kbit/s for all channels together)",
                          text);

        // Works per channel in bit/s: 6000 maps to 1 and 256000 to 0. Example: stereo at 128
        // kbit/s is 64000 per channel, giving 1 - 58000/250000 = 0.768.
        result.compressionLevel = juce::jlimit (0.0, 1.0, 1.0 - (*kbps * 1000.0 / input.channels - 6000.0) / 250000.0);
        return;
    }

    // --quality with any other format is a usage error.
    usageError ("--quality sets the encoder of MP3, Ogg Vorbis and Opus outputs; " + format.name + " is "
                + (format.lossySubtype == 0 ? "lossless" : "not one of them"));
}

// WAV and AIFF count their bytes in 32 bits; W64 and RF64 exist for what does not fit, and FLAC
// where it holds the samples.
void checkSize (const WritableFormat& format, const InputShape& input, const SampleDepth& depth)
{
    // Example: stereo 24-bit is 6 bytes a frame, so more than about 715.8 million frames (about
    // 4.5 hours at 44100 Hz) exceeds fourGigabytes.
    const auto bytes = input.frames * input.channels * (depth.bits / 8);

    // Only WAV and AIFF set maxBytes, so every other format returns here.
    if (format.maxBytes <= 0 || bytes <= format.maxBytes)
        return;

    // .flac is suggested only for whole-number samples of at most 24 bits, and only when this
    // build has FLAC.
    const bool flacHolds = depth.kind == Kind::integer && depth.bits <= 24 && libraryHandles (SF_FORMAT_FLAC);
    usageError ("the output would be " + juce::File::descriptionOfSizeInBytes (bytes) + ", more than "
                + withArticle (format.name) + " file holds (4 GB): name it "
                + (flacHolds ? ".rf64, .w64 or .flac" : ".rf64 or .w64") + " instead");
}

void checkRate (const WritableFormat& format, int rate)
{
    // An empty list takes any rate. Example: a 44100 Hz input into .opus is refused.
    if (! format.rates.empty() && std::find (format.rates.begin(), format.rates.end(), rate) == format.rates.end())
        usageError (format.name + " takes sample rates of " + rateList (format.rates) + " Hz, not "
                    + juce::String (rate) + " Hz (the input's rate, which vozuzi keeps): choose another format");
}

// Opens the encoder with the chosen settings, writes a moment of silence and finishes, all into
// nothing: what the library refuses (a rate, a channel count, a quality) shows here, before any
// work, rather than after the whole render.
void tryEncoder (const OutputFormat& format, const InputShape& input)
{
    try
    {
        DiscardSink sink;
        // Errors are turned into usage errors below. 1024 frames of silence are enough to make the
        // encoder open, write and finish.
        AudioOutput output (sink, format, input.channels, input.sampleRate);
        juce::AudioBuffer<double> silence (input.channels, 1024);
        silence.clear();
        output.write (silence, silence.getNumSamples());
        output.close();
    }
    catch (const Error& error)
    {
        // The depth is left out of the message for lossy formats.
        usageError ("this build of libsndfile cannot write " + format.name
                    + (format.depth.kind == Kind::none ? juce::String() : " as " + format.depth.describe()) + " at "
                    + juce::String (juce::roundToInt (input.sampleRate)) + " Hz with " + juce::String (input.channels)
                    + " channel(s) (" + juce::String::fromUTF8 (error.what()) + "): choose another format");
    }
}
} // namespace

juce::String SampleDepth::describe() const
{
    switch (kind)
    {
        case Kind::integer: return juce::String (bits) + "-bit";
        case Kind::floatingPoint: return juce::String (bits) + "-bit float";
        case Kind::none: break;
    }

    // Reached for Kind::none.
    return "lossy";
}

int SampleDepth::precision() const
{
    switch (kind)
    {
        case Kind::integer: return bits;
        // Counts the significand bits, the implied one included. chooseOutputFormat compares this
        // with the target's bits to decide on dither.
        case Kind::floatingPoint: return bits == 64 ? 53 : 24;
        case Kind::none: break;
    }

    // A lossy source counts as 24 bits, the same as a 32-bit float.
    return 24;
}

SampleDepth depthOfSubtype (int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return { Kind::integer, 8 };
        case SF_FORMAT_PCM_16: return { Kind::integer, 16 };
        case SF_FORMAT_PCM_24: return { Kind::integer, 24 };
        case SF_FORMAT_PCM_32: return { Kind::integer, 32 };
        case SF_FORMAT_FLOAT: return { Kind::floatingPoint, 32 };
        case SF_FORMAT_DOUBLE: return { Kind::floatingPoint, 64 };
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III: return { Kind::none, 0 };
        default: return { Kind::integer, 16 }; // companded and ADPCM codecs decode to 16 bits
    }
}

juce::String formatNameOf (int libraryFormat)
{
    const auto major = libraryFormat & SF_FORMAT_TYPEMASK;
    const auto subtype = libraryFormat & SF_FORMAT_SUBMASK;

    // WAVEX is not a row of its own, so float WAV inputs are named "WAV" here.
    if (major == SF_FORMAT_WAVEX)
        return "WAV";

    // Ogg is matched by its codec, so Vorbis reads "Ogg Vorbis" and Opus reads "Opus". Any other
    // Ogg codec falls through to the library's name.
    for (const auto& known : writableFormats())
        if (known.major == major && (known.lossySubtype == 0 || known.lossySubtype == subtype))
            return known.name;

    SF_FORMAT_INFO info {};
    info.format = major;

    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
        return info.name;

    // Used when neither the table nor the library names the format.
    return "audio";
}

juce::String missingCodecFor (const juce::File& file)
{
    const auto* format = formatForExtension (extensionOf (file));
    // Non-empty only for a known extension whose codec this build lacks; empty for unknown
    // extensions too.
    return format != nullptr && ! libraryHandles (format->major) ? format->name : juce::String();
}

juce::String writableExtensions()
{
    juce::StringArray all;

    // In table order, leaving out formats this build of libsndfile cannot write.
    for (const auto& format : writableFormats())
        if (libraryHandles (format.major))
            all.addArray (format.extensions);

    return all.joinIntoString (", ");
}

bool writesExtension (const juce::String& extension) { return formatForExtension (extension.toLowerCase()) != nullptr; }

bool readsExtension (const juce::String& extension)
{
    // Read-only extensions are matched without regard to case.
    return writesExtension (extension)
           || juce::StringArray { "wave", "bwf", "caf", "au", "snd" }.contains (extension, true);
}

OutputFormat chooseOutputFormat (const juce::File& out, const InputShape& input, const OutputRequest& request)
{
    const auto& format = formatFor (out);
    // Rounded once here and used by checkRate.
    const auto rate = juce::roundToInt (input.sampleRate);
    OutputFormat result;
    result.name = format.name;

    if (format.lossySubtype != 0)
    {
        // A request is rejected here before any depth is chosen, since lossy formats have no word
        // length.
        if (request.bits.isNotEmpty())
            usageError ("--bits " + request.bits + " asks for a word length, which " + format.name
                        + " does not store (it is lossy); --bits and --float go with WAV, AIFF, FLAC, W64 and RF64");

        result.libraryFormat = format.major | format.lossySubtype;
    }
    else
    {
        result.depth = chooseDepth (format, input.depth, request.bits);
        result.libraryFormat = majorFor (format, result.depth, extensionOf (out)) | subtypeFor (format, result.depth);
        // Dithers only when rounding to fewer bits than the source holds. Example: a 24-bit or
        // float source into 16 bits dithers; a 32-bit float source into 24 bits does not, since
        // its precision is 24.
        result.dither =
            request.dither && result.depth.kind == Kind::integer && result.depth.bits < input.depth.precision();
        checkSize (format, input, result.depth);
    }

    // Runs after the depth and size checks and before the rate check. tryEncoder comes last, so
    // the more specific messages are shown first.
    applyQuality (result, format, request, input);
    checkRate (format, rate);
    tryEncoder (result, input);
    return result;
}

// The ranges and defaults here must stay in step with those setMp3Quality and applyQuality check.
juce::String outputOptionsHelp()
{
    return "  --bits 16|24|32|float\n"
           "                     the output's word length (WAV, AIFF, W64, RF64; FLAC 16 or 24); by default\n"
           "                     the input's. Where it is shorter than the input's, TPDF dither is added\n"
           "                     before rounding (a float input counts as 24 bits)\n"
           "  --no-dither        round without dither\n"
           "  --float            the same as --bits float\n"
           "  --quality Q        the lossy encoder's setting: MP3 a constant bitrate in kbit/s (32 to 320;\n"
           "                     8 to 160 at 16-24 kHz, 8 to 64 below) or V0 (best) to V9 for a variable\n"
           "                     one (default 128 kbit/s constant); Ogg Vorbis 0 to 10 as oggenc's (default\n"
           "                     4); Opus the bitrate in kbit/s for all channels, 6 to 256 per channel\n"
           "                     (default: the encoder's choice)\n";
}
} // namespace cli
