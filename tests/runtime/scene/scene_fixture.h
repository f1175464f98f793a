// The playable scene's test fixture: the game engine's fixture (script
// system, manual clock, test renderer, a fresh engine) with scenes made as
// the game engine's scene natives make them: a new SCENE named, running its
// script, listed, and made active when it is the first. The renderer's
// trace ("render <engine scene name>") joins the program's output.
#pragma once

#include <string>

#include "runtime/scene/scene.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/runtime/scene/scene_fakes.h"

class SceneTest : public GameEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A listed scene of that name running the script of the data root's
    // script folder (none: no script), active when it is the first; its
    // engine scene bears the name too. Null when the script does not run.
    SCENE* MakeScene(const char* name, const char* script);
    // The same for a scene made by the caller; false (the scene queued for
    // deletion) when its script does not run or its name is taken.
    bool ListScene(ABSTRACT_SCENE* scene, const char* name, const char* script);
    // Writes the script, then MakeScene.
    SCENE* MakeSceneWith(const char* name, const std::string& source);
    // The scene's physics world replaced by one that traces its steps.
    TRACE_PHYSIC& TracePhysic(SCENE& scene) { return ReplacePhysic<TRACE_PHYSIC>(scene); }
    // The scene's physics world replaced by one that records what it is
    // handed, before anything holds the first world.
    PHYSIC_RECORDER& RecordPhysic(SCENE& scene) { return ReplacePhysic<PHYSIC_RECORDER>(scene); }

private:
    template <class WORLD>
    WORLD& ReplacePhysic(SCENE& scene)
    {
        UnloadPhysic(scene.physic);
        auto* physic = new WORLD();
        scene.physic = physic;
        return *physic;
    }
};
