#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "ProcessorCreation.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
// Per band (low, mid, high): attack and release of the first stage at Time 100 %, in ms.
constexpr double baseAtt[] { 25.0, 8.0, 2.5 };
constexpr double baseRel[] { 150.0, 80.0, 40.0 };

// Per stage: each later stage is slower and acts less.
constexpr double stageTime[] { 1.0, 1.6, 2.56 };
constexpr double stageDepth[] { 1.0, 0.65, 0.45 };

constexpr double gainSmoothingSeconds = 0.006;
constexpr double bandRampSeconds = 0.008;
constexpr double shortestAttack = 0.0005;
constexpr double shortestRelease = 0.002;
constexpr double minTimePercent = 10.0;
constexpr double levelFloorDb = -90.0;

// Gain computer: downward gain above its threshold, upward gain below its own, each `slope` dB
// per dB of level beyond the threshold at 100 %. The upward gain fades in from nothing at
// `upFadeStartDb` to full at `upFadeEndDb`, so that noise far below the music is not raised.
constexpr double downThresholdDb = -30.0;
constexpr double upThresholdDb = -36.0;
constexpr double slope = 0.75;
constexpr double upFadeStartDb = -58.0;
constexpr double upFadeEndDb = -50.0;
constexpr double minStageGainDb = -40.0;
constexpr double maxStageGainDb = 24.0;

constexpr double percentPerUnit = 100.0;
constexpr double secondsPerMs = 0.001;

// The high crossover never goes below twice the low one.
constexpr double minHighToLowCrossover = 2.0;
constexpr double initialEnvelope = 1.0e-4;
constexpr double smoothedValueRampSeconds = 0.03;

// Keeps a crossover below Nyquist: beyond it the filter's prewarped coefficient turns negative
// and the filter unstable (only reachable at sample rates below 16 kHz).
constexpr double maxCutoffFraction = 0.49;

bool isOn (float switchValue) noexcept { return switchValue > 0.5f; }

// Level of an envelope in dB, never below the floor (also for a zero envelope).
double levelDb (double envelope) noexcept { return juce::Decibels::gainToDecibels (envelope, levelFloorDb); }

// Weight of the upward gain at a level: 0 up to `upFadeStartDb`, rising to 1 at `upFadeEndDb`.
double upwardWeight (double levelDb) noexcept
{
    return juce::jlimit (0.0, 1.0, (levelDb - upFadeStartDb) / (upFadeEndDb - upFadeStartDb));
}

// A stage gain in dB as a factor; 0 at or below -100 dB.
float gainFactor (double db) noexcept { return static_cast<float> (juce::Decibels::decibelsToGain (db)); }

// Moves a band enable ramp one sample toward its target, by at most `step`.
float advanceRamp (float value, float target, float step) noexcept
{
    return value < target ? juce::jmin (target, value + step) : juce::jmax (target, value - step);
}

// The larger of two values, keeping the first when the second is not larger (so a NaN is
// never taken).
float largerOf (float current, float candidate) noexcept { return candidate > current ? candidate : current; }

juce::String percentText (float value, int)
{
    return juce::String (static_cast<long long> (std::llround (value))) + " %";
}

juce::String decibelText (float value, int)
{
    if (std::abs (value) < 0.05f)
        return "0.0 dB";

    return juce::String (value >= 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

// Skew that puts `centre` at the middle of the control's travel.
float skewForCentre (double start, double end, double centre)
{
    return static_cast<float> (std::log (0.5) / std::log ((centre - start) / (end - start)));
}
} // namespace

//==============================================================================
namespace eqmath
{
juce::String freqToText (double hz)
{
    if (hz >= 10000.0)
        return juce::String (hz / 1000.0, 1) + " kHz";

    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 2) + " kHz";

    if (hz >= 100.0)
        return juce::String (static_cast<long long> (std::llround (hz))) + " Hz";

    return juce::String (hz, 1) + " Hz";
}

float textToFreq (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();
    const double multiplier = lower.containsChar ('k') ? 1000.0 : 1.0;
    const auto number = lower.retainCharacters ("0123456789.").getDoubleValue();
    return static_cast<float> (number * multiplier);
}
} // namespace eqmath

//==============================================================================
juce::String DazuviVizirProcessor::bandPrefix (int band)
{
    static const char* const prefixes[] { "L", "M", "H" };
    jassert (band >= 0 && band < numBands);
    return prefixes[juce::jlimit (0, numBands - 1, band)];
}

juce::String DazuviVizirProcessor::bandId (int band, const char* suffix) { return bandPrefix (band) + "_" + suffix; }

juce::AudioProcessorValueTreeState::ParameterLayout DazuviVizirProcessor::createLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;
    const auto percent = Attributes().withStringFromValueFunction (percentText);
    const auto decibel = Attributes().withStringFromValueFunction (decibelText);
    const auto frequency =
        Attributes().withStringFromValueFunction (
                        [] (float v, int) {
        return eqmath::freqToText (v);
        }).withValueFromStringFunction (eqmath::textToFreq);

    static const char* const bandNames[] { "Low", "Mid", "High" };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const juce::String& id, const juce::String& name,
                               const juce::NormalisableRange<float>& range, float defaultValue,
                               const Attributes& attributes) {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                                 attributes));
    };

    auto addBool = [&layout] (const juce::String& id, const juce::String& name, bool defaultValue) {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
    };

    for (int band = 0; band < numBands; ++band)
    {
        const juce::String name (bandNames[band]);
        addFloat (bandId (band, "up"), name + " Upward", { 0.0f, 200.0f, 0.1f, 1.0f }, 100.0f, percent);
        addFloat (bandId (band, "down"), name + " Downward", { 0.0f, 200.0f, 0.1f, 1.0f }, 100.0f, percent);
        addFloat (bandId (band, "gain"), name + " Gain", { -12.0f, 12.0f, 0.01f, 1.0f }, 0.0f, decibel);
        addBool (bandId (band, "on"), name + " On", true);
    }

    addFloat ("xlo", "Crossover Low", { 40.0f, 400.0f, 0.1f, skewForCentre (40.0, 400.0, 120.0) }, 88.3f, frequency);
    addFloat ("xhi", "Crossover High", { 800.0f, 8000.0f, 1.0f, skewForCentre (800.0, 8000.0, 2500.0) }, 2500.0f,
              frequency);
    addFloat ("depth", "Depth", { 0.0f, 200.0f, 0.1f, 1.0f }, 100.0f, percent);
    addFloat ("time", "Time", { 10.0f, 400.0f, 0.1f, skewForCentre (10.0, 400.0, 100.0) }, 100.0f, percent);
    addFloat ("in", "Input Gain", { -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f, decibel);
    addFloat ("out", "Output Gain", { -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f, decibel);
    addFloat ("mix", "Mix", { 0.0f, 100.0f, 0.1f, 1.0f }, 100.0f, percent);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "stack", 1 }, "Stack",
                                                              juce::StringArray { "x1", "x2", "x3" }, 0));
    addBool ("clip", "Soft Clip", false);
    addBool ("power", "Power", true);

    return layout;
}

//==============================================================================
DazuviVizirProcessor::DazuviVizirProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "DazuviVizir", createLayout())
{
    for (auto& sample : ring.data)
        sample.store (0.0f, std::memory_order_relaxed);
    ring.writePos.store (0, std::memory_order_relaxed);

    for (int band = 0; band < numBands; ++band)
    {
        bandGainDb[band].store (0.0f, std::memory_order_relaxed);
        bandLevelDb[band].store (0.0f, std::memory_order_relaxed);
    }

    // Cache the parameters' atomic values once, so that the audio thread never looks a
    // parameter up by name.
    auto cache = [this] (const juce::String& id, int index) {
        auto* value = apvts.getRawParameterValue (id);
        jassert (value != nullptr);
        auto* param = apvts.getParameter (id);
        paramDefaults[(size_t) index] = param->convertFrom0to1 (param->getDefaultValue());
        return value;
    };

    for (int band = 0; band < numBands; ++band)
    {
        pUp[band] = cache (bandId (band, "up"), idxUp + band);
        pDown[band] = cache (bandId (band, "down"), idxDown + band);
        pGain[band] = cache (bandId (band, "gain"), idxGain + band);
        pOn[band] = cache (bandId (band, "on"), idxOn + band);
    }

    pXlo = cache ("xlo", idxXlo);
    pXhi = cache ("xhi", idxXhi);
    pDepth = cache ("depth", idxDepth);
    pTime = cache ("time", idxTime);
    pIn = cache ("in", idxIn);
    pOut = cache ("out", idxOut);
    pMix = cache ("mix", idxMix);
    pStack = cache ("stack", idxStack);
    pClip = cache ("clip", idxClip);
    pPower = cache ("power", idxPower);
}

DazuviVizirProcessor::~DazuviVizirProcessor() = default;

const juce::String DazuviVizirProcessor::getName() const { return "Vozuzi Davaz"; }

float DazuviVizirProcessor::read (const std::atomic<float>* param, int index) const noexcept
{
    const auto value = param->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : paramDefaults[(size_t) index];
}

void DazuviVizirProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that announces no usable rate or block size still gets a working engine.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 44100.0;

    currentSampleRate = sampleRate;
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    dryBuffer.setSize (2, preparedBlockSize);

    // The crossovers take their cutoffs and the sample rate at the start of every sub-block;
    // resetEngineState clears their memories.
    inGain.reset (sampleRate, smoothedValueRampSeconds);
    outGain.reset (sampleRate, smoothedValueRampSeconds);
    mixAmt.reset (sampleRate, smoothedValueRampSeconds);

    resetEngineState();
}

// Hosts call this when they stop or suspend processing (a VST3 host's setProcessing (false)),
// on whichever thread they use, while no block is being processed. The engine starts afresh as
// after prepareToPlay, so that the level detected before the pause does not shape the first
// sound after it; nothing is allocated.
void DazuviVizirProcessor::reset() { resetEngineState(); }

// Everything prepareToPlay resets apart from allocation: the signal state, and the band ramps and
// smoothed values snapped to the current parameters (a muted band starts muted, not fading out).
void DazuviVizirProcessor::resetEngineState() noexcept
{
    clearSignalState();

    for (int band = 0; band < numBands; ++band)
        bandOn[band] = isOn (read (pOn[band], idxOn + band)) ? 1.0f : 0.0f;

    inGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (read (pIn, idxIn)));
    outGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (read (pOut, idxOut)));
    mixAmt.setCurrentAndTargetValue (read (pMix, idxMix) * 0.01f);
}

// What a non-finite input sample can reach: filter memories, envelopes and stage gains (and the
// band scratch). The band ramps and the smoothed values only ever move toward finite parameter
// values, so they keep their course: a muted band stays muted, a ramp goes on where it was.
void DazuviVizirProcessor::clearSignalState() noexcept
{
    for (auto& stage : stages)
    {
        stage.lowSplit.reset();
        stage.highSplit.reset();

        for (int band = 0; band < numBands; ++band)
        {
            stage.env[band] = initialEnvelope;
            stage.gainDb[band] = 0.0;
        }
    }

    for (auto& band : bandBuf)
        for (auto& channel : band)
            std::fill (std::begin (channel), std::end (channel), 0.0f);
}

void DazuviVizirProcessor::releaseResources() {}

bool DazuviVizirProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

//==============================================================================
void DazuviVizirProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // Nothing to do for an empty block, and nothing can be done safely before the host has
    // prepared the engine: the audio passes untouched.
    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return;

    if (numSamples <= preparedBlockSize)
    {
        processSlice (buffer);
    }
    else
    {
        // Some hosts send blocks longer than they announced. Process such a block as consecutive
        // slices of the prepared size, exactly as if the host had sent them one by one. The slice
        // refers to the host's channel data, so nothing is copied or allocated.
        for (int start = 0; start < numSamples; start += preparedBlockSize)
        {
            juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), numChannels, start,
                                            juce::jmin (preparedBlockSize, numSamples - start));
            processSlice (slice);
        }
    }

    // The meters cover the whole host block, however it was sliced.
    publishDisplayValues (buffer);
}

void DazuviVizirProcessor::processSlice (juce::AudioBuffer<float>& buffer)
{
    const int nch = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    const int P = juce::jmin (nch, 2);

    if (! isOn (read (pPower, idxPower)))
    {
        for (auto& gain : bandGainDb)
            gain.store (0.0f, std::memory_order_relaxed);

        return;
    }

    for (int ch = 0; ch < P; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    inGain.setTargetValue (juce::Decibels::decibelsToGain (read (pIn, idxIn)));

    auto* left = buffer.getWritePointer (0);
    auto* right = nch >= 2 ? buffer.getWritePointer (1) : nullptr;

    // A smoothed value that is not ramping gives its target for every sample; such blocks take
    // the plain loops, which give the same samples.
    if (inGain.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto g = inGain.getNextValue();
            left[i] *= g;

            if (right != nullptr)
                right[i] *= g;
        }
    }
    else
    {
        const auto g = inGain.getTargetValue();

        for (auto* channel : { left, right })
            if (channel != nullptr)
                juce::FloatVectorOperations::multiply (channel, g, n);
    }

    for (int start = 0; start < n; start += subBlockLength)
        processSubBlock (buffer, start, juce::jmin (subBlockLength, n - start), P);

    outGain.setTargetValue (juce::Decibels::decibelsToGain (read (pOut, idxOut)));
    mixAmt.setTargetValue (read (pMix, idxMix) * 0.01f);
    const bool clip = isOn (read (pClip, idxClip));

    const auto* dryLeft = dryBuffer.getReadPointer (0);
    const auto* dryRight = dryBuffer.getReadPointer (1);

    // Fully wet is the wet sample itself: dry + (y - dry) can round past y, and so past the
    // clipper's bound of 1. A wet path that overflowed (only an absurdly loud input can make it)
    // gives silence rather than a non-finite sample; the engine state is cleared below.
    auto mixSample = [clip] (float wet, float dry, float g, float m) {
        const auto y = clip ? std::tanh (wet * g) : wet * g;
        const auto out = exactlyEqual (m, 1.0f) ? y : dry + m * (y - dry);
        return std::isfinite (out) ? out : 0.0f;
    };

    if (outGain.isSmoothing() || mixAmt.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto g = outGain.getNextValue();
            const auto m = mixAmt.getNextValue();
            left[i] = mixSample (left[i], dryLeft[i], g, m);

            if (right != nullptr)
                right[i] = mixSample (right[i], dryRight[i], g, m);
        }
    }
    else
    {
        const auto g = outGain.getTargetValue();
        const auto m = mixAmt.getTargetValue();

        for (int i = 0; i < n; ++i)
            left[i] = mixSample (left[i], dryLeft[i], g, m);

        if (right != nullptr)
            for (int i = 0; i < n; ++i)
                right[i] = mixSample (right[i], dryRight[i], g, m);
    }

    // A non-finite value (from a non-finite input) must not stay in the filters, envelopes or
    // gains: they start afresh, so that the next finite block is processed normally.
    if (! signalStateIsFinite())
        clearSignalState();
}

// Splits one sub-block into low, mid and high bands in `bandBuf`. The channels run side by side,
// one per lane, and at the high crossover the upper part's split and the lower part's allpass
// run side by side too (see `Stage`); the filters are independent, so the result is the same as
// one filter and one channel after the other. Local copies keep the filter memories in
// registers for the whole sub-block.
// With one channel, that channel's bands also fill the detector's second slot, so that the
// detector sees the mono signal at full level whatever the second lane's filters hold (for
// example the history of stereo blocks before).
template <int numChannels>
void DazuviVizirProcessor::splitBands (Stage& stage, const juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    auto lowSplit = stage.lowSplit;
    auto highSplit = stage.highSplit;

    const float* x[2] { buffer.getReadPointer (0, start), buffer.getReadPointer (numChannels - 1, start) };

    for (int l = 0; l < n; ++l)
    {
        SampleLanes in;
        in.lane[0] = x[0][l];
        in.lane[1] = x[1][l];

        SampleLanes lower, upper;
        lowSplit.split (in, lower, upper);

        SampleLanes mid, high, allpassed;
        highSplit.splitAndAllpass (SampleLanes::lowHalves (upper, lower), mid, high, allpassed);

        for (int ch = 0; ch < 2; ++ch)
        {
            const int lane = juce::jmin (ch, numChannels - 1);
            bandBuf[0][ch][l] = allpassed.lane[Stage::allpassLane + lane];
            bandBuf[1][ch][l] = mid.lane[lane];
            bandBuf[2][ch][l] = high.lane[lane];
        }
    }

    stage.lowSplit = lowSplit;
    stage.highSplit = highSplit;
}

// Splits one sub-block into low, mid and high bands in `bandBuf`, for one or two channels.
forcedinline void DazuviVizirProcessor::splitBands (Stage& stage, const juce::AudioBuffer<float>& buffer, int start,
                                                    int n, int numChannels) noexcept
{
    if (numChannels == 2)
        splitBands<2> (stage, buffer, start, n);
    else
        splitBands<1> (stage, buffer, start, n);
}

forcedinline DazuviVizirProcessor::SubBlockSettings DazuviVizirProcessor::readSubBlockSettings (int n) const noexcept
{
    SubBlockSettings s;
    s.numStages = static_cast<int> (juce::jlimit (0.0f, (float) (maxStages - 1), read (pStack, idxStack))) + 1;

    const double depth = read (pDepth, idxDepth);
    const double time = read (pTime, idxTime);
    const double xlo = read (pXlo, idxXlo);
    const double xhi = read (pXhi, idxXhi);
    const double fs = currentSampleRate;

    const double maxCutoff = fs * maxCutoffFraction;
    s.lowCutoff = static_cast<float> (juce::jmin (xlo, maxCutoff));
    s.highCutoff = static_cast<float> (juce::jmin (juce::jmax (xhi, minHighToLowCrossover * xlo), maxCutoff));

    s.dt = -n / fs;
    s.gainCoefficient = 1.0 - std::exp (s.dt / gainSmoothingSeconds);
    s.timeScale = juce::jmax (time, minTimePercent) / percentPerUnit;
    s.depthScale = depth / percentPerUnit;
    s.rampStep = static_cast<float> (1.0 / (fs * bandRampSeconds));
    return s;
}

// Peak of |0.5 x (left + right)| of a band over the sub-block: the sum in float, the halving in
// double (taking the largest |sum| first gives the same value, since halving keeps the order).
// Four running maxima, merged at the end, let the comparisons overlap.
forcedinline double DazuviVizirProcessor::bandPeak (int band, int n) const noexcept
{
    const auto* left = bandBuf[band][0];
    const auto* right = bandBuf[band][1];
    float largest[4] {};
    int l = 0;

    for (; l + 4 <= n; l += 4)
        for (int i = 0; i < 4; ++i)
            largest[i] = largerOf (largest[i], std::abs (left[l + i] + right[l + i]));

    for (; l < n; ++l)
        largest[0] = largerOf (largest[0], std::abs (left[l] + right[l]));

    const float largestSum = largerOf (largerOf (largest[0], largest[1]), largerOf (largest[2], largest[3]));
    return 0.5 * static_cast<double> (largestSum);
}

double DazuviVizirProcessor::gainTargetDb (double levelDb, double upPercent, double downPercent, double amount) noexcept
{
    const double downward =
        levelDb > downThresholdDb ? downPercent / percentPerUnit * (levelDb - downThresholdDb) * slope * amount : 0.0;
    const double upward = levelDb < upThresholdDb ? upwardWeight (levelDb) * upPercent / percentPerUnit
                                                        * (upThresholdDb - levelDb) * slope * amount
                                                  : 0.0;

    return juce::jlimit (minStageGainDb, maxStageGainDb, upward - downward);
}

// One band of one stage: detection, envelope, gain computer and gain smoothing; returns the
// band's gain factors at the start and the end of the sub-block, and adds to the report.
forcedinline DazuviVizirProcessor::GainFactors DazuviVizirProcessor::updateBandGain (Stage& stage, int stageIndex,
                                                                                     int band, int n,
                                                                                     const SubBlockSettings& s,
                                                                                     BandReport& report) noexcept
{
    const double peak = bandPeak (band, n);

    // The follower's coefficients only change with the sub-block length and the times.
    const double attack =
        juce::jmax (shortestAttack, baseAtt[band] * secondsPerMs * s.timeScale * stageTime[stageIndex]);
    const double release =
        juce::jmax (shortestRelease, baseRel[band] * secondsPerMs * s.timeScale * stageTime[stageIndex]);
    auto& follower = stage.followerCoefficients[band];

    if (! exactlyEqual (s.dt, follower.dt) || ! exactlyEqual (attack, follower.attack)
        || ! exactlyEqual (release, follower.release))
        follower = { s.dt, attack, release, 1.0 - std::exp (s.dt / attack), 1.0 - std::exp (s.dt / release) };

    double& envelope = stage.env[band];
    envelope += (peak - envelope) * (peak > envelope ? follower.attackCoefficient : follower.releaseCoefficient);

    const double level = levelDb (envelope);
    const double amount = stageDepth[stageIndex] * s.depthScale;
    const double target =
        gainTargetDb (level, read (pUp[band], idxUp + band), read (pDown[band], idxDown + band), amount);

    const double startDb = stage.gainDb[band];
    const double endDb = startDb + (target - startDb) * s.gainCoefficient;
    stage.gainDb[band] = endDb;

    // The band's make-up gain is applied once, in the last stage.
    report.makeUpDb[band] = read (pGain[band], idxGain + band);
    const double makeUp = stageIndex == s.numStages - 1 ? static_cast<double> (report.makeUpDb[band]) : 0.0;

    // The start factor is usually the previous sub-block's end factor.
    auto& last = stage.lastEndFactor[band];
    GainFactors factors;
    factors.start = exactlyEqual (startDb + makeUp, last.db) ? last.factor : gainFactor (startDb + makeUp);
    factors.end = gainFactor (endDb + makeUp);
    last = { endDb + makeUp, factors.end };

    report.gainSumDb[band] += endDb;

    if (stageIndex == 0)
        report.levelDb[band] = level;

    return factors;
}

// Works out each band enable ramp's course over the sub-block, starting from `bandOn`, toward
// the band's "on" switch. A ramp at its target stays there.
forcedinline void DazuviVizirProcessor::planBandRamps (BandRamps& ramps, int n, float step) const noexcept
{
    for (int band = 0; band < numBands; ++band)
    {
        float r = bandOn[band];

        if (exactlyEqual (r, ramps.target[band]))
        {
            std::fill (ramps.course[band], ramps.course[band] + n, r);
        }
        else
        {
            for (int l = 0; l < n; ++l)
            {
                r = advanceRamp (r, ramps.target[band], step);
                ramps.course[band][l] = r;
            }
        }

        ramps.reached[band] = r;
    }
}

// Sums the bands back into the buffer, each with its gain moving in a straight line from the
// start to the end factor and its enable ramp. The three ramps are one set shared by every stage
// and channel: each channel starts from the stored values, and the values reached by the last
// channel are kept for the next stage and sub-block. A ramp's course is worked out once and
// reused by the next channel when that channel reads the same "on" switches (which it does
// unless a switch moves in between).
forcedinline void DazuviVizirProcessor::recombineBands (juce::AudioBuffer<float>& buffer, int start, int n,
                                                        int numChannels, const GainFactors (&gains)[numBands],
                                                        float rampStep) noexcept
{
    BandRamps ramps;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        bool targetsChanged = ch == 0;

        for (int band = 0; band < numBands; ++band)
        {
            const float t = isOn (read (pOn[band], idxOn + band)) ? 1.0f : 0.0f;
            targetsChanged = targetsChanged || ! exactlyEqual (t, ramps.target[band]);
            ramps.target[band] = t;
        }

        if (targetsChanged)
            planBandRamps (ramps, n, rampStep);

        auto* out = buffer.getWritePointer (ch, start);
        const auto* low = bandBuf[0][ch];
        const auto* mid = bandBuf[1][ch];
        const auto* high = bandBuf[2][ch];

        for (int l = 0; l < n; ++l)
        {
            const float f = static_cast<float> (l) / static_cast<float> (n);
            const float gLow = gains[0].start + f * (gains[0].end - gains[0].start);
            const float gMid = gains[1].start + f * (gains[1].end - gains[1].start);
            const float gHigh = gains[2].start + f * (gains[2].end - gains[2].start);

            float y = gLow * low[l] * ramps.course[0][l] + gMid * mid[l] * ramps.course[1][l];
            y += gHigh * high[l] * ramps.course[2][l];
            out[l] = y;
        }
    }

    for (int band = 0; band < numBands; ++band)
        bandOn[band] = ramps.reached[band];
}

// A non-finite envelope (from a non-finite input, cleared at the end of the block) is shown as
// the level floor and no gain, so that the display never receives one.
forcedinline void DazuviVizirProcessor::publishBandValues (const BandReport& report) noexcept
{
    for (int band = 0; band < numBands; ++band)
    {
        const auto gain = static_cast<float> (report.makeUpDb[band] + report.gainSumDb[band]);
        const auto level = static_cast<float> (report.levelDb[band]);
        bandGainDb[band].store (std::isfinite (gain) ? gain : 0.0f, std::memory_order_relaxed);
        bandLevelDb[band].store (std::isfinite (level) ? level : (float) levelFloorDb, std::memory_order_relaxed);
    }
}

// One sub-block of at most 32 samples through the running stages, in place.
void DazuviVizirProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels)
{
    const auto settings = readSubBlockSettings (n);

    BandReport report;
    std::fill (std::begin (report.levelDb), std::end (report.levelDb), levelFloorDb);

    for (int j = 0; j < settings.numStages; ++j)
    {
        auto& stage = stages[j];
        stage.lowSplit.setCutoffFrequency (settings.lowCutoff, currentSampleRate);
        stage.highSplit.setCutoffFrequency (settings.highCutoff, currentSampleRate);

        splitBands (stage, buffer, start, n, numChannels);

        GainFactors gains[numBands];

        for (int band = 0; band < numBands; ++band)
            gains[band] = updateBandGain (stage, j, band, n, settings, report);

        recombineBands (buffer, start, n, numChannels, gains, settings.rampStep);
    }

    publishBandValues (report);
}

void DazuviVizirProcessor::publishDisplayValues (const juce::AudioBuffer<float>& buffer)
{
    const int nch = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    const auto* left = buffer.getReadPointer (0);
    const auto* right = nch >= 2 ? buffer.getReadPointer (1) : nullptr;

    // A non-finite sample would poison the analyser's smoothing for good; it is shown as silence.
    auto finiteOrZero = [] (float v) { return std::isfinite (v) ? v : 0.0f; };

    int pos = ring.writePos.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        const float v = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        ring.data[pos].store (finiteOrZero (v), std::memory_order_relaxed);
        pos = (pos + 1) & AnalyzerRing::mask;
    }

    ring.writePos.store (pos, std::memory_order_relaxed);

    outRms.store (finiteOrZero (buffer.getRMSLevel (0, 0, n)), std::memory_order_relaxed);
    outPeakL.store (finiteOrZero (buffer.getMagnitude (0, 0, n)), std::memory_order_relaxed);
    outPeakR.store (right != nullptr ? finiteOrZero (buffer.getMagnitude (1, 0, n)) : 0.0f, std::memory_order_relaxed);
}

bool DazuviVizirProcessor::signalStateIsFinite() const noexcept
{
    for (const auto& stage : stages)
    {
        if (! (stage.lowSplit.isFinite() && stage.highSplit.isFinite()))
            return false;

        for (int band = 0; band < numBands; ++band)
            if (! (std::isfinite (stage.env[band]) && std::isfinite (stage.gainDb[band])))
                return false;
    }

    return true;
}

//==============================================================================
double DazuviVizirProcessor::getTailLengthSeconds() const { return 0.0; }
bool DazuviVizirProcessor::acceptsMidi() const { return false; }
bool DazuviVizirProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* DazuviVizirProcessor::createEditor() { return new DazuviVizirEditor (*this); }
bool DazuviVizirProcessor::hasEditor() const { return true; }
int DazuviVizirProcessor::getNumPrograms() { return 1; }
int DazuviVizirProcessor::getCurrentProgram() { return 0; }
void DazuviVizirProcessor::setCurrentProgram (int) {}
const juce::String DazuviVizirProcessor::getProgramName (int) { return {}; }
void DazuviVizirProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
namespace
{
const juce::Identifier rootType ("VCRoot");
const juce::Identifier liveType ("DazuviVizir");
const juce::Identifier isBKey ("isB");
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");

// Checks that a block holds one complete tree in the binary format that
// juce::ValueTree::writeToStream writes, before juce::ValueTree::readFromData parses it.
//
// readFromData trusts every count it reads: a handful of bytes can declare two billion
// properties (it then loops for minutes at the end of the data), a child count that it reserves
// room for up front (gigabytes), a two-gigabyte binary property (allocated before it is read) or
// an array of two billion elements, and nesting is limited only by the stack. This walk reads
// the same grammar with every count checked against the bytes that are really there, so that
// the parse that follows does work in proportion to the block's size. Bytes after the tree are
// allowed (the reader ignores them too); a tree cut short is not, since it would be restored
// only in part.
//
//   tree     := type:string numProps:count { name:string value:var } numChildren:count { tree }
//   string   := UTF-8 bytes up to and including a zero byte (a type or a name reads non-empty)
//   count    := OutputStream::writeCompressedInt: a size byte (bit 7 = negative, low bits =
//               number of little-endian bytes, at most 4) followed by those bytes
//   var      := numBytes:count, then if numBytes > 0: a marker byte and its payload
class TreeBlockChecker
{
public:
    TreeBlockChecker (const void* data, size_t numBytes) noexcept
        : bytes (static_cast<const juce::uint8*> (data)), size (numBytes)
    {}

    bool holdsOneTree() { return bytes != nullptr && readTree (0); }

    // Levels of nesting (trees and array values) in the tree that holdsOneTree accepted.
    int levelsUsed() const noexcept { return deepest + 1; }

    // Far deeper than any state this plug-in writes (three levels), and shallow enough for the
    // recursive parse, copy, comparison and destruction of a tree to stay well inside the stack.
    static constexpr int maxNesting = 64;

private:
    // Smallest encodings, used to bound counts by the bytes that remain.
    static constexpr size_t minTreeBytes = 4;     // "x\0", no properties, no children
    static constexpr size_t minPropertyBytes = 3; // "x\0" and an empty var
    static constexpr size_t minVarBytes = 1;

    size_t remaining() const noexcept { return size - pos; }

    // A type or a property name must be non-empty (the reader would stop at such a child, or
    // skip such a value and go on reading from a place this walk has not checked), and it must
    // be one that the writer gives back unchanged. The reader keeps a name's bytes as they are,
    // but the writer counts them again as UTF-8 characters and writes that many bytes: a name
    // that is not valid UTF-8 (an over-long form, or 0xC0 0x80, which reads as a zero) would be
    // written cut short and without its terminating zero, and that save would not restore.
    bool readName()
    {
        const auto start = pos;

        if (! readString())
            return false;

        const auto length = pos - start - 1;
        const auto* text = reinterpret_cast<const char*> (bytes + start);
        const juce::String name (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
        return length > 0 && name.getNumBytesAsUTF8() == length;
    }

    bool readString() noexcept
    {
        while (pos < size)
            if (bytes[pos++] == 0)
                return true;

        return false;
    }

    // Mirrors InputStream::readCompressedInt, but refuses what that call would misread:
    // a size byte above 4, missing bytes and negative counts.
    bool readCount (juce::int64& result) noexcept
    {
        if (remaining() < 1)
            return false;

        const auto sizeByte = bytes[pos++];
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if (numBytes > 4 || remaining() < numBytes)
            return false;

        juce::uint32 value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= (juce::uint32) bytes[pos++] << (8 * i);

        if ((sizeByte & 0x80) != 0 && value != 0)
            return false;

        if (value > (juce::uint32) std::numeric_limits<int>::max())
            return false;

        result = (juce::int64) value;
        return true;
    }

    bool readCountOf (juce::int64& result, size_t minBytesEach) noexcept
    {
        return readCount (result) && (juce::uint64) result <= remaining() / minBytesEach;
    }

    bool skip (juce::int64 numBytes) noexcept
    {
        if (numBytes < 0 || (juce::uint64) numBytes > remaining())
            return false;

        pos += (size_t) numBytes;
        return true;
    }

    // Mirrors var::readFromStream: the payload size of the fixed-size types comes from the
    // marker, that of strings, binary data and unknown markers from numBytes.
    bool readVar (int depth)
    {
        juce::int64 numBytes = 0;

        if (! readCount (numBytes))
            return false;

        if (numBytes == 0)
            return true;

        if (remaining() < 1)
            return false;

        switch (bytes[pos++])
        {
            case 1: return skip (4); // int
            case 2:
            case 3: return true; // true, false
            case 4:
            case 6: return skip (8); // double, int64
            case 7:                  // array
            {
                juce::int64 numElements = 0;

                if (depth >= maxNesting || ! readCountOf (numElements, minVarBytes))
                    return false;

                deepest = juce::jmax (deepest, depth);

                for (juce::int64 i = 0; i < numElements; ++i)
                    if (! readVar (depth + 1))
                        return false;

                return true;
            }
            default: return skip (numBytes - 1); // string, binary, undefined, unknown
        }
    }

    bool readTree (int depth)
    {
        if (depth >= maxNesting || ! readName())
            return false;

        deepest = juce::jmax (deepest, depth);

        juce::int64 numProperties = 0;

        if (! readCountOf (numProperties, minPropertyBytes))
            return false;

        for (juce::int64 i = 0; i < numProperties; ++i)
            if (! readName() || ! readVar (depth + 1))
                return false;

        juce::int64 numChildren = 0;

        if (! readCountOf (numChildren, minTreeBytes))
            return false;

        for (juce::int64 i = 0; i < numChildren; ++i)
            if (! readTree (depth + 1))
                return false;

        return true;
    }

    const juce::uint8* bytes;
    size_t size;
    size_t pos = 0;
    int deepest = 0;
};

// A stored parameter value as a finite number, or nothing when it is none: NaN, an infinity,
// an array, binary data or a text that is not a number.
std::optional<double> finiteNumber (const juce::var& value)
{
    double number = 0.0;

    if (value.isInt() || value.isInt64() || value.isBool() || value.isDouble())
    {
        number = static_cast<double> (value);
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
            return std::nullopt;

        number = text.getDoubleValue();
    }
    else
    {
        return std::nullopt;
    }

    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

// Prepares a restored parameter tree for replaceState. The parameter tree converts a stored
// "value" to float and hands it to the parameter unchecked: a NaN would become the parameter's
// value (and be reported to the host, and saved again), and a double beyond the float range
// overflows the conversion. A value that is not a finite number is removed, so the parameter
// takes its default as if the value were missing; a huge one is brought into float range, from
// where the parameter limits it to its own range. Children whose "id" names no parameter are
// left exactly as they are.
void sanitiseParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());

    for (auto child : tree)
    {
        if (! child.hasProperty (valueKey) || apvts.getParameter (child[idKey].toString()) == nullptr)
            continue;

        const auto number = finiteNumber (child[valueKey]);

        if (! number.has_value())
            child.removeProperty (valueKey, nullptr);
        else if (std::abs (*number) > largest || child[valueKey].isString())
            child.setProperty (valueKey, juce::jlimit (-largest, largest, *number), nullptr);
    }
}
} // namespace

void DazuviVizirProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (slotLock);
    juce::ValueTree root (rootType);
    root.setProperty (isBKey, isB.load(), nullptr);
    root.appendChild (apvts.copyState(), nullptr);

    if (otherSlot.isValid())
        root.appendChild (otherSlot.createCopy(), nullptr);

    juce::MemoryOutputStream stream (destData, true);
    root.writeToStream (stream);
}

namespace
{
// The tree a saved block holds when setStateInformation would restore it, else an invalid tree:
// one checked tree of the root type, or a bare live tree.
juce::ValueTree restorableTree (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    TreeBlockChecker checker (data, (size_t) sizeInBytes);

    if (! checker.holdsOneTree())
        return {};

    auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    // A bare tree is saved again one level down, inside a root: it must leave room for that
    // level, or its own save could not be restored.
    if (tree.hasType (liveType) && checker.levelsUsed() < TreeBlockChecker::maxNesting)
        return tree;

    return tree.hasType (rootType) ? tree : juce::ValueTree();
}
} // namespace

bool DazuviVizirProcessor::isRestorableState (const void* data, int sizeInBytes)
{
    return restorableTree (data, sizeInBytes).isValid();
}

void DazuviVizirProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto tree = restorableTree (data, sizeInBytes);

    if (! tree.isValid())
        return;

    const juce::ScopedLock lock (slotLock);

    if (tree.hasType (liveType))
    {
        auto live = tree.createCopy();
        sanitiseParameterValues (live, apvts);
        apvts.replaceState (live);
        return;
    }

    if (tree.getNumChildren() >= 1)
    {
        auto live = tree.getChild (0).createCopy();
        sanitiseParameterValues (live, apvts);
        apvts.replaceState (live);
    }

    if (tree.getNumChildren() >= 2)
    {
        auto stored = tree.getChild (1).createCopy();
        sanitiseParameterValues (stored, apvts);
        otherSlot = stored;
    }
    else
    {
        otherSlot = {};
    }

    isB = static_cast<bool> (tree.getProperty (isBKey, false));
}

void DazuviVizirProcessor::toggleAB()
{
    const juce::ScopedLock lock (slotLock);
    auto live = apvts.copyState();

    if (otherSlot.isValid())
        apvts.replaceState (otherSlot);

    otherSlot = live;
    isB = ! isB;
}

void DazuviVizirProcessor::copyToOtherSlot()
{
    const juce::ScopedLock lock (slotLock);
    otherSlot = apvts.copyState();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return ProcessorCreationScope::report (new DazuviVizirProcessor());
}
