// The test scene kind.
#include "tests/runtime/game/engine/test_scene.h"

#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"

int TEST_SCENE::destroyed = 0;

namespace {

CLASS_REGISTRATION g_registration = {nullptr, "TEST_SCENE", [] { return static_cast<NATIVE_OBJECT*>(new TEST_SCENE()); }};

std::string Utf8Of(const STRING& text) { return text.ToUtf8().get(); }

} // namespace

TEST_SCENE::TEST_SCENE()
{
    engineScene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    interfaceScene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    debugLines = static_cast<qzcLines*>(qzCreate(qzCLASS_Lines));
    if (engineScene && interfaceScene) {
        engineScene->AddScene(interfaceScene);
        interfaceScene->SetName("interfaces");
    }
    if (engineScene && debugLines)
        debugLines->Link(engineScene);
}

TEST_SCENE::~TEST_SCENE()
{
    ++destroyed;
    DebugPrint(("deleted " + Utf8Of(m_name)).c_str());
}

TEST_SCENE* TEST_SCENE::Create(GAME_ENGINE& engine, const char* name, const char* script)
{
    auto* scene = new TEST_SCENE();
    if (script) {
        SCRIPT* program = scene->Restart(STRING(script));
        if (!program || !program->Run(MainVMThread)) {
            scene->DeleteLater();
            return nullptr;
        }
    }
    scene->m_name.Assign(STRING(name));
    if (scene->engineScene)
        scene->engineScene->SetName(name);
    if (!engine.AddScene(scene)) {
        scene->DeleteLater();
        return nullptr;
    }
    return scene;
}

CLASS_REGISTRATION* TEST_SCENE::GetClassRegistration() const { return &g_registration; }

void TEST_SCENE::UpdateFrame()
{
    const int left = debugLines ? debugLines->GetLineList().count : 0;
    DebugPrint(("update " + Utf8Of(m_name) + " lines " + std::to_string(left)).c_str());
    SCRIPTABLE::UpdateFrame();
    for (int i = 0; i < linesPerFrame && debugLines; ++i)
        debugLines->AddLine(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 0.0f, 0.0f), qzsColor8(255, 0, 0));
    ++updates;
    if (onUpdate)
        onUpdate(*this, updates);
}

void TEST_SCENE::DeleteLater()
{
    Clear();
    SCRIPTABLE::DeleteLater();
    // Only this scene leaves the list (an unlisted scene may share the name
    // of a listed one).
    GAME_ENGINE* engine = GetExistingGameEngine();
    if (engine && engine->FindScene(m_name) == this)
        engine->RemoveScene(m_name);
}
