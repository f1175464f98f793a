// The character files the benchmarks write: the node names of a skin
// ("_root_perso", "_head_perso", then "bone<i>"), a skin of N nodes as a
// tree, an animation of it, and an engine scene written into a folder of the data root by the
// engine's own writer.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "engine/scene/animation/control_prs.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/scene/scene.h"
#include "runtime/script/objects/scriptable.h"

inline std::string CharacterNodeName(int i)
{
    if (i == 0)
        return "_root_perso";
    if (i == 1)
        return "_head_perso";
    return "bone" + std::to_string(i);
}

// Node i hangs under node (i - 1) / branching; the head stands 175 above
// the root, every other node 10 above its parent.
inline qzcScene* CharacterSkin(int nodes, int branching)
{
    auto* file = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    std::vector<qzcNode*> made;
    for (int i = 0; i < nodes; ++i) {
        auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        node->SetName(CharacterNodeName(i).c_str());
        qzsMatrix3x4 local(1.0f);
        local.setPosition(qzsPoint3f(float(i % 5), 0.0f, i == 1 ? 175.0f : 10.0f));
        node->SetXformTM(local);
        node->Link(i == 0 ? static_cast<qzcNode*>(file) : made[size_t((i - 1) / branching)]);
        made.push_back(node);
    }
    return file;
}

// An animation of the skin's first `nodes` nodes over [0, frames): for
// each node n, `keys` evenly spaced linear keys k of position(n, k) and
// rotation(n, k).
template <class POSITION, class ROTATION>
qzcScene* CharacterAnimation(int nodes, float frames, int keys, POSITION position, ROTATION rotation)
{
    auto* file = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    clock->SetRange(0.0f, frames);
    file->AddClock(clock);
    for (int n = 0; n < nodes; ++n) {
        auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        node->SetName(CharacterNodeName(n).c_str());
        node->Link(file);
        auto* positions = static_cast<qzcKeysPoint3fLinear*>(qzCreate(qzCLASS_KeysPoint3fLinear));
        auto* rotations = static_cast<qzcKeysQuatLinear*>(qzCreate(qzCLASS_KeysQuatLinear));
        for (int k = 0; k < keys; ++k) {
            const float t = frames * float(k) / float(keys - 1);
            positions->GetKeys().add(qzsKeyPoint3fLinear{t, position(n, k)});
            rotations->GetKeys().add(qzsKeyQuatLinear{t, rotation(n, k)});
        }
        auto* prs = static_cast<qzcPosRotScl*>(qzCreate(qzCLASS_PosRotScl));
        prs->SetClock(clock);
        prs->SetPosKeys(positions);
        prs->SetRotKeys(rotations);
        node->SetPRS(prs);
    }
    return file;
}

// Takes the file's reference.
inline void WriteDataFile(const std::string& folder, const std::string& name, qzcScene* file)
{
    qztPtr<qzcScene> held(file);
    std::filesystem::create_directories(std::string(GetDataRoot()) + folder);
    qzSave((std::string(GetDataRoot()) + folder + name).c_str(), file, 3);
}

// A scene a benchmark made active and listed goes again: no longer active
// or listed, deleted with its characters.
inline void DropListedScene(GAME_ENGINE* engine, SCENE* scene)
{
    engine->activeScene = nullptr;
    auto& scenes = engine->scenes;
    scenes.erase(std::remove(scenes.begin(), scenes.end(), scene), scenes.end());
    scene->DeleteLater();
    FlushDeletedObjects();
}

// The steps of a benchmark's set-up: the first that fails names the error.
struct SETUP_STEPS {
    bool ok = true;
    const char* why = nullptr;

    void Step(bool good, const char* what)
    {
        ok = good;
        if (!good && !why)
            why = what;
    }
};
