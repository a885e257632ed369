/*
 * Reads audio files and writes encoded output through libsndfile, turning its failures into file
 * errors with readable reasons. AudioInput opens a path and records channels, rate, format and
 * expected length. read() is then called repeatedly to deinterleave frames into a buffer while
 * noting decode errors and non-finite samples, and shortfall() afterwards explains a file that
 * ended early. AudioOutput writes through libsndfile's virtual I/O onto a ByteSink, quantising and
 * dithering for integer formats; close() must be called to learn whether finishing the file
 * failed. Both classes serialise their opens on one mutex.
 */
#include "AudioFiles.h"

#include "Arguments.h"
#include "OutputFiles.h"
#include "Platform.h"

#include <sndfile.h>

#include <cmath>
#include <mutex>

namespace cli
{
namespace
{
// libsndfile's messages end with a full stop; trimming it lets the text sit inside parentheses or
// a longer sentence. With a null handle it gives the reason for the last failed open.
juce::String libraryError (SNDFILE* handle)
{
    return juce::String::fromUTF8 (sf_strerror (handle)).trimCharactersAtEnd (".");
}

// libsndfile keeps the reason an open failed in one global.
std::mutex& openFailureMutex()
{
    // Held across an open and the reading of its failure reason, so another thread's failed open
    // cannot replace that reason in between.
    static std::mutex mutex;
    return mutex;
}

// libsndfile's virtual I/O, onto a ByteSink.
sf_count_t sinkLength (void* user) { return static_cast<ByteSink*> (user)->length(); }

sf_count_t sinkSeek (sf_count_t offset, int whence, void* user)
{
    auto* sink = static_cast<ByteSink*> (user);
    // libsndfile expects the new position after a seek, or -1 on failure.
    return sink->seek (offset, whence) ? sink->tell() : -1;
}

sf_count_t sinkRead (void* data, sf_count_t count, void* user)
{
    return (sf_count_t) static_cast<ByteSink*> (user)->read (data, (size_t) count);
}

sf_count_t sinkWrite (const void* data, sf_count_t count, void* user)
{
    // A write counts as all or nothing: a failed one reports zero bytes, and the reason is taken
    // from sink.failure() later.
    return static_cast<ByteSink*> (user)->write (data, (size_t) count) ? count : 0;
}

sf_count_t sinkTell (void* user) { return static_cast<ByteSink*> (user)->tell(); }

// Fields in libsndfile's order: length, seek, read, write, tell.
SF_VIRTUAL_IO sinkIo { sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell };

// Masking keeps the container type and drops the subtype and endianness bits.
bool isMpeg (int libraryFormat) { return (libraryFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG; }

// A RIFF or IFF file cut short still opens: libsndfile reads what is there and notes in its log
// that the data chunk's size in the header ("data : 960000 (should be 199956)", "SSND : ...") is
// more than the file holds. The frames the header promised, or -1 when it promised no more.
juce::String libraryLog (SNDFILE* handle)
{
    // Zero-filled so the text is null-terminated even when the log is shorter than the buffer or
    // empty.
    char log[8192] {};
    sf_command (handle, SFC_GET_LOG_INFO, log, sizeof (log));
    return juce::String::fromUTF8 (log);
}

juce::int64 framesPromisedByHeader (SNDFILE* handle, int bytesPerFrame)
{
    for (auto line : juce::StringArray::fromLines (libraryLog (handle)))
    {
        line = line.trim();
        const bool audioChunk = line.startsWith ("data") || line.startsWith ("SSND");

        // The first audio chunk line with a "(should be" note decides; bytesPerFrame above zero
        // guards the division.
        if (audioChunk && line.contains ("(should be") && bytesPerFrame > 0)
        {
            const auto claimed = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            // For "data : 960000 (should be 199956)" with 16-bit stereo (4 bytes a frame) this
            // gives 240000 frames. An AIFF SSND chunk's size includes its 8-byte offset and
            // block-size fields, so those are taken off first.
            return (claimed - (line.startsWith ("SSND") ? 8 : 0)) / bytesPerFrame;
        }
    }

    return -1;
}
} // namespace

// --- reading ------------------------------------------------------------------------------------

AudioInput::AudioInput (const juce::File& f) : source (f)
{
    // Checked first so a missing path or a folder gets a plain reason instead of libsndfile's.
    if (! source.existsAsFile())
        fileError ("cannot read " + source.getFullPathName() + ": "
                   + (source.isDirectory() ? "it is a folder" : "no such file"));

    SF_INFO info {};
    {
        // libmpg123 prints warnings of its own (a cut file's "Xing stream size off"); the tool
        // reports what matters itself.
        const platform::QuietLibraryOutput quiet;
        // The lock spans the open and the read of libsndfile's global failure reason below.
        const std::scoped_lock lock (openFailureMutex());
        handle = sf_open (source.getFullPathName().toRawUTF8(), SFM_READ, &info);

        if (handle == nullptr)
        {
            // When missingCodecFor returns a name, that is the reported reason. Since fileError
            // throws, the generic message is used only when it returns an empty string.
            const auto codec = missingCodecFor (source);

            if (codec.isNotEmpty())
                fileError ("cannot read " + source.getFullPathName() + ": this build of libsndfile has no " + codec
                           + " codec");

            fileError ("cannot read " + source.getFullPathName() + ": not a readable audio file ("
                       + libraryError (nullptr) + ")");
        }
    }

    numChannels = info.channels;
    rate = (double) info.samplerate;
    // SF_COUNT_MAX is libsndfile's mark for an unknown length and becomes -1; a negative count
    // becomes 0.
    frames = info.frames == SF_COUNT_MAX ? -1 : juce::jmax ((sf_count_t) 0, info.frames);
    sampleDepth = depthOfSubtype (info.format & SF_FORMAT_SUBMASK);
    format = formatNameOf (info.format);
    quietDecoder = isMpeg (info.format);

    // An Ogg stream cut short lacks its last page, the one marked as the end of the stream:
    // libsndfile 1.2.0 then knows no length, later versions say so in their log.
    endMissing = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG
                 && (frames < 0 || libraryLog (handle).contains ("lacks an end-of-stream bit"));

    // Only for formats with a known sample depth. A header that promises more frames than
    // libsndfile found raises frames, so shortfall() can report the cut; -1 from the log leaves
    // frames unchanged.
    if (sampleDepth.kind != SampleDepth::Kind::none)
        frames = juce::jmax (frames, framesPromisedByHeader (handle, numChannels * sampleDepth.bits / 8));

    if (numChannels < 1 || numChannels > 2)
    {
        // The destructor does not run when a constructor throws, so the handle is closed here
        // first.
        sf_close (handle);
        handle = nullptr;
        fileError (source.getFullPathName() + " has " + juce::String (numChannels)
                   + " channels; vozuzi reads mono and stereo files only");
    }
}

AudioInput::~AudioInput()
{
    if (handle != nullptr)
        sf_close (handle);
}

int AudioInput::read (juce::AudioBuffer<double>& buffer)
{
    // After a decode error every further call returns 0, so the caller's loop ends as it would at
    // the end of the file.
    if (readError.isNotEmpty())
        return 0;

    const auto wanted = buffer.getNumSamples();
    interleaved.resize ((size_t) wanted * (size_t) numChannels);
    sf_count_t got = 0;
    {
        std::optional<platform::QuietLibraryOutput> quiet;

        if (quietDecoder)
            quiet.emplace();

        // Returns the number of frames read, fewer than wanted near the end. Buffer samples past
        // that count are left as they were.
        got = sf_readf_double (handle, interleaved.data(), wanted);
    }

    // Data that cannot be decoded further ends the file, as a cut one ends; shortfall() says why.
    if (sf_error (handle) != SF_ERR_NO_ERROR)
        readError = libraryError (handle);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* dest = buffer.getWritePointer (ch);

        for (int i = 0; i < (int) got; ++i)
        {
            // Interleaved layout: in stereo, frame 3 channel 1 is at index 7.
            const auto x = interleaved[(size_t) i * (size_t) numChannels + (size_t) ch];
            dest[i] = x;

            // count grows for every non-finite sample. The position is kept only for the first
            // one, when count was still zero, as a frame index counted from the start of the file.
            if (! std::isfinite (x) && nonFiniteSamples.count++ == 0)
            {
                nonFiniteSamples.firstFrame = done + i;
                nonFiniteSamples.firstChannel = ch;
            }
        }
    }

    // done accumulates across calls; shortfall() compares it with frames.
    done += got;
    return (int) got;
}

juce::String AudioInput::shortfall() const
{
    // A file is short when fewer frames arrived than expected, or when an Ogg stream lacks its
    // end.
    const bool cut = (frames >= 0 && done < frames) || endMissing;

    if (! cut && readError.isEmpty())
        return {};

    // With 240000 frames expected, 49989 read and no error, this gives "ends after 49989 of 240000
    // frames (the file is cut short)". An Ogg stream without its end gives "ends after N frames,
    // without its stream's end" instead.
    return "ends after " + juce::String (done)
           + (frames >= 0 && ! endMissing ? " of " + juce::String (frames) + " frames"
                                          : juce::String (" frames, without its stream's end"))
           + (readError.isNotEmpty() ? " (" + readError + ")" : juce::String (" (the file is cut short)"));
}

int AudioInput::command (int commandId, void* data, int size) { return sf_command (handle, commandId, data, size); }
const char* AudioInput::text (int stringType) { return sf_get_string (handle, stringType); }

// --- writing ------------------------------------------------------------------------------------

AudioOutput::AudioOutput (ByteSink& s, const OutputFormat& f, int channels, double sampleRate)
    : sink (s), format (f), numChannels (channels)
{
    SF_INFO info {};
    info.format = format.libraryFormat;
    info.channels = channels;
    // libsndfile takes an integer rate, so 44100.4 becomes 44100.
    info.samplerate = juce::roundToInt (sampleRate);
    {
        const std::scoped_lock lock (openFailureMutex());
        // The sink is the user pointer that every sinkIo callback casts back, so it must outlive
        // this object.
        handle = sf_open_virtual (&sinkIo, SFM_WRITE, &info, &sink);

        if (handle == nullptr)
        {
            // The sink's own failure text, when it has one, takes precedence over libsndfile's
            // global reason.
            const auto reason = sink.failure().isNotEmpty() ? sink.failure() : libraryError (nullptr);
            fileError ("cannot write " + format.name + ": " + reason);
        }
    }

    // A float WAV's PEAK chunk holds the time of writing; without it a render is reproducible
    // byte for byte.
    sf_command (handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    // A negative mode or level leaves the encoder's default in place.
    if (format.bitrateMode >= 0)
        sf_command (handle, SFC_SET_BITRATE_MODE, &format.bitrateMode, sizeof (format.bitrateMode));

    // sf_command returns zero when the encoder rejects the level.
    if (format.compressionLevel >= 0.0
        && ! sf_command (handle, SFC_SET_COMPRESSION_LEVEL, &format.compressionLevel, sizeof (format.compressionLevel)))
        fileError ("the " + format.name + " encoder refused --quality " + format.qualityText);

    for (int ch = 0; ch < channels; ++ch)
        dithers.emplace_back (0x6d2b79f5u * (juce::uint32) (ch + 1));
}

AudioOutput::~AudioOutput()
{
    if (handle != nullptr)
        sf_close (handle);
}

void AudioOutput::failIfSinkFailed()
{
    if (sink.failure().isNotEmpty())
        fileError ("writing the " + format.name + " output failed: " + sink.failure());
}

void AudioOutput::write (const juce::AudioBuffer<double>& buffer, int numFrames)
{
    const auto count = (size_t) numFrames * (size_t) numChannels;
    sf_count_t written = 0;

    if (format.depth.kind == SampleDepth::Kind::integer)
    {
        // Rounded to the file's depth (after dither, where asked) and limited to full scale here,
        // then handed over left-justified in 32 bits as libsndfile's int interface expects.
        const auto bits = format.depth.bits;
        // For 16 bits, scale is 32768 and shift is 16: a sample of 0.5 becomes 16384 and is sent
        // as 16384 × 65536, while 1.0 gives 32768 and is limited to 32767.
        const auto scale = std::ldexp (1.0, bits - 1);
        const auto shift = 32 - bits;
        ints.resize (count);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* src = buffer.getReadPointer (ch);
            auto& dither = dithers[(size_t) ch];

            for (int i = 0; i < numFrames; ++i)
            {
                const auto x = src[i] * scale + (format.dither ? dither.next() : 0.0);
                // NaN or infinity is written as silence rather than converted.
                const auto q = std::isfinite (x) ? juce::jlimit (-scale, scale - 1.0, std::round (x)) : 0.0;
                // The product is formed in 64 bits, so negative values and a 32-bit depth (shift
                // 0, values up to 2147483647) stay in range before narrowing to int.
                ints[(size_t) i * (size_t) numChannels + (size_t) ch] =
                    (int) ((juce::int64) q * ((juce::int64) 1 << shift));
            }
        }

        written = sf_writef_int (handle, ints.data(), numFrames);
    }
    else
    {
        // Non-integer depths are passed as doubles, and libsndfile converts them to the file's
        // encoding.
        doubles.resize (count);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* src = buffer.getReadPointer (ch);

            for (int i = 0; i < numFrames; ++i)
                doubles[(size_t) i * (size_t) numChannels + (size_t) ch] = src[i];
        }

        written = sf_writef_double (handle, doubles.data(), numFrames);
    }

    // Checked before the frame count, so a sink error is reported with its own reason rather than
    // libsndfile's.
    failIfSinkFailed();

    if (written != numFrames || sf_error (handle) != SF_ERR_NO_ERROR)
        fileError ("writing the " + format.name + " output failed: " + libraryError (handle));
}

void AudioOutput::close()
{
    // The handle is cleared before anything can throw, so the destructor never closes it a second
    // time.
    auto* closing = std::exchange (handle, nullptr);
    const auto result = closing != nullptr ? sf_close (closing) : 0;
    // Closing flushes the final header and encoder output, so sink failures can first appear here.
    // The destructor closes without reporting anything.
    failIfSinkFailed();

    if (result != 0)
        fileError ("finishing the " + format.name
                   + " output failed: " + juce::String::fromUTF8 (sf_error_number (result)));
}

int AudioOutput::command (int commandId, void* data, int size) { return sf_command (handle, commandId, data, size); }

// sf_set_string returns zero on success.
bool AudioOutput::setString (int stringType, const char* text) { return sf_set_string (handle, stringType, text) == 0; }

juce::File fileArgument (const juce::String& path)
{
    // A relative path resolves against the working directory; an absolute one is returned
    // unchanged.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace cli
