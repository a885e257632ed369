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

// Standard output and standard error, written through std streams as UTF-8.
void printOut (const juce::String& text);
void printErr (const juce::String& text);
} // namespace cli
