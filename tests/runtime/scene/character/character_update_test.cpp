// The character's per-frame update: the clocks (a non-looping animation
// holds its last frame, a looping one restarts at its loop point), the
// on-frame and root-motion functions and the pushes they make, the root
// motion gathered, a character without a skin or without a running
// process, and the scene's frame running characters before the physics
// step.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/physics/physic.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"

namespace {


bool Has(const std::vector<std::string>& out, const std::string& entry)
{
    return std::find(out.begin(), out.end(), entry) != out.end();
}

} // namespace

class CharacterUpdateTest : public CharacterTest {
protected:
    // A skinned character running the script, with the walk animation of
    // 30 frames at 30 frames a second loaded as record 0.
    void Start(const std::string& source = "_Print \"character up\"\n", const TEST_ANIMATION* animation = nullptr)
    {
        TEST_ANIMATION walk;
        walk.nodes = SkinNodeNames();
        SaveAnimation("walk.qzs", NewAnimation(animation ? *animation : walk));
        player = MakeSkinned(source);
        ASSERT_NE(player, nullptr) << RawOutput();
        int32_t index = -1;
        ASSERT_TRUE(player->LoadAnimation("walk.qzs", index, animation && animation->fold)) << RawOutput();
    }
    qzcClock* Clock() { return player->blender->GetClock(player->animations[0].blenderIndex); }
    // A function of the character's script as a value.
    void FunctionOf(const char* name, SCRIPT_VALUE& out)
    {
        out.SetFunction(nullptr, player->GetScript()->FindFunction(name));
        ASSERT_EQ(out.type, TYPE_FUNCTION) << name;
    }

    PLAYER* player = nullptr;
};

TEST_F(CharacterUpdateTest, ANonLoopingAnimationHoldsItsLastFrame)
{
    Start();
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, false));
    struct CASE {
        int frames;    // updates of 1/30 s from frame 0
        float frame;   // min(frames, end - 1)
        bool atEnd;
    };
    const CASE cases[] = {{10, 10.0f, false}, {28, 28.0f, false}, {29, 29.0f, true}, {45, 29.0f, true}};
    for (const CASE& c : cases) {
        player->SetAnimationFrame(0, 0.0f);
        for (int i = 0; i < c.frames; ++i)
            Update(*player, kDt);
        EXPECT_NEAR(Clock()->GetCurrentFrame(), c.frame, 1e-3) << c.frames;
        EXPECT_NEAR(player->animations[0].currentFrame, c.frame, 1e-3) << c.frames;
        EXPECT_NEAR(player->GetAnimationFrame(0), c.frame, 1e-3) << c.frames;
        EXPECT_EQ(player->IsAnimationAtEnd(0), c.atEnd) << c.frames;
    }
    EXPECT_FLOAT_EQ(player->GetAnimationTotalFrames(0), 30.0f);
    EXPECT_FLOAT_EQ(player->GetAnimationTotalTime(0), 1.0f);
}

TEST_F(CharacterUpdateTest, ALoopingAnimationRestartsAtItsLoopPoint)
{
    Start("set first -1\n"
          "to seen a b c [ if a = 10 [ _Print \"from the loop point\" ] if c = 30 [ _Print \"to the end\" ] ]\n");
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
    ASSERT_TRUE(player->SetAnimationLoopPoint(0, 10));
    SCRIPT_VALUE seen;
    FunctionOf("seen", seen);
    player->animationFrameFunctions.At(0).Assign(seen);
    struct CASE {
        float from;
        float dt;
        float frame;  // (raw - end) + loop point when raw >= end, else raw
    };
    const CASE cases[] = {{29.5f, 2.0f * kDt, 11.5f}, {12.0f, kDt, 13.0f}, {29.0f, kDt * 0.5f, 29.5f}};
    for (const CASE& c : cases) {
        player->SetAnimationFrame(0, c.from);
        const size_t before = Output().size();
        Update(*player, c.dt);
        EXPECT_NEAR(Clock()->GetCurrentFrame(), c.frame, 1e-3) << c.from;
        EXPECT_NEAR(player->animations[0].currentFrame, c.frame, 1e-3) << c.from;
        const std::vector<std::string> out = OutputSince(before);
        // The wrapped clock hands the loop point as the first argument.
        EXPECT_EQ(Has(out, "from the loop point"), c.frame < c.from) << c.from << RawOutput();
        EXPECT_TRUE(Has(out, "to the end")) << c.from;
    }
    EXPECT_EQ(MainVMThread->sp, 0);
}

TEST_F(CharacterUpdateTest, EachClockAdvancesOncePerFrame)
{
    Start();
    ASSERT_TRUE(player->AddBlendSlot(0, 0.5f, -1, true));
    ASSERT_TRUE(player->AddBlendSlot(0, 0.5f, -1, true));
    for (int i = 0; i < 3; ++i)
        Update(*player, kDt);
    EXPECT_NEAR(Clock()->GetCurrentFrame(), 3.0f, 1e-3);
}

// Row 228 from the character's own frame function: `_UpdateAnimation` runs
// the per-frame update once more without the character's scripts, so the
// clock advances two frames a frame (30 frames a second, 1/30 s each)
// while the frame function runs once a frame.
TEST_F(CharacterUpdateTest, UpdateAnimationAdvancesTheClocksWithoutTheScripts)
{
    Start("set frames 0\n"
          "to frame [ set frames frames + 1 _UpdateAnimation _Print [\"frame \" frames] ]\n"
          "_SetOnFrame @frame\n");
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
    const size_t before = Output().size();
    for (int i = 0; i < 4; ++i)
        Update(*player, kDt);
    EXPECT_NEAR(Clock()->GetCurrentFrame(), 8.0f, 1e-3);
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"frame 1", "frame 2", "frame 3", "frame 4"}))
        << RawOutput();
}

// The position constraint each frame of the scene: the body moves so that
// the named node ends at the point (the hand, 50 to the side and 120 up of
// the root, at (500, 300, 200): the body at (450, 300, 80)), its speed
// taken away, so that only the frame's own gravity step (g dt^2, about
// 1.1) is left on it, frame after frame without drifting; once a script's
// nil releases it, the body falls freely.
TEST_F(CharacterUpdateTest, APositionConstraintHoldsItsNodeAtThePointEachFrame)
{
    Start("set frames 0\n"
          "to frame [\n"
          "  set frames frames + 1\n"
          "  if frames = 1 [ _SetConstraintPosition \"hand\" ( using Point3 [500 300 200] ) ]\n"
          "  if frames = 6 [ _SetConstraintPosition nil nil ]\n"
          "]\n"
          "_SetOnFrame @frame\n");
    ASSERT_NE(player->body, nullptr);
    const double gravityStep = 981.0 * double(kDt) * double(kDt);
    SetGlobalFrameTime(kDt);
    qzsPoint3f at;
    // A frame: the scene's update, then the engine scene's, which the
    // drawing does and which places the nodes where their body went.
    const auto frame = [this] {
        scene->UpdateFrame();
        scene->GetEngineScene()->Update(0);
    };
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        frame();
        player->body->GetPosition(&at);
        if (k < 3)
            continue;  // the node's place catches up with the body
        EXPECT_NEAR(at.x, 450.0, 1e-3);
        EXPECT_NEAR(at.y, 300.0, 1e-3);
        EXPECT_NEAR(at.z, 80.0, 1.5 * gravityStep);
    }
    const float held = at.z;
    for (int k = 6; k <= 10; ++k)
        frame();
    player->body->GetPosition(&at);
    EXPECT_EQ(player->positionConstraintNode.get(), nullptr);
    // Five free frames fall at least 1 + 2 + 3 + 4 gravity steps.
    EXPECT_LT(at.z, held - 10.0 * gravityStep);
}

TEST_F(CharacterUpdateTest, RootMotionIsGatheredFromVelocitiesAndFunctions)
{
    TEST_ANIMATION run;
    run.nodes = SkinNodeNames();
    run.rise = qzsPoint3f(0.0f, 300.0f, 0.0f);
    run.fold = true;
    run.rootFunction = "lambda p c dt [ return [ 1 2 3 10 20 30 ] ]";
    Start("_Print \"character up\"\n", &run);
    ASSERT_EQ(player->animations[0].function.type, TYPE_FUNCTION) << RawOutput();
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
    ASSERT_TRUE(player->SetAnimationBlendFactor(0, 0.5f));
    struct CASE {
        uint16_t flags;
        uint8_t force;
        float v[3];
        float angles[3];
    };
    // Weight 0.5: the velocity (0, 300, 0) and the function's (1, 2, 3) and
    // (10, 20, 30), each times 0.5, through the identity body.
    const CASE cases[] = {
        {CHARACTER_ANIMATION::kVelocityActive, 1, {0.0f, 150.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {CHARACTER_ANIMATION::kFunctionActive, 1, {0.5f, 1.0f, 1.5f}, {5.0f, 10.0f, 15.0f}},
        {CHARACTER_ANIMATION::kVelocityActive | CHARACTER_ANIMATION::kFunctionActive, 1, {0.5f, 151.0f, 1.5f},
         {5.0f, 10.0f, 15.0f}},
        {CHARACTER_ANIMATION::kVelocityActive | CHARACTER_ANIMATION::kFunctionActive, 0, {0.0f, 0.0f, 0.0f},
         {0.0f, 0.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        player->animations[0].flags = c.flags;
        player->takeAnimationForce = c.force;
        Update(*player, kDt);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(player->animationVelocity[k], c.v[k], 1e-3) << c.flags << " " << k;
            EXPECT_NEAR(player->animationAngles[k], c.angles[k], 1e-3) << c.flags << " " << k;
        }
    }
    EXPECT_EQ(MainVMThread->sp, 0);
}

TEST_F(CharacterUpdateTest, ScriptCallsPushOnlyWhatTheFunctionTakes)
{
    Start("to two a b [ _Print \"two called\" return [ 1 1 1 ] ]\n"
          "to four a b c k [ _Print \"four called\" return [ k k k ] ]\n");
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
    player->animations[0].flags = CHARACTER_ANIMATION::kFunctionActive;
    struct CASE {
        const char* function;
        int depth;  // values already on the main thread's stack
        const char* printed;  // null: the call is skipped
        float vx;
    };
    const CASE cases[] = {
        {"two", 0, nullptr, 0.0f},          // fits neither form
        {"four", 0, "four called", 0.0f},   // record index 0 as fourth
        {"four", 1021, nullptr, 0.0f},      // no room for four arguments
        {"four", 1000, "four called", 0.0f},
    };
    for (const CASE& c : cases) {
        SCRIPT_VALUE function;
        FunctionOf(c.function, function);
        player->animations[0].function.Clear();
        player->animations[0].function.Assign(function);
        SCRIPT_VALUE filler;
        filler.InitInteger(7);
        for (int i = 0; i < c.depth; ++i)
            ASSERT_TRUE(MainVMThread->Push(filler));
        const size_t before = Output().size();
        Update(*player, kDt);
        EXPECT_EQ(MainVMThread->sp, c.depth) << c.function << " " << c.depth;
        MainVMThread->Pop(uint32_t(c.depth));
        const std::vector<std::string> out = OutputSince(before);
        EXPECT_EQ(Has(out, c.printed ? c.printed : "two called"), c.printed != nullptr) << c.function << c.depth;
        EXPECT_NEAR(player->animationVelocity[0], c.vx, 1e-4);
    }
}

TEST_F(CharacterUpdateTest, WithoutASkinTheBodyFollowsTheProcessAndNothingElseRuns)
{
    PLAYER* bare = MakeCharacter("to frame [ _Print \"bare frame\" ]\n_SetOnFrame @frame\n");
    ASSERT_NE(bare, nullptr) << RawOutput();
    const size_t before = Output().size();
    bare->body->SetActive(false);
    Update(*bare, kDt);
    EXPECT_TRUE(bare->body->IsActive());
    EXPECT_FALSE(Has(OutputSince(before), "bare frame"));
    EXPECT_FLOAT_EQ(bare->cylinder.height, 175.0f);
    bare->m_process->flags |= PROCESS_ID::kEnded;
    Update(*bare, kDt);
    EXPECT_FALSE(bare->body->IsActive());
    bare->m_process->flags &= ~PROCESS_ID::kEnded;
}

TEST_F(CharacterUpdateTest, TheSceneRunsCharactersBeforeThePhysicsStep)
{
    TracePhysic(*scene);
    Start("to frame [ _Print \"character frame\" ]\n_SetOnFrame @frame\n");
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
    SetGlobalFrameTime(kDt);
    const size_t before = Output().size();
    scene->UpdateFrame();
    const std::vector<std::string> out = OutputSince(before);
    const auto character = std::find(out.begin(), out.end(), "character frame");
    const auto step = std::find(out.begin(), out.end(), "step " + TimeText(kDt));
    ASSERT_NE(character, out.end()) << RawOutput();
    ASSERT_NE(step, out.end()) << RawOutput();
    EXPECT_LT(character - out.begin(), step - out.begin());
    // The clock advanced in the same frame.
    EXPECT_NEAR(Clock()->GetCurrentFrame(), 1.0f, 1e-3);
}
