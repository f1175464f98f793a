// The playable scene's frame, traced: an active scene with a script, two
// characters, an interactive object, a level, a sound effect object, an
// interface, a dialogue, a video player and a physics world that traces
// its steps, run frame by frame under constant time with the test
// renderer. Every expected trace is written out from the order of a
// scene's update: its scripts; unless frozen the characters, the level,
// the sound effect objects, the interactive objects; the interfaces and
// dialogues; unless frozen and with a frame time above 0 the physics step,
// the zone collection and the object intersections (characters outer,
// objects inner); the free camera, then the follow cameras; the videos;
// then the frame step's render.
#include "runtime/base/files/io_mem.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/sound/null_audio_device.h"

namespace {

using Trace = std::vector<std::string>;

const char* const kMain =
    "set n 0\n"
    "to frame [ set n n + 1 _Print [\"engine frame \" n] ]\n"
    "_SetOnFrame @frame\n"
    "_Print \"main done\"\n";

const char* const kSceneScript =
    "to frame [ _Print \"scene frame\" ]\n"
    "_SetOnFrame @frame\n";

const std::string kStep = TimeText(1.0f / 30.0f);

// A frame of play of the scene with the members SceneFrameTest::Populate
// gives it.
Trace PlayingFrame(int frame)
{
    return {
        "engine frame " + std::to_string(frame), "scene frame",
        "character A", "character B", "level L", "sfx s", "object O",
        "interface i", "dialog d",
        "step " + kStep, "zones A", "zones B", "intersect O A", "intersect O B",
        "camera free", "camera A", "camera B",
        "video v " + kStep,
        "render S",
    };
}

} // namespace

class SceneFrameTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain(kMain));
        ASSERT_TRUE(StartRenderer());
        scene = MakeSceneWith("S", kSceneScript);
        ASSERT_NE(scene, nullptr) << RawOutput();
        scene->GetInterfaceScene()->SetName("S menus");
    }

    // Two characters, an object, a level and one member of every other kind.
    void Populate()
    {
        a = new TRACE_CHARACTER("A");
        b = new TRACE_CHARACTER("B");
        scene->AddPlayer(a);
        scene->AddPlayer(b);
        scene->objects.push_back(new TRACE_OBJECT("O"));
        scene->SetLevel(new TRACE_LEVEL("L"));
        scene->soundEffects.push_back(new TRACE_MEMBER("sfx", "s"));
        scene->interfaces.push_back(new TRACE_MEMBER("interface", "i"));
        scene->dialogs.push_back(new TRACE_MEMBER("dialog", "d"));
        scene->videos.push_back(new TRACE_VIDEO("v"));
        TracePhysic(*scene);
    }

    // The trace of the frames run since the last call.
    Trace Frames(int count)
    {
        const size_t before = Output().size();
        Passes(count);
        const Trace all = Output();
        return Trace(all.begin() + long(before), all.end());
    }

    SCENE* scene = nullptr;
    TRACE_CHARACTER* a = nullptr;
    TRACE_CHARACTER* b = nullptr;
};

TEST_F(SceneFrameTest, EveryMemberRunsInTheFixedOrder)
{
    Populate();
    EXPECT_EQ(Frames(1), PlayingFrame(1)) << RawOutput();
    EXPECT_EQ(Frames(1), PlayingFrame(2)) << RawOutput();
}

TEST_F(SceneFrameTest, AFrozenSceneShowsItsMenusAndUnfreezingResumesPlay)
{
    Populate();
    Frames(1);
    scene->SetFrozen(true);
    const Trace frozen = {
        "engine frame 2", "scene frame", "interface i", "dialog d",
        "camera free", "camera A", "camera B", "video v " + kStep,
        "render S menus",
    };
    EXPECT_EQ(Frames(1), frozen) << RawOutput();
    scene->SetFrozen(false);
    EXPECT_EQ(Frames(1), PlayingFrame(3)) << RawOutput();
}

TEST_F(SceneFrameTest, AFrameTimeOfZeroRunsNoPhysicsAndNoCollisions)
{
    Populate();
    scene->SetTimeRatio(0.0f);
    const Trace expected = {
        "engine frame 1", "scene frame",
        "character A", "character B", "level L", "sfx s", "object O",
        "interface i", "dialog d",
        "camera free", "camera A", "camera B",
        "video v " + TimeText(0.0f),
        "render S",
    };
    EXPECT_EQ(Frames(1), expected) << RawOutput();
}

TEST_F(SceneFrameTest, OnlyCharactersWithPhysicsMeetZonesAndObjects)
{
    Populate();
    a->physicActive = false;
    scene->objects.push_back(new TRACE_OBJECT("P"));
    const Trace expected = {
        "engine frame 1", "scene frame",
        "character A", "character B", "level L", "sfx s", "object O", "object P",
        "interface i", "dialog d",
        "step " + kStep, "zones B", "intersect O B", "intersect P B",
        "camera free", "camera A", "camera B",
        "video v " + kStep,
        "render S",
    };
    EXPECT_EQ(Frames(1), expected) << RawOutput();
}

TEST_F(SceneFrameTest, WithoutALevelThereIsNoZoneCollectionNorFreeCamera)
{
    a = new TRACE_CHARACTER("A");
    scene->AddPlayer(a);
    scene->objects.push_back(new TRACE_OBJECT("O"));
    TracePhysic(*scene);
    const Trace expected = {
        "engine frame 1", "scene frame", "character A", "object O",
        "step " + kStep, "intersect O A", "camera A", "render S",
    };
    EXPECT_EQ(Frames(1), expected) << RawOutput();
}

TEST_F(SceneFrameTest, AMemberAddedDuringTheFrameIsUpdatedInTheSameFrame)
{
    Populate();
    a->onUpdate = [this] {
        if (scene->characters.size() == 2)
            scene->AddPlayer(new TRACE_CHARACTER("C"));
    };
    const Trace expected = {
        "engine frame 1", "scene frame",
        "character A", "character B", "character C", "level L", "sfx s", "object O",
        "interface i", "dialog d",
        "step " + kStep, "zones A", "zones B", "zones C", "intersect O A", "intersect O B", "intersect O C",
        "camera free", "camera A", "camera B", "camera C",
        "video v " + kStep,
        "render S",
    };
    EXPECT_EQ(Frames(1), expected) << RawOutput();
}

TEST_F(SceneFrameTest, ASceneWhoseProcessIsNotAliveDoesNothing)
{
    Populate();
    scene->GetProcess()->flags &= ~PROCESS_ID::kAlive;
    EXPECT_EQ(Frames(1), (Trace{"engine frame 1", "render S"})) << RawOutput();
    scene->GetProcess()->flags |= PROCESS_ID::kAlive;
}

TEST_F(SceneFrameTest, TheFirstTwoCamerasFeedTheSoundListeners)
{
    NULL_DEVICE_OPENER device;
    SOUND_I* output = SoundInit(nullptr, false);
    ASSERT_NE(output, nullptr);
    // Three cameras, each placed by a known matrix.
    for (int c = 1; c < 3; ++c)
        scene->AddCamera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    std::vector<qzsMatrix3x4> placed;
    for (int c = 0; c < 3; ++c) {
        qzsMatrix3x4 m(qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(1.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, 1.0f, 0.0f),
                       qzsPoint3f(10.0f * float(c + 1), -5.0f, 2.5f * float(c)));
        scene->GetCamera(c)->SetXformTM(m);
        scene->GetCamera(c)->Update(0);
        placed.push_back(m);
    }
    Frames(1);
    for (uint32_t i = 0; i < 2; ++i) {
        const qzsMatrix3x4& m = placed[i];
        const SOUND_I::LISTENER listener = output->GetListener(i);
        // Position, then rows j, k and i: forward, up, right.
        const float* parts[4] = {listener.position, listener.forward, listener.up, listener.right};
        const int rows[4] = {3, 1, 2, 0};
        for (int p = 0; p < 4; ++p)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(parts[p][axis], m.m[rows[p]][axis]) << "listener " << i << " part " << p;
    }
    // The third camera places no listener: listener 2 keeps its rest.
    const SOUND_I::LISTENER rest;
    const SOUND_I::LISTENER third = output->GetListener(2);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(third.position[axis], rest.position[axis]);
        EXPECT_EQ(third.forward[axis], rest.forward[axis]);
    }
}

TEST_F(SceneFrameTest, ASceneWithoutCamerasOrWithoutASoundOutputWritesNoListener)
{
    {
        NULL_DEVICE_OPENER device;
        SOUND_I* output = SoundInit(nullptr, false);
        ASSERT_NE(output, nullptr);
        scene->cameras.removeAt(0);
        Frames(1);
        const SOUND_I::LISTENER rest;
        for (uint32_t i = 0; i < 2; ++i) {
            const SOUND_I::LISTENER listener = output->GetListener(i);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(listener.position[axis], rest.position[axis]);
                EXPECT_EQ(listener.forward[axis], rest.forward[axis]);
                EXPECT_EQ(listener.up[axis], rest.up[axis]);
                EXPECT_EQ(listener.right[axis], rest.right[axis]);
            }
        }
    }
    // Without a sound output a camera has nothing to write to.
    ASSERT_EQ(GetSoundOutput(), nullptr);
    scene->AddCamera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    const Trace frame = Frames(1);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.back(), "render S") << RawOutput();
}

TEST_F(SceneFrameTest, ABackgroundSceneIsAnimatedByTheFrameTime)
{
    qztPtr<qzcScene> behind(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    qztPtr<qzcClock> clock(static_cast<qzcClock*>(qzCreate(qzCLASS_Clock)));
    behind->AddClock(clock.get());
    auto* frame = static_cast<qzcFrameBackgroundScene*>(qzCreate(qzCLASS_FrameBackgroundScene));
    frame->SetScene(behind.get());
    scene->GetEngineScene()->SetBackground(frame);
    const float before = clock->GetTickCount();
    Frames(2);
    EXPECT_NEAR(clock->GetTickCount() - before, 2.0f / 30.0f, 1e-5f);

    // A scene drawn in a frame of another class is not animated here.
    auto* other = static_cast<qzcFrameScene*>(qzCreate(qzCLASS_FrameScene));
    other->SetScene(behind.get());
    scene->GetEngineScene()->SetBackground(other);
    const float now = clock->GetTickCount();
    Frames(1);
    EXPECT_EQ(clock->GetTickCount(), now);
}

TEST_F(SceneFrameTest, TheCollisionStretchIsProfiledApart)
{
    Populate();
    Frames(3);
    EXPECT_EQ(scene->collideProfiler.calls, 3u);
    EXPECT_EQ(scene->m_profiler.calls, 3u);
    IO_MEM dump;
    scene->DumpProfile(&dump);
    const std::string text(reinterpret_cast<const char*>(dump.GetData()), dump.GetSize());
    const size_t collide = text.find("Collide : ");
    ASSERT_NE(collide, std::string::npos) << text;
    // The collision record is written as the scene's own record is: calls
    // third of the line.
    EXPECT_NE(text.find(" 3 ", collide), std::string::npos) << text;
    EXPECT_EQ(scene->collideProfiler.calls, 0u);
    EXPECT_EQ(scene->m_profiler.calls, 0u);
    Frames(1);
    scene->ResetProfile();
    EXPECT_EQ(scene->collideProfiler.calls, 0u);
}
