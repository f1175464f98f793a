// The character's movement rows: turning by frame time x speed (the
// heading in degrees, the body about z in radians), the root-motion
// velocity and angles scaled by the time ratio, the body's velocity, the
// velocity of its last step, its floor flag, position, heading, pitch and
// roll, the auxiliary orientation and the scale of its transform's rows;
// the argument checks, and the rows that need a body failing for a
// character without one. Expected values are worked out here from the
// rules in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/physics/physic.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;

constexpr double kRadiansPerDegree = 0.0174532924;

class CharacterMovementNativesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        character = MakeCharacter();
        ASSERT_NE(character, nullptr);
        body = character->GetBody();
        ASSERT_NE(body, nullptr);
    }
    void TearDown() override
    {
        SetGlobalFrameTime(0.0f);
        CharacterTest::TearDown();
    }
    bool Row(const char* row, SCENE_ARGS& args, Lines* lines = nullptr)
    {
        MainVMThread->result.Clear();
        const size_t before = Output().size();
        const bool answer = CallCharacter(character, row, args.values);
        if (lines)
            *lines = OutputSince(before);
        return answer;
    }
    bool Row3(const char* row, float x, float y, float z)
    {
        SCENE_ARGS args;
        args.Number(0, x).Number(1, y).Number(2, z);
        return Row(row, args);
    }
    bool Row1(const char* row, float value)
    {
        SCENE_ARGS args;
        args.Number(0, value);
        return Row(row, args);
    }
    float FloatRow(const char* row)
    {
        SCENE_ARGS none;
        EXPECT_TRUE(Row(row, none)) << row;
        EXPECT_EQ(MainVMThread->result.type, TYPE_NUMERIC) << row;
        return MainVMThread->result.AsFloat();
    }
    std::vector<float> Block() const
    {
        const qzsMatrix3x4& m = *body->GetTransform();
        std::vector<float> rows;
        for (int r = 0; r < 4; ++r) {
            const qzsPoint3f p = m.getRow(r);
            rows.insert(rows.end(), {p.x, p.y, p.z});
        }
        return rows;
    }

    PLAYER* character = nullptr;
    PHYSIC_OBJECT* body = nullptr;
};

// `_TurnLeft 90` at 1/30 s adds 3 degrees; the body's first row turns
// from x by 3 degrees toward y; `_TurnRight` turns back the same way.
TEST_F(CharacterMovementNativesTest, TurningFollowsFrameTimeTimesSpeed)
{
    ASSERT_TRUE(Row1("_SetOrientation", 0.0f));
    SetGlobalFrameTime(1.0f / 30.0f);
    struct CASE {
        const char* row;
        float speed;
        float ratio;
    };
    const CASE cases[] = {{"_TurnLeft", 90.0f, 1.0f}, {"_TurnRight", 45.0f, 1.0f}, {"_TurnLeft", 60.0f, 0.5f}};
    double heading = 0.0;
    double turned = 0.0;  // radians about z
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.row);
        character->SetTimeRatio(c.ratio);
        const double t = double(c.ratio) * (1.0 / 30.0);
        const double sign = c.row[5] == 'L' ? 1.0 : -1.0;
        heading += t * c.speed * sign;
        turned += t * c.speed * sign * kRadiansPerDegree;
        ASSERT_TRUE(Row1(c.row, c.speed));
        EXPECT_NEAR(character->orientation, heading, 1e-5);
        const qzsPoint3f i = body->GetTransform()->getRow(0);
        const qzsPoint3f j = body->GetTransform()->getRow(1);
        EXPECT_NEAR(i.x, std::cos(turned), 1e-6);
        EXPECT_NEAR(i.y, std::sin(turned), 1e-6);
        EXPECT_NEAR(j.x, -std::sin(turned), 1e-6);
        EXPECT_NEAR(j.y, std::cos(turned), 1e-6);
    }
    character->SetTimeRatio(1.0f);
    // A turn row moves the heading by its speed (degrees a second) times a
    // frame of 1/30 s at a time ratio of 1: 90 degrees a second turn 10 to 13.
    ASSERT_TRUE(Row1("_SetOrientation", 10.0f));
    ASSERT_TRUE(Row1("_TurnLeft", 90.0f));
    EXPECT_NEAR(character->orientation, 13.0f, 1e-5);
}

TEST_F(CharacterMovementNativesTest, AnimationMotionIsScaledByTheTimeRatio)
{
    ASSERT_TRUE(Row3("_AddAnimForce", 10.0f, -20.0f, 30.0f));
    ASSERT_TRUE(Row3("_AddAnimForce", 1.0f, 2.0f, 3.0f));
    character->animationAngles[0] = 4.0f;
    character->animationAngles[1] = -8.0f;
    character->animationAngles[2] = 12.0f;
    for (float ratio : {1.0f, 0.5f}) {
        character->SetTimeRatio(ratio);
        EXPECT_EQ(FloatRow("_GetAnimSpeedX"), 11.0f * ratio);
        EXPECT_EQ(FloatRow("_GetAnimSpeedY"), -18.0f * ratio);
        EXPECT_EQ(FloatRow("_GetAnimSpeedZ"), 33.0f * ratio);
        EXPECT_EQ(FloatRow("_GetAnimAlpha"), 4.0f * ratio);
        EXPECT_EQ(FloatRow("_GetAnimBeta"), -8.0f * ratio);
        EXPECT_EQ(FloatRow("_GetAnimGamma"), 12.0f * ratio);
    }
    character->SetTimeRatio(1.0f);
}

TEST_F(CharacterMovementNativesTest, VelocityRowsSetAddAndReadTheBodysVelocity)
{
    ASSERT_TRUE(Row1("_SetOrientation", 0.0f));
    ASSERT_TRUE(Row3("_SetSpeed", 1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(Row3("_AddForce", 10.0f, 20.0f, 30.0f));
    EXPECT_EQ(FloatRow("_GetSpeedX"), 11.0f);
    EXPECT_EQ(FloatRow("_GetSpeedY"), 22.0f);
    EXPECT_EQ(FloatRow("_GetSpeedZ"), 33.0f);
    ASSERT_TRUE(Row3("_SetForce", -1.0f, 0.5f, 0.0f));
    EXPECT_EQ(FloatRow("_GetSpeedX"), -1.0f);
    EXPECT_EQ(FloatRow("_GetSpeedY"), 0.5f);
    EXPECT_EQ(FloatRow("_GetSpeedZ"), 0.0f);

    // Relative to the body turned by 90 degrees: the vector turned by its
    // rows i, j, k.
    ASSERT_TRUE(Row3("_SetSpeed", 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Row1("_SetOrientation", 90.0f));
    ASSERT_TRUE(Row3("_AddForceRelative", 5.0f, 0.0f, 2.0f));
    const double a = 90.0 * kRadiansPerDegree;
    EXPECT_NEAR(FloatRow("_GetSpeedX"), 5.0 * std::cos(a), 1e-5);
    EXPECT_NEAR(FloatRow("_GetSpeedY"), 5.0 * std::sin(a), 1e-5);
    EXPECT_NEAR(FloatRow("_GetSpeedZ"), 2.0, 1e-6);

    body->newSpeed[0] = 7.0f;
    body->newSpeed[1] = -7.5f;
    body->newSpeed[2] = 0.25f;
    EXPECT_EQ(FloatRow("_GetNewSpeedX"), 7.0f);
    EXPECT_EQ(FloatRow("_GetNewSpeedY"), -7.5f);
    EXPECT_EQ(FloatRow("_GetNewSpeedZ"), 0.25f);

    for (bool on : {true, false}) {
        SCENE_ARGS flag;
        flag.Boolean(0, on);
        ASSERT_TRUE(Row("_SetOnFloor", flag));
        EXPECT_EQ(body->onFloor, on ? 1 : 0);
        SCENE_ARGS none;
        ASSERT_TRUE(Row("_IsOnFloor", none));
        ASSERT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
        EXPECT_EQ(MainVMThread->result.GetBoolean(), on);
    }
}

// The heading, pitch and roll reach the body's rotation as a body turned
// directly by the same three angles; the position comes back as floats.
TEST_F(CharacterMovementNativesTest, PositionAndAnglesReachTheBody)
{
    ASSERT_TRUE(Row1("_SetPitch", 10.0f));
    ASSERT_TRUE(Row1("_SetRoll", 20.0f));
    ASSERT_TRUE(Row1("_SetOrientation", 30.0f));
    EXPECT_EQ(character->orientation, 30.0f);
    EXPECT_EQ(FloatRow("_GetOrientation"), 30.0f);
    PHYSIC_OBJECT* other = scene->GetPhysic()->CreateObject();
    ASSERT_NE(other, nullptr);
    other->SetRotation(10.0f, 20.0f, 30.0f);
    for (int r = 0; r < 3; ++r) {
        const qzsPoint3f mine = body->GetTransform()->getRow(r);
        const qzsPoint3f theirs = other->GetTransform()->getRow(r);
        EXPECT_EQ(mine.x, theirs.x) << r;
        EXPECT_EQ(mine.y, theirs.y) << r;
        EXPECT_EQ(mine.z, theirs.z) << r;
    }
    scene->GetPhysic()->DestroyObject(other);

    ASSERT_TRUE(Row3("_SetPosition", 1.5f, -2.0f, 300.0f));
    SCENE_ARGS none;
    ASSERT_TRUE(Row("_GetPosition", none));
    ASSERT_EQ(MainVMThread->result.type, TYPE_LIST);
    const LIST& list = *MainVMThread->result.GetList();
    ASSERT_EQ(list.Count(), 3u);
    const float expected[3] = {1.5f, -2.0f, 300.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.At(i).type, TYPE_NUMERIC);
        EXPECT_FALSE(list.At(i).IsInteger()) << i;
        EXPECT_EQ(list.At(i).AsFloat(), expected[i]) << i;
    }
    ASSERT_TRUE(Row1("_SetAuxiliaryOrientation", 12.5f));
    EXPECT_EQ(character->auxiliaryOrientation, 12.5f);
}

// The rows lose the old scale and take the new one, the translation stays;
// the same scale twice changes nothing more; a zero or non-finite
// component fails and leaves transform and scale.
TEST_F(CharacterMovementNativesTest, ScaleRescalesTheTransformRows)
{
    ASSERT_TRUE(Row1("_SetOrientation", 30.0f));
    ASSERT_TRUE(Row3("_SetPosition", 5.0f, 6.0f, 7.0f));
    const std::vector<float> start = Block();
    const float scale[3] = {2.0f, 3.0f, 0.5f};
    ASSERT_TRUE(Row3("_Scale", scale[0], scale[1], scale[2]));
    std::vector<float> expected = start;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            expected[size_t(r * 3 + c)] = start[size_t(r * 3 + c)] / 1.0f * scale[r];
    EXPECT_EQ(Block(), expected);
    EXPECT_EQ(std::vector<float>(body->GetScale(), body->GetScale() + 3),
              std::vector<float>(scale, scale + 3));
    ASSERT_TRUE(Row3("_Scale", scale[0], scale[1], scale[2]));
    EXPECT_EQ(Block(), expected);

    const float bad[][3] = {{0.0f, 1.0f, 1.0f}, {1.0f, -0.0f, 1.0f}, {1.0f, 1.0f, NAN}, {INFINITY, 1.0f, 1.0f}};
    for (const auto& b : bad) {
        Lines lines;
        SCENE_ARGS args;
        args.Number(0, b[0]).Number(1, b[1]).Number(2, b[2]);
        EXPECT_FALSE(Row("_Scale", args, &lines));
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(Block(), expected);
        EXPECT_EQ(body->GetScale()[0], scale[0]);
    }
    ASSERT_TRUE(Row3("_Scale", 1.0f, 1.0f, 1.0f));
    const std::vector<float> back = Block();
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_NEAR(back[i], start[i], 1e-6) << i;
}

TEST_F(CharacterMovementNativesTest, ArgumentsOfAnotherTypeFailWithoutAMessage)
{
    // Each row with the argument count it reads: a text in any of them
    // fails the call.
    struct ROW {
        const char* name;
        int count;
    };
    const ROW rows[] = {{"_TurnLeft", 1}, {"_TurnRight", 1}, {"_AddAnimForce", 3}, {"_AddForce", 3},
                        {"_SetSpeed", 3}, {"_SetForce", 3}, {"_SetOrientation", 1}, {"_SetPosition", 3},
                        {"_SetPitch", 1}, {"_SetRoll", 1}, {"_SetAuxiliaryOrientation", 1},
                        {"_AddForceRelative", 3}, {"_Scale", 3}};
    const std::vector<float> block = Block();
    const float orientation = character->orientation;
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        for (int wrong = 0; wrong < row.count; ++wrong) {
            SCENE_ARGS args;
            args.Number(0, 1.0f).Number(1, 1.0f).Number(2, 1.0f);
            args.Text(wrong, "1");
            Lines lines;
            EXPECT_FALSE(Row(row.name, args, &lines)) << wrong;
            EXPECT_TRUE(lines.empty());
        }
    }
    EXPECT_EQ(Block(), block);
    EXPECT_EQ(character->orientation, orientation);
    for (float v : character->animationVelocity)
        EXPECT_EQ(v, 0.0f);
    SCENE_ARGS number;
    number.Integer(0, 1);
    EXPECT_FALSE(Row("_SetOnFloor", number));
}

// Without a scene a character has no body: the rows that act on the body
// fail; those that go through the character answer the origin and 0.
TEST_F(CharacterMovementNativesTest, WithoutABodyTheBodyRowsFail)
{
    auto* alone = new PLAYER(nullptr, true);
    ASSERT_EQ(alone->GetBody(), nullptr);
    character = alone;
    for (const char* row : {"_TurnLeft", "_AddForce", "_SetSpeed", "_AddForceRelative", "_Scale", "_IsOnFloor",
                            "_SetOnFloor", "_GetSpeedX", "_GetNewSpeedZ"}) {
        SCENE_ARGS args;
        args.Number(0, 1.0f).Number(1, 1.0f).Number(2, 1.0f);
        if (std::string(row) == "_SetOnFloor")
            args.Boolean(0, true);
        EXPECT_FALSE(Row(row, args)) << row;
    }
    EXPECT_EQ(FloatRow("_GetOrientation"), 0.0f);
    EXPECT_TRUE(Row3("_SetPosition", 1.0f, 2.0f, 3.0f));
    SCENE_ARGS none;
    ASSERT_TRUE(Row("_GetPosition", none));
    ASSERT_EQ(MainVMThread->result.type, TYPE_LIST);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(MainVMThread->result.GetList()->At(i).AsFloat(), 0.0f);
    EXPECT_TRUE(Row3("_AddAnimForce", 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(alone->animationVelocity[1], 2.0f);
    alone->DeleteLater();
}

} // namespace
