#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reading the audio files the tool accepts: WAV and AIFF, mono or stereo. FLAC is not available
// (the plug-in's shared code is built without libFLAC), and such a file gets its own message.
namespace cli
{
// A format manager that knows WAV (the default) and AIFF.
void registerAudioFormats (juce::AudioFormatManager&);

// Opens a mono or stereo WAV or AIFF file; throws cli::Error with a clear message otherwise.
std::unique_ptr<juce::AudioFormatReader> openAudioInput (juce::AudioFormatManager&, const juce::File&);

// A path given on the command line, relative to the working directory.
juce::File fileArgument (const juce::String& path);
} // namespace cli
