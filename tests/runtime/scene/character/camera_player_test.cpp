// The follow camera of a skinned character bound to the scene's camera 0:
// its placement from the default, an angled and offset, a node, a
// timeline and a locked preset against points worked out here with GLM
// (the orbit frame Rz(yaw) x Ry(pitch) x Rz(-pi/2), whose columns are the
// frame's axes, the look-at frame with z up), the 4.0 s hold, the aspect
// left without a window and taken from a real window's client size (run
// under Xvfb by its own test entry), and the scene's frame placing the
// camera after the physics step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/level/level.h"
#include "runtime/level/node_modifier.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"

namespace {

constexpr double kCameraPi = 3.14159;  // the cameras' own value of pi

glm::dvec3 ToGlm(const qzsPoint3f& p) { return glm::dvec3(p.x, p.y, p.z); }

void ExpectNear(const qzsPoint3f& p, const glm::dvec3& g, const char* what)
{
    EXPECT_NEAR(p.x, g.x, 1e-2) << what;
    EXPECT_NEAR(p.y, g.y, 1e-2) << what;
    EXPECT_NEAR(p.z, g.z, 1e-2) << what;
}

// The preset's orbit frame: columns i, j, k.
glm::dmat3 Orbit(double yawDegrees, double pitchDegrees)
{
    const glm::dmat4 r = glm::rotate(glm::dmat4(1.0), yawDegrees * kCameraPi / 180.0, glm::dvec3(0, 0, 1)) *
                         glm::rotate(glm::dmat4(1.0), pitchDegrees * kCameraPi / 180.0, glm::dvec3(0, 1, 0)) *
                         glm::rotate(glm::dmat4(1.0), -1.5707964, glm::dvec3(0, 0, 1));
    return glm::dmat3(r);
}

struct PLACEMENT {
    glm::dvec3 eye;
    glm::dvec3 target;
};

// Where a preset puts the camera around the body centre c.
PLACEMENT OrbitPlacement(const CAMERA_DATAS& preset, const glm::dvec3& c)
{
    const glm::dmat3 r = Orbit(preset.yaw, preset.pitch);
    PLACEMENT p;
    p.target = c + r[0] * double(preset.offset[0]) + r[1] * double(-preset.offset[2]) + r[2] * double(preset.offset[1]);
    p.eye = p.target + r[2] * double(preset.distance);
    return p;
}

class CameraPlayerTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        character = MakeSkinned();
        ASSERT_NE(character, nullptr) << RawOutput();
        character->SetPosition(qzsPoint3f(100.0f, -50.0f, 20.0f));
        ASSERT_TRUE(scene->AssignCamera(0, &character->camera));
        camera = scene->GetCamera(0);
        SetGlobalFrameTime(kDt);
    }

    glm::dvec3 Centre() const
    {
        qzsPoint3f c;
        return ToGlm(character->GetCentre(c));
    }
    CAMERA_DATAS& AddPreset()
    {
        character->cameraPresets.emplace_back();
        return character->cameraPresets.back();
    }
    // The camera's transform against the look-at frame from eye to target
    // (k from the target to the eye, i = z x k, j = k x i), then the roll
    // about k.
    void ExpectCameraAt(const PLACEMENT& p, double roll, double fov)
    {
        ExpectNear(character->camera.eye, p.eye, "eye");
        ExpectNear(character->camera.target, p.target, "target");
        const glm::dvec3 k = glm::normalize(p.eye - p.target);
        const glm::dvec3 i = glm::normalize(glm::cross(glm::dvec3(0, 0, 1), k));
        const qzsMatrix3x4& m = camera->GetXformTM();
        ExpectNear(m.o(), p.eye, "camera position");
        ExpectNear(m.k(), k, "camera axis k");
        EXPECT_NEAR(glm::dot(ToGlm(m.i()), i), std::cos(roll), 1e-4) << "roll";
        EXPECT_NEAR(camera->GetFov(), fov, 1e-6);
    }

    PLAYER* character = nullptr;
    qzcCamera* camera = nullptr;
};

TEST_F(CameraPlayerTest, WithoutPresetOrLockTheCameraIsNeverPlaced)
{
    for (int frame = 0; frame < 3; ++frame) {
        character->camera.Update();
        EXPECT_EQ(character->camera.activePreset, -1);
        EXPECT_FLOAT_EQ(character->camera.heldTime, kDt);
        ExpectNear(character->camera.eye, glm::dvec3(0.0), "eye starts at the origin");
        ExpectNear(character->camera.target, glm::dvec3(0.0), "target starts at the origin");
    }
}

TEST_F(CameraPlayerTest, PresetsPlaceTheCameraAroundTheBody)
{
    // A lock on a character without presets: the default preset.
    character->lockedCameraId = 7;
    character->camera.Update();
    EXPECT_EQ(character->camera.activePreset, 0);
    ExpectCameraAt(OrbitPlacement(DEFAULT_CAMERA_PRESET, Centre()), 0.0, 90.0 * kCameraPi / 360.0);
    EXPECT_FLOAT_EQ(camera->GetFov(), 0.7853975f);

    // An angled, offset, rolled preset (the lock names no preset: the first).
    CAMERA_DATAS& preset = AddPreset();
    preset.yaw = 30.0f;
    preset.pitch = 60.0f;
    preset.roll = 15.0f;
    preset.offset[0] = 10.0f;
    preset.offset[1] = 20.0f;
    preset.offset[2] = 30.0f;
    preset.distance = 300.0f;
    preset.fov = 70.0f;
    character->camera.heldTime = CAMERA_PLAYER::kPresetHoldTime;
    character->camera.Update();
    ExpectCameraAt(OrbitPlacement(preset, Centre()), 15.0 * kCameraPi / 180.0, 70.0 * kCameraPi / 360.0);
}

TEST_F(CameraPlayerTest, ANodePresetSitsAtTheNodeLookingAlongItsY)
{
    CAMERA_DATAS& orbit = AddPreset();
    orbit.fov = 60.0f;
    orbit.roll = 10.0f;
    character->camera.Update();
    qzcNode* hand = character->FindNode("hand");
    ASSERT_NE(hand, nullptr);
    character->cameraPresets[0].node = hand;
    character->camera.Update();
    const qzsMatrix3x4& world = hand->GetNodeTM();
    const glm::dvec3 eye = ToGlm(world.o());
    PLACEMENT p{eye, eye + glm::normalize(ToGlm(world.j()))};
    // Field of view and roll stay those of the last orbit.
    ExpectCameraAt(p, 10.0 * kCameraPi / 180.0, 60.0 * kCameraPi / 360.0);
}

TEST_F(CameraPlayerTest, TimelinesPlaceTheCameraUnlessLocked)
{
    WriteScript("L.logo", "\n");
    auto* level = new LEVEL(scene);
    scene->SetLevel(level);
    SCRIPT* program = level->Restart(STRING("L.logo"));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Run(MainVMThread));
    // A rail with an animation and no paths answers without writing: the
    // eye stays where the last placement left it, target and field of view
    // are the orbit's. A rail with nothing answers false: the orbit.
    // Each timeline joins the level as soon as it is made: the level keeps
    // it alive (and rebases it) from then on.
    auto makeTimeline = [level](const char* name) {
        auto* timeline = static_cast<TIMELINE*>(TIMELINE::Create());
        timeline->name = STRING(name);
        level->timelines.push_back(timeline);
    };
    makeTimeline("rail");
    makeTimeline("empty");
    TIMELINE* animated = level->timelines[0];
    animated->SetAnimation(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    EXPECT_EQ(scene->FindTimeline(STRING("rail")), level->timelines[0]);
    EXPECT_EQ(scene->FindTimeline(STRING("Rail")), nullptr);

    CAMERA_DATAS& preset = AddPreset();
    preset.yaw = 45.0f;
    preset.fov = 50.0f;
    character->camera.Update();
    const PLACEMENT orbit = OrbitPlacement(preset, Centre());
    ExpectCameraAt(orbit, 0.0, 50.0 * kCameraPi / 360.0);

    character->SetPosition(qzsPoint3f(400.0f, 0.0f, 0.0f));
    character->AttachTimeline(STRING("rail"));
    const PLACEMENT moved = OrbitPlacement(preset, Centre());
    ExpectCameraAt(PLACEMENT{orbit.eye, moved.target}, 0.0, 50.0 * kCameraPi / 360.0);

    character->AttachTimeline(STRING("empty"));
    ExpectCameraAt(moved, 0.0, 50.0 * kCameraPi / 360.0);

    // Locked: the timeline is not asked.
    character->SetPosition(qzsPoint3f(-300.0f, 0.0f, 0.0f));
    character->AttachTimeline(STRING("rail"));
    character->lockedCameraId = 0;
    character->camera.heldTime = CAMERA_PLAYER::kPresetHoldTime;
    character->camera.Update();
    ExpectCameraAt(OrbitPlacement(preset, Centre()), 0.0, 50.0 * kCameraPi / 360.0);
}

TEST_F(CameraPlayerTest, AChoiceIsHeldForFourSeconds)
{
    AddPreset();
    character->camera.Update();
    EXPECT_FLOAT_EQ(character->camera.heldTime, kDt);
    character->camera.heldTime = 3.9f;
    character->camera.Update();
    EXPECT_FLOAT_EQ(character->camera.heldTime, 3.9f + kDt);
    character->camera.heldTime = CAMERA_PLAYER::kPresetHoldTime;
    character->camera.Update();
    EXPECT_FLOAT_EQ(character->camera.heldTime, kDt);
    EXPECT_EQ(character->camera.activePreset, 0);
}

TEST_F(CameraPlayerTest, WithoutAWindowTheAspectStays)
{
    AddPreset();
    ASSERT_EQ(EDITOR_LINK::Get()->GetWindow(), nullptr);
    camera->SetAspectRatio(1.25f);
    character->camera.Update();
    EXPECT_EQ(camera->GetAspectRatio(), 1.25f);
}

// Run under Xvfb: the user window's client size and the viewport give the
// aspect (width x viewport width) / (height x viewport height).
TEST_F(CameraPlayerTest, UnderXTheAspectComesFromTheUserWindow)
{
    // The fixture runs headless; the Xvfb registration asks for X instead.
    if (!std::getenv("ZANT_TEST_X11"))
        GTEST_SKIP() << "needs an X server (the test's Xvfb registration)";
    platform::StopVideo();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(platform::StartVideo());
    ASSERT_EQ(platform::VideoDriverName(), "x11");
    EDITOR_LINK::Get()->CreateUserWindow();
    void* window = EDITOR_LINK::Get()->GetWindow();
    ASSERT_NE(window, nullptr);
    int width = 0;
    int height = 0;
    platform::GetWindowClientSize(window, width, height);
    ASSERT_GT(width, 0);
    AddPreset();
    camera->SetViewport(qzsRect(0.0f, 0.25f, 0.5f, 1.0f));
    character->camera.Update();
    EXPECT_FLOAT_EQ(camera->GetAspectRatio(), float(width) * 0.5f / (float(height) * 0.75f));
}

} // namespace

namespace {

// A preset at the test skin's "arm" with a value in every field.
CAMERA_DATAS ArmPreset(PLAYER& character)
{
    CAMERA_DATAS preset;
    preset.node = character.FindNode("arm");
    preset.fov = 55.0f;
    preset.id = 4;
    preset.order = 9;
    preset.offset[1] = -3.0f;
    preset.yaw = 12.0f;
    preset.pitch = 80.0f;
    preset.roll = 5.0f;
    preset.distance = 420.0f;
    preset.extra = 0.5f;
    preset.timelineName = STRING("rail");
    return preset;
}

// A follow camera with a value in every saved field.
void FillCamera(CAMERA_PLAYER& camera, int32_t activePreset)
{
    camera.eye = qzsPoint3f(1.0f, 2.0f, 3.0f);
    camera.target = qzsPoint3f(-4.0f, 5.0f, -6.0f);
    camera.reservedWord = 77;
    camera.activePreset = activePreset;
    camera.heldTime = 1.5f;
    camera.reservedValue = 0.25f;
    camera.fov = 0.6f;
    camera.roll = -0.3f;
}

// A preset and the follow camera go through their streams and come back
// field for field; a preset naming a node the skin lacks, a stream cut
// short or an unknown tag fail.
TEST_F(CameraPlayerTest, PresetsAndTheCameraComeBackFromTheirStreams)
{
    const CAMERA_DATAS preset = ArmPreset(*character);
    IO_MEM stream;
    ASSERT_TRUE(preset.Save(stream));
    CAMERA_DATAS back;
    ASSERT_TRUE(back.Load(stream, character->nodeModifier->Nodes()));
    EXPECT_EQ(back.node.get(), character->FindNode("arm"));
    for (auto field : {&CAMERA_DATAS::fov, &CAMERA_DATAS::yaw, &CAMERA_DATAS::pitch, &CAMERA_DATAS::roll,
                       &CAMERA_DATAS::distance, &CAMERA_DATAS::extra})
        EXPECT_EQ(back.*field, preset.*field);
    EXPECT_EQ(back.id, 4u);
    EXPECT_EQ(back.order, 9u);
    EXPECT_EQ(back.offset[1], -3.0f);
    EXPECT_TRUE(back.timelineName.EqualsText("rail"));

    // A name the skin lacks; a stream cut inside its data; an unknown tag.
    qztPtrArray<qzcNode> none;
    IO_MEM again;
    ASSERT_TRUE(preset.Save(again));
    EXPECT_FALSE(CAMERA_DATAS().Load(again, none));
    IO_MEM cut;
    cut.Append(stream.GetData(), stream.GetSize() - 8);
    EXPECT_FALSE(CAMERA_DATAS().Load(cut, character->nodeModifier->Nodes()));
    IO_MEM strange;
    strange.WriteUInt(0x58585858);
    EXPECT_FALSE(CAMERA_DATAS().Load(strange, none));

    // The follow camera of a character opens its stream with 'PLAY' and
    // its process, then 'SCNE'; a camera of neither comes back field for
    // field.
    IO_MEM bound;
    FIRST_REFERENCE_LIST saved;
    ASSERT_TRUE(character->camera.Save(bound, &saved));
    ASSERT_GE(bound.GetSize(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bound.GetData()), 4), "YALP");  // 0x504C4159
    CAMERA_PLAYER source(nullptr, nullptr);
    FillCamera(source, 0);
    IO_MEM plain;
    ASSERT_TRUE(source.Save(plain, &saved));
    CAMERA_PLAYER loaded(nullptr, nullptr);
    ASSERT_TRUE(loaded.Load(plain, MainVMThread));
    EXPECT_EQ(loaded.eye.y, 2.0f);
    EXPECT_EQ(loaded.target.z, -6.0f);
    EXPECT_EQ(loaded.reservedWord, 77u);
    EXPECT_EQ(loaded.activePreset, 0);
    EXPECT_EQ(loaded.heldTime, 1.5f);
    EXPECT_EQ(loaded.reservedValue, 0.25f);
    EXPECT_EQ(loaded.fov, 0.6f);
    EXPECT_EQ(loaded.roll, -0.3f);
}

} // namespace

namespace {

// Expected stream bytes, assembled here from the layout: 32-bit values and
// floats little-endian, tags as the 32-bit value of their four letters
// (so 'DAT_' is written "_TAD"), names NUL-terminated, texts as a 32-bit
// length and that many 16-bit units.
class LAYOUT {
public:
    LAYOUT& Tag(const char (&letters)[5])
    {
        return U32(uint32_t(uint8_t(letters[0])) << 24 | uint32_t(uint8_t(letters[1])) << 16 |
                   uint32_t(uint8_t(letters[2])) << 8 | uint32_t(uint8_t(letters[3])));
    }
    LAYOUT& U32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
        return *this;
    }
    LAYOUT& F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    LAYOUT& Name(const char* text)
    {
        for (const char* c = text; *c; ++c)
            bytes.push_back(uint8_t(*c));
        bytes.push_back(0);
        return *this;
    }
    LAYOUT& Text(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        for (const char* c = text; *c; ++c) {
            bytes.push_back(uint8_t(*c));
            bytes.push_back(0);
        }
        return *this;
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> BytesOf(const IO_MEM& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// The preset's stream and the follow camera's, byte for byte as their
// layouts give them: 'NODE' and the node's name only for a preset at a
// node, 'DAT_' and the fields in their order, the timeline's name as a
// text, 'END_'; a camera of no character and no scene writes 'DAT_' and
// its fields alone.
TEST_F(CameraPlayerTest, PresetAndCameraStreamsFollowTheirLayoutByteForByte)
{
    const CAMERA_DATAS preset = ArmPreset(*character);
    IO_MEM atNode;
    ASSERT_TRUE(preset.Save(atNode));
    LAYOUT expected;
    expected.Tag("NODE").Name("arm").Tag("DAT_").F32(55.0f).U32(4).U32(9);
    for (float value : {0.0f, -3.0f, 0.0f, 12.0f, 80.0f, 5.0f, 420.0f, 0.5f})
        expected.F32(value);
    expected.Text("rail").Tag("END_");
    EXPECT_EQ(BytesOf(atNode), expected.bytes);

    // Without a node, and with no timeline name: no 'NODE', an empty text.
    CAMERA_DATAS plain;
    IO_MEM free;
    ASSERT_TRUE(plain.Save(free));
    LAYOUT bare;
    bare.Tag("DAT_").F32(plain.fov).U32(plain.id).U32(plain.order);
    for (float value : {plain.offset[0], plain.offset[1], plain.offset[2], plain.yaw, plain.pitch, plain.roll,
                        plain.distance, plain.extra})
        bare.F32(value);
    bare.Text("").Tag("END_");
    EXPECT_EQ(BytesOf(free), bare.bytes);

    CAMERA_PLAYER camera(nullptr, nullptr);
    FillCamera(camera, 2);
    IO_MEM stream;
    FIRST_REFERENCE_LIST saved;
    ASSERT_TRUE(camera.Save(stream, &saved));
    LAYOUT follow;
    follow.Tag("DAT_");
    for (float value : {1.0f, 2.0f, 3.0f, -4.0f, 5.0f, -6.0f})
        follow.F32(value);
    follow.U32(77).U32(2);
    for (float value : {1.5f, 0.25f, 0.6f, -0.3f})
        follow.F32(value);
    follow.Tag("END_");
    EXPECT_EQ(BytesOf(stream), follow.bytes);

    // A character's camera: 'PLAY' then the character's process, 'SCNE'
    // then the scene's, before the same 'DAT_' record.
    IO_MEM bound;
    ASSERT_TRUE(character->camera.Save(bound, &saved));
    const std::vector<uint8_t> boundBytes = BytesOf(bound);
    LAYOUT play;
    play.Tag("PLAY");
    ASSERT_GE(boundBytes.size(), 4u);
    EXPECT_TRUE(std::equal(play.bytes.begin(), play.bytes.end(), boundBytes.begin()));
    LAYOUT scene;
    scene.Tag("SCNE");
    EXPECT_NE(std::search(boundBytes.begin(), boundBytes.end(), scene.bytes.begin(), scene.bytes.end()),
              boundBytes.end());
    LAYOUT tail;
    tail.Tag("DAT_");
    for (float value : {character->camera.eye.x, character->camera.eye.y, character->camera.eye.z,
                        character->camera.target.x, character->camera.target.y, character->camera.target.z})
        tail.F32(value);
    tail.U32(character->camera.reservedWord).U32(uint32_t(character->camera.activePreset));
    for (float value : {character->camera.heldTime, character->camera.reservedValue, character->camera.fov,
                        character->camera.roll})
        tail.F32(value);
    tail.Tag("END_");
    ASSERT_GE(boundBytes.size(), tail.bytes.size());
    EXPECT_TRUE(std::equal(tail.bytes.begin(), tail.bytes.end(), boundBytes.end() - std::ptrdiff_t(tail.bytes.size())));
}

} // namespace
