/*
 * Carries a render's metadata from input to output through libsndfile. readMetadata collects the
 * non-empty text tags, loop points, cue points and broadcast data that the input reports.
 * writeMetadata sets on the output only what holdsOf says the output's container keeps, and names
 * everything else as lost. Blocks is defined only here, so the header needs no libsndfile types.
 * Its members stay empty unless the input had them, which is what isEmpty tests.
 */
#include "Metadata.h"

#include "AudioFiles.h"

#include <sndfile.h>

#include <optional>

namespace cli
{
namespace
{
// The most cue points libsndfile reads from a file.
constexpr int maxCues = 2500;
using CueList = SF_CUES_VAR (maxCues);
using BroadcastInfo = SF_BROADCAST_INFO_VAR (16000); // libsndfile takes less than 16 KiB

// Pairs a libsndfile string type with the name used in "lost" messages.
struct StringTag
{
    int type;
    const char* name;
};

// readMetadata reads the tags in this order, and tagName looks them up here.
constexpr StringTag stringTags[] {
    { SF_STR_TITLE, "Title" },   { SF_STR_COPYRIGHT, "Copyright" }, { SF_STR_SOFTWARE, "Software" },
    { SF_STR_ARTIST, "Artist" }, { SF_STR_COMMENT, "Comment" },     { SF_STR_DATE, "Date" },
    { SF_STR_ALBUM, "Album" },   { SF_STR_LICENSE, "License" },     { SF_STR_TRACKNUMBER, "Track number" },
    { SF_STR_GENRE, "Genre" },
};

// What libsndfile writes of each kind of metadata into each container, as its writers do (1.2):
// it accepts every kind for every format and drops silently what a format's writer has no chunk for.
struct Holds
{
    std::vector<int> strings;
    bool loops = false, cues = false, broadcast = false;
};

Holds holdsOf (int libraryFormat)
{
    const std::vector<int> all { SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST,      SF_STR_COMMENT,
                                 SF_STR_DATE,  SF_STR_ALBUM,     SF_STR_LICENSE,  SF_STR_TRACKNUMBER, SF_STR_GENRE };

    // Masks off subtype and byte order, so an AIFF opened with SF_ENDIAN_BIG matches the AIFF
    // case.
    switch (libraryFormat & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            // RF64 files come out of libsndfile without their smpl and cue chunks.
            return { { SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE,
                       SF_STR_ALBUM, SF_STR_TRACKNUMBER, SF_STR_GENRE },
                     (libraryFormat & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64,
                     (libraryFormat & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64,
                     true };
        // AIFF's INST chunk is read but no longer written by libsndfile, and with loops set it
        // writes no markers either: an AIFF output keeps the markers only.
        case SF_FORMAT_AIFF:
            // Six text tags and the markers (cues) are kept; loops and bext are reported lost.
            return { { SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE },
                     false,
                     true,
                     false };
        case SF_FORMAT_FLAC:
        // Ogg covers both Vorbis and Opus because they share this major format. All ten tags are
        // kept, but no loops, cues or bext.
        case SF_FORMAT_OGG: return { all };
        case SF_FORMAT_MPEG:
            return { { SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_DATE, SF_STR_COMMENT, SF_STR_TRACKNUMBER,
                       SF_STR_GENRE } };
        // Any other major format keeps nothing, so every item present is reported lost.
        default: return {};
    }
}

const char* tagName (int type)
{
    for (const auto& tag : stringTags)
        if (tag.type == type)
            return tag.name;

    // Only reached for a type outside stringTags.
    return "text";
}
} // namespace

struct FileMetadata::Blocks
{
    std::optional<SF_INSTRUMENT> instrument;
    std::unique_ptr<CueList> cues;
    std::unique_ptr<BroadcastInfo> broadcast;
};

// Blocks is always allocated here, so the other members can dereference it without checking.
FileMetadata::FileMetadata() : blocks (std::make_unique<Blocks>()) {}
FileMetadata::~FileMetadata() = default;
FileMetadata::FileMetadata (FileMetadata&&) noexcept = default;
FileMetadata& FileMetadata::operator= (FileMetadata&&) noexcept = default;

bool FileMetadata::isEmpty() const
{
    return strings.empty() && ! blocks->instrument.has_value() && blocks->cues == nullptr
           && blocks->broadcast == nullptr;
}

FileMetadata readMetadata (AudioInput& input)
{
    FileMetadata metadata;

    for (const auto& tag : stringTags)
        if (const auto* text = input.text (tag.type); text != nullptr && *text != 0)
            metadata.strings.emplace_back (tag.type, text);

    SF_INSTRUMENT instrument {};

    // An instrument chunk without loops is dropped, since loops are all writeMetadata carries from
    // it.
    if (input.command (SFC_GET_INSTRUMENT, &instrument, sizeof (instrument)) == SF_TRUE && instrument.loop_count > 0)
        metadata.blocks->instrument = instrument;

    juce::uint32 cueCount = 0;

    // Asks for the count first and fetches the list only when it is non-zero. A list that comes
    // back with cue_count 0 is also dropped.
    if (input.command (SFC_GET_CUE_COUNT, &cueCount, sizeof (cueCount)) == SF_TRUE && cueCount > 0)
    {
        auto cues = std::make_unique<CueList>();

        // The buffer always holds maxCues entries, whatever the count was.
        if (input.command (SFC_GET_CUE, cues.get(), sizeof (CueList)) == SF_TRUE && cues->cue_count > 0)
            metadata.blocks->cues = std::move (cues);
    }

    // Allocated on every call and kept only when the library reports broadcast data.
    auto broadcast = std::make_unique<BroadcastInfo>();

    if (input.command (SFC_GET_BROADCAST_INFO, broadcast.get(), sizeof (BroadcastInfo)) == SF_TRUE)
        metadata.blocks->broadcast = std::move (broadcast);

    return metadata;
}

juce::StringArray writeMetadata (AudioOutput& output, const OutputFormat& format, const FileMetadata& metadata)
{
    const auto holds = holdsOf (format.libraryFormat);
    juce::StringArray lost;

    for (const auto& [type, text] : metadata.strings)
    {
        // The && stops setString from being called for a type the format drops. A type the format
        // keeps but setString refuses is also reported lost.
        const bool kept = std::find (holds.strings.begin(), holds.strings.end(), type) != holds.strings.end()
                          && output.setString (type, text.c_str());

        if (! kept)
            lost.add ("the tag \"" + juce::String (tagName (type)) + "\"");
    }

    auto& blocks = *metadata.blocks;

    // Same pattern: the command is sent only when the format keeps loops. A refused command also
    // counts as lost.
    if (blocks.instrument.has_value()
        && ! (holds.loops
              && output.command (SFC_SET_INSTRUMENT, &*blocks.instrument, sizeof (SF_INSTRUMENT)) == SF_TRUE))
        lost.add ("loop points");

    if (blocks.cues != nullptr
        && ! (holds.cues && output.command (SFC_SET_CUE, blocks.cues.get(), sizeof (CueList)) == SF_TRUE))
        lost.add ("cue points");

    if (blocks.broadcast != nullptr
        && ! (holds.broadcast
              && output.command (SFC_SET_BROADCAST_INFO, blocks.broadcast.get(), sizeof (BroadcastInfo)) == SF_TRUE))
        lost.add ("broadcast data (bext)");

    // Empty when everything present was kept.
    return lost;
}
} // namespace cli
