// The fixture of the level's animation tests: a level running its script
// on the mesh file "rig.qz" (nodes "door" > "hinge", "lid", "arm" > "hand",
// "leg" > "foot"), and animation files written with the engine's own writer
// into the data root's animation folder, each an engine scene with one
// clock and nodes named like the rig's.
#pragma once

#include <string>
#include <vector>

#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"

// Makes the unset argument an owned empty list and answers it.
inline LIST* NewList(SCRIPT_VALUE& argument)
{
    argument.Reset(TYPE_LIST);
    return argument.GetList();
}

class LevelAnimationTest : public LevelTest {
protected:
    static constexpr float kFps = 30.0f;

    void SetUp() override;
    // The level on the rig running the script; a test failure when it
    // does not run.
    void Start(const std::string& script = "");
    // Writes the animation file: one clock over [start, end) at kFps with
    // those out-of-range modes, and the nodes "door", "hinge", "arm",
    // "hand" with position/rotation/scale controllers.
    void SaveAnimation(const std::string& name, float start, float end, qzOutOfRangeType before = qzORT_CLAMP,
                       qzOutOfRangeType after = qzORT_LOOP) const;
    // Calls the row; the messages it printed go to `out`.
    bool Row(const char* name, LEVEL_ARGS& args, std::vector<std::string>* out = nullptr);
    // The index `_GetAnimation` answers for the file.
    int32_t Load(const char* file, bool fold = false);
    bool Play(const char* node, int32_t index, bool reverse, bool loop);
    // One update of the level whose frame time is that many frames.
    void Step(float frames);
    qzcClock* Clock(int32_t index) const;

    LEVEL* level = nullptr;
};
