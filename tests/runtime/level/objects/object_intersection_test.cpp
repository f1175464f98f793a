// The intersect function through real frames of the game engine: a
// character of the scene carrying a real physics body (owner in its user
// word) inside the object's box gets one call a frame with its process;
// an object detached or hidden gets none; the function is a root of the
// object's (in the stress twin every allocation collects and moves every
// object) and goes with its process. The picking segment
// test sees the box only while the object is attached and visible.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/runtime/level/objects/object_fixture.h"
#include "tests/runtime/script/objects/source_scriptable.h"

namespace {

class ObjectIntersectionTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The scene runs its members only while its own process lives.
        WriteScript("S.logo", "_Print \"scene up\"\n");
        SCRIPT* sceneScript = scene->Restart(STRING("S.logo"));
        ASSERT_TRUE(sceneScript && sceneScript->Run(MainVMThread)) << RawOutput();
        WriteScript("Hero.logo", "_Print \"hero up\"\n");
        hero = new BODY_CHARACTER("hero", scene->GetPhysic());
        scene->characters.push_back(hero);
        ASSERT_TRUE(hero->RunScript("Hero.logo")) << RawOutput();
        // The function keeps the process it is given and counts its calls.
        object = MakeObject("set calls 0\n"
                            "set last 0\n"
                            "to hit p [ set calls calls + 1 set last p _Print \"hit\" ]\n"
                            "_SetOnIntersectFunction @hit\n"
                            "_SetPosition 10 0 0\n"
                            "_SetExtends 1 1 1\n"
                            "_AttachToScene\n");
        ASSERT_NE(object, nullptr) << RawOutput();
    }
    // The calls of the frames.
    size_t Hits(int frames)
    {
        const size_t before = Output().size();
        Passes(frames);
        const std::vector<std::string> out = OutputSince(before);
        return size_t(std::count(out.begin(), out.end(), std::string("hit")));
    }
    void PlaceHero(float x, float y, float z)
    {
        const qzsPoint3f at{x, y, z};
        hero->body.SetPosition(&at);
    }

    BODY_CHARACTER* hero = nullptr;
    OBJECT* object = nullptr;
};

TEST_F(ObjectIntersectionTest, TenFramesOfOverlapGiveTenCallsWithTheCharactersProcess)
{
    PlaceHero(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Hits(3), 0u) << RawOutput();
    // Inside the box, then on its face (touching boxes overlap).
    PlaceHero(10.5f, 0.0f, 0.0f);
    EXPECT_EQ(Hits(5), 5u) << RawOutput();
    PlaceHero(11.0f, 1.0f, -1.0f);
    EXPECT_EQ(Hits(5), 5u) << RawOutput();
    const SCRIPT_VALUE* last = ScriptGlobal(object, "last");
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->type, TYPE_PROCESSID);
    EXPECT_EQ(last->GetProcessID(), hero->GetProcess());
    const SCRIPT_VALUE* calls = ScriptGlobal(object, "calls");
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->AsInteger(), 10);
}

TEST_F(ObjectIntersectionTest, ADetachedOrHiddenObjectIsNotCalled)
{
    PlaceHero(10.0f, 0.0f, 0.0f);
    ASSERT_EQ(Hits(1), 1u) << RawOutput();
    ASSERT_TRUE(Row(object, "_DetachFromScene"));
    EXPECT_EQ(Hits(2), 0u);
    ASSERT_TRUE(Row(object, "_AttachToScene"));
    LEVEL_ARGS hide;
    hide.Boolean(0, false);
    ASSERT_TRUE(Row(object, "_SetVisible", hide));
    EXPECT_EQ(Hits(2), 0u);
    LEVEL_ARGS show;
    show.Boolean(0, true);
    ASSERT_TRUE(Row(object, "_SetVisible", show));
    EXPECT_EQ(Hits(2), 2u);
}

TEST_F(ObjectIntersectionTest, TheSegmentTestSeesTheBoxOnlyWhileAttachedAndVisible)
{
    const qzsPoint3f origin{0.0f, 0.0f, 0.0f};
    const qzsPoint3f segment{20.0f, 0.0f, 0.0f};
    float t = -1.0f;
    ASSERT_TRUE(object->IntersectSegment(origin, segment, t));
    // The box spans x 9 .. 11: entered at 9 / 20.
    EXPECT_FLOAT_EQ(t, 9.0f / 20.0f);
    object->visible = 0;
    EXPECT_FALSE(object->IntersectSegment(origin, segment, t));
    object->visible = 1;
    object->attached = 0;
    EXPECT_FALSE(object->IntersectSegment(origin, segment, t));
}

TEST_F(ObjectIntersectionTest, TheFunctionGoesWithItsProcess)
{
    ASSERT_EQ(object->intersectFunction.type, TYPE_FUNCTION);
    object->DropProcess(object->GetProcess());
    EXPECT_NE(object->intersectFunction.type, TYPE_FUNCTION);
    PlaceHero(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(Hits(2), 0u);
}

} // namespace
