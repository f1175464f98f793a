// The Character rows of path following: the internal-path rows' argument
// checks, messages and edits as a table of calls; which path the other
// rows follow (the level's path named by `pathId`, none when the level has
// no such path, else the internal path); every measuring row on a level
// path against a walk of the polyline worked out here in double precision
// (sampling, segment index, nearest fraction, offsets, headings); the
// height limit of `_GetPathDistWidth` with its debug line; the types of
// the "nothing to measure" answers; and a character whose script steers it
// with these rows and the movement rows, frame by frame, to the end of a
// level path.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;
constexpr double kPathRowsPi = 3.1415927;  // the rows' own pi
constexpr float kBodyHeight = 175.0f;

// A point in double precision.
struct P3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
P3 Of(const qzsPoint3f& p) { return {p.x, p.y, p.z}; }
P3 Sub(const P3& a, const P3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 Add(const P3& a, const P3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 Scaled(const P3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(const P3& a, const P3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(const P3& a) { return std::sqrt(Dot(a, a)); }

// The polyline rules, worked out independently of the path's code: the
// length, a sample at a fraction of it (with the segment where the walk
// stopped), the nearest fraction to a point, and the offset sample.
struct POLYLINE {
    std::vector<P3> points;

    double Length() const
    {
        double length = 0.0;
        for (size_t i = 0; i + 1 < points.size(); ++i)
            length += Norm(Sub(points[i + 1], points[i]));
        return length;
    }
    // The sample at t; `segment` the index where the walk stopped, -1 when
    // it passed the last point.
    P3 At(double t, int& segment) const
    {
        const double target = std::clamp(t, 0.0, 1.0) * Length();
        double reached = 0.0;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const P3 s = Sub(points[i + 1], points[i]);
            reached += Norm(s);
            if (target <= reached) {
                segment = int(i);
                return Add(points[i], Scaled(s, 1.0 - (reached - target) / Norm(s)));
            }
        }
        segment = -1;
        return points.back();
    }
    P3 At(double t) const
    {
        int segment = 0;
        return At(t, segment);
    }
    int SegmentAt(double t) const
    {
        int segment = 0;
        At(t, segment);
        return segment < 0 ? int(points.size()) - 1 : segment;
    }
    // The offset sample: o0 along d x (1, 0, 0), o1 along d x (0, 0, 1).
    P3 OffsetAt(double t, double o0, double o1) const
    {
        int segment = 0;
        const P3 p = At(t, segment);
        if (segment < 0)
            return p;
        P3 d = Sub(points[size_t(segment) + 1], points[size_t(segment)]);
        d = Scaled(d, 1.0 / Norm(d));
        const P3 across{0.0, d.z, -d.y};
        const P3 sideways{d.y, -d.x, 0.0};
        return Add(p, Add(Scaled(across, o0), Scaled(sideways, o1)));
    }
    double NearestParam(const P3& q) const
    {
        double best = 0.0, bestDistance = Dot(Sub(q, points[0]), Sub(q, points[0])), before = 0.0;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const P3 s = Sub(points[i + 1], points[i]);
            const double u = std::clamp(Dot(Sub(q, points[i]), s) / Dot(s, s), 0.0, 1.0);
            const P3 c = Add(points[i], Scaled(s, u));
            const double distance = Dot(Sub(q, c), Sub(q, c));
            if (distance < bestDistance) {
                bestDistance = distance;
                best = (before + Norm(Sub(c, points[i]))) / Length();
            }
            before += Norm(s);
        }
        return best;
    }
};

// The heading from one point to another by the rule: the horizontal
// difference at unit length, acos(y) in degrees, 360 minus it when x > 0.
double HeadingFrom(const P3& from, const P3& to)
{
    const double x = to.x - from.x, y = to.y - from.y;
    const double length = std::hypot(x, y);
    const double angle = std::acos(y / length) * 180.0 / kPathRowsPi;
    return x / length > 0.0 ? 360.0 - angle : angle;
}

// The level paths: "Road" turns twice and climbs, so that every offset
// direction counts; "Lane" is flat, for walking.
const std::vector<P3> kRoad = {{0.0, 0.0, 0.0}, {400.0, 0.0, 0.0}, {400.0, 300.0, 120.0}, {-200.0, 300.0, 120.0}};
const std::vector<P3> kLane = {{0.0, 0.0, 0.0}, {500.0, 0.0, 0.0}, {500.0, 400.0, 0.0}, {100.0, 600.0, 0.0}};

std::string PathScript(const char* name, const std::vector<P3>& points)
{
    std::string script = std::string("_CreatePath \"") + name + "\"\n";
    for (const P3& p : points)
        script += std::string("_AddPointPath \"") + name + "\" " + std::to_string(p.x) + " " +
                  std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    return script;
}

class CharacterPathNativesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WriteScript("L.logo", PathScript("Road", kRoad) + PathScript("Lane", kLane));
        level = new LEVEL(scene);
        scene->SetLevel(level);
        SCRIPT* program = level->Restart(STRING("L.logo"));
        ASSERT_TRUE(program && program->Run(MainVMThread)) << RawOutput();
        ASSERT_NE(level->FindPath(STRING("Road")), nullptr);
        character = MakeSkinned();
        ASSERT_NE(character, nullptr) << RawOutput();
        ASSERT_NE(character->GetBody(), nullptr);
        ASSERT_NE(character->path, nullptr);
        character->GetBody()->SetHeight(kBodyHeight);
    }
    void TearDown() override
    {
        SetDebugLinesSource(nullptr);
        SetGlobalFrameTime(0.0f);
        CharacterTest::TearDown();
    }
    bool Call(const char* row, SCENE_ARGS& args)
    {
        MainVMThread->result.Clear();
        return CallCharacter(character, row, args.values);
    }
    // A row with up to three numbers.
    bool Call(const char* row, std::initializer_list<float> numbers)
    {
        SCENE_ARGS args;
        int i = 0;
        for (float n : numbers)
            args.Number(i++, n);
        return Call(row, args);
    }
    template <size_t N>
    void Run(const CALL_CASE<PLAYER> (&cases)[N])
    {
        RunCallCases(
            cases, *character, [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
            [this] { return Output().size(); }, [this](size_t before) { return OutputSince(before); });
    }
    // Argument i becomes a list of the numbers.
    static void NumberList(SCENE_ARGS& args, int i, const std::vector<float>& numbers)
    {
        args.values[i].Clear();
        args.values[i].Reset(TYPE_LIST);
        for (float n : numbers) {
            SCRIPT_VALUE item;
            item.SetFloat(n);
            args.values[i].GetList()->AddLast(item);
        }
    }
    void SetInternalPoints(std::initializer_list<float> numbers)
    {
        SCENE_ARGS args;
        NumberList(args, 0, numbers);
        ASSERT_TRUE(Call("_SetInternalPathPoints", args));
    }
    std::vector<float> InternalCorners() const
    {
        std::vector<float> corners;
        for (int32_t i = 0; i < character->path->points.size(); ++i)
            for (int axis = 0; axis < 3; ++axis)
                corners.push_back(character->path->points[i]->position[axis]);
        return corners;
    }
    P3 Centre() const
    {
        qzsPoint3f c;
        return Of(character->GetCentre(c));
    }
    static const SCRIPT_VALUE& Result() { return MainVMThread->result; }

    LEVEL* level = nullptr;
    PLAYER* character = nullptr;
};

} // namespace

// The internal-path rows: a wrong type fails without a message, an index
// outside the points names the missing point, an incomplete triple fails
// after the complete ones are in.
TEST_F(CharacterPathNativesTest, InternalPathRowsCheckTheirArgumentsAndEditThePoints)
{
    const std::string kNoPoint = "Path point doesn't exist !!!";
    // The numbers are copied: an initializer list's items end with the
    // expression that wrote them.
    auto list = [](std::initializer_list<float> numbers) {
        return [kept = std::vector<float>(numbers)](SCENE_ARGS& a) { NumberList(a, 0, kept); };
    };
    auto index = [](int32_t i) { return [i](SCENE_ARGS& a) { a.Integer(0, i); }; };
    auto none = [](SCENE_ARGS&) {};
    auto corners = [this](std::vector<float> expected) {
        return [this, expected](PLAYER&) { EXPECT_EQ(InternalCorners(), expected); };
    };
    auto lengthIs = [](double expected) {
        return [expected](PLAYER& c) { EXPECT_NEAR(c.path->length, expected, 1e-3); };
    };
    auto resultIs = [](std::vector<float> expected) {
        return [expected](PLAYER&) { EXPECT_EQ(ResultNumbers(), expected); };
    };
    const CALL_CASE<PLAYER> cases[] = {
        {"_SetInternalPathPoints", list({0, 0, 0, 100, 0, 0}), true, {},
         [&](PLAYER& c) {
             EXPECT_EQ(c.path->points.size(), 2);
             EXPECT_FLOAT_EQ(c.path->length, 100.0f);
         }},
        {"_GetPathPointCount", none, true, {},
         [](PLAYER&) {
             EXPECT_EQ(Result().type, TYPE_NUMERIC);
             EXPECT_TRUE(Result().IsInteger());
             EXPECT_EQ(Result().AsInteger(), 2);
         }},
        {"_GetPathPointAt", index(1), true, {}, resultIs({100, 0, 0})},
        {"_GetPathPointAt", index(2), false, {kNoPoint}, nullptr},
        {"_GetPathPointAt", index(-1), false, {kNoPoint}, nullptr},
        {"_GetPathPointAt", [](SCENE_ARGS& a) { a.Text(0, "1"); }, false, {}, nullptr},
        {"_SetPathPointAt", [](SCENE_ARGS& a) { a.Integer(0, 1); NumberList(a, 1, {100, 50, 0}); }, true, {},
         [&](PLAYER& c) {
             corners({0, 0, 0, 100, 50, 0})(c);
             lengthIs(std::hypot(100.0, 50.0))(c);
             EXPECT_EQ(c.path->selectedIndex, 1);
         }},
        {"_SetPathPointAt", [](SCENE_ARGS& a) { a.Integer(0, 2); NumberList(a, 1, {1, 2, 3}); }, false, {kNoPoint},
         corners({0, 0, 0, 100, 50, 0})},
        {"_SetPathPointAt", [](SCENE_ARGS& a) { a.Integer(0, 0); NumberList(a, 1, {1, 2}); }, false, {},
         corners({0, 0, 0, 100, 50, 0})},
        {"_SetPathPointAt", [](SCENE_ARGS& a) { a.Integer(0, 0).Number(1, 5.0f); }, false, {}, nullptr},
        {"_GetInternalPathPoints", none, true, {}, resultIs({0, 0, 0, 100, 50, 0})},
        // Seven numbers: two points, then the incomplete triple fails.
        {"_SetInternalPathPoints", list({1, 2, 3, 4, 5, 6, 7}), false, {}, corners({1, 2, 3, 4, 5, 6})},
        {"_SetInternalPathPoints", [](SCENE_ARGS& a) { a.Text(0, "1 2 3"); }, false, {}, corners({1, 2, 3, 4, 5, 6})},
        // A corner on the one before adds nothing.
        {"_SetInternalPathPoints", list({0, 0, 0, 0, 0, 0, 30, 40, 0}), true, {},
         [&](PLAYER& c) {
             corners({0, 0, 0, 30, 40, 0})(c);
             lengthIs(50.0)(c);
         }},
        // An empty list empties the path, which measures nothing.
        {"_SetInternalPathPoints", list({}), true, {},
         [&](PLAYER& c) {
             corners({})(c);
             lengthIs(0.0)(c);
         }},
        {"_GetInternalPathPoints", none, true, {},
         [](PLAYER&) {
             ASSERT_EQ(Result().type, TYPE_LIST);
             EXPECT_EQ(Result().GetList()->Count(), 0u);
         }},
        {"_GetPathPointAt", index(0), false, {kNoPoint}, nullptr},
    };
    Run(cases);
}

// A list with an item that is no number stops at its triple.
TEST_F(CharacterPathNativesTest, AnItemThatIsNoNumberFailsAtItsTriple)
{
    SCENE_ARGS args;
    NumberList(args, 0, {1, 2, 3});
    SCRIPT_VALUE text;
    SetText(text, "four");
    args.values[0].GetList()->AddLast(text);
    text.Clear();
    for (float n : {5.0f, 6.0f}) {
        SCRIPT_VALUE item;
        item.SetFloat(n);
        args.values[0].GetList()->AddLast(item);
    }
    EXPECT_FALSE(Call("_SetInternalPathPoints", args));
    EXPECT_EQ(InternalCorners(), (std::vector<float>{1, 2, 3}));
}

// With an empty `pathId` the rows follow the internal path; a name that no
// path of the level bears leaves the character without a path (the
// internal-path rows keep theirs); a name of a level path follows that.
TEST_F(CharacterPathNativesTest, TheFollowedPathIsTheNamedLevelPathElseTheInternalOne)
{
    SetInternalPoints({10, 20, 30, 110, 220, 330});
    ASSERT_EQ(character->pathId.GetLength(), 0u);
    ASSERT_TRUE(Call("_GetPathPoint", {0.5f}));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{60, 120, 180}));

    character->pathId = STRING("Nowhere");
    ASSERT_TRUE(Call("_GetPathPoint", {0.5f}));
    EXPECT_EQ(Result().type, TYPE_NIL);
    ASSERT_TRUE(Call("_GetPathPointCount", {}));
    EXPECT_EQ(Result().AsInteger(), 2);
    ASSERT_TRUE(Call("_GetPathID", {}));
    ASSERT_EQ(Result().type, TYPE_STRING);
    EXPECT_EQ(std::string(Result().GetString()->ToUtf8().get()), "Nowhere");

    character->pathId = STRING("Road");
    const POLYLINE road{kRoad};
    ASSERT_TRUE(Call("_GetPathPoint", {0.5f}));
    const P3 half = road.At(0.5);
    const std::vector<float> got = ResultNumbers();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0], half.x, 1e-3);
    EXPECT_NEAR(got[1], half.y, 1e-3);
    EXPECT_NEAR(got[2], half.z, 1e-3);
    ASSERT_TRUE(Call("_GetInternalPathPoints", {}));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{10, 20, 30, 110, 220, 330}));
}

// Without a path (a name no level path bears, or no level at all) every
// measuring row answers nothing to measure, each in its own type.
TEST_F(CharacterPathNativesTest, WithoutAPathTheRowsAnswerZeroInTheirOwnTypes)
{
    SetInternalPoints({0, 0, 0, 100, 0, 0});
    struct CASE {
        const char* row;
        std::initializer_list<float> arguments;
        bool integer;  // else the float 0.0
    };
    const CASE cases[] = {
        {"_GetPathLength", {}, false},
        {"_GetPathPointOrientation", {0.5f}, false},
        {"_GetPathPointOrientationWidth", {0.5f, 10.0f, 10.0f}, false},
        {"_GetPathPointScal", {0.5f}, false},
        {"_GetPathTime", {}, true},
        {"_GetPathDist", {0.5f}, true},
        {"_GetPathDistWidth", {0.5f, 10.0f, 10.0f}, true},
    };
    for (bool withLevel : {true, false}) {
        if (!withLevel) {
            scene->SetLevel(nullptr);
            level = nullptr;
        }
        character->pathId = STRING("Road-less");
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.row) + (withLevel ? " with a level" : " without a level"));
            ASSERT_TRUE(Call(c.row, c.arguments));
            ASSERT_EQ(Result().type, TYPE_NUMERIC);
            EXPECT_EQ(Result().IsInteger(), c.integer);
            EXPECT_EQ(Result().AsFloat(), 0.0f);
        }
        ASSERT_TRUE(Call("_GetPathPoint", {0.5f}));
        EXPECT_EQ(Result().type, TYPE_NIL);
    }
    // A wrong type fails every row that reads a number, without a message.
    for (const char* row : {"_GetPathPointOrientation", "_GetPathPoint", "_GetPathPointOrientationWidth",
                            "_GetPathPointScal", "_GetPathDist", "_GetPathDistWidth"}) {
        SCENE_ARGS args;
        args.Text(0, "0.5").Number(1, 1.0f).Number(2, 1.0f);
        const size_t before = Output().size();
        EXPECT_FALSE(Call(row, args)) << row;
        EXPECT_TRUE(OutputSince(before).empty()) << row;
    }
    SCENE_ARGS textOffset;
    textOffset.Number(0, 0.5f).Number(1, 1.0f).Text(2, "up");
    EXPECT_FALSE(Call("_GetPathDistWidth", textOffset));
}

// Every measuring row on the level path "Road", for a body standing off
// the path, against the polyline rules worked out here.
TEST_F(CharacterPathNativesTest, EveryRowMeasuresTheNamedLevelPathByItsRules)
{
    character->pathId = STRING("Road");
    character->SetPosition(qzsPoint3f(150.0f, 120.0f, 40.0f));
    const P3 c = Centre();
    const POLYLINE road{kRoad};
    ASSERT_TRUE(Call("_GetPathLength", {}));
    EXPECT_FALSE(Result().IsInteger());
    EXPECT_NEAR(Result().AsFloat(), road.Length(), 1e-3);
    ASSERT_TRUE(Call("_GetPathTime", {}));
    EXPECT_FALSE(Result().IsInteger());
    EXPECT_NEAR(Result().AsFloat(), road.NearestParam(c), 1e-5);
    struct CASE {
        double t, side, up;
    };
    const CASE cases[] = {{0.0, 0, 0}, {0.1, 25, -40}, {0.3, -30, 15}, {0.5, 60, 0},
                          {0.62, 10, 70}, {0.9, -20, -20}, {1.0, 50, 50}, {1.5, 5, 5}};
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.t);
        const float t = float(k.t), side = float(k.side), up = float(k.up);
        const P3 p = road.At(k.t);
        ASSERT_TRUE(Call("_GetPathPoint", {t}));
        const std::vector<float> point = ResultNumbers();
        ASSERT_EQ(point.size(), 3u);
        EXPECT_NEAR(point[0], p.x, 1e-3);
        EXPECT_NEAR(point[1], p.y, 1e-3);
        EXPECT_NEAR(point[2], p.z, 1e-3);

        ASSERT_TRUE(Call("_GetPathPointOrientation", {t}));
        EXPECT_NEAR(Result().AsFloat(), HeadingFrom(c, p), 2e-3);
        ASSERT_TRUE(Call("_GetPathDist", {t}));
        EXPECT_FALSE(Result().IsInteger());
        EXPECT_NEAR(Result().AsFloat(), std::hypot(p.x - c.x, p.y - c.y), 1e-3);

        // The segment product: a, b the points bounding the segment.
        const int i = road.SegmentAt(k.t);
        const P3& a = road.points[size_t(i)];
        const P3& b = road.points[size_t(i + 1) % road.points.size()];
        ASSERT_TRUE(Call("_GetPathPointScal", {t}));
        EXPECT_NEAR(Result().AsFloat(), (a.x - b.x) * (a.x - c.x) + (a.y - b.y) * (a.y - c.y), 0.05);

        const P3 q = road.OffsetAt(k.t, k.side, k.up);
        ASSERT_TRUE(Call("_GetPathPointOrientationWidth", {t, side, up}));
        EXPECT_NEAR(Result().AsFloat(), HeadingFrom(c, q), 2e-3);
        // The centre's height moves towards q within half the body.
        P3 level = c;
        if (std::fabs(q.z - c.z) * 2.0 < kBodyHeight)
            level.z = q.z;
        else
            level.z = q.z > c.z ? c.z + kBodyHeight / 2.0 : c.z - kBodyHeight / 2.0;
        ASSERT_TRUE(Call("_GetPathDistWidth", {t, side, up}));
        EXPECT_NEAR(Result().AsFloat(), Norm(Sub(q, level)), 1e-3);
    }
    ASSERT_TRUE(Call("_GetPathPointCount", {}));
    EXPECT_EQ(Result().AsInteger(), 0);  // the internal path, still empty
}

// `_GetPathDistWidth` limits the height difference to half the body: a
// point 300 straight above the centre of a body 175 high is 212.5 away;
// while the debug key is held, one line goes from the point to the body's
// position in yellow with alpha 0.
TEST_F(CharacterPathNativesTest, DistWidthLimitsTheHeightToHalfTheBodyAndDrawsWithTheDebugKey)
{
    static qzcLines* target = nullptr;
    qztPtr<qzcLines> lines(static_cast<qzcLines*>(qzCreateFrom(qzcLines::StaticClass())));
    target = lines.get();
    SetDebugLinesSource([] { return target; });
    auto segments = [&] {
        std::vector<qzsLineVertex> all;
        for (qzsLineEntry* entry = lines->GetLineList().first; entry; entry = entry->next)
            all.insert(all.end(), entry->segments.begin(), entry->segments.end());
        return all;
    };
    character->SetPosition(qzsPoint3f(50.0f, -20.0f, 10.0f));
    const P3 c = Centre();
    struct CASE {
        double rise;      // of the path above the centre
        double sideways;  // the second offset: along (d.y, -d.x, 0) = (0, -1, 0)
        double expected;  // by the rule
    };
    const CASE cases[] = {
        {300.0, 0.0, 300.0 - 87.5},                    // straight above: 212.5
        {-300.0, 0.0, 300.0 - 87.5},                   // straight below
        {300.0, 40.0, std::hypot(40.0, 300.0 - 87.5)},  // above and aside
        {50.0, 30.0, 30.0},                            // within the body: level with it
        {87.5, 20.0, 20.0},                            // at half the height: the limit
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.rise);
        const float z = float(c.z + k.rise);
        SetInternalPoints({float(c.x), float(c.y), z, float(c.x) + 100.0f, float(c.y), z});
        ASSERT_TRUE(Call("_GetPathDistWidth", {0.0f, 0.0f, float(k.sideways)}));
        EXPECT_NEAR(Result().AsFloat(), k.expected, 1e-3);
    }
    EXPECT_TRUE(segments().empty());

    SetDeveloperKeysSwitch(true);
    PressKey(SDL_SCANCODE_F11, true);
    ASSERT_TRUE(IsDebugKeyDown());
    ASSERT_TRUE(Call("_GetPathDistWidth", {0.0f, 0.0f, 0.0f}));
    PressKey(SDL_SCANCODE_F11, false);
    SetDeveloperKeysSwitch(false);
    const std::vector<qzsLineVertex> drawn = segments();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].from.x, float(c.x));
    EXPECT_FLOAT_EQ(drawn[0].from.z, float(c.z + 87.5));
    EXPECT_FLOAT_EQ(drawn[0].to.x, 50.0f);
    EXPECT_FLOAT_EQ(drawn[0].to.y, -20.0f);
    EXPECT_FLOAT_EQ(drawn[0].to.z, 10.0f);
    EXPECT_EQ(drawn[0].color.r, 255);
    EXPECT_EQ(drawn[0].color.g, 255);
    EXPECT_EQ(drawn[0].color.b, 0);
    EXPECT_EQ(drawn[0].color.a, 0);
    target = nullptr;
}

// The offset heading answers the integer 0 when the offset point is the
// centre itself; the segment product at the path's end and on a path of
// one point (which pairs the point with itself).
TEST_F(CharacterPathNativesTest, OffsetHeadingOnTheCentreIsTheIntegerZero)
{
    character->SetPosition(qzsPoint3f(0.0f, 0.0f, 0.0f));
    const P3 c = Centre();
    const float x = float(c.x), y = float(c.y), z = float(c.z);
    SetInternalPoints({x, y - 100.0f, z, x, y + 100.0f, z});
    ASSERT_TRUE(Call("_GetPathPointOrientationWidth", {0.5f, 0.0f, 0.0f}));
    EXPECT_TRUE(Result().IsInteger());
    EXPECT_EQ(Result().AsInteger(), 0);
    // Sideways by 30 along (d.y, -d.x, 0) = (1, 0, 0): due +x, heading 270.
    ASSERT_TRUE(Call("_GetPathPointOrientationWidth", {0.5f, 0.0f, 30.0f}));
    EXPECT_FALSE(Result().IsInteger());
    EXPECT_NEAR(Result().AsFloat(), 270.0, 1e-3);
    // At t = 1 the walk stops at the end of the last segment.
    const POLYLINE bent{{{c.x + 10.0, c.y, c.z}, {c.x + 10.0, c.y + 40.0, c.z}, {c.x + 70.0, c.y + 40.0, c.z}}};
    SetInternalPoints({x + 10.0f, y, z, x + 10.0f, y + 40.0f, z, x + 70.0f, y + 40.0f, z});
    ASSERT_EQ(bent.SegmentAt(1.0), 1);
    ASSERT_TRUE(Call("_GetPathPointScal", {1.0f}));
    const P3& a = bent.points[1];
    const P3& b = bent.points[2];
    EXPECT_NEAR(Result().AsFloat(), (a.x - b.x) * (a.x - c.x) + (a.y - b.y) * (a.y - c.y), 1e-2);
    // A single point bounds its segment with itself: the product is 0.
    SetInternalPoints({x + 10.0f, y + 20.0f, z});
    ASSERT_TRUE(Call("_GetPathPointScal", {0.5f}));
    EXPECT_FALSE(Result().IsInteger());
    EXPECT_EQ(Result().AsFloat(), 0.0f);
}

TEST_F(CharacterPathNativesTest, PathIdAndLockAreTheCharactersOwn)
{
    ASSERT_TRUE(Call("_IsPathLocked", {}));
    ASSERT_EQ(Result().type, TYPE_BOOLEAN);
    EXPECT_EQ(Result().GetBoolean(), 0);
    ASSERT_TRUE(Call("_GetPathID", {}));
    ASSERT_EQ(Result().type, TYPE_STRING);
    EXPECT_EQ(Result().GetString()->GetLength(), 0u);
    // The level's rows set them, as a level script does.
    SCENE_ARGS name;
    name.Process(0, character->GetProcess()).Text(1, "Road");
    ASSERT_TRUE(CallLevel(level, "_SetPlayerPath", name.values));
    SCENE_ARGS lock;
    lock.Process(0, character->GetProcess()).Boolean(1, true);
    ASSERT_TRUE(CallLevel(level, "_LockPlayerPath", lock.values));
    ASSERT_TRUE(Call("_IsPathLocked", {}));
    EXPECT_EQ(Result().GetBoolean(), 1);
    ASSERT_TRUE(Call("_GetPathID", {}));
    EXPECT_EQ(std::string(Result().GetString()->ToUtf8().get()), "Road");
    ASSERT_TRUE(Call("_GetPathLength", {}));
    EXPECT_NEAR(Result().AsFloat(), POLYLINE{kRoad}.Length(), 1e-3);
}

// A game's way of following a path: the character's frame function looks
// a little ahead of the nearest fraction, turns towards that point and
// walks at a fixed speed until the end of the path is near, frame after
// frame of the scene (its scripts, then the physics step).
TEST_F(CharacterPathNativesTest, AScriptSteersItsCharacterToTheEndOfALevelPath)
{
    const std::string source =
        "set body _GetPhysicObject\n"
        "body._SetGravityActive false\n"
        "set arrived false\n"
        "to Frame [\n"
        "  if arrived [ return 0 ]\n"
        "  if (_GetPathDist 1.0 ) < 15 [\n"
        "    _SetSpeed 0 0 0\n"
        "    set arrived true\n"
        "    _Print _GetPathID\n"
        "    _Print \"arrived\"\n"
        "    return 0\n"
        "  ]\n"
        "  set h _GetPathPointOrientation (_GetPathTime ) + 0.08\n"
        "  _SetOrientation h\n"
        "  set across sin h\n"
        "  set along cos h\n"
        "  _SetSpeed across * -600 along * 600 0\n"
        "]\n"
        "_SetOnFrame @Frame\n";
    PLAYER* walker = MakeCharacter(source, "walker.logo");
    ASSERT_NE(walker, nullptr) << RawOutput();
    ASSERT_TRUE(walker->LoadSkin("skin.qzs"));
    // The walker starts beside the first corner, at the path's height.
    qzsPoint3f position;
    walker->SetPosition(qzsPoint3f(-30.0f, 40.0f, 0.0f));
    SCENE_ARGS name;
    name.Process(0, walker->GetProcess()).Text(1, "Lane");
    ASSERT_TRUE(CallLevel(level, "_SetPlayerPath", name.values));
    // The fixture's character stands aside.
    ASSERT_TRUE(character->SetPhysicActive(false));

    const POLYLINE road{kLane};
    const P3 end = road.points.back();
    int frames = 0;
    bool arrived = false;
    const size_t before = Output().size();
    const int limit = int(road.Length() / (600.0 * kDt)) * 3;
    for (; frames < limit && !arrived; ++frames) {
        SetGlobalFrameTime(kDt);
        scene->UpdateFrame();
        for (const std::string& line : OutputSince(before))
            arrived = arrived || line == "arrived";
    }
    ASSERT_TRUE(arrived) << "after " << frames << " frames" << RawOutput();
    EXPECT_EQ(OutputSince(before), (Lines{"Lane", "arrived"}));
    // A walk along the path takes about its length at the speed.
    EXPECT_GE(frames, int(road.Length() / (600.0 * kDt) * 0.8));
    walker->GetPosition(position);
    EXPECT_LT(Norm(Sub(Of(position), end)), 15.0 + 600.0 * kDt);
    // Gravity is off and nothing lifts or lowers the walker.
    EXPECT_NEAR(position.z, end.z, 1e-2);
}

// Without a scene a character has no body and no level: its internal path
// still answers its points and length, the rows that measure from the body
// fail once there is a point (`_GetPathTime` once there is a path), and a
// path name finds nothing.
TEST_F(CharacterPathNativesTest, WithoutABodyTheMeasuringRowsFailOnceThereIsAPoint)
{
    auto* alone = new PLAYER(nullptr, true);
    ASSERT_EQ(alone->GetBody(), nullptr);
    ASSERT_NE(alone->path, nullptr);
    character = alone;
    const char* measuring[] = {"_GetPathPointOrientation", "_GetPathPointOrientationWidth", "_GetPathPointScal",
                               "_GetPathTime", "_GetPathDist", "_GetPathDistWidth"};
    // No point yet: nothing to measure at a fraction; the nearest fraction
    // needs only a path, and then the body.
    for (const char* row : measuring)
        EXPECT_EQ(Call(row, {0.5f, 1.0f, 1.0f}), std::string(row) != "_GetPathTime") << row;
    // The level path's corners, shared (no allocation: the unlisted
    // character's path is reached by nothing the collector walks).
    alone->path->CopyPoints(*level->FindPath(STRING("Road")));
    ASSERT_EQ(alone->path->points.size(), int32_t(kRoad.size()));
    for (const char* row : measuring)
        EXPECT_FALSE(Call(row, {0.5f, 1.0f, 1.0f})) << row;
    ASSERT_TRUE(Call("_GetPathLength", {}));
    EXPECT_NEAR(Result().AsFloat(), POLYLINE{kRoad}.Length(), 1e-3);
    ASSERT_TRUE(Call("_GetPathPoint", {1.0f}));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{-200, 300, 120}));
    alone->pathId = STRING("Road");
    ASSERT_TRUE(Call("_GetPathLength", {}));
    EXPECT_EQ(Result().AsFloat(), 0.0f);
    ASSERT_TRUE(Call("_GetPathPoint", {1.0f}));
    EXPECT_EQ(Result().type, TYPE_NIL);
    alone->DeleteLater();
}

// A character whose internal path could not be made names it in the rows
// of the internal path (nothing here allocates, so the path put back is
// where it was).
TEST_F(CharacterPathNativesTest, WithoutAnInternalPathItsRowsSaySo)
{
    const Lines kNoPath = {"Path doesn't exist !!!"};
    PATH* kept = character->path;
    character->path = nullptr;
    auto none = [](SCENE_ARGS&) {};
    const CALL_CASE<PLAYER> cases[] = {
        {"_GetPathPointCount", none, false, kNoPath, nullptr},
        {"_GetPathPointAt", [](SCENE_ARGS& a) { a.Integer(0, 0); }, false, kNoPath, nullptr},
        {"_SetPathPointAt", [](SCENE_ARGS& a) { a.Integer(0, 0); NumberList(a, 1, {1, 2, 3}); }, false, kNoPath,
         nullptr},
        {"_SetInternalPathPoints", [](SCENE_ARGS& a) { NumberList(a, 0, {1, 2, 3}); }, false, {}, nullptr},
        {"_GetPathLength", none, true, {}, [](PLAYER&) { EXPECT_EQ(Result().AsFloat(), 0.0f); }},
    };
    Run(cases);
    character->path = kept;
}
