// The emitter and dynamic-object test fixture (see objects_fixture.h).
#include "tests/runtime/level/objects/objects_fixture.h"

#include <cstdarg>

#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/scriptable.h"
#include "tests/runtime/script/objects/source_scriptable.h"

// Runs script sources against the value classes and this folder's classes, with an optional
// renderer built from test twins. RunObjects wraps each source in a new OBJECTS_SCRIPTABLE and
// keeps it beside its output string; Global and HoldGlobal then look only at the latest one.
// StartRenderer registers the twins, TestObjectsGfx::Create hands them out by class id, and the
// texture twin serves locks from its own buffer. TearDown depends on its order: scripts, their
// output, held objects, renderer, library.
QZ_DEFINE_CLASS(TestTextureTwin, TestTextureTwin, 0xFF000B02u, {1})
QZ_DEFINE_CLASS(TestObjectsGfx, TestObjectsGfx, 0xFF000B03u, {19})

namespace {

// A scripted object whose programs register the value classes and the
// classes of this folder after the core descriptors.
class OBJECTS_SCRIPTABLE : public SOURCE_SCRIPTABLE {
public:
    using SOURCE_SCRIPTABLE::SOURCE_SCRIPTABLE;
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override
    {
        SCRIPTABLE::RegisterNatives(natives);
        AppendValueClassDescriptors(natives);
        RegisterParticleEmitterClass(natives);
        natives.push_back(&DYNAMIC_MESH::Descriptor());
        natives.push_back(&DYNAMIC_TEXTURE::Descriptor());
        if (extra)
            natives.insert(natives.end(), extra->begin(), extra->end());
    }
    const char* GetClassName() const override { return "ObjectsScriptable"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;

    // Borrowed from the fixture, not owned; it stays null until RunObjects sets it, hence the
    // check in RegisterNatives.
    const std::vector<NATIVE_FUNCTION*>* extra = nullptr;
};

CLASS_REGISTRATION g_registration = {nullptr, "OBJECTS_SCRIPTABLE", nullptr};
CLASS_REGISTRATION* OBJECTS_SCRIPTABLE::GetClassRegistration() const { return &g_registration; }

} // namespace

void* TestTextureTwin::Do(int32_t command, ...)
{
    va_list args;
    va_start(args, command);
    auto* view = va_arg(args, qzsTextureDynamic*);
    va_end(args);
    auto* texture = static_cast<qzcTextureDynamic*>(GetOwner());
    // Only command 0 with a view and a living owner is a lock; anything else gets null and is not
    // counted in locks.
    if (command != 0 || !view || !texture)
        return nullptr;
    ++locks;
    view->pixels = GrownTo(pixels, texture->GetWidth(0) * texture->GetHeight(0), 1);
    // Pitch is in bytes, four per pixel: a texture 64 wide gives 256.
    view->pitch = texture->GetWidth(0) * 4;
    return view;
}

qzcRenderable* TestObjectsGfx::Create(uint32_t classId)
{
    if (classId == 84)
        return static_cast<qzcRenderable*>(qzCreate(TestMeshTwin::kId));
    if (classId == 85)
        return static_cast<qzcRenderable*>(qzCreate(TestTextureTwin::kId));
    // Ids without a twin go to the base renderer.
    return qzcGfx::Create(classId);
}

void ObjectsTest::SetUp()
{
    ASSERT_EQ(qzInitSDK(&engineLog), qzOK);
    ValueTest::SetUp();
}

void ObjectsTest::TearDown()
{
    Main().result.Clear();
    // Scripts go before the strings, since each object prints into its own string in m_printed.
    m_scripts.clear();
    m_printed.clear();
    // The engine objects go with the script objects, before the renderer.
    ValueTest::TearDown();
    StopRenderer();
    qzReleaseSDK();
}

std::string ObjectsTest::RunObjects(const std::string& source)
{
    // Held by pointer so the string keeps its address when the vector grows; functions of earlier
    // scripts may still print into it.
    m_printed.push_back(std::make_unique<std::string>());
    auto object = std::make_unique<OBJECTS_SCRIPTABLE>(*m_printed.back());
    object->source = source;
    object->extra = &extraClasses;
    SCRIPT* script = object->AttachScript();
    // Stored before the null check, so Global refers to this object even when no script could be
    // attached.
    m_scripts.push_back(std::move(object));
    if (!script)
        return "<no script>";
    if (script->Prepare())
        script->Run(&Main());
    return *m_printed.back();
}

SCRIPT_VALUE* ObjectsTest::Global(const char* name)
{
    return m_scripts.empty() ? nullptr : ScriptGlobal(m_scripts.back().get(), name);
}

size_t ObjectsTest::HoldGlobal(const char* name)
{
    SCRIPT_VALUE* value = Global(name);
    // Reports a missing or non-object global without stopping the test; the line below then holds
    // null.
    EXPECT_TRUE(value && value->type == TYPE_OBJECT) << name;
    return Hold(value && value->type == TYPE_OBJECT ? value->GetObject() : nullptr);
}

void ObjectsTest::StartRenderer()
{
    ASSERT_EQ(qzRegisterUserClass(TestMeshTwin::StaticClass()), qzOK);
    ASSERT_EQ(qzRegisterUserClass(TestTextureTwin::StaticClass()), qzOK);
    ASSERT_EQ(qzRegisterUserClass(TestObjectsGfx::StaticClass()), qzOK);
    gfx = static_cast<qzcGfx*>(qzCreate(TestObjectsGfx::kId));
    ASSERT_NE(gfx, nullptr);
    // The fixture's own reference, given back by Release in StopRenderer.
    gfx->AddRef();
}

void ObjectsTest::StopRenderer()
{
    // Makes a second call, or one without StartRenderer, do nothing, so a test may stop the
    // renderer before TearDown does.
    if (!gfx)
        return;
    gfx->Release();
    gfx = nullptr;
    // These links sit on the static base classes and would otherwise outlast this test.
    qzcGfx::StaticClass()->overrideLink = nullptr;
    qzcRenderable::StaticClass()->overrideLink = nullptr;
    // Unregisters in the reverse of StartRenderer's order.
    qzUnregisterUserClass(TestObjectsGfx::StaticClass());
    qzUnregisterUserClass(TestTextureTwin::StaticClass());
    qzUnregisterUserClass(TestMeshTwin::StaticClass());
}
