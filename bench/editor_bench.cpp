// Cost of one tick of the editor's 30 Hz timer at the default size, with JUCE's software renderer:
// the tick alone (spectrum analysis, meter, visualiser and logo feeds, stage and A/B upkeep), the
// tick followed by painting what it marks dirty (the repaint requests it makes, collected and
// clipped as a window's repaint would be), and the tick followed by painting the whole editor
// (an upper bound), the painting ones at display scales of 100, 150 and 200 %. Between ticks the
// processor plays 1600 samples of a music-like signal (1/30 s at 48 kHz), outside the timing, as
// a host would. The last lines printed are the medians of the tick with its repaint at each
// scale, the figures docs/performance.md quotes. What reaching the screen costs on top (the
// transfer to the X server) is measured by editor_window_bench.

#include "BandView.h"
#include "EditorSnapshot.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestSignals.h"
#include "Widgets.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerTick = 1600;

// A processor playing music under an open editor at its default size.
struct Session
{
    Session()
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        music.setSize (2, (int) sampleRate * 4);
        testsignals::fillMusicLike (music, sampleRate);
        editor = std::make_unique<DazuviVizirEditor> (processor);
        editor->setVisible (true); // as in a window: its children's repaint requests reach it

        // A second of audio and ticks first, so that the display is in a settled state.
        for (int i = 0; i < 30; ++i)
            tick();
    }

    ~Session() { editor.reset(); }

    void play (int numSamples)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        while (numSamples > 0)
        {
            const int n = juce::jmin (blockSize, numSamples, music.getNumSamples() - position);
            block.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, position, n);

            processor.processBlock (block, midi);
            position = (position + n) % music.getNumSamples();
            numSamples -= n;
        }
    }

    void tick()
    {
        play (samplesPerTick);
        editor->timerCallback();
    }

    // What one tick asks to repaint, as a window would collect it: every repaint request that
    // reaches the editor during the tick (the band view's, the meter's, the visualiser's and the
    // header's own).
    juce::RectangleList<int> tickAndCollectDirtyRegion()
    {
        juce::RectangleList<int> region;
        editor->setCachedComponentImage (new editorsnapshot::RepaintRecorder (region));
        region.clear();
        editor->timerCallback();
        editor->setCachedComponentImage (nullptr);
        return region;
    }

    DazuviVizirProcessor processor;
    juce::AudioBuffer<float> music;
    int position = 0;
    std::unique_ptr<DazuviVizirEditor> editor;
};

enum class Painting
{
    none,
    dirtyRegion,
    wholeEditor
};

// The display scale in percent, from the benchmark's argument (100 where it takes none).
float displayScale (const benchmark::State& state) { return state.range (0) / 100.0f; }

void runTicks (benchmark::State& state, Painting painting)
{
    Session session;
    auto& editor = *session.editor;
    const auto scale = displayScale (state);
    // The back buffer a window on Linux paints into, in device pixels: ARGB where the X server
    // offers shared memory and a 32-bit visual (desktop servers and Xvfb do), as
    // editor_window_bench reports.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                       juce::roundToInt ((float) editor.getHeight() * scale), true, juce::SoftwareImageType());

    // As a window paints at a display scale: the areas to repaint in device pixels, each cleared
    // first (as the window does with an ARGB buffer), and the editor drawn into them scaled.
    const auto paint = [&] (const juce::RectangleList<int>* region) {
        juce::RectangleList<int> devicePixels;

        if (region != nullptr)
            for (const auto& area : *region)
                devicePixels.add (area * scale);
        else
            devicePixels.add (image.getBounds());

        for (const auto& area : devicePixels)
            image.clear (area);

        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, devicePixels);
        context.addTransform (juce::AffineTransform::scale (scale));
        juce::Graphics g (context);
        editor.paintEntireComponent (g, true);
    };

    // The window as it is after it has been shown: painted once in full (glyphs and cached
    // images made), so that the ticks measure only the work each of them brings.
    paint (nullptr);

    for (auto _ : state)
    {
        state.PauseTiming();
        session.play (samplesPerTick);
        state.ResumeTiming();

        if (painting == Painting::none)
        {
            editor.timerCallback();
        }
        else
        {
            const auto region = session.tickAndCollectDirtyRegion();
            paint (painting == Painting::dirtyRegion ? &region : nullptr);
        }

        benchmark::ClobberMemory();
    }
}

void BM_EditorTick (benchmark::State& state) { runTicks (state, Painting::none); }
void BM_EditorTickAndRepaint (benchmark::State& state) { runTicks (state, Painting::dirtyRegion); }
void BM_EditorTickAndPaintAll (benchmark::State& state) { runTicks (state, Painting::wholeEditor); }

// The largest share of a repaint: the band view with its children, alone.
void BM_PaintBandView (benchmark::State& state)
{
    Session session;
    juce::Component* bandView = nullptr;

    for (auto* child : session.editor->getChildren())
        if (dynamic_cast<BandView*> (child) != nullptr)
            bandView = child;

    juce::Image image (juce::Image::ARGB, bandView->getWidth(), bandView->getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        bandView->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

// The painting benchmarks at display scales of 100, 150 and 200 % (a 4K screen at 200 % paints
// four times the pixels).
void atDisplayScales (benchmark::internal::Benchmark* b) { b->ArgName ("scale")->Arg (100)->Arg (150)->Arg (200); }

BENCHMARK (BM_EditorTick)
    ->ArgName ("scale")
    ->Arg (100)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
BENCHMARK (BM_EditorTickAndRepaint)
    ->Apply (atDisplayScales)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
BENCHMARK (BM_EditorTickAndPaintAll)
    ->Apply (atDisplayScales)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
BENCHMARK (BM_PaintBandView)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Fixed numbers of ticks with their repaints, for counting instructions: callgrind's totals for
// the two of a scale differ by exactly 100 ticks, without the setting up and the first full
// paint.
BENCHMARK (BM_EditorTickAndRepaint)->Name ("CountedTicks")->Apply (atDisplayScales)->Iterations (100);
BENCHMARK (BM_EditorTickAndRepaint)->Name ("CountedTicks")->Apply (atDisplayScales)->Iterations (200);
} // namespace

// The console report, followed by the figures that matter: the median cost of a tick with its
// repaint at each display scale.
struct SummaryReporter final : benchmark::ConsoleReporter
{
    SummaryReporter() : ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                && run.run_name.function_name == "BM_EditorTickAndRepaint")
                medians.push_back ({ run.run_name.args, run.GetAdjustedRealTime() });
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        for (const auto& [args, ms] : medians)
            GetOutputStream() << "\nOne timer tick with its repaint at the default size, " << args
                              << " (median): " << juce::String (ms, 3) << " ms";

        if (! medians.empty())
            GetOutputStream() << "\n";
    }

    std::vector<std::pair<std::string, double>> medians;
};

int main (int argc, char** argv)
{
    // Components, timers and fonts expect JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
