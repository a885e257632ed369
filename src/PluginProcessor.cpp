#include "PluginProcessor.h"

#include "Parameters.h"
#include "ProcessorCreation.h"
#include "ProcessorStage.h"

#include <cmath>
#include <iterator>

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

juce::String frequencyText (float value, int) { return eqmath::freqToText (value); }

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
    using paramtable::Text;
    const auto percent = Attributes().withStringFromValueFunction (percentText);
    const auto decibel = Attributes().withStringFromValueFunction (decibelText);
    const auto frequency =
        Attributes().withStringFromValueFunction (frequencyText).withValueFromStringFunction (eqmath::textToFreq);

    static const char* const bandNames[] { "Low", "Mid", "High" };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // One parameter of the tables in Parameters.h, under its full ID and name.
    auto add = [&] (const juce::String& id, const juce::String& name, const paramtable::Parameter& parameter) {
        const juce::ParameterID parameterId { id, 1 };
        const auto& r = parameter.range;

        switch (parameter.text)
        {
            case Text::toggle:
                layout.add (
                    std::make_unique<juce::AudioParameterBool> (parameterId, name, parameter.defaultValue > 0.5f));
                return;
            case Text::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    parameterId, name,
                    juce::StringArray (paramtable::stackItems, (int) std::size (paramtable::stackItems)),
                    (int) parameter.defaultValue));
                return;
            case Text::percent:
            case Text::decibel:
            case Text::frequency: break;
        }

        const auto& attributes =
            parameter.text == Text::percent ? percent : (parameter.text == Text::decibel ? decibel : frequency);
        const juce::NormalisableRange<float> range { r.start, r.end, r.interval,
                                                     r.centre > 0.0 ? skewForCentre (r.start, r.end, r.centre) : 1.0f };
        layout.add (
            std::make_unique<juce::AudioParameterFloat> (parameterId, name, range, parameter.defaultValue, attributes));
    };

    for (int band = 0; band < numBands; ++band)
        for (const auto& parameter : paramtable::bandParameters)
            add (bandId (band, parameter.id), juce::String (bandNames[band]) + parameter.name, parameter);

    for (const auto& parameter : paramtable::globalParameters)
        add (parameter.id, parameter.name, parameter);

    return layout;
}

//==============================================================================
DazuviVizirProcessor::DazuviVizirProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, SavedState::liveTreeType, createLayout()), stages (std::make_unique<Stage[]> (maxStages))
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
        pUp[band] = cache (bandId (band, paramid::up), idxUp + band);
        pDown[band] = cache (bandId (band, paramid::down), idxDown + band);
        pGain[band] = cache (bandId (band, paramid::gain), idxGain + band);
        pOn[band] = cache (bandId (band, paramid::on), idxOn + band);
    }

    pXlo = cache (paramid::xlo, idxXlo);
    pXhi = cache (paramid::xhi, idxXhi);
    pDepth = cache (paramid::depth, idxDepth);
    pTime = cache (paramid::time, idxTime);
    pIn = cache (paramid::in, idxIn);
    pOut = cache (paramid::out, idxOut);
    pMix = cache (paramid::mix, idxMix);
    pStack = cache (paramid::stack, idxStack);
    pClip = cache (paramid::clip, idxClip);
    pPower = cache (paramid::power, idxPower);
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
    for (int j = 0; j < maxStages; ++j)
    {
        auto& stage = stages[(size_t) j];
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
    const int n = buffer.getNumSamples();
    const int P = juce::jmin (buffer.getNumChannels(), 2);

    if (! isOn (read (pPower, idxPower)))
    {
        for (auto& gain : bandGainDb)
            gain.store (0.0f, std::memory_order_relaxed);

        return;
    }

    for (int ch = 0; ch < P; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    applyInputGain (buffer);

    for (int start = 0; start < n; start += subBlockLength)
        processSubBlock (buffer, start, juce::jmin (subBlockLength, n - start), P);

    applyOutputAndMix (buffer);

    // A non-finite value (from a non-finite input) must not stay in the filters, envelopes or
    // gains: they start afresh, so that the next finite block is processed normally.
    if (! signalStateIsFinite())
        clearSignalState();
}

forcedinline void DazuviVizirProcessor::applyInputGain (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    inGain.setTargetValue (juce::Decibels::decibelsToGain (read (pIn, idxIn)));

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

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
}

// Output gain, soft clip and the dry/wet mix against `dryBuffer`, per sample.
forcedinline void DazuviVizirProcessor::applyOutputAndMix (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

    outGain.setTargetValue (juce::Decibels::decibelsToGain (read (pOut, idxOut)));
    mixAmt.setTargetValue (read (pMix, idxMix) * 0.01f);
    const bool clip = isOn (read (pClip, idxClip));

    const auto* dryLeft = dryBuffer.getReadPointer (0);
    const auto* dryRight = dryBuffer.getReadPointer (1);

    // Fully wet is the wet sample itself: dry + (y - dry) can round past y, and so past the
    // clipper's bound of 1. A wet path that overflowed (only an absurdly loud input can make it)
    // gives silence rather than a non-finite sample; the engine state is cleared afterwards.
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
        auto& stage = stages[(size_t) j];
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
    for (int j = 0; j < maxStages; ++j)
    {
        const auto& stage = stages[(size_t) j];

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
bool DazuviVizirProcessor::hasEditor() const { return true; }
int DazuviVizirProcessor::getNumPrograms() { return 1; }
int DazuviVizirProcessor::getCurrentProgram() { return 0; }
void DazuviVizirProcessor::setCurrentProgram (int) {}
const juce::String DazuviVizirProcessor::getProgramName (int) { return {}; }
void DazuviVizirProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void DazuviVizirProcessor::getStateInformation (juce::MemoryBlock& destData) { savedState.save (destData); }

void DazuviVizirProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    savedState.restore (data, sizeInBytes);
}

bool DazuviVizirProcessor::isRestorableState (const void* data, int sizeInBytes)
{
    return SavedState::isRestorable (data, sizeInBytes);
}

void DazuviVizirProcessor::toggleAB() { savedState.toggleAB(); }

void DazuviVizirProcessor::copyToOtherSlot() { savedState.copyToOtherSlot(); }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return ProcessorCreationScope::report (new DazuviVizirProcessor());
}
