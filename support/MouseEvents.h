#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mouseevents
{
// A mouse event at `position` in `component`, from the main mouse source, as the framework would
// deliver it to the component's mouse callbacks.
inline juce::MouseEvent at (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = {},
                            int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             clicks,
             false };
}
} // namespace mouseevents
