// The playable scene's test fixture.
#include "tests/runtime/scene/scene_fixture.h"

#include "runtime/services/debug/debug_output.h"
#include "runtime/physics/physic.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/support/test_renderer.h"

void SceneTest::SetUp()
{
    GameEngineTest::SetUp();
    test_renderer::SetTrace([](const std::string& line) { DebugPrint(line.c_str()); });
}

// The renderer's hook goes before the base teardown, so nothing drawn during that teardown is
// traced.
void SceneTest::TearDown()
{
    test_renderer::SetTrace(nullptr);
    GameEngineTest::TearDown();
}

// On failure ListScene has already queued the scene for deletion, so the pointer is dropped here
// and not deleted again.
SCENE* SceneTest::MakeScene(const char* name, const char* script)
{
    auto* scene = new SCENE();
    return ListScene(scene, name, script) ? scene : nullptr;
}

bool SceneTest::ListScene(ABSTRACT_SCENE* scene, const char* name, const char* script)
{
    // The first scene becomes active before its script runs, so the script already finds an active
    // scene.
    if (Engine().scenes.empty())
        Engine().activeScene = scene;
    if (script) {
        SCRIPT* program = scene->Restart(STRING(script));
        if (!program || !program->Run(MainVMThread)) {
            // Undoes the early activation; otherwise the engine would keep a pointer to a scene
            // about to be deleted.
            if (Engine().activeScene == scene)
                Engine().activeScene = nullptr;
            scene->DeleteLater();
            return false;
        }
    }
    scene->GetName().Assign(STRING(name));
    scene->GetEngineScene()->SetName(name);
    if (!Engine().AddScene(scene)) {
        scene->DeleteLater();
        return false;
    }
    return true;
}

SCENE* SceneTest::MakeSceneWith(const char* name, const std::string& source)
{
    const std::string file = std::string(name) + ".logo";
    WriteScript(file, source);
    return MakeScene(name, file.c_str());
}

