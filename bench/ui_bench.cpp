// Cost of the editor's per-tick work: one spectrum analysis, and painting the knob, the output
// meter and the visualiser with the software renderer (as the editor's timer makes them repaint).

#include "SpectrumEngine.h"
#include "TestSignals.h"
#include "Theme.h"
#include "Widgets.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
void BM_SpectrumUpdate (benchmark::State& state)
{
    auto ring = std::make_unique<AnalyzerRing>();
    juce::AudioBuffer<float> noise (1, AnalyzerRing::size);
    testsignals::fillPinkNoise (noise, -18.0f);

    for (int n = 0; n < AnalyzerRing::size; ++n)
        ring->data[n].store (noise.getSample (0, n));

    auto engine = std::make_unique<SpectrumEngine>();

    for (auto _ : state)
    {
        engine->update (*ring, 48000.0);
        benchmark::DoNotOptimize (engine->bins[100]);
    }
}
BENCHMARK (BM_SpectrumUpdate)->Unit (benchmark::kMicrosecond);

// Paints a component with its children into a reused image, as a repaint would.
void paintRepeatedly (benchmark::State& state, juce::Component& component, int width, int height)
{
    component.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (theme::panel);
        component.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

void BM_PaintKnob (benchmark::State& state)
{
    VozuziLookAndFeel lnf;
    LabeledKnob knob ("Depth", theme::accent1);
    knob.setLookAndFeel (&lnf);
    knob.slider.setRange (0.0, 100.0);
    knob.slider.setValue (63.0, juce::dontSendNotification);
    paintRepeatedly (state, knob, 78, 96);
    knob.setLookAndFeel (nullptr);
}
BENCHMARK (BM_PaintKnob)->Unit (benchmark::kMicrosecond);

void BM_PaintMeter (benchmark::State& state)
{
    OutMeter meter;
    meter.levelL = 0.5f;
    meter.levelR = 0.3f;
    meter.holdL = 0.7f;
    meter.holdR = 0.6f;
    paintRepeatedly (state, meter, 16, 88);
}
BENCHMARK (BM_PaintMeter)->Unit (benchmark::kMicrosecond);

void BM_PaintCoreViz (benchmark::State& state)
{
    CoreViz viz;
    viz.lowActivity = 0.3f;
    viz.midActivity = 0.2f;
    viz.highActivity = 0.1f;
    viz.phase = 1.0f;
    paintRepeatedly (state, viz, 96, 96);
}
BENCHMARK (BM_PaintCoreViz)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // Components and fonts expect JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
