// The scene a member re-created without an owner joins: the loading scene
// during a scene's load, else the game engine's active scene only when it
// is a playable scene made by that class's registration, not another kind
// of scene answering the class name "Scene".
#include <gtest/gtest.h>

#include "runtime/scene/scene.h"
#include "tests/runtime/game/engine/impostor_scene.h"
#include "tests/runtime/scene/scene_fixture.h"

namespace {

class SceneOwnerlessTest : public SceneTest {};

} // namespace

TEST_F(SceneOwnerlessTest, OnlyAPlayableSceneTakesWhatALoadMakes)
{
    SCENE* playable = MakeSceneWith("P", "");
    ASSERT_NE(playable, nullptr) << RawOutput();
    ABSTRACT_SCENE* const before = Engine().activeScene;
    TEST_SCENE other;
    IMPOSTOR_SCENE impostor;
    const struct {
        ABSTRACT_SCENE* active;
        SCENE* owner;
    } cases[] = {{nullptr, nullptr}, {&other, nullptr}, {&impostor, nullptr}, {playable, playable}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        Engine().activeScene = cases[i].active;
        EXPECT_EQ(SceneForOwnerless(), cases[i].owner) << "case " << i;
    }
    // During a scene's load the loading scene, whatever is active.
    Engine().activeScene = &impostor;
    {
        LOADING_SCENE_SCOPE loading(playable);
        EXPECT_EQ(SceneForOwnerless(), playable);
    }
    EXPECT_EQ(SceneForOwnerless(), nullptr);
    Engine().activeScene = before;
}
