// Side-by-side speed of the plug-in and the multiband compressors Debian packages, all loaded
// into this one process through JUCE's hosting classes. Every plug-in gets the same stereo pink noise
// at 48 kHz in 512-sample blocks with its default settings (ours also at x2 and x3), and the
// timed rounds are interleaved so that a busy machine slows all of them alike. Prints the median
// over the rounds of the processing thread's CPU time, and the wall-clock realtime factor beside it.
//
//   peer_bench [--rounds N] [--seconds S]    S seconds of audio per plug-in and round

#include "HostSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Candidate
{
    juce::String label;
    juce::String path;
    juce::String lv2Uri;
    int stack = 1; // ours only: the Stack setting
    bool ours = false;
};

struct Entry
{
    Candidate candidate;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    int position = 0;
    std::vector<double> nsPerFrame;
    std::vector<double> wallNsPerFrame;
};

// Sets the Stack choice; the choice's text confirms it (for the LV2, the control port's scale
// points name it).
bool setStack (juce::AudioPluginInstance& plugin, int stack)
{
    for (auto* parameter : plugin.getParameters())
    {
        if (parameter->getName (100) != "Stack")
            continue;

        parameter->setValue ((float) (stack - 1) / 2.0f);
        return parameter->getCurrentValueAsText() == "x" + juce::String (stack);
    }

    return false;
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// Runs `frames` frames of `signal` through the entry's plug-in; returns the processing thread's
// CPU time in nanoseconds (steady when other work shares the machine) and, in `wallNs`, the
// wall-clock time. Both include copying the input into the block, the same for every plug-in.
double run (Entry& entry, const juce::AudioBuffer<float>& signal, int frames, double& wallNs)
{
    juce::ScopedNoDenormals noDenormals;
    juce::MidiBuffer midi;

    const auto wallStart = std::chrono::steady_clock::now();
    const auto cpuStart = threadSeconds();

    for (int done = 0; done < frames; done += blockSize)
    {
        if (entry.position + blockSize > signal.getNumSamples())
            entry.position = 0;

        entry.buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            entry.buffer.copyFrom (ch, 0, signal, ch, entry.position, blockSize);

        entry.plugin->processBlock (entry.buffer, midi);
        midi.clear();
        entry.position += blockSize;
    }

    const auto cpu = threadSeconds() - cpuStart;
    wallNs =
        (double) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - wallStart)
            .count();
    return 1.0e9 * cpu;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double realtimeFactor (double nsPerFrame) { return 1.0e9 / (sampleRate * nsPerFrame); }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    int rounds = 7;
    double seconds = 10.0;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        if (option == "--rounds")
            rounds = juce::jmax (1, juce::String (argv[i + 1]).getIntValue());
        else if (option == "--seconds")
            seconds = juce::jmax (0.1, juce::String (argv[i + 1]).getDoubleValue());
    }

    std::vector<Candidate> candidates;
    for (int stack = 1; stack <= 3; ++stack)
    {
        candidates.push_back ({ "Vozuzi Davaz VST3 x" + juce::String (stack), VOZUZI_VST3_BUNDLE, {}, stack, true });
        candidates.push_back (
            { "Vozuzi Davaz LV2 x" + juce::String (stack), VOZUZI_LV2_BUNDLE, VOZUZI_LV2_URI, stack, true });
    }
    candidates.push_back ({ "ZaMultiCompX2 (zam-plugins)", "urn:zamaudio:ZaMultiCompX2", {}, 1, false });
    candidates.push_back (
        { "Calf Multiband Compressor", "http://calf.sourceforge.net/plugins/MultibandCompressor", {}, 1, false });
    candidates.push_back (
        { "LSP Multiband Compressor Stereo x8", "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo", {}, 1, false });

    PluginHost host;
    std::vector<Entry> entries;

    for (const auto& candidate : candidates)
    {
        juce::String error;
        auto plugin = host.load (candidate.path, sampleRate, blockSize, error, candidate.lv2Uri);

        if (plugin == nullptr)
        {
            std::printf ("skipped %s: %s\n", candidate.label.toRawUTF8(), error.toRawUTF8());
            continue;
        }

        // The Stack is set once the plug-in is prepared: JUCE's LV2 host makes a new instance in
        // prepareToPlay from the old one's state, in which a control port change that has not
        // been processed yet is lost.
        plugin->setPlayConfigDetails (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels(),
                                      sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);

        if (candidate.ours && ! setStack (*plugin, candidate.stack))
        {
            std::printf ("skipped %s: the Stack parameter did not take x%d\n", candidate.label.toRawUTF8(),
                         candidate.stack);
            continue;
        }

        const int channels = juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        Entry entry { candidate, std::move (plugin), juce::AudioBuffer<float> (channels, blockSize), 0, {}, {} };
        entries.push_back (std::move (entry));
    }

    // Ten seconds of stereo pink noise at -18 dBFS RMS, different in each channel (white noise
    // through Paul Kellet's pinking filter).
    juce::AudioBuffer<float> signal (2, (int) sampleRate * 10);
    juce::Random random (20261213);
    for (int ch = 0; ch < 2; ++ch)
    {
        double b[7] {};
        auto* out = signal.getWritePointer (ch);
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const double white = 2.0 * random.nextDouble() - 1.0;
            b[0] = 0.99886 * b[0] + white * 0.0555179;
            b[1] = 0.99332 * b[1] + white * 0.0750759;
            b[2] = 0.96900 * b[2] + white * 0.1538520;
            b[3] = 0.86650 * b[3] + white * 0.3104856;
            b[4] = 0.55000 * b[4] + white * 0.5329522;
            b[5] = -0.7616 * b[5] - white * 0.0168980;
            out[i] = (float) (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362);
            b[6] = white * 0.115926;
        }
        const auto rms = signal.getRMSLevel (ch, 0, signal.getNumSamples());
        signal.applyGain (ch, 0, signal.getNumSamples(), juce::Decibels::decibelsToGain (-18.0f) / rms);
    }

    const int frames = juce::roundToInt (seconds * sampleRate / blockSize) * blockSize;

    for (auto& entry : entries)
    {
        double wallNs = 0.0;
        run (entry, signal, (int) sampleRate, wallNs); // warm-up
    }

    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < entries.size(); ++k)
        {
            auto& entry = entries[(k + (size_t) round) % entries.size()];
            double wallNs = 0.0;
            entry.nsPerFrame.push_back (run (entry, signal, frames, wallNs) / frames);
            entry.wallNsPerFrame.push_back (wallNs / frames);
        }

    double oursVst3[4] {};
    for (const auto& entry : entries)
        if (entry.candidate.ours && entry.candidate.path.endsWith (".vst3"))
            oursVst3[entry.candidate.stack] = median (entry.nsPerFrame);

    std::printf ("\n%d interleaved rounds of %.1f s of stereo pink noise per plug-in, 48 kHz, %d-sample blocks, "
                 "default settings; medians over the rounds of thread CPU time (wall clock in the last column). "
                 "\"xN / it\": our VST3 at xN's realtime factor divided by this one's.\n\n",
                 rounds, (double) frames / sampleRate, blockSize);
    std::printf ("| %-36s | %10s | %10s | %8s | %8s | %8s | %10s |\n", "plug-in", "ns/frame", "realtime x", "x1 / it",
                 "x2 / it", "x3 / it", "wall rt x");
    std::printf ("|---|---:|---:|---:|---:|---:|---:|\n");

    for (const auto& entry : entries)
    {
        const auto ns = median (entry.nsPerFrame);
        std::printf ("| %-36s | %10.1f | %10.0f |", entry.candidate.label.toRawUTF8(), ns, realtimeFactor (ns));
        for (int stack = 1; stack <= 3; ++stack)
            if (oursVst3[stack] > 0.0)
                std::printf (" %8.2f |", ns / oursVst3[stack]);
            else
                std::printf (" %8s |", "-");
        std::printf (" %10.0f |\n", realtimeFactor (median (entry.wallNsPerFrame)));
    }

    for (auto& entry : entries)
    {
        entry.plugin->releaseResources();
        entry.plugin.reset();
    }

    return 0;
}
