// A playable scene for the level benchmarks: listed in the game engine and
// active, running its script, with a level of its own running another.
#pragma once

#include "runtime/game/engine/game_engine.h"
#include "runtime/level/level.h"
#include "runtime/scene/scene.h"
#include "runtime/script/vm/vm_thread.h"

// Makes the scene (always answered in `scene`) and its level from the two
// scripts of the scripts folder; the level, or null when a script does not
// run or the scene cannot be listed.
inline LEVEL* StartPlayableLevel(GAME_ENGINE* engine, const char* sceneScript, const char* levelScript,
                                 SCENE*& scene)
{
    scene = new SCENE();
    engine->activeScene = scene;
    SCRIPT* program = scene->Restart(STRING(sceneScript));
    if (!program || !program->Run(MainVMThread) || !engine->AddScene(scene))
        return nullptr;
    auto* level = new LEVEL(scene);
    scene->SetLevel(level);
    program = level->Restart(STRING(levelScript));
    return program && program->Run(MainVMThread) ? level : nullptr;
}
