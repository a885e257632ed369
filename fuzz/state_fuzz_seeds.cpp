// Writes the seed corpus of state_fuzzer into a folder: saves of preset-like settings in one
// slot or both, bare parameter trees, and the odd shapes that a restore must handle. The same
// seeds on every run.
//
//   state_fuzz_seeds <folder>

#include "PluginProcessor.h"
#include "ProcessorHelpers.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
using helpers::bytesOf;
using helpers::save;

// Every parameter somewhere in its range, now and then at an end of it.
void randomise (DazuviVizirProcessor& p, juce::Random& random)
{
    // Pick 0 or 1 puts the normalised value at an end of the range and the other six picks give a
    // random value, so about one value in four lands on an end.
    for (auto* param : p.getParameters())
    {
        const auto pick = random.nextInt (8);
        param->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat());
    }
}

// The value is a var of any type, so a seed can hold a string or an int where a double would be
// usual.
juce::ValueTree param (const char* id, juce::var value)
{
    return juce::ValueTree ("PARAM").setProperty ("id", id, nullptr).setProperty ("value", value, nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
        return 1;

    int count = 0;
    // Files are named seed-000, seed-001 and so on in the order of the writes, and replaceWithData
    // overwrites a file of that name left from an earlier run.
    auto write = [&] (const juce::MemoryBlock& block) {
        folder.getChildFile (juce::String::formatted ("seed-%03d", count++))
            .replaceWithData (block.getData(), block.getSize());
    };

    // Every random draw below comes from this one generator in a fixed order, so adding or moving
    // a draw changes every seed after it.
    juce::Random random (1337);

    {
        DazuviVizirProcessor fresh;
        write (save (fresh));
    }

    // i = 0 gets a window size, i = 1 toggles to B, randomises it and also writes the bare tree,
    // and i = 2 copies to the other slot. In all, 1 fresh save, 24 saves and 8 bare trees are
    // followed by 6 odd shapes, giving 39 seeds.
    for (int i = 0; i < 24; ++i)
    {
        DazuviVizirProcessor p;
        randomise (p, random);

        // Widths land in 1000...2199 and heights in 560...1399, as nextInt (n) returns 0...n-1.
        if (i % 3 == 0)
            p.apvts.state.setProperty ("uiW", 1000 + random.nextInt (1200), nullptr)
                .setProperty ("uiH", 560 + random.nextInt (840), nullptr);

        if (i % 2 == 1)
        {
            p.toggleAB();
            randomise (p, random);
        }

        if (i % 8 == 2)
            p.copyToOtherSlot();

        write (save (p));

        if (i % 3 == 1)
            write (bytesOf (p.apvts.copyState()));
    }

    // Odd shapes.
    DazuviVizirProcessor p;
    randomise (p, random);
    const auto live = p.apvts.copyState();

    juce::ValueTree sparse ("DazuviVizir");
    sparse.appendChild (param (paramid::depth, 150.0), nullptr);
    sparse.appendChild (param (paramid::stack, 2), nullptr);
    sparse.appendChild (param ("unknown", 1.0), nullptr);
    sparse.appendChild (param (paramid::xlo, "120"), nullptr);
    sparse.appendChild (param (paramid::time, 1.0e9), nullptr);
    sparse.appendChild (
        juce::ValueTree ("Extra").setProperty ("list", juce::Array<juce::var> { 1, "two", 3.0 }, nullptr), nullptr);
    write (bytesOf (sparse));

    // isB is left off when the var is void, and each child is deep-copied, so one tree can appear
    // several times, as live does twice below.
    auto root = [] (juce::var isB, std::initializer_list<juce::ValueTree> children) {
        juce::ValueTree tree ("VCRoot");

        if (! isB.isVoid())
            tree.setProperty ("isB", isB, nullptr);

        for (const auto& child : children)
            tree.appendChild (child.createCopy(), nullptr);

        return tree;
    };

    write (bytesOf (root (true, {})));
    write (bytesOf (root ({}, { sparse })));
    write (bytesOf (root (true, { sparse, live })));
    write (bytesOf (root (1, { live, sparse, live })));
    write (bytesOf (root (false, { juce::ValueTree ("Other"), live })));

    std::printf ("%d seeds in %s\n", count, folder.getFullPathName().toRawUTF8());
    return 0;
}
