#include "AudioFiles.h"

#include "Arguments.h"

#include <sndfile.h>

#include <cmath>
#include <mutex>

namespace cli
{
namespace
{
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
    for (const auto& format : writableFormats())
        if (format.extensions.contains (extension, true))
            return &format;

    return nullptr;
}

// Whether this build of libsndfile handles a major format at all: its FLAC, Ogg and MP3 codecs
// are optional when the library is built.
bool libraryHandles (int major)
{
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

// The format a file name's extension names, when this build of libsndfile cannot handle it.
const WritableFormat* unhandledFormatOf (const juce::File& file)
{
    const auto* format = formatForExtension (file.getFileExtension().trimCharactersAtStart (".").toLowerCase());
    return format != nullptr && ! libraryHandles (format->major) ? format : nullptr;
}

SampleDepth depthOfSubtype (int subtype)
{
    using Kind = SampleDepth::Kind;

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

juce::String nameOfInputFormat (int format)
{
    const auto major = format & SF_FORMAT_TYPEMASK;
    const auto subtype = format & SF_FORMAT_SUBMASK;

    for (const auto& known : writableFormats())
        if (known.major == major && (known.lossySubtype == 0 || known.lossySubtype == subtype))
            return known.name;

    SF_FORMAT_INFO info {};
    info.format = major;

    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
        return info.name;

    return "audio";
}

juce::String libraryError (SNDFILE* handle)
{
    return juce::String::fromUTF8 (sf_strerror (handle)).trimCharactersAtEnd (".");
}

std::mutex& openFailureMutex()
{
    static std::mutex mutex;
    return mutex;
}

juce::String rateList (const std::vector<int>& rates)
{
    juce::StringArray texts;

    for (auto rate : rates)
        texts.add (juce::String (rate));

    return texts.joinIntoString (", ");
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

    return "lossy";
}

// --- reading ------------------------------------------------------------------------------------

AudioInput::AudioInput (const juce::File& f) : file (f)
{
    if (! file.existsAsFile())
        fileError ("cannot read " + file.getFullPathName() + ": "
                   + (file.isDirectory() ? "it is a folder" : "no such file"));

    SF_INFO info {};
    {
        // libsndfile keeps the reason an open failed in one global.
        const std::scoped_lock lock (openFailureMutex());
        handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

        if (handle == nullptr)
        {
            if (const auto* missing = unhandledFormatOf (file))
                fileError ("cannot read " + file.getFullPathName() + ": this build of libsndfile has no "
                           + missing->name + " codec");

            fileError ("cannot read " + file.getFullPathName() + ": not a readable audio file ("
                       + libraryError (nullptr) + ")");
        }
    }

    numChannels = info.channels;
    rate = (double) info.samplerate;
    frames = juce::jmax ((sf_count_t) 0, info.frames);
    sampleDepth = depthOfSubtype (info.format & SF_FORMAT_SUBMASK);
    format = nameOfInputFormat (info.format);

    if (numChannels < 1 || numChannels > 2)
    {
        sf_close (handle);
        handle = nullptr;
        fileError (file.getFullPathName() + " has " + juce::String (numChannels)
                   + " channels; vozuzi reads mono and stereo files only");
    }
}

AudioInput::~AudioInput()
{
    if (handle != nullptr)
        sf_close (handle);
}

int AudioInput::read (juce::AudioBuffer<float>& buffer)
{
    const auto wanted = buffer.getNumSamples();
    interleaved.resize ((size_t) wanted * (size_t) numChannels);
    const auto got = (int) sf_readf_float (handle, interleaved.data(), wanted);

    if (sf_error (handle) != SF_ERR_NO_ERROR)
        fileError ("reading " + file.getFullPathName() + " failed: " + libraryError (handle));

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* dest = buffer.getWritePointer (ch);

        for (int i = 0; i < got; ++i)
            dest[i] = interleaved[(size_t) i * (size_t) numChannels + (size_t) ch];
    }

    return got;
}

// --- choosing the output format -----------------------------------------------------------------

juce::String writableExtensions()
{
    juce::StringArray all;

    for (const auto& format : writableFormats())
        if (libraryHandles (format.major))
            all.addArray (format.extensions);

    return all.joinIntoString (", ");
}

bool writesExtension (const juce::String& extension) { return formatForExtension (extension.toLowerCase()) != nullptr; }

OutputFormat chooseOutputFormat (const juce::File& out, const AudioInput& input, bool asFloat)
{
    using Kind = SampleDepth::Kind;
    const auto extension = out.getFileExtension().trimCharactersAtStart (".").toLowerCase();
    const auto* format = formatForExtension (extension);

    if (format == nullptr)
        usageError (
            "OUT \"" + out.getFileName() + "\" "
            + (extension.isEmpty() ? juce::String ("has no extension") : "has the unknown extension ." + extension)
            + "; the extension chooses the format: " + writableExtensions());

    if (! libraryHandles (format->major))
        usageError ("this build of libsndfile has no " + format->name + " codec; it writes " + writableExtensions());

    OutputFormat result;
    result.name = format->name;
    const auto sourceDepth = input.depth();

    if (format->lossySubtype != 0)
    {
        if (asFloat)
            usageError ("--float writes float samples, which " + format->name
                        + " does not store: write a .wav (or .aiff, .w64, .rf64) with --float");

        result.libraryFormat = format->major | format->lossySubtype;
    }
    else
    {
        if (asFloat)
        {
            if (! format->takesFloat)
                usageError ("--float writes 32-bit float samples, which " + format->name
                            + " does not store: write a .wav (or .aiff, .w64, .rf64) with --float");

            result.depth = { Kind::floatingPoint, 32 };
        }
        else if (sourceDepth.kind == Kind::floatingPoint && format->takesFloat)
            result.depth = sourceDepth;
        else if (sourceDepth.kind == Kind::integer)
            result.depth = { Kind::integer, juce::jmin (sourceDepth.bits, format->maxIntegerBits) };
        else
            result.depth = { Kind::integer, 24 }; // a lossy or float source, into a whole-number format

        int subtype = SF_FORMAT_PCM_24;

        if (result.depth.kind == Kind::floatingPoint)
            subtype = result.depth.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
        else if (result.depth.bits == 8)
            subtype = format->unsigned8Bit ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        else if (result.depth.bits == 16)
            subtype = SF_FORMAT_PCM_16;
        else if (result.depth.bits == 32)
            subtype = SF_FORMAT_PCM_32;

        result.libraryFormat = format->major | subtype;
    }

    // WAV and AIFF count their bytes in 32 bits; W64 and RF64 exist for what does not fit.
    const auto bytes = input.lengthInFrames() * input.channels() * (result.depth.bits / 8);

    if (format->maxBytes > 0 && bytes > format->maxBytes)
        usageError ("the output would be " + juce::File::descriptionOfSizeInBytes (bytes) + ", more than a "
                    + format->name + " file holds (4 GB): name it .rf64, .w64 or .flac instead");

    const auto rate = juce::roundToInt (input.sampleRate());

    if (! format->rates.empty() && std::find (format->rates.begin(), format->rates.end(), rate) == format->rates.end())
        usageError (format->name + " takes sample rates of " + rateList (format->rates) + " Hz, not "
                    + juce::String (rate) + " Hz (the input's rate, which vozuzi keeps): choose another format");

    SF_INFO info {};
    info.format = result.libraryFormat;
    info.channels = input.channels();
    info.samplerate = rate;

    if (! sf_format_check (&info))
        usageError ("this build of libsndfile cannot write " + result.name
                    + (result.depth.kind == Kind::none ? juce::String() : " as " + result.depth.describe()) + " at "
                    + juce::String (rate) + " Hz with " + juce::String (input.channels()) + " channel(s)");

    return result;
}

// --- writing ------------------------------------------------------------------------------------

AudioOutput::AudioOutput (const juce::File& file, const OutputFormat& f, int channels, double sampleRate)
    : format (f), numChannels (channels)
{
    if (! file.create().wasOk())
        fileError ("cannot create a file in " + file.getParentDirectory().getFullPathName());

    SF_INFO info {};
    info.format = format.libraryFormat;
    info.channels = channels;
    info.samplerate = juce::roundToInt (sampleRate);
    const std::scoped_lock lock (openFailureMutex());
    handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (handle == nullptr)
    {
        const auto reason = libraryError (nullptr);
        file.deleteFile();
        fileError ("cannot write " + format.name + " to " + file.getFullPathName() + ": " + reason);
    }

    // A float WAV's PEAK chunk holds the time of writing; without it a render is reproducible
    // byte for byte.
    sf_command (handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

AudioOutput::~AudioOutput()
{
    if (handle != nullptr)
        sf_close (handle);
}

void AudioOutput::write (const juce::AudioBuffer<float>& buffer, int numFrames)
{
    const auto count = (size_t) numFrames * (size_t) numChannels;
    sf_count_t written = 0;

    if (format.depth.kind == SampleDepth::Kind::integer)
    {
        // Rounded to the file's depth and limited to full scale here, then handed over
        // left-justified in 32 bits as libsndfile's int interface expects.
        const auto bits = format.depth.bits;
        const auto scale = std::ldexp (1.0, bits - 1);
        const auto shift = 32 - bits;
        ints.resize (count);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* src = buffer.getReadPointer (ch);

            for (int i = 0; i < numFrames; ++i)
            {
                const auto x = (double) src[i];
                const auto q = std::isfinite (x) ? juce::jlimit (-scale, scale - 1.0, std::round (x * scale)) : 0.0;
                ints[(size_t) i * (size_t) numChannels + (size_t) ch] =
                    (int) ((juce::int64) q * ((juce::int64) 1 << shift));
            }
        }

        written = sf_writef_int (handle, ints.data(), numFrames);
    }
    else
    {
        floats.resize (count);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* src = buffer.getReadPointer (ch);

            for (int i = 0; i < numFrames; ++i)
                floats[(size_t) i * (size_t) numChannels + (size_t) ch] = src[i];
        }

        written = sf_writef_float (handle, floats.data(), numFrames);
    }

    if (written != numFrames)
        fileError ("writing the output failed: " + libraryError (handle) + " (disk full?)");
}

void AudioOutput::close()
{
    auto* closing = std::exchange (handle, nullptr);

    if (closing != nullptr && sf_close (closing) != 0)
        fileError ("finishing the output failed (disk full?)");
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace cli
