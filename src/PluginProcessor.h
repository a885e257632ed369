#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>

namespace eqmath
{
// The one formatter of frequencies for display: "12.0 kHz", "2.50 kHz", "120 Hz", "88.3 Hz".
juce::String freqToText (double hz);

// Reads a typed frequency: "1.2k" -> 1200, "150hz" -> 150. Every character other than digits
// and '.' is dropped (a minus sign included); a 'k' anywhere multiplies by 1000.
float textToFreq (const juce::String& text);
} // namespace eqmath

// Recent output samples (mono mix) for the editor's spectrum analyser. The audio thread is the
// only writer; the editor copies from it on its timer without a lock, so every slot and the
// write index are lock-free atomics accessed with relaxed ordering.
struct AnalyzerRing
{
    static constexpr int size = 8192;
    static constexpr int mask = size - 1;

    std::atomic<float> data[size] {};
    std::atomic<int> writePos { 0 };
};

// Four samples processed side by side, one per lane; inlined, the compiler keeps them in one
// vector register. Every operation is done lane by lane in single precision, so each lane gives
// exactly what the same scalar code gives. With GCC and Clang the lanes are one of their vector
// types, whose operators compile to one packed instruction each (SSE on x86-64); elsewhere a loop
// over four floats does the same arithmetic.
#if defined(__GNUC__) || defined(__clang__)
#define VOZUZI_VECTOR_LANES 1
#else
#define VOZUZI_VECTOR_LANES 0
#endif

struct alignas (16) SampleLanes
{
    static constexpr int size = 4;
#if VOZUZI_VECTOR_LANES
    typedef float Vector __attribute__ ((vector_size (16)));
    Vector lane {};
#else
    float lane[size] {};
#endif

    forcedinline static SampleLanes of (float value) noexcept
    {
        SampleLanes r;
        for (int i = 0; i < size; ++i)
            r.lane[i] = value;
        return r;
    }

    // Lanes 0 and 1 of `a` followed by lanes 0 and 1 of `b`.
    forcedinline static SampleLanes lowHalves (SampleLanes a, SampleLanes b) noexcept
    {
#if VOZUZI_VECTOR_LANES
        a.lane = __builtin_shufflevector (a.lane, b.lane, 0, 1, 4, 5);
#else
        a.lane[2] = b.lane[0];
        a.lane[3] = b.lane[1];
#endif
        return a;
    }

    forcedinline friend SampleLanes operator+ (SampleLanes a, SampleLanes b) noexcept
    {
#if VOZUZI_VECTOR_LANES
        a.lane += b.lane;
#else
        for (int i = 0; i < size; ++i)
            a.lane[i] += b.lane[i];
#endif
        return a;
    }

    forcedinline friend SampleLanes operator- (SampleLanes a, SampleLanes b) noexcept
    {
#if VOZUZI_VECTOR_LANES
        a.lane -= b.lane;
#else
        for (int i = 0; i < size; ++i)
            a.lane[i] -= b.lane[i];
#endif
        return a;
    }

    forcedinline friend SampleLanes operator* (SampleLanes a, SampleLanes b) noexcept
    {
#if VOZUZI_VECTOR_LANES
        a.lane *= b.lane;
#else
        for (int i = 0; i < size; ++i)
            a.lane[i] *= b.lane[i];
#endif
        return a;
    }
};

// Exact comparison of two values, for the places where exactly equal is what is meant (a cached
// input unchanged, a ramp at its target). Spelled out so that it is not taken for a slip.
template <typename Type>
constexpr bool exactlyEqual (Type a, Type b) noexcept
{
    return std::equal_to<Type>() (a, b);
}

// A Linkwitz-Riley crossover that runs the channels of a signal side by side, one per lane of
// SampleLanes, with the topology and arithmetic of juce::dsp::LinkwitzRileyFilter<float>: each
// lane's output equals that filter's output for the same channel, sample for sample. The
// two-output `split` gives the lowpass and its complement, `allpass` the allpass response.
class StereoLinkwitzRiley
{
public:
    void setCutoffFrequency (float hz, double sampleRate) noexcept
    {
        if (exactlyEqual (hz, cutoff) && exactlyEqual (sampleRate, rate))
            return;

        cutoff = hz;
        rate = sampleRate;
        const auto gain = static_cast<float> (std::tan (juce::MathConstants<double>::pi * hz / sampleRate));
        const auto norm = static_cast<float> (1.0 / (1.0 + R2 * gain + gain * gain));
        g = SampleLanes::of (gain);
        h = SampleLanes::of (norm);
        R2plusG = SampleLanes::of (R2 + gain);
    }

    void reset() noexcept { s1 = s2 = s3 = s4 = {}; }

    forcedinline void split (SampleLanes x, SampleLanes& low, SampleLanes& high) noexcept
    {
        const auto yH = (x - R2plusG * s1 - s2) * h;
        const auto yB = g * yH + s1;
        s1 = g * yH + yB;
        const auto yL = g * yB + s2;
        s2 = g * yB + yL;

        const auto yH2 = (yL - R2plusG * s3 - s4) * h;
        const auto yB2 = g * yH2 + s3;
        s3 = g * yH2 + yB2;
        const auto yL2 = g * yB2 + s4;
        s4 = g * yB2 + yL2;

        low = yL2;
        high = yL - SampleLanes::of (R2) * yB + yH - yL2;
    }

    // Both responses at once: `low` and `high` as `split` gives them and `allpass` as `allpass`
    // gives it, lane by lane, from one pass over the filter. The allpass output is the first
    // section's sum, which the complement of the split reuses. So one filter can carry, in
    // different lanes, signals of which some need the split and others the allpass.
    forcedinline void splitAndAllpass (SampleLanes x, SampleLanes& low, SampleLanes& high, SampleLanes& ap) noexcept
    {
        const auto yH = (x - R2plusG * s1 - s2) * h;
        const auto yB = g * yH + s1;
        s1 = g * yH + yB;
        const auto yL = g * yB + s2;
        s2 = g * yB + yL;

        const auto yH2 = (yL - R2plusG * s3 - s4) * h;
        const auto yB2 = g * yH2 + s3;
        s3 = g * yH2 + yB2;
        const auto yL2 = g * yB2 + s4;
        s4 = g * yB2 + yL2;

        ap = yL - SampleLanes::of (R2) * yB + yH;
        low = yL2;
        high = ap - yL2;
    }

    forcedinline SampleLanes allpass (SampleLanes x) noexcept
    {
        const auto yH = (x - R2plusG * s1 - s2) * h;
        const auto yB = g * yH + s1;
        s1 = g * yH + yB;
        const auto yL = g * yB + s2;
        s2 = g * yB + yL;
        return yL - SampleLanes::of (R2) * yB + yH;
    }

    bool isFinite() const noexcept
    {
        for (const auto* s : { &s1, &s2, &s3, &s4 })
            for (int i = 0; i < SampleLanes::size; ++i)
                if (! std::isfinite (s->lane[i]))
                    return false;

        return true;
    }

private:
    static constexpr float R2 = static_cast<float> (1.4142135623730951); // sqrt (2)

    float cutoff = 0.0f;
    double rate = 0.0;
    SampleLanes g, h, R2plusG;
    SampleLanes s1, s2, s3, s4;
};

class DazuviVizirProcessor final : public juce::AudioProcessor
{
public:
    static constexpr int numBands = 3;
    static constexpr int maxStages = 3;
    static constexpr int subBlockLength = 32;

    // One compression stage: a three-band Linkwitz-Riley split and, per band, an envelope
    // follower and a smoothed gain. `lowSplit` divides the signal at the low crossover;
    // `highSplit` then works at the high crossover on both of its parts at once: lanes 0 and 1
    // split the upper part into mid and high, lanes 2 and 3 run the lower part through the
    // allpass, so that low, mid and high add up to an allpass. The two are independent, and
    // sharing one filter keeps all four lanes of its arithmetic busy.
    struct Stage
    {
        static constexpr int allpassLane = 2; // where `SampleLanes::lowHalves` puts the lower part

        StereoLinkwitzRiley lowSplit;
        StereoLinkwitzRiley highSplit;
        double env[numBands] { 1.0e-4, 1.0e-4, 1.0e-4 };
        double gainDb[numBands] { 0.0, 0.0, 0.0 };

        // Remembered results of exp and pow, reused while their inputs stay the same.
        struct FollowerCoefficients
        {
            double dt = 0.0, attack = 0.0, release = 0.0;
            double attackCoefficient = 0.0, releaseCoefficient = 0.0;
        };

        struct GainFactor
        {
            double db = 0.0;
            float factor = 1.0f;
        };

        FollowerCoefficients followerCoefficients[numBands] {};
        GainFactor lastEndFactor[numBands] {};
    };

    DazuviVizirProcessor();
    ~DazuviVizirProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // True when setStateInformation would restore the block (it ignores anything else): for
    // callers that must tell a user their file was not a state.
    static bool isRestorableState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // A/B snapshots: swap the live settings with the stored ones, or store the live ones.
    void toggleAB();
    void copyToOtherSlot();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    static juce::String bandId (int band, const char* suffix);
    static juce::String bandPrefix (int band);

    juce::AudioProcessorValueTreeState apvts;

    // Display values, written by the audio thread and read by the editor's timer.
    AnalyzerRing ring;
    std::atomic<float> outRms { 0.0f };
    std::atomic<float> outPeakL { 0.0f };
    std::atomic<float> outPeakR { 0.0f };
    std::atomic<float> bandGainDb[numBands] {};
    std::atomic<float> bandLevelDb[numBands] {};

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                   "display values must be publishable without a lock");

private:
    // What holds for a whole sub-block: the running stages, the crossovers, and the time and depth
    // scaling of every band's follower and gain.
    struct SubBlockSettings
    {
        int numStages = 1;
        float lowCutoff = 0.0f, highCutoff = 0.0f;
        double dt = 0.0;              // the sub-block's length in seconds, negated
        double gainCoefficient = 0.0; // how far a stage gain moves toward its target
        double timeScale = 1.0, depthScale = 1.0;
        float rampStep = 0.0f; // how far a band enable ramp moves per sample
    };

    // A band's gain factor at the start and at the end of a sub-block.
    struct GainFactors
    {
        float start = 1.0f, end = 1.0f;
    };

    // What a sub-block publishes per band: the first stage's level, the sum of the stages' gains
    // and the make-up gain.
    struct BandReport
    {
        double levelDb[numBands] {};
        double gainSumDb[numBands] {};
        float makeUpDb[numBands] {};
    };

    // The enable ramps over one sub-block: their targets, their course and where they end.
    struct BandRamps
    {
        float target[numBands] {};
        float course[numBands][subBlockLength];
        float reached[numBands] {};
    };

    void processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels);
    SubBlockSettings readSubBlockSettings (int numSamples) const noexcept;
    void splitBands (Stage& stage, const juce::AudioBuffer<float>& buffer, int start, int numSamples,
                     int numChannels) noexcept;
    template <int numChannels>
    void splitBands (Stage& stage, const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    double bandPeak (int band, int numSamples) const noexcept;
    GainFactors updateBandGain (Stage& stage, int stageIndex, int band, int numSamples,
                                const SubBlockSettings& settings, BandReport& report) noexcept;
    void planBandRamps (BandRamps& ramps, int numSamples, float step) const noexcept;
    void recombineBands (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels,
                         const GainFactors (&gains)[numBands], float rampStep) noexcept;
    void publishBandValues (const BandReport& report) noexcept;

    // The gain computer: the stage gain in dB that a band level (dB) asks for, from the band's
    // upward and downward amounts (percent) and the stage's amount (its depth share times
    // "depth" / 100), limited to the stage gain range.
    static double gainTargetDb (double levelDb, double upPercent, double downPercent, double amount) noexcept;
    void processSlice (juce::AudioBuffer<float>& buffer);
    void publishDisplayValues (const juce::AudioBuffer<float>& buffer);
    void resetEngineState() noexcept;
    void clearSignalState() noexcept;
    bool signalStateIsFinite() const noexcept;
    float read (const std::atomic<float>* param, int index) const noexcept;

    Stage stages[maxStages];
    float bandBuf[numBands][2][subBlockLength] {};
    float bandOn[numBands] { 1.0f, 1.0f, 1.0f };

    std::atomic<float>* pUp[numBands] {};
    std::atomic<float>* pDown[numBands] {};
    std::atomic<float>* pGain[numBands] {};
    std::atomic<float>* pOn[numBands] {};
    std::atomic<float>* pXlo = nullptr;
    std::atomic<float>* pXhi = nullptr;
    std::atomic<float>* pDepth = nullptr;
    std::atomic<float>* pTime = nullptr;
    std::atomic<float>* pIn = nullptr;
    std::atomic<float>* pOut = nullptr;
    std::atomic<float>* pMix = nullptr;
    std::atomic<float>* pStack = nullptr;
    std::atomic<float>* pClip = nullptr;
    std::atomic<float>* pPower = nullptr;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixAmt;

    juce::AudioBuffer<float> dryBuffer;

public:
    juce::ValueTree otherSlot;
    std::atomic<bool> isB { false };
    double currentSampleRate = 44100.0;

private:
    // Taken by save, restore, A/B and COPY only, never by the audio thread: some hosts save from a
    // worker thread while the editor's buttons swap or copy the slots on the message thread.
    juce::CriticalSection slotLock;

    // Index of each cached parameter pointer, in the order they are cached. A non-finite value
    // that reaches a parameter (a host can send one) is read as that parameter's default.
    enum ParamIndex
    {
        idxUp = 0,
        idxDown = idxUp + numBands,
        idxGain = idxDown + numBands,
        idxOn = idxGain + numBands,
        idxXlo = idxOn + numBands,
        idxXhi,
        idxDepth,
        idxTime,
        idxIn,
        idxOut,
        idxMix,
        idxStack,
        idxClip,
        idxPower,
        numParams
    };
    std::array<float, numParams> paramDefaults {};

    // Number of samples `dryBuffer` was prepared for; 0 until the first prepareToPlay.
    int preparedBlockSize = 0;

    friend struct ProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DazuviVizirProcessor)
};
