#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The plug-in's parameters as LV2 control ports: one input control port per parameter, in the
// processor's parameter order, after the framework's own ports. Used by the LV2 wrapper at run
// time (lv2/Lv2Wrapper.cpp) and when the bundle's metadata is written at build time.
namespace lv2wrapper
{
struct ControlPort
{
    enum class Kind
    {
        continuous,
        toggle, // a switch: 0 or 1
        choice  // a whole number 0 .. choices.size() - 1
    };

    juce::RangedAudioParameter* parameter = nullptr;
    juce::String symbol; // the parameter's ID
    juce::String name;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    Kind kind = Kind::continuous;
    juce::StringArray choices;
    juce::String unit; // an LV2 unit of the units: namespace ("db", "pc", "hz"), or empty
    bool logarithmic = false;

    // The parameter's value in its own units (hertz, decibels, percent, choice index, 0 or 1).
    float plainValue() const noexcept { return parameter->convertFrom0to1 (parameter->getValue()); }

    // Sets the parameter from a value in its own units, limited to its range, and notifies its
    // listeners (the framework's wrappers do the same on the audio thread).
    void setPlainValue (float value) const { parameter->setValueNotifyingHost (parameter->convertTo0to1 (value)); }
};

// Ardour's self-automation extension (see lv2/Lv2Wrapper.cpp).
constexpr auto ardourAutomate = "http://ardour.org/lv2/automate#";

// The ports for a processor's parameters. Every parameter must be a ranged one with an ID.
std::vector<ControlPort> describeControlPorts (juce::AudioProcessor& processor);

// The framework's LV2 ports come first: the audio inputs and outputs, then the event input and
// output, latency, free-wheeling and enabled (the order of its port kinds). The control ports
// follow them.
struct FrameworkPorts
{
    explicit FrameworkPorts (const juce::AudioProcessor& processor)
        : numAudio (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels())
    {}

    int eventOutput() const noexcept { return numAudio + 1; }
    int firstControlPort() const noexcept { return numAudio + 5; }

    int numAudio;
};

// Rewrites the framework's dsp.ttl for the control ports: its parameter descriptions and their
// patch:writable and patch:readable lists are left out (the parameters are ports now, and a host
// would otherwise show each twice), its event ports get the symbols "events_in" and "events_out"
// (the parameter IDs "in" and "out" are port symbols now), and the control ports are added after
// its own ports. The event output and the control ports are declared to Ardour's self-automation
// extension. Fails, changing nothing, if the text is not of the shape this expects.
juce::Result addControlPortsToDspTtl (juce::String& dspTtl, const std::vector<ControlPort>& ports,
                                      const FrameworkPorts& frameworkPorts);

// Declares in the framework's ui.ttl that the editor uses the host's ui:touch feature, with which
// it marks the start and end of a change gesture on a control port.
juce::Result addTouchToUiTtl (juce::String& uiTtl);

// A number as Turtle reads it: the shortest text that reads back as the same float, with a
// decimal point ("100.0", "88.3", "-12.0").
juce::String turtleNumber (float value);
} // namespace lv2wrapper
