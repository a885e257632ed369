#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The metadata a render carries from its input to its output: text tags (WAV LIST/INFO, AIFF text
// chunks, FLAC/Ogg/Opus comments, MP3 ID3), loop points (WAV smpl), cue points (WAV cue, AIFF
// markers) and broadcast data (WAV bext), all through libsndfile.
namespace cli
{
class AudioInput;
class AudioOutput;
struct OutputFormat;

struct FileMetadata
{
    FileMetadata();
    ~FileMetadata();
    FileMetadata (FileMetadata&&) noexcept;
    FileMetadata& operator= (FileMetadata&&) noexcept;

    std::vector<std::pair<int, std::string>> strings; // libsndfile's SF_STR_* type and the text
    struct Blocks;
    std::unique_ptr<Blocks> blocks; // instrument (loops), cues, broadcast data: present ones only

    bool isEmpty() const;
};

FileMetadata readMetadata (AudioInput&);

// Sets on the output, before its first sample, what its format holds of the metadata, and returns
// the names of what it cannot hold ("loop points", "the tag \"Copyright\""), for one message.
juce::StringArray writeMetadata (AudioOutput&, const OutputFormat&, const FileMetadata&);
} // namespace cli
