// The Character rows of the body, the cylinder, identity and queries:
// each row's argument checks and effects as a table of calls; the cylinder
// fields against their conversions; the physics switch taking the body out
// of the world (so `_GetDistance` answers 1000000000.0); an arc and a turn
// step against the rules worked out here (a remainder for huge angles,
// non-finite values refused); headings and dot products against formulas
// computed in double precision; `_DrawLines` counting the lines drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/physics/physic.h"
#include "runtime/physics/physic_object_wrapper.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;
constexpr double kRowsPi = 3.1415927;  // the rows' own pi
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each test gets its own skinned character. Rows are called on it by name, and their answers are
// read from the main VM thread's result.
class CharacterBodyNativesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before MakeSkinned, which is called on what the base fixture
        // prepares. The ASSERT below also stops the test body from running, so the tests can use
        // the character without a null check.
        CharacterTest::SetUp();
        character = MakeSkinned();
        ASSERT_NE(character, nullptr) << RawOutput();
    }
    // Returns the row's own success flag, which is what the third column of the call tables is
    // compared with. The row's answer is left in the VM thread's result.
    bool Call(const char* row, SCENE_ARGS& args) { return CallCharacter(character, row, args.values); }
    // Runs the cases on the character.
    template <size_t N>
    void Run(const CALL_CASE<PLAYER> (&cases)[N])
    {
        // The second callback takes a mark in the output and the third turns that mark into the
        // lines printed since, so messages of earlier calls do not count against a later case.
        RunCallCases(
            cases, *character, [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
            [this] { return Output().size(); }, [this](size_t before) { return OutputSince(before); });
    }
    // This is the answer of the latest call only, so read it before another row is called.
    static float Result() { return MainVMThread->result.AsFloat(); }

    PLAYER* character = nullptr;
};

// The heading of a vector by the rule: acos(y) of the unit vector in
// degrees, 360 minus it when x > 0.
double HeadingOf(double x, double y, double z)
{
    // z counts in the length, so a difference in height pulls the angle towards 90 degrees. A zero
    // vector would divide by zero, so callers must pass two distinct places.
    const double length = std::sqrt(x * x + y * y + z * z);
    const double angle = std::acos(y / length) * 180.0 / kRowsPi;
    // acos covers only 0 to 180 and the sign of x picks the side: (-200, 0, 0) gives 90, (200, 0,
    // 0) gives 270, and (0, -100, 0) gives 180 because x = 0 is not mirrored.
    return x / length > 0.0 ? 360.0 - angle : angle;
}

TEST_F(CharacterBodyNativesTest, CylinderRowsStoreTheirFieldsConverted)
{
    // A reference, not a copy: the checks below read the character's live fields after each call.
    COLLISION_CYLINDER& c = character->cylinder;
    auto number = [](float v) { return [v](SCENE_ARGS& a) { a.Number(0, v); }; };
    // The text looks like a number on purpose: a row that converted it would store 12, and the
    // checks for 80, 0.1 and 0.9 would fail.
    auto text = [](SCENE_ARGS& a) { a.Text(0, "12"); };
    // The cases share one character and build on each other, so their order matters: the refused
    // calls expect the values stored further up. Angles are stored in radians and the two FOV rows
    // store a cosine, so 60 degrees becomes 0.5 and 120 becomes -0.5.
    const CALL_CASE<PLAYER> cases[] = {
        {"_SetCylRadius", number(80.0f), true, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.radius, 80.0f); }},
        {"_SetCylHeightRatioMin", number(0.25f), true, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.heightRatioMin, 0.25f); }},
        {"_SetCylHeightRatioMax", number(0.75f), true, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.heightRatioMax, 0.75f); }},
        {"_SetCylAngle", number(90.0f), true, {},
         [&](PLAYER&) { EXPECT_NEAR(c.angle, 90.0 * kRowsPi / 180.0, 1e-6); }},
        {"_SetCylFOV", number(60.0f), true, {}, [&](PLAYER&) { EXPECT_NEAR(c.fov, std::cos(60.0 * kRowsPi / 180.0), 1e-6); }},
        {"_SetCylOtherAngle", number(-45.0f), true, {},
         [&](PLAYER&) { EXPECT_NEAR(c.otherAngle, -45.0 * kRowsPi / 180.0, 1e-6); }},
        {"_SetCylOtherFOV", number(120.0f), true, {},
         [&](PLAYER&) { EXPECT_NEAR(c.otherFov, std::cos(120.0 * kRowsPi / 180.0), 1e-6); }},
        {"_SetCylHeightToTestMin", number(0.1f), true, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.testHeightMin, 0.1f); }},
        {"_SetCylHeightToTestMax", number(0.9f), true, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.testHeightMax, 0.9f); }},
        {"_SetCylDistance", number(30.0f), true, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.distance, 30.0f); }},
        // A text stores nothing.
        {"_SetCylHeightToTestMin", text, false, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.testHeightMin, 0.1f); }},
        {"_SetCylHeightToTestMax", text, false, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.testHeightMax, 0.9f); }},
        {"_SetCylRadius", text, false, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(c.radius, 80.0f); }},
        {"_SetCylSecondaryEvent", [](SCENE_ARGS& a) { a.Integer(0, 12).Text(1, "hit"); }, true, {},
         [&](PLAYER&) {
             EXPECT_EQ(c.hasSecondaryEvent, 1);
             EXPECT_EQ(c.secondaryEvent, 12u);
             // The type is asserted first because the next line reads the value as a string.
             ASSERT_EQ(c.collideEvent.type, TYPE_STRING);
             EXPECT_TRUE(c.collideEvent.GetString()->EqualsText("hit"));
         }},
        {"_SetCylSecondaryEvent", [](SCENE_ARGS& a) { a.Text(0, "12"); }, false, {},
         [&](PLAYER&) { EXPECT_EQ(c.secondaryEvent, 12u); }},
        {"_NoCylSecondaryEvent", [](SCENE_ARGS&) {}, true, {}, [&](PLAYER&) { EXPECT_EQ(c.hasSecondaryEvent, 0); }},
        {"_TestCylCollide", [](SCENE_ARGS& a) { a.Boolean(0, false); }, true, {},
         [](PLAYER& p) { EXPECT_EQ(p.testCylinderCollide, 0); }},
        {"_TestCylCollide", [](SCENE_ARGS& a) { a.Number(0, 1.0f); }, false, {},
         [](PLAYER& p) { EXPECT_EQ(p.testCylinderCollide, 0); }},
        // Alone in the scene: nobody to meet, the test answers true.
        {"_SendEventOnCylCollide", [](SCENE_ARGS& a) { a.Integer(0, 3).Integer(1, 1); }, true, {}, nullptr},
        {"_SendEventOnCylCollide", [](SCENE_ARGS& a) { a.Text(0, "3"); }, false, {}, nullptr},
    };
    Run(cases);
}

TEST_F(CharacterBodyNativesTest, IdentityAndBodyRowsAnswerTheCharacter)
{
    character->characterName = STRING("Bob");
    // Written straight into the body, so the row's answer can only match if it reads this field.
    character->GetBody()->distanceToFloor = 42.5f;
    // Taken from the body before the table runs, so the row is compared with the body's own height
    // and not with a number fixed here.
    const float height = character->GetBody()->GetHeight();
    SCRIPT_VALUE material;
    material.SetInteger(7);
    character->floorMaterial.AssignCopy(material);
    auto none = [](SCENE_ARGS&) {};
    // Setter cases come in pairs: an accepted value, then one of the wrong type that must leave it
    // alone. The number 0.0 for _SetClientDefinePos would switch the flag off if it were taken as
    // a boolean, so the flag still being 1 shows the refusal.
    const CALL_CASE<PLAYER> cases[] = {
        {"_IsPresent", none, true, {}, [](PLAYER&) { EXPECT_TRUE(MainVMThread->result.GetBoolean()); }},
        {"_GetID", none, true, {"!!!!!!!!!!!!! Obsolete !!!!!!!!!!!!!!!!"},
         [](PLAYER& p) { EXPECT_EQ(MainVMThread->result.GetProcessID(), p.GetProcess()); }},
        {"_NPC", none, true, {}, [](PLAYER& p) { EXPECT_EQ(p.isNpc, 1); }},
        {"_GetName", none, true, {},
         [](PLAYER&) {
             ASSERT_EQ(MainVMThread->result.type, TYPE_STRING);
             EXPECT_TRUE(MainVMThread->result.GetString()->EqualsText("Bob"));
         }},
        {"_GetHeight", none, true, {}, [&](PLAYER&) { EXPECT_FLOAT_EQ(Result(), height); }},
        {"_GetDistToFloor", none, true, {}, [](PLAYER&) { EXPECT_FLOAT_EQ(Result(), 42.5f); }},
        {"_GetFloorMaterial", none, true, {}, [](PLAYER&) { EXPECT_EQ(MainVMThread->result.AsInteger(), 7); }},
        {"_GetPhysicObject", none, true, {},
         [](PLAYER& p) {
             ASSERT_EQ(MainVMThread->result.type, TYPE_OBJECT);
             // static_cast checks nothing at run time, so the class registration is compared to
             // confirm that the object really is this wrapper, and then the body to confirm it
             // wraps this character's own one.
             auto* handle = static_cast<PHYSIC_OBJECT_WRAPPER*>(MainVMThread->result.GetObject());
             EXPECT_EQ(handle->GetClassRegistration(), &PhysicObjectWrapperRegistration);
             EXPECT_EQ(handle->GetBody(), p.GetBody());
         }},
        {"_SetFootRadius", [](SCENE_ARGS& a) { a.Number(0, 12.5f); }, true, {},
         [](PLAYER& p) { EXPECT_FLOAT_EQ(p.footRadius, 12.5f); }},
        {"_SetFootRadius", [](SCENE_ARGS& a) { a.Boolean(0, true); }, false, {},
         [](PLAYER& p) { EXPECT_FLOAT_EQ(p.footRadius, 12.5f); }},
        {"_SetClientDefinePos", [](SCENE_ARGS& a) { a.Boolean(0, true); }, true, {},
         [](PLAYER& p) { EXPECT_EQ(p.isClientDefinedPosition, 1); }},
        {"_SetClientDefinePos", [](SCENE_ARGS& a) { a.Number(0, 0.0f); }, false, {},
         [](PLAYER& p) { EXPECT_EQ(p.isClientDefinedPosition, 1); }},
        // A shape type of another name: the message, the shape kept.
        {"_SetShape", [](SCENE_ARGS& a) { a.Text(0, "CONE").Integer(1, 0); }, false, {}, nullptr},
    };
    Run(cases);
    // The shape pointer and its type are noted before the refused call. Comparing the pointer also
    // catches a shape that was rebuilt with equal contents.
    SHAPE* shape = character->GetBody()->GetShape();
    const int8_t typeBefore = character->shapeType.type;
    SCENE_ARGS cone;
    cone.Text(0, "CONE");
    // The last case of the table passes an integer here and lists no message. With a list as
    // second argument the call gets as far as the unknown name, which prints one.
    cone.values[1].Reset(TYPE_LIST);
    const size_t before = Output().size();
    EXPECT_FALSE(Call("_SetShape", cone));
    EXPECT_EQ(OutputSince(before), Lines{"This shape doesn't exist!!!"});
    EXPECT_EQ(character->GetBody()->GetShape(), shape);
    EXPECT_EQ(character->shapeType.type, typeBefore);
}

// `_SetPhysic` false takes the body out of the world: `_GetPhysic` and
// `_GetDistance` (from either side) see it gone; true brings it back.
TEST_F(CharacterBodyNativesTest, ThePhysicsSwitchTakesTheBodyOutOfTheWorld)
{
    PLAYER* other = MakeSkinned();
    ASSERT_NE(other, nullptr);
    character->SetPosition(qzsPoint3f(10.0f, 20.0f, 30.0f));
    other->SetPosition(qzsPoint3f(-20.0f, 60.0f, 30.0f));
    // The bodies differ by 30 in x, 40 in y and nothing in z, so the distance is 50.
    const double apart = std::sqrt(30.0 * 30.0 + 40.0 * 40.0);
    // Asks the character for its distance to another process. The check inside is an EXPECT
    // because ASSERT cannot return from a lambda that yields a value.
    auto distanceTo = [this](PLAYER* to) {
        SCENE_ARGS a;
        a.Process(0, to->GetProcess());
        EXPECT_TRUE(CallCharacter(character, "_GetDistance", a.values));
        return Result();
    };
    EXPECT_NEAR(distanceTo(other), apart, 1e-4);
    SCENE_ARGS off;
    off.Boolean(0, false);
    ASSERT_TRUE(CallCharacter(other, "_SetPhysic", off.values));
    // Both the world's membership and the character's own flag are checked, since the switch has
    // to keep the two in step.
    EXPECT_FALSE(InWorld(*scene, other->GetBody()));
    EXPECT_EQ(other->isPhysicActive, 0);
    SCENE_ARGS none;
    ASSERT_TRUE(CallCharacter(other, "_GetPhysic", none.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    // Neither character has moved, so only the missing body can turn 50 into this value.
    // 1000000000 is exactly representable as a float.
    EXPECT_FLOAT_EQ(distanceTo(other), 1000000000.0f);
    // Seen from the other side too.
    SCENE_ARGS back;
    back.Process(0, character->GetProcess());
    ASSERT_TRUE(CallCharacter(other, "_GetDistance", back.values));
    EXPECT_FLOAT_EQ(Result(), 1000000000.0f);
    // Itself: no distance; not a character of the scene: none to measure.
    EXPECT_FLOAT_EQ(distanceTo(character), 0.0f);
    SCENE_ARGS stranger;
    // The scene has a process but is no character. The row still succeeds and answers the far
    // value, unlike an argument of the wrong type, which makes it fail at the end of this test.
    stranger.Process(0, scene->GetProcess());
    ASSERT_TRUE(Call("_GetDistance", stranger));
    EXPECT_FLOAT_EQ(Result(), 1000000000.0f);
    SCENE_ARGS on;
    on.Boolean(0, true);
    ASSERT_TRUE(CallCharacter(other, "_SetPhysic", on.values));
    EXPECT_TRUE(InWorld(*scene, other->GetBody()));
    // The same 50 as at the start: leaving and rejoining the world must not move the body.
    EXPECT_NEAR(distanceTo(other), apart, 1e-4);
    SCENE_ARGS wrong;
    // One wrong argument serves both rows: a number is neither the boolean _SetPhysic wants nor
    // the process _GetDistance wants.
    wrong.Number(0, 1.0f);
    EXPECT_FALSE(CallCharacter(other, "_SetPhysic", wrong.values));
    EXPECT_FALSE(Call("_GetDistance", wrong));
}

// The arc rule: d = a - (c - w / 2), one correction into [0, 360), then
// w > d.
TEST_F(CharacterBodyNativesTest, AnglesInArcsFollowTheOneCorrection)
{
    struct CASE {
        float angle, centre, width;
        bool inside;
    };
    const CASE cases[] = {
        {350.0f, 10.0f, 40.0f, true},   // d = 360 becomes 0
        {30.0f, 10.0f, 40.0f, false},   // d = 40 is not below 40
        {29.0f, 10.0f, 40.0f, true},
        {-10.0f, 0.0f, 30.0f, true},    // d = 5
        {180.0f, 0.0f, 90.0f, false},
        {720.0f, 0.0f, 90.0f, false},   // one correction only: d = 765 - 360 = 405 stays out of range
    };
    for (const CASE& c : cases) {
        // d is how far the angle lies past the start of the arc. For 350 in an arc of 40 around 10
        // the start is -10, so d = 360, which the correction turns into 0.
        double d = double(c.angle) - (double(c.centre) - double(c.width) / 2.0);
        if (d < 0.0)
            d += 360.0;
        else if (d >= 360.0)
            d -= 360.0;
        // The comparison is strict, so the arc holds its start but not its end: 30 gives d = 40,
        // which is outside a width of 40.
        const bool expected = double(c.width) > d;
        SCENE_ARGS a;
        a.Number(0, c.angle).Number(1, c.centre).Number(2, c.width);
        ASSERT_TRUE(Call("_IsAngleIn", a)) << c.angle;
        EXPECT_EQ(MainVMThread->result.GetBoolean(), expected) << c.angle << " " << c.centre << " " << c.width;
        // These two cases sit exactly on the arc's start and end, so the worked rule is also held
        // against the answer written by hand.
        if (c.angle == 350.0f || c.angle == 30.0f) {
            EXPECT_EQ(expected, c.inside);
        }
    }
    SCENE_ARGS wrong;
    wrong.Number(0, 1.0f).Text(1, "0").Number(2, 3.0f);
    EXPECT_FALSE(Call("_IsAngleIn", wrong));
}

// The turn rule, worked out here in double precision.
double ExpectedTurn(double a1, double a2, double maximum, double minimum, double t)
{
    // fmod keeps the sign of its first argument, so a negative remainder needs 360 added to land
    // in [0, 360): -725 leaves -5 and becomes 355.
    a1 = std::fmod(a1, 360.0);
    a1 += a1 < 0.0 ? 360.0 : 0.0;
    a2 = std::fmod(a2, 360.0);
    a2 += a2 < 0.0 ? 360.0 : 0.0;
    double d = a2 - a1;
    // Picks the shorter way round, with d in (-180, 180]. From -725 to 1085 the reduced angles are
    // 355 and 5, so d = -350 becomes 10. A half turn of exactly -180 becomes +180.
    if (d <= -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    // maximum acts as the time the whole difference would take: d = 20 with maximum 1 and t = 1/30
    // gives a step of 0.6666667.
    double s = d / maximum * t;
    // minimum is a speed in degrees per second, so 60 over 1/30 of a second is a step of 2.
    const double n = t * minimum;
    if (d > 0.0) {
        // The slow step is raised to the minimum first and capped at d second, so it cannot
        // overshoot. From 0 to 1 with maximum 100 and minimum 60, s starts near 0.00033, is raised
        // to 2 and ends as 1.
        s = s < n ? n : s;
        return s > d ? d : s;
    }
    if (d < 0.0) {
        // The mirror image for negative turns, where the minimum must be negative to have an
        // effect: -60 gives n = -2, and the cap brings the step back to d = -1.
        s = n < s ? n : s;
        return s < d ? d : s;
    }
    // Only d = 0 gets here, so the step is 0 and the minimum is ignored, as in the case from 45 to
    // 45.
    return s;
}

TEST_F(CharacterBodyNativesTest, TheTurnStepReducesAnglesByARemainder)
{
    const float dt = 1.0f / 30.0f;
    // The frame time is global and scales the step, so it is set before the calls and put back to
    // 0 at the end of the test.
    SetGlobalFrameTime(dt);
    struct CASE {
        float a1, a2, maximum, minimum;
    };
    const CASE cases[] = {
        {350.0f, 10.0f, 1.0f, 0.0f},     // d = 20: 0.6666667
        {10.0f, 350.0f, 1.0f, 0.0f},     // d = -20
        {0.0f, 90.0f, 0.01f, 0.0f},      // the step reaches d
        {0.0f, 1.0f, 100.0f, 60.0f},     // the minimum step, capped at d
        {0.0f, -1.0f, 100.0f, -60.0f},
        {45.0f, 45.0f, 2.0f, 1.0f},      // d = 0
        {-725.0f, 1085.0f, 3.0f, 0.0f},  // many turns either way
        {1e30f, 10.0f, 1.0f, 0.0f},      // a remainder, not a loop
        {10.0f, -1e30f, 1.0f, 0.0f},
    };
    for (const CASE& c : cases) {
        SCENE_ARGS a;
        a.Number(0, c.a1).Number(1, c.a2).Number(2, c.maximum).Number(3, c.minimum);
        ASSERT_TRUE(Call("_GetDiffAngle", a)) << c.a1 << " " << c.a2;
        // The expected value gets the same float dt, widened to double, so the tolerance only has
        // to cover the row's own rounding.
        EXPECT_NEAR(Result(), ExpectedTurn(c.a1, c.a2, c.maximum, c.minimum, dt), 2e-4) << c.a1 << " " << c.a2;
    }
    SCENE_ARGS first;
    first.Number(0, 350.0f).Number(1, 10.0f).Number(2, 1.0f).Number(3, 0.0f);
    ASSERT_TRUE(Call("_GetDiffAngle", first));
    // The first case once more against a written number, which does not depend on ExpectedTurn
    // being right.
    EXPECT_NEAR(Result(), 0.6666667, 1e-6);

    // The third argument divides the difference, so zero and negative values are refused with a
    // message. The non-finite values sit in a different angle each time, so both angles are
    // covered. A text fails with no message listed.
    const CALL_CASE<PLAYER> refused[] = {
        {"_GetDiffAngle", [](SCENE_ARGS& a) { a.Number(0, 1.0f).Number(1, 2.0f).Number(2, 0.0f).Number(3, 0.0f); },
         false, {"!!! param 3 <= 0 !!!"}, nullptr},
        {"_GetDiffAngle", [](SCENE_ARGS& a) { a.Number(0, 1.0f).Number(1, 2.0f).Number(2, -1.0f).Number(3, 0.0f); },
         false, {"!!! param 3 <= 0 !!!"}, nullptr},
        {"_GetDiffAngle", [](SCENE_ARGS& a) { a.Number(0, kNaN).Number(1, 2.0f).Number(2, 1.0f).Number(3, 0.0f); },
         false, {"_GetDiffAngle: an angle or step is not a finite number"}, nullptr},
        {"_GetDiffAngle",
         [](SCENE_ARGS& a) {
             a.Number(0, 1.0f).Number(1, std::numeric_limits<float>::infinity()).Number(2, 1.0f).Number(3, 0.0f);
         },
         false, {"_GetDiffAngle: an angle or step is not a finite number"}, nullptr},
        {"_GetDiffAngle", [](SCENE_ARGS& a) { a.Number(0, 1.0f).Number(1, 2.0f).Number(2, 1.0f).Text(3, "0"); },
         false, {}, nullptr},
    };
    Run(refused);
    SetGlobalFrameTime(0.0f);
}

// Positions, points turned by the body, headings of (body - point), and
// the skin root's forward against points and directions.
TEST_F(CharacterBodyNativesTest, HeadingsAndDistancesFollowTheirFormulas)
{
    const double heading = 30.0;
    character->SetPosition(qzsPoint3f(100.0f, -50.0f, 20.0f));
    character->SetOrientation(float(heading));
    const double h = heading * kRowsPi / 180.0;
    // Keep x, y and z in this order with nothing between them: the list-building loop below reads
    // them as three numbers in a row starting at x.
    struct POINT_CASE {
        double x, y, z;
    };
    // None of these equals the body's position, where the heading would have no direction. (100,
    // 50, 20) lies straight along y and gives 180; (300, -50, 20) lies along x and gives 90.
    const POINT_CASE points[] = {{0, 0, 0}, {100, 50, 20}, {300, -50, 20}, {100, -150, 80}, {-7, 13, -200}};
    for (const POINT_CASE& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
        SCENE_ARGS a;
        a.Number(0, float(p.x)).Number(1, float(p.y)).Number(2, float(p.z));
        // The vector runs from the point to the body; swapping the two would turn the expected
        // headings round.
        const double dx = 100.0 - p.x, dy = -50.0 - p.y, dz = 20.0 - p.z;
        ASSERT_TRUE(Call("_GetPointOrientation", a));
        EXPECT_NEAR(Result(), HeadingOf(dx, dy, dz), 2e-3);
        ASSERT_TRUE(Call("_GetDistanceFrom", a));
        EXPECT_NEAR(Result(), std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3);
        // Turned by the heading about z, no translation.
        ASSERT_TRUE(Call("_GetRelativePoint", a));
        const std::vector<float> turned = ResultNumbers();
        ASSERT_EQ(turned.size(), 3u);
        // With a heading of 30 degrees, (100, 50, 20) becomes about (61.6, 93.3, 20). The body's
        // position does not enter.
        EXPECT_NEAR(turned[0], p.x * std::cos(h) - p.y * std::sin(h), 1e-3);
        EXPECT_NEAR(turned[1], p.x * std::sin(h) + p.y * std::cos(h), 1e-3);
        EXPECT_NEAR(turned[2], p.z, 1e-3);
    }

    // The skin root's forward: (0, -1, 0) turned by its world rotation.
    character->SetUserMatrixActive(true);
    // The node is updated before its matrix is read, so the forward below comes from the
    // character's present orientation.
    character->rootNode->Update(0);
    const qzsMatrix3x4& root = character->rootNode->GetObjectTM();
    // Turning (0, -1, 0) by a rotation yields its second axis negated, which is row 1 of this
    // matrix.
    const double fx = -root.m[1][0], fy = -root.m[1][1], fz = -root.m[1][2];
    // Each target differs from the body in x or y, because the in-plane direction worked out below
    // is divided by its length. (-50, -50, 500) adds a large height, which counts in the dot
    // product but not in the orientation.
    const POINT_CASE targets[] = {{300, 200, 20}, {100, -300, 20}, {-50, -50, 500}, {100, 10, 20}};
    for (const POINT_CASE& q : targets) {
        SCOPED_TRACE(std::to_string(q.x) + " " + std::to_string(q.y));
        const double vx = q.x - 100.0, vy = q.y + 50.0, vz = q.z - 20.0;
        const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
        SCENE_ARGS a;
        a.Number(0, float(q.x)).Number(1, float(q.y)).Number(2, float(q.z));
        ASSERT_TRUE(Call("_DotProduct", a));
        EXPECT_NEAR(Result(), (fx * vx + fy * vy + fz * vz) / length, 1e-5);
        // From the body's position to the target, in the plane.
        const double planar = std::sqrt(vx * vx + vy * vy);
        const double ux = vx / planar, uy = vy / planar;
        double angle = std::acos(fx * ux + fy * uy) * 180.0 / kRowsPi;
        // The sign of the cross product tells the side, which acos cannot. For a forward of (0,
        // -1), a target towards +x gives -1 and stays at 90, while one towards -x gives 1 and
        // becomes 270.
        if (ux * fy - fx * uy > 0.0)
            angle = 360.0 - angle;
        SCENE_ARGS lists;
        // The first list is the body's position and the second the target, matching the direction
        // of the vector worked out above.
        for (int k = 0; k < 2; ++k) {
            lists.values[k].Reset(TYPE_LIST);
            const double* from = k == 0 ? nullptr : &q.x;
            const double p[3] = {100.0, -50.0, 20.0};
            for (int i = 0; i < 3; ++i) {
                SCRIPT_VALUE item;
                item.SetFloat(float(from ? from[i] : p[i]));
                lists.values[k].GetList()->AddLast(item);
            }
        }
        ASSERT_TRUE(Call("_CalcOrientation", lists));
        EXPECT_NEAR(Result(), angle, 2e-3);
    }
    // A character without a skin has no root: the root rows fail.
    PLAYER* bare = MakeCharacter("\n", "bare.logo");
    ASSERT_NE(bare, nullptr);
    SCENE_ARGS a;
    a.Number(0, 1.0f).Number(1, 2.0f).Number(2, 3.0f);
    EXPECT_FALSE(CallCharacter(bare, "_DotProduct", a.values));
}

// `_DrawLines`: pairs of at most 256 points into the active scene's lines,
// in the colour; any unreadable item fails.
TEST_F(CharacterBodyNativesTest, DrawLinesDrawsPairsOfAtMost256Points)
{
    // Static because the source lambda captures nothing and can therefore only reach a variable
    // with static lifetime. It is a plain pointer; the smart pointer below owns the lines.
    static qzcLines* target = nullptr;
    qztPtr<qzcLines> lines(static_cast<qzcLines*>(qzCreateFrom(qzcLines::StaticClass())));
    target = lines.get();
    SetDebugLinesSource([] { return target; });
    // Counts segments over all entries, since one entry can hold many of them.
    auto segments = [&] {
        size_t n = 0;
        for (qzsLineEntry* entry = lines->GetLineList().first; entry; entry = entry->next)
            n += entry->segments.size();
        return n;
    };
    // The points are made in a list the collector sees (a Point3 made
    // later may move those made before), then copied into the argument.
    auto pointsArgument = [](SCENE_ARGS& a, int count, bool objects) {
        FIRST_REFERENCE_DATA held;
        held.value.Reset(TYPE_LIST);
        a.values[1].Reset(TYPE_LIST);
        for (int i = 0; i < 4; ++i) {
            SCRIPT_VALUE c;
            // The colour list is 1, 0, 0, 0, so a channel read from the wrong place shows up in
            // the colour check further down.
            c.SetFloat(i == 0 ? 1.0f : 0.0f);
            a.values[1].GetList()->AddLast(c);
        }
        for (int i = 0; i < count; ++i) {
            SCRIPT_VALUE item;
            if (objects) {
                item.SetObject(POINT_3::New(qzsPoint3f(float(i), 0.0f, 0.0f)));
            } else {
                item.Reset(TYPE_LIST);
                for (int k = 0; k < 3; ++k) {
                    SCRIPT_VALUE n;
                    n.SetFloat(float(i + k));
                    item.GetList()->AddLast(n);
                }
            }
            held.value.GetList()->AddLast(item);
            item.Clear();
        }
        a.values[0].Clear();
        a.values[0].AssignCopy(held.value);
    };
    struct CASE {
        int points;
        bool objects;
        size_t lines;
    };
    // An odd last point has no partner and is left out, so 5 points give 2 lines. 300 points are
    // cut to 256, which make 128 lines. Points are tried both as number lists and as Point3
    // objects.
    const CASE cases[] = {{1, false, 0}, {300, false, 128}, {4, true, 2}, {5, false, 2}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.points);
        // Lines add up from call to call, so they are cleared before each case is counted.
        lines->RemoveAllLines();
        SCENE_ARGS a;
        pointsArgument(a, c.points, c.objects);
        ASSERT_TRUE(Call("_DrawLines", a));
        EXPECT_EQ(segments(), c.lines);
    }
    // The colour is the four numbers in order: red, green, blue, alpha.
    ASSERT_NE(lines->GetLineList().first, nullptr);
    // These lines were left by the last case of the loop, which is not followed by a clear. The
    // assert above guards the access to the first entry.
    const auto& drawn = lines->GetLineList().first->segments[0];
    EXPECT_EQ(drawn.color.r, 255);
    EXPECT_EQ(drawn.color.g, 0);
    EXPECT_EQ(drawn.color.a, 0);
    // An item that is no point, or a short colour: false, nothing drawn.
    lines->RemoveAllLines();
    SCENE_ARGS bad;
    pointsArgument(bad, 3, false);
    SCRIPT_VALUE text;
    SetText(text, "x");
    // The unreadable item comes after three good points, so a row that drew while still reading
    // would leave a line behind and fail the count of 0 below.
    bad.values[0].GetList()->AddLast(text);
    text.Clear();
    EXPECT_FALSE(Call("_DrawLines", bad));
    SCENE_ARGS shortColour;
    pointsArgument(shortColour, 2, false);
    // Leaves only three of the four colour numbers.
    shortColour.values[1].GetList()->RemoveAt(3);
    EXPECT_FALSE(Call("_DrawLines", shortColour));
    EXPECT_EQ(segments(), 0u);
    // The source is unset before the lines are released at the end of the test; otherwise it would
    // go on handing out a dangling pointer.
    SetDebugLinesSource(nullptr);
    target = nullptr;
}

} // namespace
