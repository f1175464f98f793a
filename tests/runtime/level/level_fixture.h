// The level's test fixture: the playable scene's fixture with a main
// script and the test renderer running, one listed scene "S", and a level
// of that scene running a script of the test's own; level mesh files are
// engine scenes saved into the data root's level folder.
#pragma once

#include <string>

#include "runtime/level/level.h"
#include "tests/runtime/scene/scene_fixture.h"

class LevelTest : public SceneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new level of the scene, owned by it, running the script (its name
    // "L"); null when the script does not run.
    LEVEL* MakeLevel(const std::string& source);
    // Saves the engine scene as the level file of that name.
    void SaveLevelFile(const std::string& name, qzcScene* scene) const;
    // The output entries added since the marker count, without the engine
    // file loader's trace. Each print is one entry, its closing line break
    // left out.
    std::vector<std::string> OutputSince(size_t before) const;

    SCENE* scene = nullptr;
};

// Engine nodes for level files: a node, or an object with a mesh, named and
// linked under the parent.
qzcNode* AddNode(qzcNode* parent, const char* name);
qzcObject* AddObject(qzcNode* parent, const char* name);
qzcScene* NewEngineScene();
// An object of one triangle, 100 units wide, whose corner lies at (x, 0, 0)
// in the plane z = 0, named and linked under the file; its material (of
// the same name) shows the video texture of that name.
void AddVideoObject(qzcScene* file, const char* name, const std::string& video, float x);

class TempDir;
// A game folder that plays a level file with the fixed-function renderer
// at 160 x 120 for ten frames: `file` gets a camera named "Camera" 300
// above `target`, looking down at it, and is saved as EXTDataLevel/room.qz;
// the scene "Game" creates the level "Room.logo", which shows the file
// through that camera, and at frame 10 prints "done" and quits. False when
// the file cannot be saved.
bool WriteLevelGame(TempDir& game, qzcScene* file, const qzsPoint3f& target);
