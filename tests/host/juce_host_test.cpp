#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// The bundles under test: the build's own, unless the environment names others (the copies a
// package installed, for example).
std::string bundleFromEnvironment (const char* variable, const char* built)
{
    const char* chosen = std::getenv (variable);
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

const std::string vst3Bundle = bundleFromEnvironment ("VOZUZI_VST3_BUNDLE", VOZUZI_VST3_BUNDLE);
#ifdef VOZUZI_LV2_BUNDLE
const std::string lv2Bundle = bundleFromEnvironment ("VOZUZI_LV2_BUNDLE", VOZUZI_LV2_BUNDLE);
#endif

const char* const expectedNames[] {
    "Low Upward",  "Low Downward",  "Low Gain",  "Low On",  "Mid Upward",    "Mid Downward",   "Mid Gain", "Mid On",
    "High Upward", "High Downward", "High Gain", "High On", "Crossover Low", "Crossover High", "Depth",    "Time",
    "Input Gain",  "Output Gain",   "Mix",       "Stack",   "Soft Clip",     "Power",
};

const char* const expectedDefaultTexts[] {
    "100 %", "100 %",   "0.0 dB",   "On",    "100 %", "100 %",  "0.0 dB", "On",    "100 %", "100 %", "0.0 dB",
    "On",    "88.3 Hz", "2.50 kHz", "100 %", "100 %", "0.0 dB", "0.0 dB", "100 %", "x1",    "Off",   "On",
};

struct Format
{
    const char* label;
    std::string path;
    const char* lv2Uri;

    friend void PrintTo (const Format& f, std::ostream* os) { *os << f.label; }
};

class HostedPlugin : public ::testing::TestWithParam<Format>
{};
} // namespace

TEST_P (HostedPlugin, DescribesItselfAsTheProduct)
{
    PluginHost host;
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (host.describe (GetParam().path, description, error, GetParam().lv2Uri)) << error;

    EXPECT_EQ (description.name, "Vozuzi Davaz");
    EXPECT_EQ (description.manufacturerName, "Ridided Studios");
    EXPECT_FALSE (description.isInstrument);

    // JUCE 8's VST3 host describes a plug-in from its bundle's moduleinfo.json, which holds no
    // channel counts, so it reports none; JUCE 7's host, and JUCE 8's for a bundle without that
    // file (as JUCE 7 builds them), read them from the loaded plug-in.
#if JUCE_MAJOR_VERSION >= 8
    const auto hasModuleInfo =
        juce::File (GetParam().path).getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile();
    const auto channels = description.pluginFormatName == "VST3" && hasModuleInfo ? 0 : 2;
#else
    const auto channels = 2;
#endif
    EXPECT_EQ (description.numInputChannels, channels);
    EXPECT_EQ (description.numOutputChannels, channels);

    // JUCE's LV2 host reads neither a version nor a VST3 category from LV2 metadata.
    if (description.pluginFormatName == "VST3")
    {
        EXPECT_EQ (description.version, VOZUZI_EXPECTED_VERSION);
        EXPECT_EQ (description.category, "Fx");
    }
    else
    {
        EXPECT_EQ (description.fileOrIdentifier, VOZUZI_LV2_URI);
    }
}

TEST_P (HostedPlugin, LoadsWithItsParametersAndProcesses)
{
    PluginHost host;
    juce::String error;
    auto plugin = host.load (GetParam().path, 48000.0, 512, error, GetParam().lv2Uri);
    ASSERT_NE (plugin, nullptr) << error.toStdString();

    EXPECT_EQ (plugin->getName(), "Vozuzi Davaz");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    const auto& params = plugin->getParameters();
    const bool isVst3 = juce::String (GetParam().label) == "VST3";

    if (isVst3)
    {
        // The 22 parameters in their fixed order, then the wrapper's own bypass parameter.
        ASSERT_EQ (params.size(), 23);

        for (int i = 0; i < 22; ++i)
        {
            EXPECT_EQ (params[i]->getName (100), expectedNames[i]) << i;
            EXPECT_EQ (params[i]->getCurrentValueAsText(), expectedDefaultTexts[i]) << expectedNames[i];
            EXPECT_TRUE (params[i]->isAutomatable()) << expectedNames[i];
        }

        EXPECT_EQ (params[22]->getName (100), "Bypass");
    }
    else
    {
        // The host's bypass (the framework's enabled port), then the 22 control ports in the
        // parameters' order, each at its default; the host names the choices and switches from
        // their scale points and toggles (it shows other values without units).
        ASSERT_EQ (params.size(), 23);
        EXPECT_EQ (params[0]->getName (100), "Bypass");

        for (int i = 0; i < 22; ++i)
        {
            const auto* param = params[i + 1];
            const juce::String defaultText (expectedDefaultTexts[i]);
            EXPECT_EQ (param->getName (100), expectedNames[i]) << i;
            EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << expectedNames[i];
            EXPECT_TRUE (param->isAutomatable()) << expectedNames[i];

            if (! defaultText.containsChar (' '))
                EXPECT_EQ (param->getCurrentValueAsText(), defaultText) << expectedNames[i];
        }
    }

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));

    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
    plugin->releaseResources();
}

TEST_P (HostedPlugin, LoadsProcessesAndUnloadsRepeatedly)
{
    PluginHost host;

    for (int round = 0; round < 10; ++round)
    {
        juce::String error;
        auto plugin = host.load (GetParam().path, 44100.0, 256, error, GetParam().lv2Uri);
        ASSERT_NE (plugin, nullptr) << error.toStdString();

        plugin->prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);

        for (int block = 0; block < 20; ++block)
        {
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (block * 256 + i)));

            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

        plugin->releaseResources();
    }
}

// A state saved through the host restores into a fresh instance: the same parameter values and
// the same bytes saved again.
TEST_P (HostedPlugin, RestoresItsSavedStateInAFreshInstance)
{
    PluginHost host;
    juce::String error;
    auto plugin = host.load (GetParam().path, 48000.0, 512, error, GetParam().lv2Uri);
    ASSERT_NE (plugin, nullptr) << error.toStdString();

    // The plug-in's 22 parameters: the LV2 host lists its bypass before them.
    const auto first = juce::String (GetParam().label) == "LV2" ? 1 : 0;
    const auto& params = plugin->getParameters();
    const auto paramCount = juce::jmin (params.size() - first, 22);
    ASSERT_EQ (paramCount, 22);

    // Values away from every default, applied as a host applies them (while processing, for LV2).
    // The ends of each range, so that a choice lands on one of its steps: between two steps the
    // host's text and the plug-in's rounding need not agree (JUCE 8's LV2 host shows "x2" where
    // the plug-in takes x3).
    for (int i = first; i < first + paramCount; ++i)
        params[i]->setValueNotifyingHost (params[i]->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    plugin->releaseResources();

    juce::StringArray texts;
    for (int i = first; i < first + paramCount; ++i)
        texts.add (params[i]->getCurrentValueAsText());

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    plugin.reset();

    auto fresh = host.load (GetParam().path, 48000.0, 512, error, GetParam().lv2Uri);
    ASSERT_NE (fresh, nullptr) << error.toStdString();
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());

    // The LV2 host reports restored values once the plug-in has processed.
    fresh->prepareToPlay (48000.0, 512);
    fresh->processBlock (buffer, midi);
    fresh->releaseResources();

    const auto& restored = fresh->getParameters();
    for (int i = first; i < first + paramCount; ++i)
        EXPECT_EQ (restored[i]->getCurrentValueAsText(), texts[i - first]) << restored[i]->getName (100);

    juce::MemoryBlock savedAgain;
    fresh->getStateInformation (savedAgain);
    EXPECT_TRUE (savedAgain == saved);
}

#ifdef VOZUZI_LV2_BUNDLE
namespace
{
// A home folder of its own for one test, with an .lv2 folder that the LV2 format reads when it is
// created (JUCE's LV2 host searches ~/.lv2 first).
struct TemporaryHome
{
    TemporaryHome() : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        lv2.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::String previous;
    juce::File folder { juce::File::createTempFile ("home") };
    juce::File lv2 { folder.getChildFile (".lv2") };
};
} // namespace

// A plug-in whose URI sorts before ours, installed next to it, is not taken for ours.
TEST (HostedLv2Plugin, IsChosenByItsUriAmongOthers)
{
    TemporaryHome home;
    const auto other = home.lv2.getChildFile ("other.lv2");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (other.getChildFile ("manifest.ttl")
                     .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                       "<http://a.example/first> a lv2:Plugin ; lv2:binary <other.so> .\n"));

    PluginHost host;
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (host.describe (lv2Bundle, description, error, VOZUZI_LV2_URI)) << error;
    EXPECT_EQ (description.fileOrIdentifier, VOZUZI_LV2_URI);
    EXPECT_EQ (description.name, "Vozuzi Davaz");
}

// A second copy of ours in ~/.lv2 would be the one that runs: the build's bundle is refused, with
// the copy named, rather than the copy tested in its place.
TEST (HostedLv2Plugin, RefusesABundleThatAnotherCopyShadows)
{
    TemporaryHome home;
    const auto copy = home.lv2.getChildFile ("Vozuzi Davaz.lv2");
    ASSERT_TRUE (juce::File (lv2Bundle).copyDirectoryTo (copy));

    PluginHost host;
    juce::PluginDescription description;
    juce::String error;
    EXPECT_FALSE (host.describe (lv2Bundle, description, error, VOZUZI_LV2_URI));
    EXPECT_TRUE (error.contains (copy.getFullPathName())) << error;
}

// The Windows build has no LV2 plug-in (and no LV2 bundle to name).
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin,
                          ::testing::Values (Format { "VST3", vst3Bundle, "" },
                                             Format { "LV2", lv2Bundle, VOZUZI_LV2_URI }),
                          [] (const auto& info) { return std::string (info.param.label); });
#else
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format { "VST3", vst3Bundle, "" }),
                          [] (const auto& info) { return std::string (info.param.label); });
#endif
