// The plug-in's LV2 entry points: a thin wrapper around the framework's LV2 client.
//
// The framework's client publishes parameters only as patch properties, which LV2 hosts such as
// Ardour 7 and 8 can neither show nor automate properly. It is compiled unchanged, with its two
// entry points renamed (lv2/Lv2.cmake), and this file exports the plug-in's own:
//
// - The plug-in instance passes the framework's ports (audio, events, latency, free-wheeling,
//   enabled) straight through and adds one input control port per parameter after them. Before
//   the framework's run, a control port the host has changed sets its parameter; after it, the
//   patch:Set messages the framework sends for changed parameters are taken out of the event
//   output, because no host knows those properties any more.
// - A state saved before the ports existed (0.1.1) stays the authority: after restoring one, the
//   values the host's control ports hold (their defaults, as the host had none saved) are taken
//   as they are, not applied. Where they differ from the restored values, the plug-in asks the
//   host to show the restored ones: with Ardour's self-automation extension (Ardour 7 and 8 set a
//   control from an automate#finalize event), and through the editor's writes when it is open.
//   A state saved with the ports carries a mark of its own; after restoring one, the host's port
//   values are applied as at any time: the host saved them with the state, and they are newer
//   where the host changed a port that the plug-in had not run with before the save (JUCE's own
//   LV2 host, and REAPER, save and restore a plug-in to change its sample rate).
// - activate() resets the processor, as LV2 asks of it (the framework's activate does nothing), so
//   that a bounce or export after a host's flush starts from the same state every time.
// - The editor writes what it changes to the host: a parameter the editor, a preset, A/B or a
//   state restore changed is written to its control port through the host's write function, and
//   a change gesture (a knob drag) is framed by ui:touch, so that the host shows the value and
//   records automation from it. Changes that came from the host are not written back.
//
// Nothing here allocates, locks or logs on the audio thread: the control ports are read into
// arrays made at instantiation, and what the editor needs to know is exchanged through atomics.

#include "ControlPorts.h"
#include "ProcessorCreation.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

// The framework's entry points, compiled under these names (lv2/Lv2.cmake).
extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace lv2wrapper
{
namespace
{
// The framework's own extension through which its build step writes the bundle's metadata.
constexpr auto turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

// The state property that marks a state saved with the control ports (an atom:Int, 1).
const auto controlPortsKey = juce::String (JucePlugin_LV2URI) + ":ControlPorts";

// Ardour's self-automation extension (Ardour's lv2_extensions.h, `ardourAutomate`): a finalize
// event on an event output declared to support automationControl sets the control of an input port
// declared an automationController to the given value. After restoring a state of 0.1.1 the
// plug-in sends them for this many runs at most (Ardour runs a restored plug-in once while loading
// a session without reading its output).
constexpr int announcingRuns = 8;

bool same (float a, float b) noexcept { return std::equal_to<float>() (a, b); }

const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;

    return nullptr;
}

const LV2_Descriptor& framework() { return *juce_lv2_descriptor (0); }
const LV2UI_Descriptor& frameworkUi() { return *juce_lv2ui_descriptor (0); }

// True while the plug-in runs on this thread: parameter changes seen then came from the host.
thread_local bool insideRun = false;

class Editor;

// One plug-in instance: the framework's instance and the control ports around it.
class Instance final : private juce::AudioProcessorListener
{
public:
    Instance (LV2_Handle frameworkHandleIn, juce::AudioProcessor& processorIn, const LV2_URID_Map& map)
        : frameworkHandle (frameworkHandleIn), processor (processorIn), ports (describeControlPorts (processor)),
          frameworkPorts (processor), portData (ports.size(), nullptr), lastSeen (ports.size(), noValue),
          exchange (new Exchange[ports.size()]), atomObject (map.map (map.handle, LV2_ATOM__Object)),
          atomBlank (map.map (map.handle, LV2_ATOM__Blank)), atomInt (map.map (map.handle, LV2_ATOM__Int)),
          atomFloat (map.map (map.handle, LV2_ATOM__Float)), patchSet (map.map (map.handle, LV2_PATCH__Set)),
          controlPortsProperty (map.map (map.handle, controlPortsKey.toRawUTF8())),
          automateFinalize (map.map (map.handle, (juce::String (ardourAutomate) + "finalize").toRawUTF8())),
          automateParameter (map.map (map.handle, (juce::String (ardourAutomate) + "parameter").toRawUTF8())),
          automateValue (map.map (map.handle, (juce::String (ardourAutomate) + "value").toRawUTF8()))
    {
        processor.addListener (this);
    }

    ~Instance() override
    {
        processor.removeListener (this);
        framework().cleanup (frameworkHandle);
    }

    void connect (uint32_t port, void* data)
    {
        const auto index = (int) port;

        if (index < frameworkPorts.firstControlPort())
        {
            if (index == frameworkPorts.eventOutput())
                output = static_cast<LV2_Atom_Sequence*> (data);

            framework().connect_port (frameworkHandle, port, data);
        }
        else if (const auto control = (size_t) (index - frameworkPorts.firstControlPort()); control < ports.size())
        {
            portData[control] = static_cast<const float*> (data);
        }
    }

    void activate()
    {
        framework().activate (frameworkHandle);
        processor.reset();
    }

    void run (uint32_t numSamples)
    {
        const juce::ScopedValueSetter<bool> audioThread (insideRun, true);
        const auto outputCapacity = output != nullptr ? output->atom.size : 0u;
        applyControlPorts();
        framework().run (frameworkHandle, numSamples);
        removePatchSets();
        announceRestoredValues (outputCapacity);
    }

    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                              const LV2_Feature* const* features)
    {
        const auto status = frameworkState()->restore (frameworkHandle, retrieve, state, flags, features);

        if (status == LV2_STATE_SUCCESS)
        {
            size_t size = 0;
            uint32_t type = 0, valueFlags = 0;
            const bool withPorts = retrieve (state, controlPortsProperty, &size, &type, &valueFlags) != nullptr;
            afterRestore = withPorts ? AfterRestore::applyPorts : AfterRestore::adoptPorts;
        }

        return status;
    }

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                           const LV2_Feature* const* features)
    {
        const auto status = frameworkState()->save (frameworkHandle, store, state, flags, features);

        if (status != LV2_STATE_SUCCESS)
            return status;

        static constexpr int32_t formatVersion = 1;
        return store (state, controlPortsProperty, &formatVersion, sizeof (formatVersion), atomInt,
                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    static const LV2_State_Interface* frameworkState()
    {
        return static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    }

    LV2_Handle frameworkHandle;
    juce::AudioProcessor& processor;
    const std::vector<ControlPort> ports;
    const FrameworkPorts frameworkPorts;

    // What the audio thread and the editor tell each other about one control port.
    struct Exchange
    {
        std::atomic<float> hostValue { noValue }; // the port's value at the last run
        std::atomic<float> written { noValue };   // the last value the editor wrote to the port
        std::atomic<bool> changed { false };      // the plug-in changed the parameter itself
    };

    Exchange& exchangeFor (size_t port) noexcept { return exchange[port]; }

    // The editor attached to this instance, if one is open (message thread only).
    void attach (Editor* editor);
    void detach() { editor = nullptr; }

private:
    void applyControlPorts() noexcept
    {
        const auto restored = afterRestore.exchange (AfterRestore::nothing);
        const bool adopt = restored == AfterRestore::adoptPorts;

        if (adopt)
            announcing = announcingRuns;

        // Every port that differs from its parameter counts as changed.
        if (restored == AfterRestore::applyPorts)
            std::fill (lastSeen.begin(), lastSeen.end(), noValue);

        for (size_t i = 0; i < ports.size(); ++i)
        {
            const auto* data = portData[i];

            if (data == nullptr)
                continue;

            const auto value = *data;

            if (! std::isfinite (value) || same (value, lastSeen[i]))
                continue;

            lastSeen[i] = value;
            auto& port = exchange[i];
            port.hostValue = value;

            // The editor's own value coming back from the host: the parameter has it already.
            auto written = port.written.load();
            const bool ownValue = same (value, written);

            if (ownValue)
                port.written.compare_exchange_strong (written, noValue);

            if (adopt || ownValue || same (value, ports[i].plainValue()))
                continue;

            ports[i].setPlainValue (value);
        }
    }

    // Takes the framework's patch:Set messages out of the event output, keeping everything else
    // (state changes, MIDI) in order.
    void removePatchSets() noexcept
    {
        if (output == nullptr)
            return;

        // The events follow the sequence body, each padded to 64 bits (lv2/atom/util.h).
        auto* const begin = reinterpret_cast<uint8_t*> (&output->body + 1);
        auto* const end = reinterpret_cast<uint8_t*> (&output->body) + output->atom.size;
        auto* kept = begin;

        for (auto* at = begin; at < end;)
        {
            auto* event = reinterpret_cast<LV2_Atom_Event*> (at);
            const auto size = ((uint32_t) sizeof (LV2_Atom_Event) + event->body.size + 7u) & ~7u;
            const bool isPatchSet = (event->body.type == atomObject || event->body.type == atomBlank)
                                    && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == patchSet;

            if (! isPatchSet)
            {
                if (kept != at)
                    std::memmove (kept, at, size);

                kept += size;
            }

            at += size;
        }

        output->atom.size -= (uint32_t) (end - kept);
    }

    // While announcing after a restore: a finalize event per control port whose value differs
    // from the parameter's, after the framework's events, as far as the host's buffer holds them.
    void announceRestoredValues (uint32_t capacity) noexcept
    {
        if (announcing == 0 || output == nullptr)
            return;

        --announcing;

        struct Finalize
        {
            LV2_Atom_Event event;
            LV2_Atom_Object_Body object;
            LV2_Atom_Property_Body parameterKey;
            int32_t parameter, padding1;
            LV2_Atom_Property_Body valueKey;
            float value;
            int32_t padding2;
        };

        static_assert (sizeof (Finalize) % 8 == 0 && std::is_trivially_copyable_v<Finalize>);
        bool differs = false;

        for (size_t i = 0; i < ports.size(); ++i)
        {
            const auto value = ports[i].plainValue();

            if (portData[i] == nullptr || same (value, lastSeen[i]))
                continue;

            differs = true;

            if (sizeof (LV2_Atom) + output->atom.size + sizeof (Finalize) > capacity)
                break;

            Finalize message {};
            message.event.body = { (uint32_t) (sizeof (Finalize) - sizeof (LV2_Atom_Event)), atomObject };
            message.object = { 0, automateFinalize };
            message.parameterKey = { automateParameter, 0, { sizeof (int32_t), atomInt } };
            message.parameter = frameworkPorts.firstControlPort() + (int) i;
            message.valueKey = { automateValue, 0, { sizeof (float), atomFloat } };
            message.value = value;

            auto* end = reinterpret_cast<uint8_t*> (&output->body) + output->atom.size;
            std::memcpy (end, &message, sizeof (message));
            output->atom.size += (uint32_t) sizeof (message);
        }

        if (! differs)
            announcing = 0;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<const float*> portData;
    std::vector<float> lastSeen; // audio thread only
    std::unique_ptr<Exchange[]> exchange;
    enum class AfterRestore
    {
        nothing,
        adoptPorts, // a state saved before the ports existed: it stays as restored
        applyPorts  // a state saved with the ports: the host's port values apply
    };

    std::atomic<AfterRestore> afterRestore { AfterRestore::nothing };
    int announcing = 0; // audio thread only
    LV2_Atom_Sequence* output = nullptr;
    const LV2_URID atomObject, atomBlank, atomInt, atomFloat, patchSet, controlPortsProperty;
    const LV2_URID automateFinalize, automateParameter, automateValue;
    Editor* editor = nullptr; // read and written on the message thread only
};

// The editor of one instance as the host sees it: the framework's UI, and the host's write
// function and touch feature, through which parameter changes made in the editor reach the host.
class Editor
{
public:
    Editor (LV2UI_Handle frameworkHandleIn, Instance& instanceIn, LV2UI_Write_Function writeIn,
            LV2UI_Controller controllerIn, const LV2UI_Touch* touchIn)
        : frameworkHandle (frameworkHandleIn), instance (instanceIn), write (writeIn), controller (controllerIn),
          touch (touchIn)
    {
        instance.attach (this);
    }

    ~Editor()
    {
        instance.detach();
        frameworkUi().cleanup (frameworkHandle);
    }

    // Writes the parameter's value to its port unless the port will hold it: the value last
    // written while the host has not taken it yet, else the port's value at the last run.
    void sendValue (size_t port)
    {
        auto& exchange = instance.exchangeFor (port);
        const auto pending = exchange.written.load();
        const auto portValue = std::isnan (pending) ? exchange.hostValue.load() : pending;
        const auto value = instance.ports[port].plainValue();

        if (std::isnan (portValue) || same (value, portValue))
            return;

        exchange.written = value;
        write (controller, portIndex (port), sizeof (float), 0, &value);
    }

    void sendGesture (size_t port, bool starts)
    {
        if (! starts)
            sendValue (port);

        if (touch != nullptr && touch->touch != nullptr)
            touch->touch (touch->handle, portIndex (port), starts);
    }

    // Sends what changed while the editor was not listening on the message thread.
    void sendChanges()
    {
        for (size_t port = 0; port < instance.ports.size(); ++port)
            if (instance.exchangeFor (port).changed.exchange (false))
                sendValue (port);
    }

    const LV2UI_Handle frameworkHandle;

private:
    uint32_t portIndex (size_t port) const
    {
        return (uint32_t) (instance.frameworkPorts.firstControlPort() + (int) port);
    }

    Instance& instance;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;
};

void Instance::attach (Editor* newEditor)
{
    editor = newEditor;

    // On the editor's first idle call the host learns what it has not seen, such as the values
    // of a state restored before the editor opened.
    for (size_t port = 0; port < ports.size(); ++port)
        exchange[port].changed = true;
}

// Parameter changes reach the host from the message thread, in order with their gestures. A
// change on the audio thread came from the host (a control port, or a patch message the
// framework handled), so it is not sent back; one on another thread is sent on the editor's next
// idle call.
void Instance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (insideRun || ! juce::isPositiveAndBelow (index, (int) ports.size()))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread() && editor != nullptr)
        editor->sendValue ((size_t) index);
    else
        exchange[(size_t) index].changed = true;
}

void Instance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (! insideRun && juce::isPositiveAndBelow (index, (int) ports.size())
        && juce::MessageManager::existsAndIsCurrentThread() && editor != nullptr)
        editor->sendGesture ((size_t) index, true);
}

void Instance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (! insideRun && juce::isPositiveAndBelow (index, (int) ports.size())
        && juce::MessageManager::existsAndIsCurrentThread() && editor != nullptr)
        editor->sendGesture ((size_t) index, false);
}

Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }
Editor& editorOf (LV2UI_Handle handle) { return *static_cast<Editor*> (handle); }

//==============================================================================
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));

    if (map == nullptr)
        return nullptr;

    LV2_Handle handle = nullptr;
    juce::AudioProcessor* processor = nullptr;
    {
        const ProcessorCreationScope creation;
        handle = framework().instantiate (&framework(), sampleRate, bundlePath, features);
        processor = creation.created();
    }

    if (handle == nullptr || processor == nullptr)
    {
        if (handle != nullptr)
            framework().cleanup (handle);

        return nullptr;
    }

    return new Instance (handle, *processor, *map);
}

// Writes the bundle's metadata at build time: the framework's files, then the control ports.
int recallTurtle (const char* libraryPath)
{
    const auto* frameworkRecall = static_cast<const TurtleRecall*> (framework().extension_data (turtleRecallUri));

    if (frameworkRecall == nullptr || frameworkRecall->doRecall (libraryPath) != 0)
        return 1;

    const juce::ScopedJuceInitialiser_GUI scope;
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    const auto ports = describeControlPorts (*processor);

    const juce::String pathText (juce::CharPointer_UTF8 { libraryPath });
    const auto library = juce::File::isAbsolutePath (pathText)
                             ? juce::File (pathText)
                             : juce::File::getCurrentWorkingDirectory().getChildFile (pathText);
    const auto dspFile = library.getSiblingFile ("dsp.ttl");
    const auto uiFile = library.getSiblingFile ("ui.ttl");
    auto dsp = dspFile.loadFileAsString();
    auto ui = uiFile.loadFileAsString();

    for (const auto& result :
         { addControlPortsToDspTtl (dsp, ports, FrameworkPorts (*processor)), addTouchToUiTtl (ui) })
    {
        if (result.failed())
        {
            std::cerr << "LV2 metadata: " << result.getErrorMessage() << std::endl;
            return 1;
        }
    }

    return dspFile.replaceWithText (dsp) && uiFile.replaceWithText (ui) ? 0 : 1;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state {
        [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t flags,
            const LV2_Feature* const* features) {
        return instanceOf (handle).save (store, stateHandle, flags, features);
        },
        [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle, uint32_t flags,
            const LV2_Feature* const* features) {
        return instanceOf (handle).restore (retrieve, stateHandle, flags, features);
    } };
    static const TurtleRecall recall { recallTurtle };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    if (std::strcmp (uri, turtleRecallUri) == 0)
        return &recall;

    // The framework offers nothing else; its data would expect its own handles.
    return nullptr;
}

//==============================================================================
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    auto* instance = static_cast<Instance*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));

    if (instance == nullptr)
        return nullptr;

    // The framework's UI reaches its own plug-in instance through instance access.
    std::vector<LV2_Feature> copies;
    std::vector<const LV2_Feature*> forFramework;
    for (auto* feature = features; *feature != nullptr; ++feature)
        copies.push_back (**feature);

    for (auto& feature : copies)
    {
        if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0)
            feature.data = instance->frameworkHandle;

        forFramework.push_back (&feature);
    }

    forFramework.push_back (nullptr);

    auto* handle = frameworkUi().instantiate (&frameworkUi(), pluginUri, bundlePath, write, controller, widget,
                                              forFramework.data());

    if (handle == nullptr)
        return nullptr;

    return new Editor (handle, *instance, write, controller,
                       static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch)));
}

template <typename Interface>
const Interface* frameworkUiExtension (const char* uri)
{
    return static_cast<const Interface*> (frameworkUi().extension_data (uri));
}

const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle) {
        auto& editor = editorOf (handle);
        const auto result =
            frameworkUiExtension<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (editor.frameworkHandle);
        editor.sendChanges();
        return result;
    } };
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) {
                                          return frameworkUiExtension<LV2UI_Resize> (LV2_UI__resize)
                                              ->ui_resize (editorOf (handle).frameworkHandle, width, height);
                                      } };
    static const LV2_Options_Interface options {
        [] (LV2_Handle handle, LV2_Options_Option* list) {
        return frameworkUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)
            ->get (editorOf (handle).frameworkHandle, list);
        },
        [] (LV2_Handle handle, const LV2_Options_Option* list) {
        return frameworkUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)
            ->set (editorOf (handle).frameworkHandle, list);
    } };

    const struct
    {
        const char* uri;
        const void* data;
    } wrapped[] { { LV2_UI__idleInterface, &idle }, { LV2_UI__resize, &resize }, { LV2_OPTIONS__interface, &options } };

    for (const auto& entry : wrapped)
        if (std::strcmp (uri, entry.uri) == 0)
            return frameworkUi().extension_data (uri) != nullptr ? entry.data : nullptr;

    return nullptr;
}
} // namespace
} // namespace lv2wrapper

//==============================================================================
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace lv2wrapper;

    if (index != 0 || juce_lv2_descriptor (0) == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor { framework().URI,
                                             instantiate,
                                             [] (LV2_Handle handle, uint32_t port, void* data) {
        instanceOf (handle).connect (port, data);
                                            },
                                             [] (LV2_Handle handle) { instanceOf (handle).activate(); },
                                             [] (LV2_Handle handle, uint32_t numSamples) {
        instanceOf (handle).run (numSamples);
    },
        [] (LV2_Handle handle) { framework().deactivate (instanceOf (handle).frameworkHandle); },
        [] (LV2_Handle handle) { delete &instanceOf (handle); }, extensionData };

    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    using namespace lv2wrapper;

    if (index != 0 || juce_lv2ui_descriptor (0) == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor {
        frameworkUi().URI, instantiateUi, [] (LV2UI_Handle handle) { delete &editorOf (handle); },
        [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
        frameworkUi().port_event (editorOf (handle).frameworkHandle, port, size, protocol, buffer);
        },
        uiExtensionData };

    return &descriptor;
}
