#include "AudioFiles.h"

#include "Arguments.h"

namespace cli
{
namespace
{
bool looksLikeFlac (const juce::File& file)
{
    char magic[4] {};
    juce::FileInputStream in (file);
    return file.hasFileExtension ("flac")
           || (in.openedOk() && in.read (magic, 4) == 4 && std::memcmp (magic, "fLaC", 4) == 0);
}
} // namespace

void registerAudioFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
}

std::unique_ptr<juce::AudioFormatReader> openAudioInput (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (! file.existsAsFile())
        fileError ("cannot read " + file.getFullPathName() + ": no such file");

    if (looksLikeFlac (file))
        fileError (file.getFullPathName() + " is FLAC, which vozuzi does not read (WAV and AIFF only): "
                   "convert it to WAV first");

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        fileError ("cannot read " + file.getFullPathName() + ": not a readable WAV or AIFF file");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        fileError (file.getFullPathName() + " has " + juce::String (reader->numChannels)
                   + " channels; vozuzi reads mono and stereo files only");

    return reader;
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace cli
