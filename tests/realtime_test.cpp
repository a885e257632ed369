#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>

#include <limits>
#include <type_traits>
#include <vector>

//==============================================================================
// The shared allocation counter sees operator new. JUCE's own containers (HeapBlock, and so
// AudioBuffer) allocate with malloc directly, so this executable also interposes glibc's
// malloc family and counts those calls on the current thread. In a sanitizer build the
// sanitizer's runtime owns the malloc family, and its allocation hook counts them instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VOZUZI_SANITIZER_OWNS_MALLOC 1
#endif

#ifndef VOZUZI_SANITIZER_OWNS_MALLOC
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
}
#endif

namespace
{
thread_local bool countingMallocs = false;
thread_local std::size_t mallocCount = 0;

void noteMalloc() noexcept
{
    if (countingMallocs)
        ++mallocCount;
}
} // namespace

#ifndef VOZUZI_SANITIZER_OWNS_MALLOC
extern "C"
{
void* malloc (std::size_t size)
{
    noteMalloc();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteMalloc();
    return __libc_calloc (count, size);
}

void* realloc (void* ptr, std::size_t size)
{
    noteMalloc();
    return __libc_realloc (ptr, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteMalloc();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteMalloc();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteMalloc();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}
}
#else
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                           void (*) (const volatile void*));

[[maybe_unused]] static const int mallocHookInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, std::size_t) { noteMalloc(); }, [] (const volatile void*) {});
#endif

namespace
{
using Processor = DazuviVizirProcessor;

// Counts both operator new and the malloc family while alive.
struct ScopedHeapCounter
{
    ScopedHeapCounter() : startMallocs (mallocCount), wasCounting (countingMallocs) { countingMallocs = true; }
    ~ScopedHeapCounter() { countingMallocs = wasCounting; }
    std::size_t count() const { return newCounter.count() + (mallocCount - startMallocs); }

    alloccount::ScopedAllocationCounter newCounter;
    std::size_t startMallocs;
    bool wasCounting;
};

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

void setPlain (Processor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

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
