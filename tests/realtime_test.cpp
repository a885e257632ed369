#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
using helpers::setPlain;
using Processor = DazuviVizirProcessor;
using ScopedHeapCounter = alloccount::ScopedAllocationCounter;

// Every value the audio thread publishes for the editor can be read while it is written.
template <typename Field>
constexpr bool lockFree = std::remove_reference_t<Field>::is_always_lock_free;

static_assert (lockFree<decltype (std::declval<Processor&>().outRms)>);
static_assert (lockFree<decltype (std::declval<Processor&>().outPeakL)>);
static_assert (lockFree<decltype (std::declval<Processor&>().outPeakR)>);
static_assert (lockFree<decltype (std::declval<Processor&>().bandGainDb[0])>);
static_assert (lockFree<decltype (std::declval<Processor&>().bandLevelDb[0])>);
static_assert (lockFree<decltype (std::declval<AnalyzerRing&>().data[0])>);
static_assert (lockFree<decltype (std::declval<AnalyzerRing&>().writePos)>);

std::size_t allocationsIn (Processor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    ScopedHeapCounter counter;
    p.processBlock (buffer, midi);
    return counter.count();
}
} // namespace

TEST (Realtime, HeapCounterSeesBothKindsOfAllocation)
{
    {
        ScopedHeapCounter counter;
        auto* allocated = new std::vector<float> (16);
        delete allocated;
        EXPECT_GE (counter.count(), 1u);
    }
    {
        ScopedHeapCounter counter;
        juce::AudioBuffer<float> buffer (2, 64);
        EXPECT_GE (counter.count(), 1u);
    }
}

// processBlock never allocates: any block size (shorter than, equal to and longer than the
// prepared size), every stage count, mono and stereo, power on and off, while parameters move,
// and when a non-finite sample makes the engine clear its state.
TEST (Realtime, ProcessBlockNeverAllocates)
{
    constexpr int prepared = 512;
    const int blockSizes[] { 1, 7, 32, 33, 100, 511, 512, 513, 1024, 4096 };

    for (int channels : { 1, 2 })
        for (int stack = 0; stack < 3; ++stack)
        {
            Processor p;
            setPlain (p, "stack", (float) stack);
            p.prepareToPlay (48000.0, prepared);

            for (int size : blockSizes)
            {
                SCOPED_TRACE (testing::Message() << channels << " channels, stack " << stack << ", block " << size);
                juce::AudioBuffer<float> buffer (channels, size);
                testsignals::fillMusicLike (buffer, 48000.0);

                EXPECT_EQ (allocationsIn (p, buffer), 0u);

                // Moving parameters start the smoothed ramps and band fades.
                setPlain (p, "in", (float) (size % 13));
                setPlain (p, "mix", 50.0f + (float) (size % 50));
                setPlain (p, "M_on", size % 2 == 0 ? 0.0f : 1.0f);
                setPlain (p, "xlo", 40.0f + (float) (size % 300));
                testsignals::fillMusicLike (buffer, 48000.0);
                EXPECT_EQ (allocationsIn (p, buffer), 0u);

                buffer.setSample (0, size / 2, std::numeric_limits<float>::quiet_NaN());
                EXPECT_EQ (allocationsIn (p, buffer), 0u);

                setPlain (p, "power", 0.0f);
                testsignals::fillMusicLike (buffer, 48000.0);
                EXPECT_EQ (allocationsIn (p, buffer), 0u);
                setPlain (p, "power", 1.0f);
            }
        }
}

TEST (Realtime, UnpreparedProcessBlockNeverAllocates)
{
    Processor p;
    juce::AudioBuffer<float> buffer (2, 1024);
    testsignals::fillMusicLike (buffer, 48000.0);
    EXPECT_EQ (allocationsIn (p, buffer), 0u);
}
