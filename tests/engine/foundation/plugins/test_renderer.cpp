// A renderer plug-in for the loader tests, following the plug-in protocol:
// its start registers a device class (0x02000000, replacing qzcGfx) and a
// twin class (0x02000001) in the renderer class library, creates the device
// through the registry and initialises it with the settings; its release
// undoes all of it. Every step writes a log line "TestRenderer -> <step>\n"
// through the engine's log, so the tests see which steps ran.
//
// The window title of the settings picks a failure for the tests:
// "fail-after-device" answers 3 once the device exists, "fail-before-device"
// answers 3 after registering but before creating the device. Built without
// TEST_RENDERER_HAS_START it lacks its start export.
#include "engine/Halvek.h"

#include <cstring>

#define TEST_RENDERER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kDeviceId = 0x02000000u;
constexpr uint32_t kTwinId = 0x02000001u;
// The engine class whose twins this device makes itself.
constexpr uint32_t kMappedEngineClass = 16;

} // namespace

class TestTwin : public qzcRenderable {
    QZ_CLASS(TestTwin)
protected:
    TestTwin() = default;
};

class TestDevice : public qzcGfx {
    QZ_CLASS(TestDevice)
public:
    qzEcode Init(const qzsGfxInfo& info)
    {
        m_info = info;
        SetFreeBitmaps(info.freeBitmaps);
        qzLogPrint("TestRenderer -> init %dx%d flags %u\n", int(info.width), int(info.height), unsigned(info.flags));
        return qzOK;
    }
    qzcRenderable* Create(uint32_t classId) override
    {
        if (classId == kMappedEngineClass)
            return static_cast<qzcRenderable*>(qzCreate(kTwinId));
        return qzcGfx::Create(classId);
    }

protected:
    TestDevice() = default;

private:
    qzsGfxInfo m_info;
};

QZ_DEFINE_CLASS(TestTwin, TestTwin, kTwinId, {1})
QZ_DEFINE_CLASS(TestDevice, TestDevice, kDeviceId, {19})

namespace {

TestDevice* g_device = nullptr;

#ifdef TEST_RENDERER_HAS_START
void Register(qztArray<qzsClassInfo*>& library, qzsClassInfo* record)
{
    qzGetCore().classes.add(record);
    library.set(int32_t(record->id & 0x00FFFFFFu), record);
    qzBuildDependency(record);
}

bool TitleIs(const qzsGfxInfo& info, const char* text) { return info.title && std::strcmp(info.title, text) == 0; }
#endif

} // namespace

#ifdef TEST_RENDERER_HAS_START
TEST_RENDERER_EXPORT qzEcode qzInitRendererSDK(const qzsGfxInfo& info)
{
    qzsCore& core = qzGetCore();
    if (core.libraries.size() < 3)
        return qzFAIL;
    qztArray<qzsClassInfo*>& library = core.libraries[2];
    library.prepareCount(2);
    library[0] = library[1] = nullptr;
    Register(library, TestDevice::StaticClass());
    Register(library, TestTwin::StaticClass());
    qzcGfx::StaticClass()->overrideLink = TestDevice::StaticClass();
    qzLogPrint("TestRenderer -> registered\n");
    if (TitleIs(info, "fail-before-device"))
        return qzNO_RENDERER;

    g_device = static_cast<TestDevice*>(qzCreate(qzcGfx::StaticClass()->id));
    if (!g_device)
        return qzFAIL;
    g_device->AddRef();
    qzLogPrint("TestRenderer -> device\n");
    if (TitleIs(info, "fail-after-device"))
        return qzNO_RENDERER;
    return g_device->Init(info);
}
#endif

TEST_RENDERER_EXPORT void qzReleaseRendererSDK()
{
    qzLogPrint("TestRenderer -> release\n");
    if (g_device) {
        g_device->Release();
        g_device = nullptr;
    }
    qzsCore& core = qzGetCore();
    core.classes.remove(TestDevice::StaticClass());
    core.classes.remove(TestTwin::StaticClass());
    qzcGfx::StaticClass()->overrideLink = nullptr;
    if (core.libraries.size() >= 3)
        core.libraries[2].free();
}
