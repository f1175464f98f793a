// The characters' test fixture: the playable scene's fixture with a main
// script, the test renderer and one active scene "S" running its script,
// characters made as the scene makes them (a new PLAYER of the scene,
// listed, running a script of the test's own), and skin and animation
// files built here as engine scenes and written by the engine's own writer
// into the data root's skin and animation folders.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/scene/character/player.h"
#include "tests/runtime/scene/scene_fixture.h"

// The frame step the characters' tests update by: 1/30 s.
constexpr float kDt = 1.0f / 30.0f;

// One node of a skin or animation file: its name, its parent's (null for
// the file's top) and its position.
struct TEST_NODE {
    const char* name;
    const char* parent;
    float x, y, z;
};

// The nodes every test skin has: "_root_perso" at the origin with
// "_head_perso" 175 above it, and an arm with its hand.
extern const std::vector<TEST_NODE> kSkinNodes;

class CharacterTest : public SceneTest {
protected:
    // In the stress twin (kStress), every allocation collects and moves
    // every object while a test runs.
    void SetUp() override;
    void TearDown() override;

    // A new character of the scene running the script (written as `file`);
    // null when the script does not run.
    PLAYER* MakeCharacter(const std::string& source = "_Print \"character up\"\n", const char* file = "C.logo");
    // A character with the test skin loaded.
    PLAYER* MakeSkinned(const std::string& source = "_Print \"character up\"\n");

    void SaveSkin(const std::string& name, qzcScene* file) const;
    void SaveAnimation(const std::string& name, qzcScene* file) const;
    // The output entries since the marker count.
    std::vector<std::string> OutputSince(size_t before) const;
    // One update of the character with that frame time.
    void Update(PLAYER& player, float dt);

    SCENE* scene = nullptr;
};

// Whether the body is in the scene's built-in world.
bool InWorld(SCENE& scene, PHYSIC_OBJECT* body);
// An engine scene holding the nodes.
qzcScene* NewNodeScene(const std::vector<TEST_NODE>& nodes);
// An animation file: a first clock over [0, frames) at `fps`, and for
// every node name a position track going linearly from `base(name)` at
// frame 0 to `base(name) + rise` at frame `frames`, with a constant
// identity rotation. With `fold`, the position tracks of "_root_perso"
// fold their drift.
struct TEST_ANIMATION {
    std::vector<std::string> nodes;
    float frames = 30.0f;
    float fps = 30.0f;
    // Position of node n at frame 0: (offset + n, 10 x n, 0).
    float offset = 0.0f;
    qzsPoint3f rise{0.0f, 0.0f, 30.0f};
    bool fold = false;
    // A child of "_root_perso" whose name is a script expression.
    const char* rootFunction = nullptr;
};
qzcScene* NewAnimation(const TEST_ANIMATION& animation);
// The position of node n of that animation at frame t, worked out here.
qzsPoint3f AnimationPosition(const TEST_ANIMATION& animation, int n, float t);
// A node list of the character made from the names (CreateNodeList, its
// error code into `error`).
int32_t MakeNodeList(PLAYER& player, std::initializer_list<const char*> names, int32_t& error);
// Every node name of kSkinNodes.
std::vector<std::string> SkinNodeNames();
// Expects the character's animation records to be those of `expected`,
// field by field with their clocks' frames (the keys of level animations
// apart: a reload keys them by the level's list).
void ExpectSameRecords(PLAYER& got, PLAYER& expected);
