// Fuzzes the saved-state restore: arbitrary bytes go to setStateInformation, and whatever it
// makes of them must behave like any other state afterwards. Besides the sanitisers' checks,
// every input must leave:
//   - every parameter finite and inside its range, and a normalised value in 0...1;
//   - a save that restores into a second processor and saves again to the same bytes;
//   - an A/B press that flips the flag, a second press that brings back every value, and a
//     COPY after which an A/B press changes no value;
//   - a save after all that which restores the same values, flag and snapshot.
// A broken rule aborts with a message, which libFuzzer reports as a crash.

#include "PluginProcessor.h"
#include "ProcessorHelpers.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
using helpers::bytesOf;
using helpers::restore;
using helpers::save;

void require (bool ok, const char* rule)
{
    if (! ok)
    {
        std::fprintf (stderr, "state fuzzer: broken rule: %s\n", rule);
        std::abort();
    }
}

std::vector<float> plainValues (DazuviVizirProcessor& p)
{
    std::vector<float> values;

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto value = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        const auto normalised = param->getValue();

        require (std::isfinite (value) && value >= range.start && value <= range.end, "parameter finite and in range");
        require (normalised >= 0.0f && normalised <= 1.0f, "normalised value in 0...1");
        values.push_back (value);
    }

    return values;
}

// One processor takes the inputs, a second one restores its saves. Both go back to the state
// of a fresh instance before each input, which a restore of a fresh instance's save does
// (the live values, no snapshot, slot A), much faster than building new processors.
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    DazuviVizirProcessor subject, replica;
    juce::MemoryBlock freshState = save (subject);

    void resetBoth()
    {
        restore (subject, freshState);
        restore (replica, freshState);
    }
};

Harness* harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness(); // lives until the process ends
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& h = *harness;
    auto& p = h.subject;
    h.resetBoth();

    p.setStateInformation (data, (int) size);
    const auto restoredValues = plainValues (p);

    const auto saved = save (p);
    restore (h.replica, saved);
    require (save (h.replica) == saved, "a restored save saves to the same bytes");

    const bool wasB = p.isB;
    p.toggleAB();
    plainValues (p);
    require (p.isB != wasB && p.otherSlot.isValid(), "A/B flips the flag and stores a snapshot");
    p.toggleAB();
    require (p.isB == wasB && plainValues (p) == restoredValues, "A/B twice brings back every value");

    p.copyToOtherSlot();
    p.toggleAB();
    require (plainValues (p) == restoredValues && p.isB != wasB, "COPY then A/B changes no value");

    const auto savedAgain = save (p);
    h.replica.setStateInformation (savedAgain.getData(), (int) savedAgain.getSize());
    require (plainValues (h.replica) == restoredValues, "a save restores the live values");
    require (h.replica.isB == p.isB, "a save restores the flag");
    require (bytesOf (h.replica.otherSlot) == bytesOf (p.otherSlot), "a save restores the snapshot");

    return 0;
}
