#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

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
    // follower and a smoothed gain.
    struct Stage
    {
        juce::dsp::LinkwitzRileyFilter<float> lowSplit;
        juce::dsp::LinkwitzRileyFilter<float> highSplit;
        juce::dsp::LinkwitzRileyFilter<float> lowAllpass;
        double env[numBands] { 1.0e-4, 1.0e-4, 1.0e-4 };
        double gainDb[numBands] { 0.0, 0.0, 0.0 };
    };

    DazuviVizirProcessor();
    ~DazuviVizirProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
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
    void processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels);
    void processSlice (juce::AudioBuffer<float>& buffer);
    void publishDisplayValues (const juce::AudioBuffer<float>& buffer);
    void resetEngineState();
    bool engineStateIsFinite() const noexcept;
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
    bool isB = false;
    double currentSampleRate = 44100.0;

private:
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
