// The editor and the keyboard: the preset menu, focus and Tab, keys on controls and back to the host,
// what a screen reader finds, mouse gestures on controls.
#include "EditorTest.h"

namespace
{
using namespace editortest;

// Inside a host's plug-in window a menu in a window of its own may never show: the preset menu
// is a child of the editor, below the PRESETS button, with one item per preset.
TEST_F (EditorTest, PresetMenuOpensInsideTheEditor)
{
    open();
    const auto options = editor->presetMenuOptions();
    EXPECT_EQ (options.getParentComponent(), editor.get());
    EXPECT_EQ (options.getTargetComponent(), &A::presetsButton (*editor));

    // Showing it needs a display (the framework places menus by the screen's area): under a
    // virtual display the menu opens as the editor's child.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: the menu itself was not opened";

    A::presetsButton (*editor).onClick();
    pumpMessages();

    juce::Component* menu = nullptr;

    for (auto* child : editor->getChildren())
        if (child->getName() == "menu")
            menu = child;

    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->isVisible());
    EXPECT_TRUE (editor->getLocalBounds().contains (menu->getBounds()));
    EXPECT_GE (menu->getY(), A::presetsButton (*editor).getBottom() - 1);
    // Drawn in the editor's colours, not the framework's defaults.
    EXPECT_EQ (&menu->getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_EQ (menu->findColour (juce::PopupMenu::backgroundColourId), theme::panelUp);

    int items = 0;
    forEachDescendant (
        *menu, [&] (juce::Component& c) { items += c.getTitle().isNotEmpty() || c.getName().isNotEmpty() ? 0 : 1; });
    EXPECT_GE (items, factoryPresetNames().size());

    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages();
}

// A click never takes the keyboard focus from the host (only Tab or typing into a text field
// does), and the keys the editor has no use for go on to the host.
TEST_F (EditorTest, ClicksLeaveTheKeyboardToTheHost)
{
    open();
    EXPECT_FALSE (editor->getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (editor->getWantsKeyboardFocus());
    int checked = 0;

    forEachDescendant (*editor, [&] (juce::Component& c) {
        if (dynamic_cast<juce::TextEditor*> (&c) == nullptr)
        {
            EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << typeid (c).name() << " \"" << c.getTitle() << "\"";
            ++checked;
        }
    });

    EXPECT_GT (checked, 40);

    const juce::KeyPress unused[] { juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('a'),
                                    juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0),
                                    juce::KeyPress (juce::KeyPress::homeKey) };

    for (const auto& key : unused)
    {
        EXPECT_FALSE (editor->keyPressed (key)) << key.getTextDescription();
        EXPECT_FALSE (A::knob (*editor, 0).slider.keyPressed (key)) << key.getTextDescription();
        EXPECT_FALSE (A::bandView (*editor).crossoverHandle (0).keyPressed (key)) << key.getTextDescription();
    }
}

// A click gives the plug-in's window the system's keyboard focus, and the framework then
// focuses the first control it finds: none of the editor's is found that way, so the click marks
// no control and leaves the keys to the host. Tab (or Shift-Tab) enters the controls.
TEST_F (EditorTest, WindowFocusLeavesTheControlsToTab)
{
    open();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: the window's focus was not checked";

    juce::Component window;
    auto* peer = showFocused (window, *editor);
    ASSERT_NE (peer, nullptr);
    EXPECT_FALSE (hasFocusInside (*editor)) << juce::Component::getCurrentlyFocusedComponent()->getTitle();

    const juce::KeyPress tab (juce::KeyPress::tabKey),
        shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_TRUE (peer->handleKeyPress (tab));
    EXPECT_TRUE (A::presetsButton (*editor).hasKeyboardFocus (false));
    EXPECT_TRUE (peer->handleKeyPress (tab));
    EXPECT_TRUE (A::abButton (*editor).hasKeyboardFocus (false));

    juce::Component::unfocusAllComponents();
    EXPECT_TRUE (peer->handleKeyPress (shiftTab));
    EXPECT_TRUE (A::linkButton (*editor).hasKeyboardFocus (false));

    // A click in the editor takes the focus off the control Tab left it on.
    const auto inView = A::bandView (*editor).getBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    using Source = juce::MouseInputSource;
    peer->handleMouseEvent (Source::InputSourceType::mouse, inView, left, Source::defaultPressure,
                            Source::defaultOrientation, now);
    peer->handleMouseEvent (Source::InputSourceType::mouse, inView, {}, Source::defaultPressure,
                            Source::defaultOrientation, now + 10);
    EXPECT_FALSE (hasFocusInside (*editor));

    // A window of its own (the Standalone app) has no host to hand other keys to.
    juce::Component::unfocusAllComponents();
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));

    window.removeChildComponent (editor.get());
}

// In a host's window, a key no control of the editor uses (space for the host's transport) goes
// back to the host's window.
TEST_F (EditorTest, UnusedKeysGoBackToTheHostWindow)
{
    open();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: no host window to hand keys to";

    HostWindow host;
    host.addToDesktop (0);
    host.setVisible (true);
    ASSERT_NE (host.getPeer(), nullptr);
    // A host's window is managed by the window manager long before a plug-in opens in it; a window
    // just made is not yet, and keys handed to it would go to the manager's frame instead.
    ASSERT_TRUE (focusWindow (*host.getPeer()));

    juce::Component window;
    auto* peer = showFocused (window, *editor, host.getPeer()->getNativeHandle());
    ASSERT_NE (peer, nullptr);

    for (const auto& key :
         { juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('z'), juce::KeyPress (juce::KeyPress::homeKey) })
    {
        host.keys.clear();
        EXPECT_TRUE (peer->handleKeyPress (key)) << key.getTextDescription();
        EXPECT_TRUE (pumpUntil ([&] { return ! host.keys.isEmpty(); })) << key.getTextDescription();
        EXPECT_EQ (host.keys.size(), 1) << key.getTextDescription();
        EXPECT_EQ (host.keys.getFirst().getTextDescription(), key.getTextDescription());
    }

    // Where the host's toolkit puts the focus it is handed is its own choice: this stand-in, a
    // window of the framework's, hands it straight back to the embedded window it last focused,
    // where a real host (GTK's, in Ardour) keeps it. tests/ardour/gui-check shows that in Ardour.

    window.removeChildComponent (editor.get());
}

// What a screen reader finds for each control: a unique title, a role, and the value text.
TEST_F (EditorTest, AccessibleTitlesRolesAndValues)
{
    open();
    setPlain (processor, "stack", 1.0f);
    setPlain (processor, "M_on", 0.0f);
    editor->timerCallback();
    auto& view = A::bandView (*editor);
    using R = juce::AccessibilityRole;

    const struct
    {
        juce::Component* control;
        const char* title;
        R role;
        const char* value;
    } cases[] {
        { &A::presetsButton (*editor), "Factory Presets", R::button, nullptr },
        { &A::abButton (*editor), "A/B Snapshot", R::button, nullptr },
        { &A::copyButton (*editor), "Copy to Other Slot", R::button, nullptr },
        { &A::powerButton (*editor), "Effect On", R::button, "On" },
        { &view.crossoverHandle (0), "Crossover Low", R::slider, "88.3 Hz" },
        { &view.crossoverHandle (1), "Crossover High", R::slider, "2.50 kHz" },
        { &view.onButton (0), "Low Band On", R::button, "On" },
        { &view.onButton (1), "Mid Band On", R::button, "Off" },
        { &view.knob (0, 0).slider, "Low Upward", R::slider, "100 %" },
        { &view.knob (1, 1).slider, "Mid Downward", R::slider, "100 %" },
        { &view.knob (2, 2).slider, "High Gain", R::slider, "0.0 dB" },
        { &A::knob (*editor, 0).slider, "Depth", R::slider, "100 %" },
        { &A::knob (*editor, 1).slider, "Time", R::slider, "100 %" },
        { &A::knob (*editor, 2).slider, "Input Gain", R::slider, "0.0 dB" },
        { &A::knob (*editor, 3).slider, "Output Gain", R::slider, "0.0 dB" },
        { &A::knob (*editor, 4).slider, "Mix", R::slider, "100 %" },
        { &A::stackButton (*editor, 0), "Stage x1", R::radioButton, "Off" },
        { &A::stackButton (*editor, 1), "Stage x2", R::radioButton, "On" },
        { &A::stackButton (*editor, 2), "Stage x3", R::radioButton, "Off" },
        { &A::clipButton (*editor), "Soft Clip", R::button, "Off" },
    };

    // The titles are the components' own.
    for (const auto& c : cases)
        EXPECT_EQ (c.control->getTitle(), c.title);

    // Every control Tab reaches has a title of its own.
    juce::StringArray titles;

    for (auto* c : editor->createKeyboardFocusTraverser()->getAllComponents (editor.get()))
        titles.add (c->getTitle());

    EXPECT_EQ (titles.size(), 28);
    auto unique = titles;
    unique.removeDuplicates (false);
    unique.removeEmptyStrings();
    EXPECT_EQ (unique.size(), titles.size()) << titles.joinIntoString (", ");

    // The framework builds accessibility handlers only for a component in a window on screen
    // (under a virtual display, run a window manager too: without one the window cannot open).
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: roles and value texts were not checked";

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    for (const auto& c : cases)
    {
        auto* handler = c.control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << c.title;
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_EQ (handler->getRole(), c.role) << c.title;

        if (c.value != nullptr)
        {
            ASSERT_NE (handler->getValueInterface(), nullptr) << c.title;
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), c.value) << c.title;
        }
    }

    // The selected stage reads as checked, the others not; the switches are checkable buttons
    // (the framework's role for a toggling button) that read as checked while on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (A::stackButton (*editor, i).getAccessibilityHandler()->getCurrentState().isChecked(), i == 1) << i;

    for (auto [control, checked] : { std::pair<juce::Component*, bool> { &A::powerButton (*editor), true },
                                     { &view.onButton (0), true },
                                     { &view.onButton (1), false },
                                     { &A::clipButton (*editor), false } })
    {
        const auto state = control->getAccessibilityHandler()->getCurrentState();
        EXPECT_TRUE (state.isCheckable()) << control->getTitle();
        EXPECT_EQ (state.isChecked(), checked) << control->getTitle();
    }

    editor->removeFromDesktop();
}

// Tab visits every control once, header first, then the crossovers, each lane, the global
// knobs, the stages, CLIP and the link.
TEST_F (EditorTest, TabOrder)
{
    open();
    const auto order = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
    juce::StringArray titles;

    for (auto* c : order)
        titles.add (c->getTitle());

    EXPECT_EQ (titles.joinIntoString (", "),
               "Factory Presets, A/B Snapshot, Copy to Other Slot, Effect On, Crossover Low, Crossover High, "
               "Low Band On, Low Upward, Low Downward, Low Gain, Mid Band On, Mid Upward, Mid Downward, Mid Gain, "
               "High Band On, High Upward, High Downward, High Gain, Depth, Time, Input Gain, Output Gain, Mix, "
               "Stage x1, Stage x2, Stage x3, Soft Clip, Website");
}

// Arrow keys move a knob by a hundredth of its travel (Shift: a thousandth, at least one step),
// each press one gesture; Space or Return on a focused button presses it; arrows move a focused
// crossover likewise.
TEST_F (EditorTest, KeysOnFocusedControls)
{
    open();
    auto& depth = A::knob (*editor, 0).slider; // 0 … 200 %, linear, step 0.1
    auto* param = processor.apvts.getParameter ("depth");
    GestureCounter gestures;
    param->addListener (&gestures);

    const struct
    {
        int key;
        bool shift;
        float expected;
    } cases[] {
        { juce::KeyPress::upKey, false, 102.0f },   { juce::KeyPress::rightKey, false, 104.0f },
        { juce::KeyPress::downKey, true, 103.8f },  { juce::KeyPress::leftKey, true, 103.6f },
        { juce::KeyPress::leftKey, false, 101.6f },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (depth.keyPressed (juce::KeyPress (c.key, c.shift ? juce::ModifierKeys::shiftModifier : 0, 0)));
        EXPECT_NEAR (plain (processor, "depth"), c.expected, 1.0e-3f);
    }

    EXPECT_EQ (gestures.begins, 5);
    EXPECT_EQ (gestures.ends, 5);
    param->removeListener (&gestures);

    // The smallest step still moves a knob whose fine step is below the parameter's interval.
    auto& gain = A::bandView (*editor).knob (0, 2).slider; // -12 … 12 dB, step 0.01
    EXPECT_TRUE (gain.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (plain (processor, "L_gain"), 0.02f, 1.0e-4f);

    // Space (the editor's key listener on every button) and Return (the framework's) press buttons.
    ASSERT_EQ (plain (processor, "stack"), 0.0f);
    EXPECT_TRUE (A::pressSpace (*editor, A::stackButton (*editor, 2)));
    pumpMessages();
    EXPECT_EQ (plain (processor, "stack"), 2.0f);
    EXPECT_FALSE (A::pressSpace (*editor, A::knob (*editor, 0).slider)); // not a button: on to the host

    const bool clipBefore = plain (processor, "clip") > 0.5f;
    EXPECT_TRUE (static_cast<juce::Component&> (A::clipButton (*editor))
                     .keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpMessages();
    EXPECT_NE (plain (processor, "clip") > 0.5f, clipBefore);

    // Crossover: arrows nudge, Return opens the typed entry.
    auto& handle = A::bandView (*editor).crossoverHandle (1);
    const auto xhi = processor.apvts.getParameter ("xhi")->getValue();
    EXPECT_TRUE (handle.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_NEAR (processor.apvts.getParameter ("xhi")->getValue(), xhi + 0.01f, 1.0e-4f);
    EXPECT_TRUE (handle.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (A::bandView (*editor).crossoverEditor().isVisible());
}

// Shift while dragging a knob moves it at a tenth of the speed, without a jump when Shift comes
// and goes.
TEST_F (EditorTest, ShiftDragMovesAKnobFinely)
{
    open();
    auto& slider = A::knob (*editor, 0).slider; // depth 0 … 200 %, 250 px for the whole travel
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const juce::Point<float> start (39.0f, 40.0f);

    slider.mouseDown (mouseEvent (slider, start));
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -25.0f)));
    EXPECT_NEAR (plain (processor, "depth"), 120.0f, 0.2f); // 25 px = a tenth of the travel
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -75.0f), shift));
    EXPECT_NEAR (plain (processor, "depth"), 124.0f, 0.2f); // 50 px more, at a tenth
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -75.0f)));
    EXPECT_NEAR (plain (processor, "depth"), 124.0f, 0.2f); // Shift released: no jump
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -100.0f)));
    EXPECT_NEAR (plain (processor, "depth"), 144.0f, 0.2f);
    slider.mouseUp (mouseEvent (slider, start.translated (0.0f, -100.0f)));
}

// A right-click on a knob or a crossover line asks the host for its menu of that parameter and
// shows it at the pointer; without a host menu the right-click does nothing else.
TEST_F (EditorTest, RightClickOpensTheHostsParameterMenu)
{
    struct Menu final : juce::HostProvidedContextMenu
    {
        std::vector<juce::Point<int>>* shown;
        explicit Menu (std::vector<juce::Point<int>>& s) : shown (&s) {}
        juce::PopupMenu getEquivalentPopupMenu() const override { return {}; }
        void showNativeMenu (juce::Point<int> p) const override { shown->push_back (p); }
    };

    struct Host final : juce::AudioProcessorEditorHostContext
    {
        mutable std::vector<const juce::AudioProcessorParameter*> asked;
        mutable std::vector<juce::Point<int>> shown;
        std::unique_ptr<juce::HostProvidedContextMenu>
            getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
        {
            asked.push_back (p);
            return std::make_unique<Menu> (shown);
        }
    };

    open();
    Host host;
    editor->setHostContext (&host);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    auto& mix = A::knob (*editor, 4).slider;
    const auto before = plain (processor, "mix");
    mix.mouseDown (mouseEvent (mix, { 30.0f, 30.0f }, right));
    mix.mouseDrag (mouseEvent (mix, { 30.0f, 0.0f }, right));
    mix.mouseUp (mouseEvent (mix, { 30.0f, 0.0f }, right));
    EXPECT_EQ (plain (processor, "mix"), before) << "a right-button drag opens the menu, it does not turn the knob";
    ASSERT_EQ (host.asked.size(), 1u);
    EXPECT_EQ (host.asked[0], processor.apvts.getParameter ("mix"));
    ASSERT_EQ (host.shown.size(), 1u);
    EXPECT_EQ (host.shown[0], editor->getLocalPoint (&mix, juce::Point<int> (30, 30)));

    auto& view = A::bandView (*editor);
    const auto x = BandView::frequencyToX (plain (processor, "xlo"), view.getWidth());
    view.mouseDown (mouseEvent (view, { x + 2.0f, 100.0f }, right));
    view.mouseUp (mouseEvent (view, { x + 2.0f, 100.0f }, right));
    ASSERT_EQ (host.asked.size(), 2u);
    EXPECT_EQ (host.asked[1], processor.apvts.getParameter ("xlo"));
    EXPECT_EQ (view.draggedCrossover(), -1);

    editor->setHostContext (nullptr);
}
} // namespace
