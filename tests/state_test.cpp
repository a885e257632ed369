#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using helpers::bytesOf;
using helpers::restore;
using helpers::save;
using helpers::setPlain;
using Values = std::vector<std::pair<const char*, double>>;

const juce::Identifier paramType ("PARAM");

float plain (DazuviVizirProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

juce::MemoryBlock blockOf (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;

    for (auto b : bytes)
    {
        const auto byte = (char) b;
        block.append (&byte, 1);
    }

    return block;
}

juce::ValueTree parse (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

// The "value" stored for a parameter in a state tree; void when there is none.
juce::var storedValue (const juce::ValueTree& tree, const char* id)
{
    return tree.getChildWithProperty ("id", id).getProperty ("value");
}

// A parameter tree as it is saved, holding only the given values.
juce::ValueTree liveTree (const Values& values)
{
    juce::ValueTree tree ("DazuviVizir");

    for (const auto& [id, value] : values)
    {
        juce::ValueTree child (paramType);
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

juce::ValueTree rootTree (juce::var isB, std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree root ("VCRoot");

    if (! isB.isVoid())
        root.setProperty ("isB", isB, nullptr);

    for (const auto& child : children)
        root.appendChild (child, nullptr);

    return root;
}

// Slot A stored with "depth" 120 and "time" 50, slot B live with "depth" 130.
void useBothSlots (DazuviVizirProcessor& p)
{
    setPlain (p, "depth", 120.0f);
    setPlain (p, "time", 50.0f);
    p.toggleAB();
    setPlain (p, "depth", 130.0f);
}

const Values untouchedLive { { "depth", 130.0 }, { "time", 50.0 } };
const Values untouchedStored { { "depth", 120.0 }, { "time", 50.0 } };

void expectLive (DazuviVizirProcessor& p, const Values& values)
{
    for (const auto& [id, value] : values)
        EXPECT_NEAR (plain (p, id), value, 1.0e-4) << "live " << id;
}

void expectStored (const juce::ValueTree& slot, const Values& values)
{
    for (const auto& [id, value] : values)
    {
        const auto stored = storedValue (slot, id);
        ASSERT_FALSE (stored.isVoid()) << "stored " << id;
        EXPECT_NEAR ((double) stored, value, 1.0e-4) << "stored " << id;
    }
}

// Every parameter holds a finite value inside its range, and the host sees a normalised value
// in 0...1.
void expectSaneParameters (DazuviVizirProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto value = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end)
            << ranged->getParameterID() << " = " << value;
        EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f) << ranged->getParameterID();
    }
}
} // namespace

TEST (State, FreshSaveHoldsOneParameterTreeWithTheDefaults)
{
    DazuviVizirProcessor p;
    const auto root = parse (save (p));

    ASSERT_TRUE (root.hasType ("VCRoot"));
    ASSERT_TRUE (root.hasProperty ("isB"));
    EXPECT_FALSE ((bool) root["isB"]);
    ASSERT_EQ (root.getNumChildren(), 1);

    const auto live = root.getChild (0);
    EXPECT_TRUE (live.hasType ("DazuviVizir"));
    EXPECT_FALSE (live.hasProperty ("uiW"));
    EXPECT_FALSE (live.hasProperty ("uiH"));
    ASSERT_EQ (live.getNumChildren(), 22);

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto id = ranged->getParameterID();
        const auto child = live.getChildWithProperty ("id", id);
        ASSERT_TRUE (child.hasType ("PARAM")) << id;
        ASSERT_TRUE (child.hasProperty ("value")) << id;
        EXPECT_FLOAT_EQ ((float) child["value"], ranged->convertFrom0to1 (ranged->getDefaultValue())) << id;
    }
}

// Each scenario starts from a fresh processor (or one whose slots both hold settings), acts on
// it, and says which slot is live afterwards and what each slot holds. Afterwards the processor
// is saved, the save must describe the same state, and restoring it into a new instance and
// saving again must give the same bytes.
TEST (State, SnapshotAndRestoreScenarios)
{
    enum Start
    {
        fresh,
        bothSlots
    };
    using Action = std::function<void (DazuviVizirProcessor&)>;

    auto restoreTree = [] (juce::ValueTree tree) {
        return [tree] (DazuviVizirProcessor& p) { restore (p, bytesOf (tree)); };
    };

    juce::Random random (7);
    juce::MemoryBlock noise;
    for (int i = 0; i < 600; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        noise.append (&byte, 1);
    }

    // A save made while slot B was live: A holds "depth" 150, B holds "depth" 60.
    juce::MemoryBlock savedWithBLive;
    {
        DazuviVizirProcessor other;
        setPlain (other, "depth", 150.0f);
        other.toggleAB();
        setPlain (other, "depth", 60.0f);
        savedWithBLive = save (other);
    }

    const struct Scenario
    {
        const char* name;
        Start start;
        Action act;
        bool isB;
        bool hasSnapshot;
        Values live, stored;
    } scenarios[] {
        { "A/B once changes nothing but the slot",
          fresh,
          [] (auto& p) { p.toggleAB(); },
          true,
          true,
          { { "depth", 100 } },
          { { "depth", 100 } } },
        { "A/B, depth 150, A/B brings back the first slot",
          fresh,
          [] (auto& p) {
        p.toggleAB();
        setPlain (p, "depth", 150);
        p.toggleAB();
         },
          false,
          true,
          { { "depth", 100 } },
          { { "depth", 150 } } },
        { "a third A/B brings back 150",
          fresh,
          [] (auto& p) {
        p.toggleAB();
        setPlain (p, "depth", 150);
        p.toggleAB();
        p.toggleAB();
         },
          true,
          true,
          { { "depth", 150 } },
          { { "depth", 100 } } },
        { "COPY stores the live settings",
          fresh,
          [] (auto& p) {
        setPlain (p, "depth", 150);
        p.copyToOtherSlot();
         },
          false,
          true,
          { { "depth", 150 } },
          { { "depth", 150 } } },
        { "COPY then A/B changes no value",
          fresh,
          [] (auto& p) {
        setPlain (p, "depth", 150);
        p.copyToOtherSlot();
        p.toggleAB();
         },
          true,
          true,
          { { "depth", 150 } },
          { { "depth", 150 } } },
        { "restoring a save made with B live",
          fresh,
          [&] (auto& p) { restore (p, savedWithBLive); },
          true,
          true,
          { { "depth", 60 } },
          { { "depth", 150 } } },
        { "a bare parameter tree sets the values and keeps the slots",
          bothSlots,
          restoreTree (liveTree ({ { "depth", 42 }, { "mix", 70 } })),
          true,
          true,
          { { "depth", 42 }, { "mix", 70 }, { "time", 100 } },
          untouchedStored },
        { "random bytes change nothing", bothSlots, [&] (auto& p) { restore (p, noise); }, true, true, untouchedLive,
          untouchedStored },
        { "an empty block changes nothing", bothSlots,
          [] (auto& p) {
        p.setStateInformation ("", 0);
        p.setStateInformation (nullptr, 0);
         },
          true, true, untouchedLive, untouchedStored },
        { "a tree of another type changes nothing", bothSlots,
          restoreTree (juce::ValueTree ("Other").setProperty ("isB", false, nullptr)), true, true, untouchedLive,
          untouchedStored },
        { "a missing parameter takes its default",
          bothSlots,
          restoreTree (rootTree (false, { liveTree ({ { "depth", 80 } }) })),
          false,
          false,
          { { "depth", 80 }, { "time", 100 } },
          {} },
        { "values out of range are limited and snapped",
          fresh,
          restoreTree (rootTree (false, { liveTree ({ { "depth", 999 },
                                                      { "xlo", 10 },
                                                      { "in", -30 },
                                                      { "time", 33.3333 },
                                                      { "xhi", 2500.4 },
                                                      { "stack", 7 },
                                                      { "mix", -5 },
                                                      { "L_on", 0.2 } }) })),
          false,
          false,
          { { "depth", 200 },
            { "xlo", 40 },
            { "in", -24 },
            { "time", 33.3 },
            { "xhi", 2500 },
            { "stack", 2 },
            { "mix", 0 },
            { "L_on", 0 } },
          {} },
        { "unknown ids are kept and do nothing",
          fresh,
          restoreTree (rootTree (false, { liveTree ({ { "depth", 90 }, { "bogus", 5 }, { "Depth", 1 } }) })),
          false,
          false,
          { { "depth", 90 } },
          {} },
        { "a root without children keeps the values and clears the snapshot",
          bothSlots,
          restoreTree (rootTree (true, {})),
          true,
          false,
          untouchedLive,
          {} },
        { "a root without a flag makes slot A live",
          bothSlots,
          restoreTree (rootTree ({}, { liveTree ({ { "depth", 70 } }), liveTree ({ { "depth", 71 } }) })),
          false,
          true,
          { { "depth", 70 } },
          { { "depth", 71 } } },
        { "a third child is ignored",
          fresh,
          restoreTree (rootTree (true, { liveTree ({ { "depth", 70 } }), liveTree ({ { "depth", 71 } }),
                                         liveTree ({ { "depth", 72 } }) })),
          true,
          true,
          { { "depth", 70 } },
          { { "depth", 71 } } },
        { "B live without a snapshot: A/B flips the flag and changes nothing",
          fresh,
          [] (auto& p) {
        restore (p, bytesOf (rootTree (true, { liveTree ({ { "depth", 70 } }) })));
        p.toggleAB();
         },
          false,
          true,
          { { "depth", 70 } },
          { { "depth", 70 } } },
        };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        DazuviVizirProcessor p;

        if (s.start == bothSlots)
            useBothSlots (p);

        s.act (p);

        EXPECT_EQ (p.isB, s.isB);
        ASSERT_EQ (p.otherSlot.isValid(), s.hasSnapshot);
        expectLive (p, s.live);
        expectSaneParameters (p);

        if (s.hasSnapshot)
            expectStored (p.otherSlot, s.stored);

        const auto saved = save (p);
        const auto root = parse (saved);
        EXPECT_EQ ((bool) root["isB"], s.isB);
        ASSERT_EQ (root.getNumChildren(), s.hasSnapshot ? 2 : 1);
        expectStored (root.getChild (0), s.live);

        if (s.hasSnapshot)
        {
            EXPECT_TRUE (root.getChild (1).isEquivalentTo (p.otherSlot));
        }

        DazuviVizirProcessor copy;
        restore (copy, saved);
        EXPECT_EQ (save (copy), saved);
    }
}

TEST (State, UnknownDataSurvivesARoundTrip)
{
    // The editor's size, a parameter this version does not know and a stray child are part of
    // the state: restoring and saving again must keep them, in both slots.
    auto live = liveTree ({ { "depth", 90 }, { "future", 3 } });
    live.setProperty ("uiW", 1500, nullptr).setProperty ("uiH", 800, nullptr);
    live.appendChild (juce::ValueTree ("Extra")
                          .setProperty ("note", "kept", nullptr)
                          .setProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 ("gr\xc3\xb6\xc3\x9f"
                                                                                                "e"))),
                                        1, nullptr),
                      nullptr);
    auto stored = live.createCopy().setProperty ("uiW", 1200, nullptr);

    DazuviVizirProcessor p;
    restore (p, bytesOf (rootTree (true, { live, stored })));
    EXPECT_EQ (plain (p, "depth"), 90.0f);

    const auto root = parse (save (p));
    ASSERT_EQ (root.getNumChildren(), 2);
    const auto savedLive = root.getChild (0);
    EXPECT_EQ ((int) savedLive["uiW"], 1500);
    EXPECT_EQ ((int) savedLive["uiH"], 800);
    EXPECT_EQ ((double) storedValue (savedLive, "future"), 3.0);
    EXPECT_EQ (savedLive.getChildWithName ("Extra")["note"].toString(), "kept");
    EXPECT_EQ ((int) savedLive.getChildWithName (
                   "Extra")[juce::Identifier (juce::String (juce::CharPointer_UTF8 ("gr\xc3\xb6\xc3\x9f"
                                                                                    "e")))],
               1);
    EXPECT_TRUE (root.getChild (1).isEquivalentTo (stored));

    // An A/B press exchanges the sizes along with the settings.
    p.toggleAB();
    EXPECT_EQ ((int) p.apvts.state["uiW"], 1200);
    EXPECT_EQ ((int) p.otherSlot["uiW"], 1500);
}

TEST (State, EveryParameterComesBackAfterARestore)
{
    // A validator's check: set every parameter to a random value, save, change them all again,
    // restore: every parameter has its saved value back.
    juce::Random random (3);
    DazuviVizirProcessor p;
    const auto& params = p.getParameters();

    auto plainValues = [&] {
        std::vector<float> values;
        for (auto* param : params)
            values.push_back (
                plain (p, dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID().toRawUTF8()));
        return values;
    };

    for (auto* param : params)
        param->setValueNotifyingHost (random.nextFloat());

    const auto savedValues = plainValues();
    const auto saved = save (p);

    for (auto* param : params)
        param->setValueNotifyingHost (random.nextFloat());

    ASSERT_NE (plainValues(), savedValues);
    restore (p, saved);
    EXPECT_EQ (plainValues(), savedValues);
}

// The restored values reach the audio: after a restore (or an A/B press) the engine processes
// with the new settings. The processor and an untouched twin process the same noise; the
// expectation is about the processor's output relative to its input or to the twin's.
TEST (State, RestoredValuesReachTheAudio)
{
    enum Expect
    {
        passesUnchanged,
        levelDrops24dB
    };
    using Action = std::function<void (DazuviVizirProcessor&)>;

    const struct
    {
        const char* name;
        Action apply;
        Expect expect;
    } cases[] {
        { "restore with power off",
          [] (auto& p) {
        restore (p, bytesOf (rootTree (false, { liveTree ({ { "power", 0 } }) })));
         },
          passesUnchanged },
        { "restore with mix 0",
          [] (auto& p) {
        restore (p, bytesOf (rootTree (false, { liveTree ({ { "mix", 0 } }) })));
         },
          passesUnchanged },
        { "bare tree with mix 0",
          [] (auto& p) {
        restore (p, bytesOf (liveTree ({ { "mix", 0 } })));
         },
          passesUnchanged },
        { "restore with output -24 dB",
          [] (auto& p) {
        restore (p, bytesOf (rootTree (false, { liveTree ({ { "out", -24 } }) })));
         },
          levelDrops24dB },
        { "A/B to a slot with power off",
          [] (auto& p) {
        restore (p, bytesOf (rootTree (false, { liveTree ({}), liveTree ({ { "power", 0 } }) })));
        p.toggleAB();
         },
          passesUnchanged },
        };

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DazuviVizirProcessor p, twin;
        juce::MidiBuffer midi;
        p.prepareToPlay (rate, blockSize);
        twin.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> input (2, blockSize), out (2, blockSize), twinOut (2, blockSize);

        auto processBoth = [&] (juce::int64 seed) {
            testsignals::fillPinkNoise (input, -20.0f, seed);
            out.makeCopyOf (input);
            twinOut.makeCopyOf (input);
            p.processBlock (out, midi);
            twin.processBlock (twinOut, midi);
        };

        for (int i = 0; i < 4; ++i)
            processBoth (i + 1);

        // At the defaults the engine changes the signal.
        ASSERT_GT (std::abs (out.getRMSLevel (0, 0, blockSize) - input.getRMSLevel (0, 0, blockSize)), 1.0e-3f);

        c.apply (p);

        // Past the 30 ms ramps of the smoothed gains and mix.
        for (int i = 0; i < 4; ++i)
            processBoth (i + 10);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (c.expect == passesUnchanged)
            {
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;
            }
            else
            {
                const auto ratioDb = juce::Decibels::gainToDecibels (out.getRMSLevel (ch, 0, blockSize)
                                                                     / twinOut.getRMSLevel (ch, 0, blockSize));
                EXPECT_NEAR (ratioDb, -24.0f, 0.01f) << "channel " << ch;
            }
        }
    }
}

// A stored "value" that is not a finite number must not reach a parameter: the parameter tree
// would hand a NaN to the parameter unchecked (its range limiting lets NaN through), the host
// would be told of a NaN and the next save would write it again. Such a value counts as
// missing, so the parameter takes its default, in the live slot and in the snapshot alike.
TEST (State, ValuesThatAreNotFiniteNumbersCountAsMissing)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    juce::MemoryBlock bytes ("\x01\x02", 2);

    const struct
    {
        const char* name;
        juce::var value;
        double depth; // expected, with 100 the default
    } cases[] {
        { "NaN", nan, 100 },
        { "+infinity", inf, 100 },
        { "-infinity", -inf, 100 },
        { "text", "abc", 100 },
        { "text of an infinite number", "1e999", 100 },
        { "binary data", bytes, 100 },
        { "an array", juce::Array<juce::var> { 1, 2 }, 100 },
        { "beyond the float range", 1.0e300, 200 },
        { "below the float range", -1.0e300, 0 },
        { "a number as text", "150", 150 },
        { "an int64", (juce::int64) 60, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto live = liveTree ({ { "mix", 50 } });
        for (auto id : { "depth", "power", "stack", "xhi" })
            live.appendChild (
                juce::ValueTree (paramType).setProperty ("id", id, nullptr).setProperty ("value", c.value, nullptr),
                nullptr);

        for (bool bare : { false, true })
        {
            DazuviVizirProcessor p;
            setPlain (p, "depth", 150.0f);
            setPlain (p, "power", 0.0f);
            setPlain (p, "stack", 2.0f);

            restore (p, bytesOf (bare ? live : rootTree (false, { live.createCopy(), live.createCopy() })));

            expectSaneParameters (p);
            EXPECT_FLOAT_EQ (plain (p, "depth"), (float) c.depth);
            EXPECT_FLOAT_EQ (plain (p, "mix"), 50.0f);

            if (std::equal_to<double> {}(c.depth, 100.0)) // every one of the four at its default
            {
                EXPECT_EQ (plain (p, "power"), 1.0f);
                EXPECT_EQ (plain (p, "stack"), 0.0f);
                EXPECT_EQ (plain (p, "xhi"), 2500.0f);
            }

            // The snapshot carries no such value either: switching to it gives the same.
            if (! bare)
            {
                p.toggleAB();
                expectSaneParameters (p);
                EXPECT_FLOAT_EQ (plain (p, "depth"), (float) c.depth);
            }

            // Nothing that is not a finite number is saved again.
            const auto root = parse (save (p));
            for (const auto& slot : root)
                for (const auto& child : slot)
                {
                    if (child.hasProperty ("value"))
                    {
                        EXPECT_TRUE (std::isfinite ((double) child["value"])) << child["id"].toString();
                    }
                }
        }
    }
}

// Blocks that the tree reader would trust to its cost: counts far beyond the data (a long loop
// or a huge allocation), deep nesting (the stack), and data it would misread. Each is refused
// as a whole: the processor stays as it was. Without the check before parsing, the first cases
// hang or exhaust memory, the deep ones overflow the stack and the rest restore a fragment.
TEST (State, HostileBlocksChangeNothing)
{
    using Bytes = std::initializer_list<int>;

    auto bytes = [] (std::initializer_list<Bytes> parts) {
        juce::MemoryBlock block;
        for (auto part : parts)
            block.append (blockOf (part).getData(), part.size());
        return block;
    };

    // Counts are written as a size byte (bit 7: negative) and that many little-endian bytes.
    const Bytes zero { 0 }, one { 1, 1 }, two { 1, 2 };
    const Bytes huge { 4, 0xff, 0xff, 0xff, 0x7f }; // 2^31 - 1
    const Bytes root { 'V', 'C', 'R', 'o', 'o', 't', 0 };
    const Bytes isB { 'i', 's', 'B', 0 };

    // Trees nested a hundred thousand deep: "VCRoot", then "x" trees with one child each.
    auto deep = bytes ({ root, zero, one });
    for (int i = 0; i < 100000; ++i)
        deep.append ("x\0\0\x01\x01", 5);
    deep.append ("x\0\0\0", 4);

    // A property holding arrays nested a hundred thousand deep.
    auto deepArray = bytes ({ root, one, isB });
    for (int i = 0; i < 100000; ++i)
        deepArray.append ("\x01\x03\x07\x01\x01", 5); // size 3, array marker, one element
    deepArray.append ("\0\0", 2);                     // an empty value, no children

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] {
        { "two billion properties", bytes ({ root, huge }) },
        { "two billion children", bytes ({ root, zero, huge }) },
        { "two billion children, one present", bytes ({ root, zero, huge, { 'x', 0, 0, 0 } }) },
        { "a two-gigabyte binary value", bytes ({ root, one, isB, huge, { 8, 0 }, zero }) },
        { "an array of two billion elements", bytes ({ root, one, isB, two, { 7 }, huge, zero }) },
        { "a string value longer than the block", bytes ({ root, one, isB, huge, { 5, 'a', 0 }, zero }) },
        { "an unknown value type longer than the block", bytes ({ root, one, isB, huge, { 99 }, zero }) },
        { "trees nested a hundred thousand deep", deep },
        { "arrays nested a hundred thousand deep", deepArray },
        { "a negative property count", bytes ({ root, { 0x81, 1 }, zero }) },
        { "the most negative count", bytes ({ root, zero, { 0x84, 0, 0, 0, 0x80 } }) },
        { "a count of five bytes", bytes ({ root, zero, { 5, 1, 0, 0, 0, 0 } }) },
        // The reader skips the value of a property without a name and reads on from there.
        { "an empty property name", bytes ({ root, one, zero, two, { 2 }, zero }) },
        // The reader stops at a child without a type and keeps the children before it.
        { "an empty child type", bytes ({ root, zero, two, { 'D', 0 }, zero, zero, zero, zero, zero }) },
        { "an unterminated type", bytes ({ { 'V', 'C', 'R', 'o', 'o', 't' } }) },
        // Names that are not valid UTF-8 are written back cut short and without their zero, so
        // that the next save would not restore: "0xC0 0x80" reads as a zero, "0xC1 0x81" is an
        // over-long "A", "0xC0 R" a lead byte without its continuation.
        { "a child type that is not valid UTF-8", bytes ({ root, zero, one, { 'A', 0xc0, 'R', 0 }, zero, zero }) },
        { "a property name that is not valid UTF-8", bytes ({ root, one, { 0xc0, 0x80, 0 }, zero, zero }) },
        { "an over-long name", bytes ({ root, zero, one, { 0xc1, 0x81, 0 }, zero, zero }) },
        { "a root whose counts are cut off", bytes ({ root }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DazuviVizirProcessor p;
        useBothSlots (p);
        const auto before = save (p);

        restore (p, c.block);

        EXPECT_EQ (save (p), before);
    }
}

// Nesting is limited to 64 levels (trees and array values). A bare parameter tree gets one
// level less, since its save puts it inside a root: whatever is restored can be saved and
// restored again.
TEST (State, NestingLimitLeavesRoomForTheSave)
{
    auto chain = [] (juce::ValueTree top, int levels) // top plus levels - 1 nested children
    {
        auto node = top;
        for (int i = 1; i < levels; ++i)
        {
            juce::ValueTree child ("x");
            node.appendChild (child, nullptr);
            node = child;
        }
        return top;
    };

    const struct
    {
        const char* name;
        juce::ValueTree tree;
        bool restored;
    } cases[] {
        { "bare tree, 63 levels", chain (liveTree ({ { "depth", 50 } }), 63), true },
        { "bare tree, 64 levels", chain (liveTree ({ { "depth", 50 } }), 64), false },
        { "root, 64 levels", rootTree (false, { chain (liveTree ({ { "depth", 50 } }), 63) }), true },
        { "root, 65 levels", rootTree (false, { chain (liveTree ({ { "depth", 50 } }), 64) }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DazuviVizirProcessor p;
        restore (p, bytesOf (c.tree));
        EXPECT_EQ (plain (p, "depth"), c.restored ? 50.0f : 100.0f);

        const auto saved = save (p);
        DazuviVizirProcessor copy;
        restore (copy, saved);
        EXPECT_EQ (save (copy), saved);
    }
}

TEST (State, ACutShortSaveChangesNothingAndTrailingBytesAreIgnored)
{
    DazuviVizirProcessor source;
    useBothSlots (source);
    setPlain (source, "mix", 40.0f);
    const auto saved = save (source);

    // Every proper prefix of a save is refused as a whole: the reader would restore a part.
    DazuviVizirProcessor p;
    setPlain (p, "depth", 10.0f);
    const auto before = save (p);

    for (size_t length = 1; length < saved.getSize(); ++length)
    {
        p.setStateInformation (saved.getData(), (int) length);
        ASSERT_EQ (save (p), before) << "restored from the first " << length << " bytes";
    }

    // Data after a complete tree, such as a wrapper's own, does not stop a restore.
    auto padded = saved;
    padded.append ("\0\0\0\0\x17garbage", 12);
    restore (p, padded);
    EXPECT_EQ (save (p), saved);
}
