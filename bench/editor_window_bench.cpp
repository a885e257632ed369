// What an open editor costs on a real X display, beyond what editor_bench measures: the editor in
// a window of its own, each timer tick followed by the window's own repaint (JUCE's Linux peer
// paints the repainted areas into its back buffer and hands them to the X server, through shared
// memory where the server offers it) and a round trip that waits until the server has drawn
// them. It reports, per tick, this process's CPU time for the tick and for the repaint with its
// transfer, and the X server's CPU time (the server found through its socket's peer). Not a
// Google Benchmark: it needs a display (run it through tests/with-display) and counts the
// server's time from /proc.
//
//   editor_window_bench [--ticks N] [--scale S] [--silence]
//
// --scale sets the framework's global scale factor (200 % paints four times the pixels, as a
// 4K screen at 200 % does); --silence plays nothing, after the display has come to rest.

#include "MessageLoop.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestSignals.h"
#include "XServer.h"

#include <juce_events/juce_events.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerTick = 1600;

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

// CPU time (user + system) of a process, in ms, from /proc (clock-tick resolution).
double processCpuMs (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    std::istringstream fields (text.substr (text.rfind (')') + 2));
    std::string skip;
    unsigned long long user = 0, system = 0;

    for (int i = 3; i < 14; ++i)
        fields >> skip;

    fields >> user >> system;
    return (double) (user + system) * 1000.0 / (double) sysconf (_SC_CLK_TCK);
}

void pumpMessages() { messageloop::deliverPending (10000); }

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    int ticks = 300;
    float scale = 1.0f;
    bool silence = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);

        if (arg == "--ticks" && i + 1 < argc)
            ticks = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--scale" && i + 1 < argc)
            scale = (float) std::atof (argv[++i]);
        else if (arg == "--silence")
            silence = true;
        else
        {
            std::fprintf (stderr, "usage: editor_window_bench [--ticks N] [--scale S] [--silence]\n");
            return 2;
        }
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "editor_window_bench: no display\n");
        return 1;
    }

    juce::Desktop::getInstance().setGlobalScaleFactor (scale);

    DazuviVizirProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> music (2, (int) sampleRate * 4);
    testsignals::fillMusicLike (music, sampleRate);
    int position = 0;

    const auto play = [&] (bool quiet) {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int left = samplesPerTick; left > 0;)
        {
            const int n = juce::jmin (blockSize, left, music.getNumSamples() - position);
            block.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                if (quiet)
                    block.clear (ch, 0, n);
                else
                    block.copyFrom (ch, 0, music, ch, position, n);

            processor.processBlock (block, midi);
            position = (position + n) % music.getNumSamples();
            left -= n;
        }
    };

    auto editor = std::make_unique<DazuviVizirEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // A second for the window manager to map the window.
    for (int i = 0; i < 200; ++i)
    {
        pumpMessages();
        juce::Thread::sleep (5);
    }

    auto* peer = editor->getPeer();

    if (peer == nullptr || ! editor->isShowing())
    {
        std::fprintf (stderr, "editor_window_bench: the window did not show\n");
        return 1;
    }

    const auto server = xserver::pid();

    const auto sync = [&] {
        xserver::sync (peer->getNativeHandle());
        pumpMessages();
    };

    // A second of ticks first (or a minute of silence, for the display to come to rest), each
    // painted, so that the window's buffers and the editor's layers exist.
    for (int i = 0; i < (silence ? 30 * 60 : 30); ++i)
    {
        play (silence && i >= 30);
        editor->timerCallback();
        peer->performAnyPendingRepaintsNow();
        sync();
    }

    std::vector<double> tickMs, paintMs;
    const auto serverBefore = processCpuMs (server);
    const auto ownBefore = threadCpuMs();

    for (int i = 0; i < ticks; ++i)
    {
        play (silence);
        const auto t0 = threadCpuMs();
        editor->timerCallback();
        const auto t1 = threadCpuMs();
        peer->performAnyPendingRepaintsNow();
        sync();
        const auto t2 = threadCpuMs();
        tickMs.push_back (t1 - t0);
        paintMs.push_back (t2 - t1);
    }

    const auto own = threadCpuMs() - ownBefore;
    const auto serverMs = processCpuMs (server) - serverBefore;
    double tickSum = 0.0, paintSum = 0.0;

    for (size_t i = 0; i < tickMs.size(); ++i)
    {
        tickSum += tickMs[i];
        paintSum += paintMs[i];
    }

    std::printf ("editor_window_bench: %d ticks at scale %.2f%s, window %dx%d (device pixels %dx%d)\n", ticks,
                 (double) scale, silence ? " in silence" : "", editor->getWidth(), editor->getHeight(),
                 juce::roundToInt ((float) editor->getWidth() * scale),
                 juce::roundToInt ((float) editor->getHeight() * scale));
    std::printf ("  the window paints into %s images\n", xserver::windowsPaintArgb() ? "ARGB" : "RGB");
    std::printf ("  this process, per tick (mean / median): tick %.3f / %.3f ms, repaint and transfer %.3f / %.3f ms\n",
                 tickSum / ticks, median (tickMs), paintSum / ticks, median (paintMs));
    std::printf ("  X server (pid %d), per tick: %.3f ms (%.0f ms in all, clock-tick resolution)\n", (int) server,
                 serverMs / ticks, serverMs);
    std::printf ("  at 30 ticks a second: this process %.1f %% of a core, the X server %.1f %%\n", own / ticks * 3.0,
                 serverMs / ticks * 3.0);

    editor->removeFromDesktop();
    editor.reset();
    return 0;
}
