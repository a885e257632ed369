#pragma once

#include <juce_core/juce_core.h>

// The subcommands of the vozuzi tool. Each takes the arguments after its name, returns the exit
// code and throws cli::Error for anything that stops it.
namespace cli
{
int runRender (const juce::StringArray& args);
int runSnapshot (const juce::StringArray& args);
int runInfo (const juce::StringArray& args);
int runMeasure (const juce::StringArray& args);
int runBench (const juce::StringArray& args);

// Standard output and standard error, written as UTF-8.
void printOut (const juce::String& text);
void printErr (const juce::String& text);

// The versions of the libraries the tool runs with: "libsndfile-1.2.0, libebur128 1.2.6".
juce::String libraryVersions();
} // namespace cli
