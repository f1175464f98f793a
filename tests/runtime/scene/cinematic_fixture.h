// The cinematic scene's test fixture: the playable scene's fixture with
// cinematic scenes made as the game engine makes them (named, running
// their script, listed, active when first), rows of the "SceneCinematic"
// table called by name as the machine calls them, and cinematic files
// built as engine scene graphs (a scene with its first clock, nodes and
// cameras linked under it) and written by the engine's scene writer into
// the data root's cinematic folder.
#pragma once

#include <string>

#include "engine/Halvek.h"
#include "runtime/scene/scene_cinematic.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

// A cinematic file's graph.
class CINEMATIC_FILE {
public:
    // A scene with one clock over [start, end) at fps frames a second.
    CINEMATIC_FILE(float start, float end, float fps);
    // A scene without a clock.
    CINEMATIC_FILE();

    // A node of the class, named, linked under the parent (the scene when
    // null).
    qzcNode* Add(uint32_t classId, const char* name, qzcNode* parent = nullptr);
    // Written as "<data root>/EXTDataCinematic/<file>"; false when the
    // writer fails.
    bool Save(const std::string& file) const;

    qzcScene* Scene() const { return m_scene.get(); }

private:
    qztPtr<qzcScene> m_scene;
};

class CinematicTest : public SceneTest {
protected:
    // A listed cinematic scene of that name running the script (none: no
    // script); null when the script does not run.
    SCENE_CINEMATIC* MakeCinematic(const char* name, const char* script = nullptr);
    bool Row(SCENE_CINEMATIC* scene, const char* row, SCENE_ARGS& args)
    {
        return CallTableRow(SceneCinematicNatives, scene, row, args.values);
    }
    bool Row(SCENE_CINEMATIC* scene, const char* row)
    {
        SCENE_ARGS args;
        return Row(scene, row, args);
    }
    // `_SetCinematic` with the file name.
    bool SetCinematic(SCENE_CINEMATIC* scene, const char* file)
    {
        SCENE_ARGS args;
        args.Text(0, file);
        return Row(scene, "_SetCinematic", args);
    }
    std::string Last() const { return Output().back(); }
};
