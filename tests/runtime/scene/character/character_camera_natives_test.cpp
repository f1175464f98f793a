// The camera preset and scene camera rows of the "Character" table on a
// skinned character whose head carries a camera node "eyecam": tables of
// calls with their answers, messages and effects on the presets; the eye
// a preset gives worked out here with GLM (the orbit frame Rz(yaw) x
// Ry(pitch) x Rz(-pi/2) about the body centre, a skin node's world
// position, a timeline's camera path) and compared with where the follow
// camera really goes when locked on it; headings of the camera in the four
// quadrants; the camera node's place, angles and field of view; the scene's
// camera lists and render targets; and a character's own script adding
// presets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "runtime/level/level.h"
#include "runtime/level/node_modifier.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;

constexpr double kCameraRowsPi = 3.14159;  // the cameras' own value of pi
const Lines kNoCamera{"Camera doesn't exist"};

// The camera node on the head: its local place and angles (radians), its
// field of view (half the opening, radians).
constexpr float kEyeX = 10.0f, kEyeY = -20.0f, kEyeZ = 30.0f;
constexpr float kEyeYaw = 0.4f, kEyePitch = 0.3f, kEyeRoll = 0.2f;
constexpr float kEyeFov = 0.7853975f;

glm::dvec3 ToDoubleVector(const qzsPoint3f& p) { return glm::dvec3(p.x, p.y, p.z); }

void ExpectNear(const std::vector<float>& got, const glm::dvec3& want, double tolerance, const char* what)
{
    ASSERT_EQ(got.size(), 3u) << what;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[size_t(i)], want[i], tolerance) << what << " item " << i;
}

// Rz(yaw) x Ry(pitch) x Rz(roll): the columns are the frame's axes.
glm::dmat3 Frame(double yaw, double pitch, double roll)
{
    return glm::dmat3(glm::rotate(glm::dmat4(1.0), yaw, glm::dvec3(0, 0, 1)) *
                      glm::rotate(glm::dmat4(1.0), pitch, glm::dvec3(0, 1, 0)) *
                      glm::rotate(glm::dmat4(1.0), roll, glm::dvec3(0, 0, 1)));
}

// The eye a preset in degrees gives around the body centre c: target = c +
// R (offset x, -offset z, offset y), eye = target + R (0, 0, distance).
glm::dvec3 OrbitEye(const glm::dvec3& c, double yaw, double pitch, const glm::dvec3& offset, double distance)
{
    const glm::dmat3 r = Frame(yaw * kCameraRowsPi / 180.0, pitch * kCameraRowsPi / 180.0, -1.5707964);
    const glm::dvec3 target = c + r * glm::dvec3(offset.x, -offset.z, offset.y);
    return target + r * glm::dvec3(0.0, 0.0, distance);
}

// The arguments (id, list, order) of _AddCamera, and (id, list).
std::function<void(SCENE_ARGS&)> AddArgs(int32_t id, const char* list, int32_t order)
{
    return [=](SCENE_ARGS& a) {
        a.Integer(0, id).Integer(2, order);
        ListArgument(a, 1, list);
    };
}
std::function<void(SCENE_ARGS&)> ListArgs(int32_t id, const char* list)
{
    return [=](SCENE_ARGS& a) {
        a.Integer(0, id);
        ListArgument(a, 1, list);
    };
}

class CharacterCameraNativesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        character = MakeSkinned();
        ASSERT_NE(character, nullptr) << RawOutput();
        character->SetPosition(qzsPoint3f(100.0f, -50.0f, 20.0f));
        auto* eyecam = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
        eyecam->SetName("eyecam");
        const glm::dmat3 r = Frame(kEyeYaw, kEyePitch, kEyeRoll);
        qzsMatrix3x4 local(1.0f);
        for (int axis = 0; axis < 3; ++axis)
            for (int c = 0; c < 3; ++c)
                local.m[axis][c] = float(r[axis][c]);
        local.o() = qzsPoint3f(kEyeX, kEyeY, kEyeZ);
        eyecam->SetXformTM(local);
        eyecam->SetFov(kEyeFov);
        eyecam->Link(character->FindNode("_head_perso"));
        character->nodeModifier->AddScene(eyecam);
    }

public:
    bool Call(const char* row, SCENE_ARGS& args) { return CallCharacter(character, row, args.values); }
    template <size_t N>
    void Run(const CALL_CASE<CharacterCameraNativesTest> (&cases)[N])
    {
        RunCallCases(
            cases, *this, [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
            [this] { return Output().size(); },
            [this](size_t before) { return WithoutEngineTrace(OutputSince(before)); });
    }
    // Adds a preset through the row: (id, list, order).
    void AddPreset(int32_t id, const char* list, int32_t order)
    {
        SCENE_ARGS args;
        AddArgs(id, list, order)(args);
        ASSERT_TRUE(Call("_AddCamera", args)) << list;
    }
    // The answer of a row taking one id.
    std::vector<float> Ask(const char* row, int32_t id)
    {
        SCENE_ARGS args;
        args.Integer(0, id);
        EXPECT_TRUE(Call(row, args)) << row;
        return ResultNumbers();
    }
    CAMERA_DATAS& Preset(uint32_t id)
    {
        CAMERA_DATAS* preset = character->FindCameraPreset(id);
        EXPECT_NE(preset, nullptr) << id;
        static CAMERA_DATAS none;
        return preset ? *preset : none;
    }
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const CAMERA_DATAS& preset : character->cameraPresets)
            ids.push_back(preset.id);
        return ids;
    }
    glm::dvec3 Centre() const
    {
        qzsPoint3f c;
        return ToDoubleVector(character->GetCentre(c));
    }
    qzcNode* Node(const char* name) const { return character->FindNode(name); }
    SCENE& Stage() const { return *scene; }

    PLAYER* character = nullptr;
};

using CamTest = CharacterCameraNativesTest;

// Degrees of a list angle in radians, as a preset stores it.
float Degrees(float radians) { return radians * (180.0f / 3.14159f); }

TEST_F(CharacterCameraNativesTest, AddingListingAndLockingPresets)
{
    const CALL_CASE<CamTest> cases[] = {
        // Seven numbers: refused, nothing added.
        {"_AddCamera", AddArgs(5, "[ 1 2 3 4 5 6 7 ]", 2),
         false, {}, [](CamTest& t) { EXPECT_TRUE(t.character->cameraPresets.empty()); }},
        // An item that is no number: refused, nothing added.
        {"_AddCamera", AddArgs(5, "[ 1 2 \"x\" 4 5 6 7 8 ]", 2),
         false, {}, [](CamTest& t) { EXPECT_TRUE(t.character->cameraPresets.empty()); }},
        // Arguments of the wrong types.
        {"_AddCamera",
         [](SCENE_ARGS& a) {
             AddArgs(5, "[ 1 2 3 4 5 6 7 8 ]", 2)(a);
             a.Text(0, "5");
         },
         false, {}, [](CamTest& t) { EXPECT_TRUE(t.character->cameraPresets.empty()); }},
        {"_AddCamera", [](SCENE_ARGS& a) { a.Integer(0, 5).Integer(1, 3).Integer(2, 2); }, false, {},
         [](CamTest& t) { EXPECT_TRUE(t.character->cameraPresets.empty()); }},
        {"_AddCamera",
         [](SCENE_ARGS& a) {
             AddArgs(5, "[ 10 20 30 400 0.5 1.0 0.25 \"unread\" ]", 0)(a);
             a.Number(2, 2.0f);
         },
         true, {},
         [](CamTest& t) {
             const CAMERA_DATAS& p = t.Preset(5);
             EXPECT_EQ(p.offset[0], 10.0f);
             EXPECT_EQ(p.offset[1], 20.0f);
             EXPECT_EQ(p.offset[2], 30.0f);
             EXPECT_EQ(p.distance, 400.0f);
             EXPECT_FLOAT_EQ(p.yaw, Degrees(0.5f));
             EXPECT_FLOAT_EQ(p.pitch, Degrees(1.0f));
             EXPECT_FLOAT_EQ(p.extra, Degrees(0.25f));
             EXPECT_EQ(p.order, 2u);
             EXPECT_EQ(p.fov, 90.0f);
             EXPECT_EQ(p.roll, 0.0f);
             EXPECT_EQ(p.node.get(), nullptr);
             EXPECT_TRUE(p.timelineName.EqualsText("rail"));
         }},
        // Equal orders: the later stands first; a lower order goes first.
        {"_AddCamera", AddArgs(6, "[ 0 0 0 1 0 0 0 0 ]", 2),
         true, {}, [](CamTest& t) { EXPECT_EQ(t.Ids(), (std::vector<uint32_t>{6, 5})); }},
        {"_AddCamera", AddArgs(7, "[ 0 0 0 1 0 0 0 0 ]", 1),
         true, {}, [](CamTest& t) { EXPECT_EQ(t.Ids(), (std::vector<uint32_t>{7, 6, 5})); }},
        {"_AddCamera", AddArgs(8, "[ 0 0 0 1 0 0 0 ]", 9),
         false, {}, [](CamTest& t) { EXPECT_EQ(t.character->cameraPresets.size(), 3u); }},
        {"_GetCameraCount", [](SCENE_ARGS&) {}, true, {},
         [](CamTest&) {
             EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NUMERIC));
             EXPECT_EQ(MainVMThread->result.AsInteger(), 3);
         }},
        {"_GetCameraAt", [](SCENE_ARGS& a) { a.Integer(0, 0); }, true, {},
         [](CamTest&) { EXPECT_EQ(MainVMThread->result.AsInteger(), 7); }},
        {"_GetCameraAt", [](SCENE_ARGS& a) { a.Number(0, 2.0f); }, true, {},
         [](CamTest&) { EXPECT_EQ(MainVMThread->result.AsInteger(), 5); }},
        {"_GetCameraAt", [](SCENE_ARGS& a) { a.Integer(0, 3); }, false, kNoCamera, nullptr},
        {"_GetCameraAt", [](SCENE_ARGS& a) { a.Integer(0, -1); }, false, kNoCamera, nullptr},
        {"_GetCameraAt", [](SCENE_ARGS& a) { a.Text(0, "0"); }, false, {}, nullptr},
        // Locks: an unknown id keeps the lock there is.
        {"_LockCamera", [](SCENE_ARGS& a) { a.Integer(0, 6); }, true, {},
         [](CamTest& t) { EXPECT_EQ(t.character->lockedCameraId, 6); }},
        {"_LockCamera", [](SCENE_ARGS& a) { a.Integer(0, 99); }, false, kNoCamera,
         [](CamTest& t) { EXPECT_EQ(t.character->lockedCameraId, 6); }},
        {"_LockCamera", [](SCENE_ARGS& a) { a.Text(0, "5"); }, false, {},
         [](CamTest& t) { EXPECT_EQ(t.character->lockedCameraId, 6); }},
        {"_UnlockCamera", [](SCENE_ARGS&) {}, true, {},
         [](CamTest& t) { EXPECT_EQ(t.character->lockedCameraId, PLAYER::kNoLock); }},
        {"_GetTimeline", [](SCENE_ARGS&) {}, true, {},
         [](CamTest&) {
             ASSERT_EQ(MainVMThread->result.type, uint32_t(TYPE_STRING));
             EXPECT_TRUE(MainVMThread->result.GetString()->EqualsText("rail"));
         }},
    };
    character->timelineName = STRING("rail");
    Run(cases);
}

// Each single-number field: the setter stores the number as given, the
// getter answers it as a float; an unknown id prints the message, a value
// of the wrong type fails silently.
TEST_F(CharacterCameraNativesTest, FieldRowsStoreAndAnswerTheirFields)
{
    AddPreset(5, "[ 1 2 3 400 0 0 0 0 ]", 0);
    struct FIELD_CASE {
        const char* setter;
        const char* getter;
        float CAMERA_DATAS::*field;
        float value;
    };
    const FIELD_CASE fields[] = {
        {"_SetCameraYaw", "_GetCameraYaw", &CAMERA_DATAS::yaw, 33.5f},
        {"_SetCameraOrientation", "_GetCameraYaw", &CAMERA_DATAS::yaw, -120.0f},
        {"_SetCameraPitch", "_GetCameraPitch", &CAMERA_DATAS::pitch, 75.25f},
        {"_SetCameraRoll", "_GetCameraRoll", &CAMERA_DATAS::roll, 12.0f},
        {"_SetCameraFOV", "_GetCameraFOV", &CAMERA_DATAS::fov, 60.0f},
        {"_SetCameraDist", "_GetCameraDist", &CAMERA_DATAS::distance, 250.5f},
    };
    for (const FIELD_CASE& f : fields) {
        SCOPED_TRACE(f.setter);
        SCENE_ARGS set;
        set.Integer(0, 5).Number(1, f.value);
        ASSERT_TRUE(Call(f.setter, set));
        EXPECT_EQ(Preset(5).*f.field, f.value);
        SCENE_ARGS get;
        get.Number(0, 5.0f);
        MainVMThread->result.Clear();
        ASSERT_TRUE(Call(f.getter, get));
        EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NUMERIC));
        EXPECT_EQ(MainVMThread->result.AsFloat(), f.value);
        // An integer value is taken as its number.
        set.Integer(1, 7);
        ASSERT_TRUE(Call(f.setter, set));
        EXPECT_EQ(Preset(5).*f.field, 7.0f);

        size_t before = Output().size();
        SCENE_ARGS unknown;
        unknown.Integer(0, 99).Number(1, 1.0f);
        EXPECT_FALSE(Call(f.setter, unknown));
        EXPECT_EQ(OutputSince(before), kNoCamera);
        before = Output().size();
        EXPECT_FALSE(Call(f.getter, unknown));
        EXPECT_EQ(OutputSince(before), kNoCamera);
        before = Output().size();
        SCENE_ARGS wrong;
        wrong.Integer(0, 5).Text(1, "1");
        EXPECT_FALSE(Call(f.setter, wrong));
        EXPECT_EQ(Preset(5).*f.field, 7.0f);
        EXPECT_EQ(OutputSince(before), Lines{});
    }

    const CALL_CASE<CamTest> cases[] = {
        {"_SetCameraHTrans", [](SCENE_ARGS& a) { a.Integer(0, 5).Number(1, -4.5f); }, true, {},
         [](CamTest& t) { EXPECT_EQ(t.Preset(5).offset[0], -4.5f); }},
        {"_GetCameraHTrans", [](SCENE_ARGS& a) { a.Integer(0, 5); }, true, {},
         [](CamTest&) { EXPECT_EQ(MainVMThread->result.AsFloat(), -4.5f); }},
        {"_SetCameraVTrans", [](SCENE_ARGS& a) { a.Integer(0, 5).Number(1, 8.0f); }, true, {},
         [](CamTest& t) { EXPECT_EQ(t.Preset(5).offset[2], 8.0f); }},
        {"_GetCameraVTrans", [](SCENE_ARGS& a) { a.Integer(0, 5); }, true, {},
         [](CamTest&) { EXPECT_EQ(MainVMThread->result.AsFloat(), 8.0f); }},
        {"_GetCameraTrans", [](SCENE_ARGS& a) { a.Integer(0, 5); }, true, {},
         [](CamTest&) { EXPECT_EQ(ResultNumbers(), (std::vector<float>{-4.5f, 2.0f, 8.0f})); }},
        {"_SetCameraTrans", [](SCENE_ARGS& a) { a.Integer(0, 5).Number(1, 11.0f).Number(2, 12.0f).Integer(3, 13); },
         true, {}, [](CamTest& t) { EXPECT_EQ(t.Preset(5).offset[1], 12.0f); }},
        {"_GetCameraTrans", [](SCENE_ARGS& a) { a.Integer(0, 5); }, true, {},
         [](CamTest&) { EXPECT_EQ(ResultNumbers(), (std::vector<float>{11.0f, 12.0f, 13.0f})); }},
        {"_SetCameraTrans", [](SCENE_ARGS& a) { a.Integer(0, 5).Number(1, 1.0f).Text(2, "2").Number(3, 3.0f); },
         false, {}, [](CamTest& t) { EXPECT_EQ(t.Preset(5).offset[0], 11.0f); }},
        {"_SetCameraTrans", [](SCENE_ARGS& a) { a.Integer(0, 9).Number(1, 1.0f).Number(2, 2.0f).Number(3, 3.0f); },
         false, kNoCamera, nullptr},
        {"_GetCameraTrans", [](SCENE_ARGS& a) { a.Integer(0, 9); }, false, kNoCamera, nullptr},
        {"_SetCameraHTrans", [](SCENE_ARGS& a) { a.Integer(0, 9).Number(1, 1.0f); }, false, kNoCamera, nullptr},
        {"_GetCameraVTrans", [](SCENE_ARGS& a) { a.Integer(0, 9); }, false, kNoCamera, nullptr},
    };
    Run(cases);
}

// A parameter list is read item by item: a bad fifth item leaves offset
// and distance stored; a list of seven changes nothing; the extra value is
// stored unconverted.
TEST_F(CharacterCameraNativesTest, ParameterListsStoreWhatTheyReadBeforeARefusedItem)
{
    AddPreset(5, "[ 1 2 3 400 0.5 0.25 0 0 ]", 4);
    const CAMERA_DATAS before = Preset(5);
    auto same = [](const CAMERA_DATAS& a, const CAMERA_DATAS& b) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a.offset[i], b.offset[i]) << i;
        EXPECT_EQ(a.distance, b.distance);
        EXPECT_EQ(a.yaw, b.yaw);
        EXPECT_EQ(a.pitch, b.pitch);
        EXPECT_EQ(a.extra, b.extra);
        EXPECT_EQ(a.order, b.order);
        EXPECT_EQ(a.id, b.id);
    };
    const CALL_CASE<CamTest> cases[] = {
        {"_SetCameraParameters", ListArgs(5, "[ 9 9 9 9 9 9 9 ]"),
         false, {}, [&](CamTest& t) { same(t.Preset(5), before); }},
        {"_SetCameraParameters",
         ListArgs(5, "[ 10 20 30 40 \"no\" 0.5 0.5 0 ]"), false, {},
         [&](CamTest& t) {
             const CAMERA_DATAS& p = t.Preset(5);
             EXPECT_EQ(p.offset[0], 10.0f);
             EXPECT_EQ(p.offset[1], 20.0f);
             EXPECT_EQ(p.offset[2], 30.0f);
             EXPECT_EQ(p.distance, 40.0f);
             EXPECT_EQ(p.yaw, before.yaw);
             EXPECT_EQ(p.pitch, before.pitch);
         }},
        {"_SetCameraParameters", ListArgs(5, "[ 1 2 3 4 1.0 0.5 0.75 0 ]"),
         true, {},
         [](CamTest& t) {
             const CAMERA_DATAS& p = t.Preset(5);
             EXPECT_FLOAT_EQ(p.yaw, Degrees(1.0f));
             EXPECT_FLOAT_EQ(p.pitch, Degrees(0.5f));
             EXPECT_EQ(p.extra, 0.75f);
             EXPECT_EQ(p.order, 4u);
             EXPECT_EQ(p.distance, 4.0f);
         }},
        {"_SetCameraParameters", ListArgs(6, "[ 1 2 3 4 1.0 0.5 0.75 0 ]"),
         false, kNoCamera, nullptr},
        {"_SetCameraParameters", [](SCENE_ARGS& a) { a.Integer(0, 5).Integer(1, 1); }, false, {}, nullptr},
    };
    Run(cases);
}

TEST_F(CharacterCameraNativesTest, PresetsAttachToSkinNodes)
{
    AddPreset(5, "[ 1 2 3 400 0 0 0 0 ]", 0);
    const CALL_CASE<CamTest> cases[] = {
        {"_AttachCameraToNode", [](SCENE_ARGS& a) { a.Integer(0, 5).Text(1, "hand"); }, true, {},
         [](CamTest& t) { EXPECT_EQ(t.Preset(5).node.get(), t.Node("hand")); }},
        // An unknown node detaches the preset and the row succeeds.
        {"_AttachCameraToNode", [](SCENE_ARGS& a) { a.Integer(0, 5).Text(1, "nope"); }, true, {"Node doesn't exist"},
         [](CamTest& t) { EXPECT_EQ(t.Preset(5).node.get(), nullptr); }},
        {"_AttachCameraToNode", [](SCENE_ARGS& a) { a.Integer(0, 9).Text(1, "hand"); }, false, kNoCamera, nullptr},
        {"_AttachCameraToNode", [](SCENE_ARGS& a) { a.Integer(0, 5).Integer(1, 3); }, false, {},
         [](CamTest& t) { EXPECT_EQ(t.Preset(5).node.get(), nullptr); }},
        {"_AttachCameraToNode", [](SCENE_ARGS& a) { a.Integer(0, 5).Text(1, "arm"); }, true, {},
         [](CamTest& t) { EXPECT_EQ(t.Preset(5).node.get(), t.Node("arm")); }},
        {"_DetachCamera", [](SCENE_ARGS& a) { a.Integer(0, 9); }, false, kNoCamera,
         [](CamTest& t) { EXPECT_EQ(t.Preset(5).node.get(), t.Node("arm")); }},
        {"_DetachCamera", [](SCENE_ARGS& a) { a.Integer(0, 5); }, true, {},
         [](CamTest& t) { EXPECT_EQ(t.Preset(5).node.get(), nullptr); }},
    };
    Run(cases);
}

// The eye a preset gives: the orbit worked out here, a node's world
// position whatever the offsets; asking moves nothing, and the follow
// camera locked on the preset and updated reaches that very eye.
TEST_F(CharacterCameraNativesTest, TheEyeOfAPresetIsWhereTheLockedCameraGoes)
{
    ASSERT_TRUE(scene->AssignCamera(0, &character->camera));
    AddPreset(5, "[ 10 20 30 400 0.5 1.0 0 0 ]", 0);
    AddPreset(6, "[ -5 0 15 250 2.0 0.3 0 0 ]", 1);
    character->camera.eye = qzsPoint3f(1.0f, 2.0f, 3.0f);
    for (int32_t id : {5, 6}) {
        SCOPED_TRACE(id);
        const CAMERA_DATAS& p = Preset(uint32_t(id));
        const glm::dvec3 want = OrbitEye(Centre(), Degrees(id == 5 ? 0.5f : 2.0f), Degrees(id == 5 ? 1.0f : 0.3f),
                                         glm::dvec3(p.offset[0], p.offset[1], p.offset[2]), p.distance);
        const std::vector<float> eye = Ask("_GetCameraPos", id);
        ExpectNear(eye, want, 1e-2, "orbit eye");
        EXPECT_EQ(character->camera.eye.x, 1.0f) << "asking moves nothing";

        SCENE_ARGS lock;
        lock.Integer(0, id);
        ASSERT_TRUE(Call("_LockCamera", lock));
        character->camera.heldTime = CAMERA_PLAYER::kPresetHoldTime;
        SCENE_ARGS none;
        ASSERT_TRUE(Call("_UpdateCamera", none));
        ExpectNear(eye, ToDoubleVector(character->camera.eye), 1e-3, "follow camera's eye");
        ExpectNear(eye, ToDoubleVector(scene->GetCamera(0)->GetXformTM().o()), 1e-3, "engine camera's place");
        character->camera.eye = qzsPoint3f(1.0f, 2.0f, 3.0f);
    }

    // Attached to the hand: the hand's world position, offsets or not.
    SCENE_ARGS attach;
    attach.Integer(0, 5).Text(1, "hand");
    ASSERT_TRUE(Call("_AttachCameraToNode", attach));
    const glm::dvec3 hand = ToDoubleVector(Node("hand")->GetNodeTM().o());
    ExpectNear(Ask("_GetCameraPos", 5), hand, 1e-4, "node eye");
    SCENE_ARGS trans;
    trans.Integer(0, 5).Number(1, 100.0f).Number(2, 200.0f).Number(3, 300.0f);
    ASSERT_TRUE(Call("_SetCameraTrans", trans));
    ExpectNear(Ask("_GetCameraPos", 5), hand, 1e-4, "node eye after new offsets");
    SCENE_ARGS lock;
    lock.Integer(0, 5);
    ASSERT_TRUE(Call("_LockCamera", lock));
    SCENE_ARGS none;
    ASSERT_TRUE(Call("_UpdateCamera", none));
    ExpectNear(Ask("_GetCameraPos", 5), ToDoubleVector(character->camera.eye), 1e-4, "follow camera at the node");

    size_t before = Output().size();
    SCENE_ARGS unknown;
    unknown.Integer(0, 9);
    EXPECT_FALSE(Call("_GetCameraPos", unknown));
    EXPECT_EQ(OutputSince(before), kNoCamera);
}

// Unlocked presets naming a level timeline: a timeline with a camera path
// answers the path's position for the character; one that answers without
// writing an eye (an animation alone) gives the orbit's eye; a lock
// leaves the timeline out.
TEST_F(CharacterCameraNativesTest, ATimelinePresetAnswersTheTimelinesEye)
{
    WriteScript("L.logo", "\n");
    auto* level = new LEVEL(scene);
    scene->SetLevel(level);
    SCRIPT* program = level->Restart(STRING("L.logo"));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Run(MainVMThread));
    // Each item joins the level as soon as it is made: the level keeps it
    // alive (and rebases it) from then on, so it is reached through the
    // level's lists after every allocation.
    level->paths.push_back(static_cast<PATH*>(PATH::Create()));
    for (float x : {0.0f, 400.0f}) {
        PLACEMENT_POINT* point = PLACEMENT_POINT::Create(qzsPoint3f(x, 0.0f, 500.0f));
        level->paths[0]->AddPoint(point);
    }
    for (const char* name : {"rail", "still"}) {
        auto* timeline = static_cast<TIMELINE*>(TIMELINE::Create());
        timeline->name = STRING(name);
        level->timelines.push_back(timeline);
    }
    TIMELINE* rail = level->timelines[0];
    rail->SetSegment(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(100.0f, 0.0f, 0.0f));
    rail->linear = 1;
    rail->playerIsTarget = 1;
    rail->cameraPath = level->paths[0];
    level->timelines[1]->SetAnimation(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));

    // The body at x = 25 of a rail of 100: t = 0.25, a quarter along the
    // path from (0, 0, 500) to (400, 0, 500).
    character->SetPosition(qzsPoint3f(25.0f, 60.0f, 0.0f));
    character->timelineName = STRING("rail");
    AddPreset(5, "[ 0 0 0 300 0.2 1.2 0 0 ]", 0);
    ExpectNear(Ask("_GetCameraPos", 5), glm::dvec3(100.0, 0.0, 500.0), 1e-3, "timeline eye");

    const glm::dvec3 orbit =
        OrbitEye(Centre(), Degrees(0.2f), Degrees(1.2f), glm::dvec3(0.0), 300.0);
    Preset(5).timelineName = STRING("still");
    ExpectNear(Ask("_GetCameraPos", 5), orbit, 1e-2, "a timeline without an eye");

    Preset(5).timelineName = STRING("rail");
    character->lockedCameraId = 5;
    ExpectNear(Ask("_GetCameraPos", 5), orbit, 1e-2, "locked: no timeline");
}

// The heading from the character to the follow camera's eye, worked out
// here for an eye in each quadrant around the body.
TEST_F(CharacterCameraNativesTest, TheCameraOrientationIsTheHeadingFromTheBodyToTheEye)
{
    qzsPoint3f at;
    character->GetPosition(at);
    const double around[][2] = {{30.0, 40.0}, {-30.0, 40.0}, {-30.0, -40.0}, {30.0, -40.0}, {0.0, 50.0}};
    for (const auto& d : around) {
        character->camera.eye = qzsPoint3f(at.x + float(d[0]), at.y + float(d[1]), at.z + 77.0f);
        const double length = std::hypot(d[0], d[1]);
        double want = std::acos(d[1] / length) * 180.0 / 3.1415927;
        if (d[0] > 0.0)
            want = 360.0 - want;
        SCENE_ARGS none;
        ASSERT_TRUE(Call("_GetCameraOrientation", none));
        EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NUMERIC));
        EXPECT_NEAR(MainVMThread->result.AsFloat(), want, 1e-3) << d[0] << " " << d[1];
    }
}

// The camera node's world place (the head's, identity-turned, plus its
// local place), its angles and its full field of view in degrees.
TEST_F(CharacterCameraNativesTest, CameraInfoAnswersTheSkinCamerasPlaceAnglesAndFieldOfView)
{
    qzcNode* head = Node("_head_perso");
    head->Update(0);
    const qzsMatrix3x4& world = head->GetNodeTM();
    ASSERT_NEAR(world.i().x, 1.0f, 1e-6);
    ASSERT_NEAR(world.j().y, 1.0f, 1e-6);
    ASSERT_NEAR(world.k().z, 1.0f, 1e-6);
    SCENE_ARGS args;
    args.Text(0, "eyecam");
    ASSERT_TRUE(Call("_GetCameraInfo", args));
    const std::vector<float> info = ResultNumbers();
    ASSERT_EQ(info.size(), 7u);
    const double want[6] = {world.o().x + kEyeX, world.o().y + kEyeY, world.o().z + kEyeZ,
                            kEyeYaw,             kEyePitch,           kEyeRoll};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(info[size_t(i)], want[i], i < 3 ? 1e-3 : 1e-4) << "item " << i;
    EXPECT_EQ(info[6], 90.0f);
    EXPECT_EQ(info[6], kEyeFov * (360.0f / 3.14159f));

    const CALL_CASE<CamTest> cases[] = {
        {"_GetCameraInfo", [](SCENE_ARGS& a) { a.Text(0, "nope"); }, false, {"node doesn't exist!!"}, nullptr},
        {"_GetCameraInfo", [](SCENE_ARGS& a) { a.Text(0, "arm"); }, false, {"node isn't a Camera!!"}, nullptr},
        {"_GetCameraInfo", [](SCENE_ARGS& a) { a.Integer(0, 1); }, false, {}, nullptr},
    };
    Run(cases);
}

std::vector<qzcCamera*> EngineCameras(SCENE& scene)
{
    std::vector<qzcCamera*> cameras;
    for (int32_t i = 0; i < scene.GetEngineScene()->GetCameraCount(); ++i)
        cameras.push_back(scene.GetEngineScene()->GetCamera(i));
    return cameras;
}

std::vector<qzcCamera*> SceneCameras(SCENE& scene)
{
    std::vector<qzcCamera*> cameras;
    for (int32_t i = 0; i < scene.GetCameraCount(); ++i)
        cameras.push_back(scene.GetCamera(i));
    return cameras;
}

// Camera nodes of the skin join and leave the scene's cameras; the engine
// scene is drawn through the scene's own cameras again: camera 0 first,
// every later one once.
TEST_F(CharacterCameraNativesTest, SkinCamerasJoinAndLeaveTheScenesCameras)
{
    qzcCamera* first = scene->GetCamera(0);
    ASSERT_NE(first, nullptr);
    auto* eyecam = static_cast<qzcCamera*>(Node("eyecam"));
    const CALL_CASE<CamTest> cases[] = {
        {"_AddCameraRendering", [](SCENE_ARGS& a) { a.Text(0, "nope"); }, false, {"Node doesn't exist"}, nullptr},
        {"_AddCameraRendering", [](SCENE_ARGS& a) { a.Text(0, "arm"); }, false, {"Node isn't a camera"}, nullptr},
        {"_AddCameraRendering", [](SCENE_ARGS& a) { a.Integer(0, 1); }, false, {}, nullptr},
        {"_RemoveCameraRendering", [](SCENE_ARGS& a) { a.Text(0, "nope"); }, false, {"Node doesn't exist"}, nullptr},
        {"_RemoveCameraRendering", [](SCENE_ARGS& a) { a.Text(0, "hand"); }, false, {"Node isn't a camera"},
         [&](CamTest& t) { EXPECT_EQ(SceneCameras(t.Stage()), std::vector<qzcCamera*>{first}); }},
        {"_AddCameraRendering", [](SCENE_ARGS& a) { a.Text(0, "eyecam"); }, true, {},
         [&](CamTest& t) {
             EXPECT_EQ(SceneCameras(t.Stage()), (std::vector<qzcCamera*>{first, eyecam}));
             EXPECT_EQ(EngineCameras(t.Stage()), (std::vector<qzcCamera*>{first, eyecam}));
         }},
        // Twice in the scene's list, once in the engine scene's.
        {"_AddCameraRendering", [](SCENE_ARGS& a) { a.Text(0, "eyecam"); }, true, {},
         [&](CamTest& t) {
             EXPECT_EQ(SceneCameras(t.Stage()), (std::vector<qzcCamera*>{first, eyecam, eyecam}));
             EXPECT_EQ(EngineCameras(t.Stage()), (std::vector<qzcCamera*>{first, eyecam}));
             // The engine scene drawn through another camera alone.
             qztPtr<qzcCamera> other(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
             t.Stage().GetEngineScene()->SetCamera(other.get());
             EXPECT_EQ(EngineCameras(t.Stage()), std::vector<qzcCamera*>{other.get()});
             MainVMThread->result.SetInteger(5);
         }},
        {"_RemoveCameraActive", [](SCENE_ARGS&) {}, true, {},
         [&](CamTest& t) {
             EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NONE));
             EXPECT_EQ(EngineCameras(t.Stage()), (std::vector<qzcCamera*>{first, eyecam}));
             EXPECT_EQ(SceneCameras(t.Stage()), (std::vector<qzcCamera*>{first, eyecam, eyecam}));
         }},
        {"_RemoveCameraRendering", [](SCENE_ARGS& a) { a.Text(0, "eyecam"); }, true, {},
         [&](CamTest& t) { EXPECT_EQ(SceneCameras(t.Stage()), (std::vector<qzcCamera*>{first, eyecam})); }},
        {"_RemoveCameraRendering", [](SCENE_ARGS& a) { a.Text(0, "eyecam"); }, true, {},
         [&](CamTest& t) {
             EXPECT_EQ(SceneCameras(t.Stage()), std::vector<qzcCamera*>{first});
             EXPECT_EQ(EngineCameras(t.Stage()), std::vector<qzcCamera*>{first});
         }},
    };
    Run(cases);
}

// Only a render texture the renderer manages becomes a skin camera's
// target: counted, with flag bits 2, 3 and 4 raised.
TEST_F(CharacterCameraNativesTest, ASkinCameraRendersOnlyIntoARenderTexture)
{
    qztPtr<qzcBaseTexture> plain(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
    plain->SetName("plain");
    qzGetGfxHandle()->AddTexture(plain.get());
    qztPtr<qzcBaseTexture> mirror(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_TextureRender)));
    mirror->SetName("mirror");
    qzGetGfxHandle()->AddTexture(mirror.get());
    auto* eyecam = static_cast<qzcCamera*>(Node("eyecam"));
    const uint32_t flags = eyecam->GetFlags().getField(0xFFFFFFFFu);
    auto unchanged = [eyecam, flags](CamTest&) {
        EXPECT_EQ(eyecam->GetRenderTarget(), nullptr);
        EXPECT_EQ(eyecam->GetFlags().getField(0xFFFFFFFFu), flags);
    };
    const int32_t held = mirror->GetCount();
    const CALL_CASE<CamTest> cases[] = {
        {"_SetCameraRenderTarget", [](SCENE_ARGS& a) { a.Text(0, "nope").Text(1, "mirror"); }, false,
         {"Node doesn't exist"}, unchanged},
        {"_SetCameraRenderTarget", [](SCENE_ARGS& a) { a.Text(0, "arm").Text(1, "mirror"); }, false,
         {"Node isn't a camera"}, unchanged},
        {"_SetCameraRenderTarget", [](SCENE_ARGS& a) { a.Text(0, "eyecam").Text(1, "nothing"); }, false,
         {"Error : Texture doesn't exist..."}, unchanged},
        {"_SetCameraRenderTarget", [](SCENE_ARGS& a) { a.Text(0, "eyecam").Text(1, "plain"); }, false,
         {"Error : Texture isn't a render texture..."}, unchanged},
        {"_SetCameraRenderTarget", [](SCENE_ARGS& a) { a.Text(0, "eyecam").Integer(1, 3); }, false, {}, unchanged},
        {"_SetCameraRenderTarget", [](SCENE_ARGS& a) { a.Text(0, "eyecam").Text(1, "mirror"); }, true, {},
         [&](CamTest&) {
             EXPECT_EQ(eyecam->GetRenderTarget(), mirror.get());
             EXPECT_EQ(eyecam->GetFlags().getField(0xFFFFFFFFu), flags | 0x1Cu);
             EXPECT_EQ(mirror->GetCount(), held + 1);
         }},
    };
    Run(cases);
    eyecam->SetRenderTarget(nullptr);
    qzGetGfxHandle()->RemoveTexture("plain");
    qzGetGfxHandle()->RemoveTexture("mirror");
}

// A character's own script adds presets through the rows and reads them
// back.
TEST_F(CharacterCameraNativesTest, ACharactersScriptAddsAndListsItsPresets)
{
    PLAYER* scripted = MakeCharacter("_AddCamera 3 [ 0 0 0 250 0 1.5 0 0 ] 1\n"
                                     "_AddCamera 4 [ 1 2 3 100 0 0 0 0 ] 0\n"
                                     "_SetCameraDist 3 125\n"
                                     "_Print _GetCameraCount\n"
                                     "_Print _GetCameraAt 0\n"
                                     "_Print _GetCameraDist 3\n",
                                     "P.logo");
    ASSERT_NE(scripted, nullptr) << RawOutput();
    ASSERT_EQ(scripted->cameraPresets.size(), 2u);
    EXPECT_EQ(scripted->cameraPresets[0].id, 4u);
    EXPECT_EQ(scripted->cameraPresets[1].id, 3u);
    EXPECT_EQ(scripted->cameraPresets[1].distance, 125.0f);
    const Lines out = WithoutEngineTrace(OutputAfter("character up"));
    ASSERT_GE(out.size(), 3u) << RawOutput();
    EXPECT_EQ(Lines(out.end() - 3, out.end()), (Lines{"2", "4", "125.000000"}));
}

} // namespace
