#pragma once

#include "Parameters.h"
#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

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

class DazuviVizirProcessor final : public juce::AudioProcessor
{
public:
    static constexpr int numBands = 3;
    static constexpr int maxStages = 3;
    static constexpr int subBlockLength = 32;

    // One compression stage: a three-band Linkwitz-Riley split and, per band, an envelope
    // follower and a smoothed gain (ProcessorStage.h; only the engine's sources see its filters).
    struct Stage;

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
    void applyInputGain (juce::AudioBuffer<float>& buffer) noexcept;
    void applyOutputAndMix (juce::AudioBuffer<float>& buffer) noexcept;
    void publishDisplayValues (const juce::AudioBuffer<float>& buffer);
    void resetEngineState() noexcept;
    void clearSignalState() noexcept;
    bool signalStateIsFinite() const noexcept;
    float read (const std::atomic<float>* param, int index) const noexcept;

    std::unique_ptr<Stage[]> stages; // maxStages of them, made once by the constructor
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
    // The A/B slot that is not live, and which one is live (SavedState.h).
    juce::ValueTree otherSlot;
    std::atomic<bool> isB { false };
    double currentSampleRate = 44100.0;

private:
    // Save, restore, A/B and COPY, and the lock they share.
    SavedState savedState { apvts, otherSlot, isB };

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
