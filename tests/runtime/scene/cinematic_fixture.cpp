// The cinematic scene's test fixture.
#include "tests/runtime/scene/cinematic_fixture.h"

#include <filesystem>

#include "runtime/game/engine/game_engine.h"

// Builds a small cinematic in memory, a scene with an optional clock and the nodes given to `Add`,
// and saves it in the cinematic folder under the data root, while `MakeCinematic` lists a new
// cinematic scene with its script for a test to run.
CINEMATIC_FILE::CINEMATIC_FILE() : m_scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene))) { m_scene->SetName("file"); }

// The delegated constructor runs first, so `m_scene` exists when the clock is added.
CINEMATIC_FILE::CINEMATIC_FILE(float start, float end, float fps) : CINEMATIC_FILE()
{
    auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    clock->SetRange(start, end);
    clock->SetFps(fps);
    m_scene->AddClock(clock);
}

qzcNode* CINEMATIC_FILE::Add(uint32_t classId, const char* name, qzcNode* parent)
{
    auto* node = static_cast<qzcNode*>(qzCreate(classId));
    node->SetName(name);
    // Without a parent the node goes directly under the file's scene.
    node->Link(parent ? parent : m_scene.get());
    return node;
}

bool CINEMATIC_FILE::Save(const std::string& file) const
{
    // The parts are joined as plain text, with no separator added. Creating a folder that already
    // exists is not an error.
    const std::string folder = std::string(GetDataRoot()) + SCENE_CINEMATIC::kFolder;
    std::filesystem::create_directories(folder);
    return qzSave((folder + file).c_str(), m_scene.get(), 3) == qzOK;
}

// Null when listing fails, so callers must check the result.
SCENE_CINEMATIC* CinematicTest::MakeCinematic(const char* name, const char* script)
{
    auto* scene = new SCENE_CINEMATIC();
    return ListScene(scene, name, script) ? scene : nullptr;
}
