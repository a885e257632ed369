// The editor in a real top-level window of the Windows build, run under Wine on a virtual X
// display with a window manager (tests/windows/editor_window.py starts it and takes the X
// screenshots it asks for).
//
// Everything the user does goes through the Windows message path: the mouse and the keyboard
// through SendInput (the system's input queue, then WM_* messages to the window under the
// pointer or with the focus), the window's size through SetWindowPos (WM_WINDOWPOSCHANGING, where
// the framework applies the editor's limits). The test acts as the host: it makes the process
// per-monitor DPI aware, as the Standalone app and today's hosts are, and shows the editor in a
// resizable window with a native title bar whose limits are the editor's own.
//
// JUCE 7's window only queues a repaint and paints it when a DXGI vertical blank arrives, which
// Wine on a virtual display never delivers: the test's own loop paints the queued areas
// (ComponentPeer::performAnyPendingRepaintsNow) about 60 times a second, as the vblank would.
//
// Environment: VOZUZI_SCREENSHOTS, a folder (Windows path) where screenshot requests are written
// and answered; VOZUZI_EXPECTED_SCALE, the display scale the run is set up for (1 or 1.5).

#include "FactoryPresets.h"
#include "MessageLoop.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// Reaches the editor's private children, as the Linux editor tests do.
struct EditorTestAccess
{
    using E = DazuviVizirEditor;
    static juce::TextButton& presetsButton (E& e) { return e.presetsButton; }
    static LabeledKnob& depthKnob (E& e) { return e.depthKnob; }
    static juce::TextButton& clipButton (E& e) { return e.clipButton; }
    static juce::TextButton& stackButton (E& e, int i) { return e.stackButtons[(size_t) i]; }
    static BandView& bandView (E& e) { return e.bandView; }
    static juce::Rectangle<int> headerArea (E& e) { return e.headerArea; }
    static juce::Rectangle<int> controlsArea (E& e) { return e.controlsArea; }
    static juce::Rectangle<int> footerArea (E& e) { return e.footerArea; }
    static int animatedLogoWidth (E& e) { return e.animatedLogoWidth(); }
};

namespace
{
using A = EditorTestAccess;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int frameMs = 16; // the test's "vblank": about 60 paints a second

double expectedScale()
{
    const char* text = std::getenv ("VOZUZI_EXPECTED_SCALE");
    return text != nullptr && *text != '\0' ? std::atof (text) : 1.0;
}

juce::File screenshotFolder()
{
    const char* path = std::getenv ("VOZUZI_SCREENSHOTS");
    return path != nullptr && *path != '\0' ? juce::File (juce::String (path)) : juce::File();
}

float plain (DazuviVizirProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

// Plays music-like audio through the processor in real time on a thread of its own, as an audio
// device would, so that the spectrum, the meter and the logo have something to show.
class AudioThread
{
public:
    explicit AudioThread (DazuviVizirProcessor& p) : processor (p)
    {
        source.setSize (2, (int) sampleRate * 4);
        testsignals::fillMusicLike (source, sampleRate, 7);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        auto due = juce::Time::getMillisecondCounterHiRes();

        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, position, blockSize);

            processor.processBlock (block, midi);
            position = (position + blockSize) % (source.getNumSamples() - blockSize);
            due += 1000.0 * blockSize / sampleRate;
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }
    }

    DazuviVizirProcessor& processor;
    juce::AudioBuffer<float> source;
    std::atomic<bool> running { true };
    std::thread thread;
};

// A top-level window as the Standalone app gives the editor (JUCE's StandaloneFilterWindow):
// native title bar, resizable, its size limits the editor's own. Windows asks about the whole
// window, frame included, so the frame comes off before the editor's limits apply and goes on
// again after.
struct HostWindow final : juce::DocumentWindow
{
    explicit HostWindow (juce::AudioProcessorEditor& e)
        : DocumentWindow ("Vozuzi Davaz", juce::Colours::black, DocumentWindow::allButtons), editorLimits (*this, e)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&e, true);
        setResizable (true, false);
        setConstrainer (&editorLimits);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    void closeButtonPressed() override {}

    struct EditorLimits final : juce::ComponentBoundsConstrainer
    {
        EditorLimits (HostWindow& w, juce::AudioProcessorEditor& e) : window (w), editor (e) {}

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override
        {
            auto* limiting = editor.getConstrainer();

            if (limiting == nullptr)
                return ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);

            juce::BorderSize<int> frame;

            if (auto* peer = window.getPeer())
                if (const auto size = peer->getFrameSizeIfPresent())
                    frame = *size;

            const auto requested = bounds;
            frame.subtractFrom (bounds);
            limiting->checkBounds (bounds, frame.subtractedFrom (previous), limits, top, left, bottom, right);
            frame.addTo (bounds);
            bounds = bounds.withPosition (requested.getPosition());
        }

        HostWindow& window;
        juce::AudioProcessorEditor& editor;
    };

    EditorLimits editorLimits;
};

struct ParameterChanges final : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

struct EditorWindow : ::testing::Test
{
    EditorWindow()
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~EditorWindow() override { close(); }

    // Opens the editor in its window at the size the state holds (uiW × uiH, as a saved project
    // would), and waits until the window is on screen and painted.
    void open (int storedWidth, int storedHeight)
    {
        processor.apvts.state.setProperty ("uiW", storedWidth, nullptr);
        processor.apvts.state.setProperty ("uiH", storedHeight, nullptr);
        editor = std::make_unique<DazuviVizirEditor> (processor);
        window = std::make_unique<HostWindow> (*editor);
        window->toFront (true);

        for (int i = 0; i < 200 && ! (IsWindowVisible (hwnd()) && window->isShowing()); ++i)
            tick();

        tick (20);
    }

    void close()
    {
        if (window != nullptr)
        {
            window->setVisible (false);
            window->clearContentComponent();
        }

        window.reset();
        editor.reset();
        tick (2);
    }

    HWND hwnd() const { return (HWND) window->getWindowHandle(); }

    // One frame: every message that is waiting, then the areas waiting to be painted, then the
    // rest of the frame's time.
    void tick (int frames = 1)
    {
        for (int f = 0; f < frames; ++f)
        {
            const auto start = juce::Time::getMillisecondCounter();

            messageloop::deliverPending (1000);

            if (window != nullptr)
                if (auto* peer = window->getPeer())
                    peer->performAnyPendingRepaintsNow();

            const auto spent = (int) (juce::Time::getMillisecondCounter() - start);

            if (spent < frameMs)
                Sleep ((DWORD) (frameMs - spent));
        }
    }

    // Ticks until `done` holds, at most `frames` frames.
    template <typename Condition>
    bool tickUntil (Condition done, int frames = 300)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (done())
                return true;

            tick();
        }

        return done();
    }

    juce::Rectangle<int> clientSize() const
    {
        RECT r {};
        GetClientRect (hwnd(), &r);
        return { 0, 0, (int) (r.right - r.left), (int) (r.bottom - r.top) };
    }

    double scale() const { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale; }

    int physical (int logical) const { return juce::roundToInt (logical * scale()); }

    // How far a size in physical pixels may be off its logical one: nothing at a whole-number
    // scale, one logical pixel otherwise.
    int slack() const { return scale() == std::floor (scale()) ? 0 : (int) std::ceil (scale()); }

    // Asks the window for a client area of width × height logical pixels, as a user dragging its
    // frame or a host would: SetWindowPos with the frame added.
    void requestClientSize (int width, int height)
    {
        RECT outer {}, inner {};
        GetWindowRect (hwnd(), &outer);
        GetClientRect (hwnd(), &inner);
        const int frameW = (outer.right - outer.left) - (inner.right - inner.left);
        const int frameH = (outer.bottom - outer.top) - (inner.bottom - inner.top);
        SetWindowPos (hwnd(), nullptr, 0, 0, physical (width) + frameW, physical (height) + frameH,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        tick (10);
    }

    // A point of a component on the physical screen, where SendInput puts the pointer.
    juce::Point<int> onScreen (juce::Component& c, juce::Point<int> local) const
    {
        const auto global = c.localPointToGlobal (local).toFloat();
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical (global).roundToInt();
    }

    juce::Point<int> centreOnScreen (juce::Component& c) const { return onScreen (c, c.getLocalBounds().getCentre()); }

    static void sendMouse (juce::Point<int> screen, DWORD buttons)
    {
        // Absolute coordinates span the primary screen in 0 … 65535.
        const auto width = GetSystemMetrics (SM_CXSCREEN), height = GetSystemMetrics (SM_CYSCREEN);
        INPUT input {};
        input.type = INPUT_MOUSE;
        input.mi.dx = (LONG) std::lround ((screen.x + 0.5) * 65536.0 / width);
        input.mi.dy = (LONG) std::lround ((screen.y + 0.5) * 65536.0 / height);
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
        SendInput (1, &input, sizeof (input));
    }

    void moveTo (juce::Point<int> screen)
    {
        sendMouse (screen, 0);
        tick (3);
    }

    void click (juce::Point<int> screen)
    {
        moveTo (screen);
        sendMouse (screen, MOUSEEVENTF_LEFTDOWN);
        tick (3);
        sendMouse (screen, MOUSEEVENTF_LEFTUP);
        tick (5);
    }

    void pressKey (WORD key, bool shift = false)
    {
        std::vector<INPUT> inputs;
        auto add = [&inputs] (WORD vk, DWORD flags) {
            INPUT input {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = vk;
            input.ki.wScan = (WORD) MapVirtualKeyW (vk, MAPVK_VK_TO_VSC);
            input.ki.dwFlags = flags;
            inputs.push_back (input);
        };

        // The modifier first, on its own, as a hand presses it: the window reads the keyboard's
        // state when the key's message arrives.
        if (shift)
        {
            add (VK_SHIFT, 0);
            SendInput ((UINT) inputs.size(), inputs.data(), sizeof (INPUT));
            inputs.clear();
            tick (3);
        }

        add (key, 0);
        add (key, KEYEVENTF_KEYUP);
        SendInput ((UINT) inputs.size(), inputs.data(), sizeof (INPUT));
        inputs.clear();
        tick (4);

        if (shift)
        {
            add (VK_SHIFT, KEYEVENTF_KEYUP);
            SendInput ((UINT) inputs.size(), inputs.data(), sizeof (INPUT));
            tick (3);
        }
    }

    // Asks the driver for a screenshot of the X display and waits for it, painting on meanwhile.
    // The request names the window's client area on the screen and, relative to it and in
    // physical pixels, the areas the driver checks; beside it the editor as the framework renders
    // it off-screen at the same scale, the picture the window has to show.
    void screenshot (const juce::String& name, const juce::var& areas)
    {
        const auto folder = screenshotFolder();
        ASSERT_TRUE (folder.isDirectory()) << "VOZUZI_SCREENSHOTS names no folder";

        const auto reference = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) scale());
        {
            auto file = folder.getChildFile (name + "-offscreen.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (reference, out);
        }

        POINT origin {};
        ClientToScreen (hwnd(), &origin);
        const auto client = clientSize();
        auto* request = new juce::DynamicObject();
        request->setProperty (
            "client", juce::Array<juce::var> { (int) origin.x, (int) origin.y, client.getWidth(), client.getHeight() });
        request->setProperty ("scale", scale());
        request->setProperty ("areas", areas);

        const auto done = folder.getChildFile (name + ".done");
        done.deleteFile();
        const auto pending = folder.getChildFile (name + ".request.tmp");
        ASSERT_TRUE (pending.replaceWithText (juce::JSON::toString (juce::var (request))));
        ASSERT_TRUE (pending.moveFileTo (folder.getChildFile (name + ".request")));
        EXPECT_TRUE (tickUntil ([&] { return done.existsAsFile(); }, 60 * 30)) << "no screenshot " << name;
    }

    // An area of the editor in the request's terms: physical pixels from the client area's corner.
    juce::var area (juce::Rectangle<int> local) const
    {
        const auto r = (local.toDouble() * scale()).getSmallestIntegerContainer();
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    juce::var areaOf (juce::Component& c) const { return area (editor->getLocalArea (&c, c.getLocalBounds())); }

    DazuviVizirProcessor processor;
    std::unique_ptr<DazuviVizirEditor> editor;
    std::unique_ptr<HostWindow> window;
};

// The run's display scale is the one Wine was set up with: 96 or 144 dots per inch.
TEST_F (EditorWindow, DisplayHasTheExpectedScale)
{
    open (1100, 620);
    EXPECT_DOUBLE_EQ (scale(), expectedScale());
}

// The window opens at the size the state stores, drawn at the display's scale; every size asked
// of it through Windows stays within 1000 × 560 … 2200 × 1400, and the size it ends with is
// stored and used when the editor opens again. (At a scale that is not a whole number, JUCE 7's
// rounding between physical and logical pixels, frame included, can leave the editor a logical
// pixel off the size asked and off the window's client area.)
TEST_F (EditorWindow, OpensAtTheStoredSizeWithinItsLimits)
{
    open (1100, 620);
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1100, 620));
    EXPECT_NEAR (clientSize().getWidth(), physical (1100), slack());
    EXPECT_NEAR (clientSize().getHeight(), physical (620), slack());

    struct Case
    {
        int askedW, askedH, gotW, gotH;
    };

    for (auto [askedW, askedH, gotW, gotH] :
         { Case { 600, 300, 1000, 560 }, Case { 3000, 2000, 2200, 1400 }, Case { 1500, 300, 1500, 560 },
           Case { 900, 1600, 1000, 1400 }, Case { 1234, 777, 1234, 777 } })
    {
        requestClientSize (askedW, askedH);
        SCOPED_TRACE (juce::String (askedW) + " x " + juce::String (askedH) + " asked");
        EXPECT_NEAR (editor->getWidth(), gotW, 1);
        EXPECT_NEAR (editor->getHeight(), gotH, 1);
        EXPECT_TRUE (editor->getWidth() >= 1000 && editor->getWidth() <= 2200) << editor->getWidth();
        EXPECT_TRUE (editor->getHeight() >= 560 && editor->getHeight() <= 1400) << editor->getHeight();
        EXPECT_NEAR (clientSize().getWidth(), physical (editor->getWidth()), slack());
        EXPECT_NEAR (clientSize().getHeight(), physical (editor->getHeight()), slack());
    }

    const auto stored = editor->getBounds().withZeroOrigin();
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("uiW"), stored.getWidth());
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("uiH"), stored.getHeight());

    close();
    editor = std::make_unique<DazuviVizirEditor> (processor);
    window = std::make_unique<HostWindow> (*editor);
    tick (20);
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), stored);
    EXPECT_NEAR (clientSize().getWidth(), physical (stored.getWidth()), slack());
    EXPECT_NEAR (clientSize().getHeight(), physical (stored.getHeight()), slack());
}

// A click on PRESETS opens the menu of the seven factory presets on screen; a click on one
// applies it.
TEST_F (EditorWindow, PresetsClickOpensTheMenuAndAChoiceApplies)
{
    open (1100, 620);
    tick (10);
    click (centreOnScreen (A::presetsButton (*editor)));

    // The menu deletes itself when it closes.
    juce::Component::SafePointer<juce::Component> menu;
    tickUntil ([&] {
        for (auto* child : editor->getChildren())
            if (child->getName() == "menu" && child->isShowing())
                menu = child;

        return menu != nullptr;
    });
    ASSERT_NE (menu, nullptr) << "no menu opened";
    tick (10);

    // The items as a screen reader reads them (UI Automation, through the accessibility handlers).
    juce::StringArray titles;
    std::map<juce::String, juce::Component*> items;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* handler = c.getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::menuItem)
            {
                titles.add (handler->getTitle());
                items[handler->getTitle()] = &c;
            }

        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*menu);
    EXPECT_EQ (titles, factoryPresetNames());

    auto* areas = new juce::DynamicObject();
    areas->setProperty ("still", juce::Array<juce::var> { areaOf (*menu) });
    screenshot ("menu", juce::var (areas));

    ASSERT_TRUE (items.count ("Gentle Glue") == 1);
    auto* item = items["Gentle Glue"];
    moveTo (centreOnScreen (*item));
    tick (10);
    click (centreOnScreen (*item));
    EXPECT_TRUE (tickUntil ([&] { return menu == nullptr || ! menu->isShowing(); }, 60)) << "the menu stayed open";
    tick (5);

    EXPECT_FLOAT_EQ (plain (processor, "depth"), 35.0f);
    EXPECT_FLOAT_EQ (plain (processor, "time"), 160.0f);
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 60.0f);
    EXPECT_FLOAT_EQ (plain (processor, "stack"), 0.0f);
}

// Dragging a knob upwards raises its parameter, as one gesture.
TEST_F (EditorWindow, KnobDragChangesItsParameter)
{
    open (1100, 620);
    ParameterChanges changes;
    auto* depth = processor.apvts.getParameter ("depth");
    depth->addListener (&changes);
    const auto before = plain (processor, "depth");

    auto& slider = A::depthKnob (*editor).slider;
    const auto start = centreOnScreen (slider);
    moveTo (start);
    sendMouse (start, MOUSEEVENTF_LEFTDOWN);
    tick (3);

    for (int step = 1; step <= 8; ++step)
    {
        sendMouse (start - juce::Point<int> (0, physical (8 * step)), 0);
        tick (2);
    }

    sendMouse (start - juce::Point<int> (0, physical (64)), MOUSEEVENTF_LEFTUP);
    tick (5);
    depth->removeListener (&changes);

    EXPECT_GT (plain (processor, "depth"), before + 5.0f);
    EXPECT_EQ (changes.begins, 1);
    EXPECT_EQ (changes.ends, 1);
}

// Tab walks the controls in the editor's order, Shift+Tab back, with the keys coming from the
// keyboard of the window that has the system's focus.
TEST_F (EditorWindow, TabWalksTheControls)
{
    open (1100, 620);
    SetForegroundWindow (hwnd());
    ASSERT_TRUE (tickUntil ([&] { return GetForegroundWindow() == hwnd(); }, 120)) << "the window never got the focus";
    tick (10);

    const auto order = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
    ASSERT_GE (order.size(), 6u);

    auto focusedTitle = [] {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr ? focused->getTitle() : juce::String ("(nothing)");
    };

    for (size_t i = 0; i < 6; ++i)
    {
        pressKey (VK_TAB);
        EXPECT_EQ (focusedTitle(), order[i]->getTitle()) << "after Tab " << (i + 1);
    }

    pressKey (VK_TAB, true);
    EXPECT_EQ (focusedTitle(), order[4]->getTitle()) << "after Shift+Tab";
}

// The display lives: a few ticks apart, the spectrum and the logo have moved on screen, while
// what does not move is drawn as the framework draws it off-screen at the display's scale (text
// drawn at the scaled size, not a picture of it stretched).
TEST_F (EditorWindow, SpectrumAndLogoMoveOnScreen)
{
    open (1100, 620);
    AudioThread audio (processor);
    tick (60);

    auto* areas = new juce::DynamicObject();
    const auto header = A::headerArea (*editor);
    const auto controls = A::controlsArea (*editor);
    const auto footer = A::footerArea (*editor);
    areas->setProperty ("logo", area (header.withWidth (54)));
    areas->setProperty ("spectrum", areaOf (A::bandView (*editor)));
    // Still parts: the credit line, the knobs, stage buttons and CLIP with their captions, and
    // the footer's text.
    const auto creditStart = A::animatedLogoWidth (*editor);
    const auto presetsLeft = A::presetsButton (*editor).getX();
    juce::Array<juce::var> still { area (header.withLeft (creditStart).withRight (presetsLeft - 4).reduced (0, 4)),
                                   area (controls.withRight (A::clipButton (*editor).getRight() + 4).reduced (0, 2)),
                                   area (footer.withWidth (200).reduced (0, 2)) };
    areas->setProperty ("still", still);
    const juce::var request (areas);

    screenshot ("tick-a", request);
    tick (12); // six of the editor's 30 Hz ticks
    screenshot ("tick-b", request);
}
} // namespace

// The process counts as a JUCE application, as the Standalone app is: JUCE then makes it
// per-monitor DPI aware and draws its windows at the display's own scale. (In a plug-in the host
// tells the editor its scale instead.) The application object itself is never made.
struct StandaloneLike final : juce::JUCEApplicationBase
{
    const juce::String getApplicationName() override { return "editor_window_test"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new StandaloneLike(); };
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
