// Reads the built VST3's factory the way a host does: load the module, call GetPluginFactory and
// query the factory interfaces of the SDK.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace
{
using namespace Steinberg;

// One factory class as read back: the PClassInfo fields, plus the PClassInfo2 fields when the
// factory offers IPluginFactory2. Without that interface, the PClassInfo2 fields keep their empty
// or zero defaults.
struct ClassRecord
{
    std::string category, name, vendor, version, sdkVersion, subCategories;
    int32 cardinality = 0;
    uint32 classFlags = 0;
};

// The factory-wide PFactoryInfo fields, and one ClassRecord per class index in the factory's own
// order, which the ordering test relies on.
struct FactoryRecord
{
    std::string vendor, url, email;
    int32 flags = 0;
    std::vector<ClassRecord> classes;
};

// Failures are reported with EXPECT, not ASSERT, since gtest's ASSERT macros need a void function.
// On failure it returns a partly filled or empty record, so the calling tests fail on their
// comparisons instead.
FactoryRecord readFactory()
{
    const auto so = juce::File (VOZUZI_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Vozuzi Davaz.so");
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
    // message. RTLD_LOCAL keeps the module's symbols out of the global namespace.
    void* module = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE (module, nullptr) << dlerror();

    FactoryRecord record;

    if (module == nullptr)
        return record;

    using EntryProc = bool (*) (void*);
    using ExitProc = bool (*)();
    using GetFactoryProc = IPluginFactory* (*) ();

    // ModuleEntry and ModuleExit are optional and each is called only if exported; only
    // GetPluginFactory is checked as required.
    auto moduleEntry = reinterpret_cast<EntryProc> (dlsym (module, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitProc> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module, "GetPluginFactory"));
    EXPECT_NE (getFactory, nullptr);

    // Entry runs with the dlopen handle before the factory is fetched, the order a host keeps.
    if (moduleEntry != nullptr)
        EXPECT_TRUE (moduleEntry (module));

    // The factory is used only when GetPluginFactory is exported and returns non-null; otherwise
    // the record keeps no factory or class fields.
    if (auto* factory = getFactory != nullptr ? getFactory() : nullptr)
    {
        PFactoryInfo info;
        EXPECT_EQ (factory->getFactoryInfo (&info), kResultOk);
        record.vendor = info.vendor;
        record.url = info.url;
        record.email = info.email;
        record.flags = info.flags;

        IPluginFactory2* factory2 = nullptr;
        // A successful queryInterface adds a reference, released after the loop. On failure
        // factory2 stays null and each class's extended fields stay at their defaults.
        EXPECT_EQ (factory->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), kResultOk);

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            ClassRecord c;
            PClassInfo basic;
            EXPECT_EQ (factory->getClassInfo (i, &basic), kResultOk);
            c.category = basic.category;
            c.name = basic.name;
            c.cardinality = basic.cardinality;

            if (factory2 != nullptr)
            {
                PClassInfo2 info2;
                EXPECT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
                c.vendor = info2.vendor;
                c.version = info2.version;
                c.sdkVersion = info2.sdkVersion;
                c.subCategories = info2.subCategories;
                c.classFlags = info2.classFlags;
            }

            record.classes.push_back (c);
        }

        if (factory2 != nullptr)
            factory2->release();

        // The factory's reference goes before ModuleExit and dlclose unload the code it belongs
        // to.
        factory->release();
    }

    if (moduleExit != nullptr)
        moduleExit();

    // After dlclose nothing from the module may be touched; the record holds only std::string
    // copies and integers.
    dlclose (module);
    return record;
}
} // namespace

TEST (Vst3Factory, PublishesTheMakersIdentity)
{
    const auto factory = readFactory();
    EXPECT_EQ (factory.vendor, "Ridided Studios");
    EXPECT_EQ (factory.url, std::string ("https://") + VOZUZI_WEBSITE);
    EXPECT_EQ (factory.email, "");
    // Exactly kUnicode: no other factory flag bit may be set.
    EXPECT_EQ (factory.flags, PFactoryInfo::kUnicode);
}

// What the framework's factory publishes: JUCE 7.0.5 bundles VST3 SDK 3.7.2 and publishes the
// audio component and the edit controller; JUCE 8 bundles SDK 3.7.12 and adds the compatibility
// class (which names the VST 2 plug-ins an instance may replace) after those two.
struct ExpectedFactory
{
    const char* sdkVersion;
    std::vector<std::string> categories;
};

// Chooses the expectation for the JUCE major version this test compiles against; the
// function-local static is built on first call.
const ExpectedFactory& expectedFactory()
{
#if JUCE_MAJOR_VERSION == 7
    static const ExpectedFactory expected { "VST 3.7.2", { "Audio Module Class", "Component Controller Class" } };
#else
    static const ExpectedFactory expected {
        "VST 3.7.12", { "Audio Module Class", "Component Controller Class", "Plugin Compatibility Class" }
    };
#endif
    return expected;
}

TEST (Vst3Factory, PublishesTheFrameworksClassesInOrder)
{
    const auto factory = readFactory();
    const auto& expected = expectedFactory();

    std::vector<std::string> categories;

    for (const auto& c : factory.classes)
        categories.push_back (c.category);

    EXPECT_EQ (categories, expected.categories);
}

TEST (Vst3Factory, EveryClassNamesThePlugInAndTheSdk)
{
    const auto factory = readFactory();
    const auto& expected = expectedFactory();
    ASSERT_FALSE (factory.classes.empty());

    for (const auto& c : factory.classes)
    {
        SCOPED_TRACE (c.category);
        const auto isCompatibilityClass = c.category == "Plugin Compatibility Class";

        EXPECT_EQ (c.name, "Vozuzi Davaz");
        EXPECT_EQ (c.vendor, "Ridided Studios");
        EXPECT_EQ (c.version, VOZUZI_EXPECTED_VERSION);
        EXPECT_EQ (c.sdkVersion, expected.sdkVersion);
        // Also compares with the version string of the SDK headers this test builds with.
        EXPECT_EQ (c.sdkVersion, kVstVersionString); // the SDK the framework bundles
        // The compatibility class carries no subcategory; the other classes carry "Fx".
        EXPECT_EQ (c.subCategories, isCompatibilityClass ? "" : "Fx");
        EXPECT_EQ (c.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (c.classFlags, 0u);
    }
}
