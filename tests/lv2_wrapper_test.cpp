// The plug-in's LV2 wrapper (lv2/), driven through its entry points as an LV2 host drives them:
// the wrapper and the framework's LV2 client are compiled into this test as into the plug-in.
#include "AllocationCounter.h"
#include "FactoryPresets.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorCreation.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr uint32_t firstControlPort = 9; // after 2 audio inputs, 2 outputs and JUCE's 5 ports
constexpr uint32_t eventOutput = 5;
constexpr uint32_t eventCapacity = 16384;
constexpr auto automate = "http://ardour.org/lv2/automate#";

// What a host provides: URIDs, options, and the features the plug-in requires.
struct Urids
{
    LV2_URID map (const char* uri)
    {
        const auto found = std::find (uris.begin(), uris.end(), uri);

        if (found != uris.end())
            return (LV2_URID) (found - uris.begin() + 1);

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    std::vector<std::string> uris;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri) {
                              return static_cast<Urids*> (self)->map (uri);
                          } };
};

// One plug-in instance with every port connected to buffers of the host's.
struct HostedPlugin
{
    HostedPlugin()
    {
        const ProcessorCreationScope creation;
        handle = descriptor.instantiate (&descriptor, 48000.0, "", features.data());
        processor = dynamic_cast<DazuviVizirProcessor*> (creation.created());

        if (handle == nullptr || processor == nullptr)
            return;

        for (uint32_t port = 0; port < 4; ++port)
            descriptor.connect_port (handle, port, audio[port].data());

        descriptor.connect_port (handle, 4, &input);
        descriptor.connect_port (handle, eventOutput, output.data());
        descriptor.connect_port (handle, 6, &latency);
        descriptor.connect_port (handle, 7, &freeWheeling);
        descriptor.connect_port (handle, 8, &enabled);

        for (uint32_t i = 0; i < controls.size(); ++i)
        {
            controls[i] = port (i).defaultValue;
            descriptor.connect_port (handle, firstControlPort + i, &controls[i]);
        }

        descriptor.activate (handle);
    }

    ~HostedPlugin()
    {
        if (handle != nullptr)
            descriptor.cleanup (handle);
    }

    struct PortInfo
    {
        juce::String id;
        float defaultValue;
    };

    PortInfo port (size_t index) const
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[(int) index]);
        return { parameter->paramID, parameter->convertFrom0to1 (parameter->getDefaultValue()) };
    }

    size_t indexOf (const juce::String& id) const
    {
        for (size_t i = 0; i < controls.size(); ++i)
            if (port (i).id == id)
                return i;

        ADD_FAILURE() << "no parameter " << id;
        return 0;
    }

    float& control (const juce::String& id) { return controls[indexOf (id)]; }

    float parameter (const juce::String& id) const
    {
        auto* parameter = processor->apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // One block of a 1 kHz sine at -12 dBFS; the host sets the event output's capacity first.
    void run()
    {
        for (int i = 0; i < blockSize; ++i)
            audio[0][(size_t) i] = audio[1][(size_t) i] = 0.25f * std::sin (0.1309f * (float) (sample + i));

        sample += blockSize;
        reinterpret_cast<LV2_Atom_Sequence*> (output.data())->atom = { eventCapacity, urids.map (LV2_ATOM__Sequence) };
        descriptor.run (handle, blockSize);
    }

    // The objects of the given type the last run put out, and what each said.
    struct Event
    {
        std::map<LV2_URID, const LV2_Atom*> properties;
    };

    std::vector<Event> events (const char* type)
    {
        std::vector<Event> found;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
        const auto* at = reinterpret_cast<const uint8_t*> (&sequence->body + 1);
        const auto* end = reinterpret_cast<const uint8_t*> (&sequence->body) + sequence->atom.size;

        while (at < end)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (at);
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (event->body.type == urids.map (LV2_ATOM__Object) && object->body.otype == urids.map (type))
            {
                Event e;
                const auto* property = reinterpret_cast<const uint8_t*> (&object->body + 1);
                const auto* propertiesEnd = reinterpret_cast<const uint8_t*> (&object->body) + object->atom.size;

                while (property < propertiesEnd)
                {
                    const auto* body = reinterpret_cast<const LV2_Atom_Property_Body*> (property);
                    e.properties[body->key] = &body->value;
                    property += (sizeof (LV2_Atom_Property_Body) + body->value.size + 7u) & ~7u;
                }

                found.push_back (e);
            }

            at += (sizeof (LV2_Atom_Event) + event->body.size + 7u) & ~7u;
        }

        return found;
    }

    // The control port and value of each automate#finalize event of the last run.
    std::map<uint32_t, float> finalized()
    {
        std::map<uint32_t, float> found;
        const auto parameter = urids.map ((std::string (automate) + "parameter").c_str());
        const auto value = urids.map ((std::string (automate) + "value").c_str());

        for (const auto& event : events ((std::string (automate) + "finalize").c_str()))
            found[(uint32_t) reinterpret_cast<const LV2_Atom_Int*> (event.properties.at (parameter))->body] =
                reinterpret_cast<const LV2_Atom_Float*> (event.properties.at (value))->body;

        return found;
    }

    const LV2_State_Interface& state() const
    {
        return *static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    }

    // The state's properties as a host keeps them.
    using SavedState = std::map<uint32_t, std::pair<std::vector<char>, uint32_t>>;

    SavedState save()
    {
        SavedState saved;
        const auto store =
            [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
            const auto* bytes = static_cast<const char*> (value);
            (*static_cast<SavedState*> (h))[key] = { std::vector<char> (bytes, bytes + size), type };
            return LV2_STATE_SUCCESS;
        };
        EXPECT_EQ (state().save (handle, store, &saved, LV2_STATE_IS_POD, nullptr), LV2_STATE_SUCCESS);
        return saved;
    }

    LV2_State_Status restore (SavedState& saved)
    {
        const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                                  uint32_t* flags) -> const void* {
            auto& properties = *static_cast<SavedState*> (h);
            const auto found = properties.find (key);

            if (found == properties.end())
                return nullptr;

            *size = found->second.first.size();
            *type = found->second.second;
            *flags = LV2_STATE_IS_POD;
            return found->second.first.data();
        };
        return state().restore (handle, retrieve, &saved, 0, nullptr);
    }

    Urids urids;
    int32_t maxBlock = blockSize;
    LV2_Options_Option options[2] { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength),
                                      sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
                                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    const LV2_Descriptor& descriptor = *lv2_descriptor (0);
    LV2_Handle handle = nullptr;
    DazuviVizirProcessor* processor = nullptr;

    std::vector<float> audio[4] { std::vector<float> (blockSize), std::vector<float> (blockSize),
                                  std::vector<float> (blockSize), std::vector<float> (blockSize) };
    LV2_Atom_Sequence input { { sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) }, { 0, 0 } };
    std::vector<uint64_t> output = std::vector<uint64_t> (eventCapacity / 8 + 1);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::array<float, 22> controls {};
    int sample = 0;
};

// The host's side of an open editor: a window to hold it, and a record of what the editor wrote
// to the control ports and of its touch calls.
struct HostedEditor
{
    explicit HostedEditor (HostedPlugin& pluginIn) : plugin (pluginIn)
    {
        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 700, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);

        LV2_Feature instance { LV2_INSTANCE_ACCESS_URI, plugin.handle };
        LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (window) };
        LV2_Feature touchFeature { LV2_UI__touch, &touch };
        const LV2_Feature* features[] { &plugin.mapFeature, &instance, &parent, &touchFeature, nullptr };
        LV2UI_Widget widget = nullptr;
        handle = descriptor.instantiate (&descriptor, JucePlugin_LV2URI, "", write, this, &widget, features);
    }

    ~HostedEditor()
    {
        if (handle != nullptr)
            descriptor.cleanup (handle);

        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    // The host's regular idle call, in which the editor also sends what it has not sent yet.
    void idle()
    {
        static_cast<const LV2UI_Idle_Interface*> (descriptor.extension_data (LV2_UI__idleInterface))->idle (handle);
    }

    std::vector<std::string> takeCalls() { return std::exchange (calls, {}); }

    static void write (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& editor = *static_cast<HostedEditor*> (self);
        EXPECT_EQ (size, sizeof (float));
        EXPECT_EQ (protocol, 0u);
        editor.calls.push_back (editor.portId (port) + "="
                                + juce::String (*static_cast<const float*> (buffer)).toStdString());
    }

    std::string portId (uint32_t port) const { return plugin.port (port - firstControlPort).id.toStdString(); }

    HostedPlugin& plugin;
    const LV2UI_Descriptor& descriptor = *lv2ui_descriptor (0);
    Display* display = XOpenDisplay (nullptr);
    Window window {};
    LV2UI_Handle handle = nullptr;
    std::vector<std::string> calls;
    LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle self, uint32_t port, bool grabbed) {
                           auto& editor = *static_cast<HostedEditor*> (self);
                           editor.calls.push_back ((grabbed ? "touch " : "release ") + editor.portId (port));
                       } };
};

// The settings a session keeps, away from their defaults.
const std::map<juce::String, float> kept { { "out", -6.0f }, { "mix", 50.0f }, { "stack", 1.0f }, { "L_gain", 6.0f } };
} // namespace

TEST (Lv2Wrapper, HasAControlPortPerParameterAfterTheFrameworksPorts)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.handle, nullptr);
    ASSERT_EQ (plugin.processor->getParameters().size(), 22);
    EXPECT_STREQ (plugin.descriptor.URI, JucePlugin_LV2URI);

    plugin.run();

    // Every parameter at its default, as the ports were.
    for (size_t i = 0; i < plugin.controls.size(); ++i)
        EXPECT_FLOAT_EQ (plugin.parameter (plugin.port (i).id), plugin.controls[i]) << plugin.port (i).id;
}

// A host moving a control port sets the parameter, in its own units, limited to its range; a
// non-finite value changes nothing. The parameter changes are not sent back as patch messages.
TEST (Lv2Wrapper, ControlPortsSetTheirParameters)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.handle, nullptr);
    plugin.run();

    const struct
    {
        const char* id;
        float port, expected;
    } cases[] { { "out", -12.0f, -12.0f },
                { "xlo", 150.0f, 150.0f },
                { "stack", 2.0f, 2.0f },
                { "L_on", 0.0f, 0.0f },
                { "clip", 1.0f, 1.0f },
                { "in", 99.0f, 24.0f },
                { "mix", std::nanf (""), 100.0f },
                { "time", -5.0f, 10.0f } };

    for (const auto& c : cases)
    {
        plugin.control (c.id) = c.port;
        plugin.run();
        EXPECT_FLOAT_EQ (plugin.parameter (c.id), c.expected) << c.id;
        EXPECT_TRUE (plugin.events (LV2_PATCH__Set).empty()) << c.id;
    }
}

// The framework's patch:Set messages for changes the plug-in made itself (a preset, A/B) are
// taken out of the event output too; its state-changed notice stays.
TEST (Lv2Wrapper, EventOutputCarriesNoPatchMessages)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.handle, nullptr);
    plugin.run();

    for (auto* parameter : plugin.processor->getParameters())
        parameter->setValueNotifyingHost (1.0f - parameter->getValue());

    plugin.processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    plugin.run();
    EXPECT_TRUE (plugin.events (LV2_PATCH__Set).empty());
    EXPECT_EQ (plugin.events (LV2_STATE__StateChanged).size(), 1u);
}

// A host restoring a state saved by 0.1.1 (which had no control ports: the host restores none,
// and they stay at their defaults) keeps the restored settings, and is asked to show them: an
// automate#finalize event per port that differs, until the host's ports hold the restored values.
// Later port changes apply again.
TEST (Lv2Wrapper, StateOf011WinsOverThePortsAndIsAnnounced)
{
    HostedPlugin saving;
    ASSERT_NE (saving.handle, nullptr);

    for (const auto& [id, value] : kept)
        saving.control (id) = value;

    saving.run();
    auto saved = saving.save();
    ASSERT_EQ (saved.size(), 2u); // the framework's state and the control ports' mark

    // As 0.1.1 saved it: the framework's state alone.
    saved.erase (saving.urids.map (JucePlugin_LV2URI ":ControlPorts"));
    ASSERT_EQ (saved.size(), 1u);

    HostedPlugin restoring;
    ASSERT_NE (restoring.handle, nullptr);
    restoring.run();
    ASSERT_EQ (restoring.restore (saved), LV2_STATE_SUCCESS);
    restoring.run();

    std::map<uint32_t, float> expected;
    for (const auto& [id, value] : kept)
    {
        EXPECT_FLOAT_EQ (restoring.parameter (id), value) << id;
        expected[firstControlPort + (uint32_t) restoring.indexOf (id)] = value;
    }

    EXPECT_EQ (restoring.finalized(), expected);

    // The host shows the restored values in its ports: nothing more to announce.
    for (const auto& [id, value] : kept)
        restoring.control (id) = value;

    restoring.run();
    EXPECT_TRUE (restoring.finalized().empty());

    restoring.control ("out") = 3.0f;
    restoring.run();
    EXPECT_FLOAT_EQ (restoring.parameter ("out"), 3.0f);
}

// activate() starts the processor afresh, as LV2 asks: after it, a block comes out as from a
// fresh instance, whatever was processed before.
TEST (Lv2Wrapper, ActivateResetsTheProcessor)
{
    HostedPlugin used, fresh;
    ASSERT_NE (used.handle, nullptr);
    ASSERT_NE (fresh.handle, nullptr);

    for (int block = 0; block < 50; ++block)
        used.run();

    used.descriptor.deactivate (used.handle);
    used.descriptor.activate (used.handle);
    used.sample = fresh.sample = 0;
    used.run();
    fresh.run();

    for (size_t channel = 2; channel < 4; ++channel)
        EXPECT_EQ (used.audio[channel], fresh.audio[channel]);
}

// Nothing the wrapper does on the audio thread allocates: port changes every block, the
// framework's patch messages taken out, announcements after a restore.
TEST (Lv2Wrapper, RunNeverAllocates)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.handle, nullptr);
    plugin.run();
    auto saved = plugin.save();
    std::size_t allocations = 0;

    for (int block = 0; block < 200; ++block)
    {
        for (size_t i = 0; i < plugin.controls.size(); ++i)
            plugin.controls[i] = plugin.port (i).defaultValue + (float) ((block + (int) i) % 3) * 0.5f;

        if (block % 50 == 25)
        {
            ASSERT_EQ (plugin.restore (saved), LV2_STATE_SUCCESS);
        }

        if (block % 40 == 10)
            plugin.processor->getParameters()[block % 22]->setValueNotifyingHost (0.3f);

        alloccount::ScopedAllocationCounter counter;
        plugin.run();
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
}

// What the editor changes reaches the host's control ports: a knob drag framed by touch calls, a
// preset or A/B without them; what the host itself set is not written back, nor is a value the
// host already has. A change made on another thread is written on the next idle call.
TEST (Lv2Wrapper, EditorWritesItsChangesToTheHost)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.handle, nullptr);
    plugin.run();
    HostedEditor editor (plugin);

    if (editor.display == nullptr)
        GTEST_SKIP() << "no display";

    ASSERT_NE (editor.handle, nullptr);
    editor.idle();
    EXPECT_TRUE (editor.takeCalls().empty()); // the host's ports hold the plug-in's values
    plugin.processor->copyToOtherSlot();      // the defaults, for A/B below

    auto* out = plugin.processor->apvts.getParameter ("out");
    out->beginChangeGesture();
    out->setValueNotifyingHost (out->convertTo0to1 (-3.0f));
    out->setValueNotifyingHost (out->convertTo0to1 (-2.0f));
    out->endChangeGesture();
    EXPECT_EQ (editor.takeCalls(), (std::vector<std::string> { "touch out", "out=-3", "out=-2", "release out" }));

    // The host takes the value: it has it now, and the parameter keeps it.
    plugin.control ("out") = -2.0f;
    plugin.run();
    editor.idle();
    EXPECT_FLOAT_EQ (plugin.parameter ("out"), -2.0f);
    EXPECT_TRUE (editor.takeCalls().empty());

    // Automation from the host moves the parameter and is not echoed.
    plugin.control ("mix") = 30.0f;
    plugin.run();
    editor.idle();
    EXPECT_FLOAT_EQ (plugin.parameter ("mix"), 30.0f);
    EXPECT_TRUE (editor.takeCalls().empty());

    // A/B swaps to the stored defaults: every parameter that differs is written, untouched.
    plugin.processor->toggleAB();
    EXPECT_EQ (editor.takeCalls(), (std::vector<std::string> { "mix=100", "out=0" }));

    // A factory preset chosen in the editor ("Triple Stack"): every parameter it changes, with the
    // value it sets, untouched.
    applyFactoryPreset (*plugin.processor, 1);
    std::set<std::string> changed;

    for (const auto& call : editor.takeCalls())
    {
        const auto separator = call.find ('=');
        ASSERT_NE (separator, std::string::npos) << call;
        const auto id = call.substr (0, separator);
        changed.insert (id);
        EXPECT_EQ (juce::String (plugin.parameter (id)).toStdString(), call.substr (separator + 1)) << call;
    }

    EXPECT_EQ (changed, (std::set<std::string> { "stack", "depth", "time", "mix", "clip", "in" }));

    // Changed back before the host has taken the preset's values: written again, so that the
    // host does not end up with a value the plug-in left.
    auto* clip = plugin.processor->apvts.getParameter ("clip");
    clip->setValueNotifyingHost (0.0f);
    EXPECT_EQ (editor.takeCalls(), (std::vector<std::string> { "clip=0" }));

    // A state restored on a host's worker thread: written on the next idle call.
    std::thread ([clip] { clip->setValueNotifyingHost (1.0f); }).join();
    EXPECT_TRUE (editor.takeCalls().empty());
    editor.idle();
    EXPECT_EQ (editor.takeCalls(), (std::vector<std::string> { "clip=1" }));
}

// A state saved with the control ports is restored as a host restores it, with the port values it
// saved: those apply, also where the plug-in had not run with them before the save (JUCE's LV2 host
// and REAPER save and restore a plug-in to change its sample rate, possibly before it has run).
TEST (Lv2Wrapper, PortValuesSavedWithTheStateApply)
{
    HostedPlugin saving;
    ASSERT_NE (saving.handle, nullptr);
    saving.run();

    for (const auto& [id, value] : kept)
        saving.control (id) = value;

    auto saved = saving.save(); // before a run: the state still has the defaults

    HostedPlugin restoring;
    ASSERT_NE (restoring.handle, nullptr);
    restoring.run();
    ASSERT_EQ (restoring.restore (saved), LV2_STATE_SUCCESS);
    restoring.controls = saving.controls;
    restoring.run();

    for (const auto& [id, value] : kept)
        EXPECT_FLOAT_EQ (restoring.parameter (id), value) << id;

    EXPECT_TRUE (restoring.finalized().empty());
}
