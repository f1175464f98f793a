// The level's free camera steered by the mouse of the user window, with
// mouse and key events pushed into SDL's queue and taken by the platform's
// pump, as the main loop takes them: free flight (the cursor turns it at
// the frame time's rate, the wheel moves it along its third axis), the
// orbit around a point of the floor picked with the right button (its
// distance kept at 100 or more, Shift and Ctrl moving the centre), and the
// two runs of a frame (the level's update, then the scene's); and the
// level its stream names, taken only from a level. The camera's
// axes are worked out here from the rotation yaw about z, then pitch about
// y, then roll about z.
#include <SDL.h>

#include "platform/keys.h"
#include "platform/window.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/services/editor/user_window.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/services/editor/user_window_events.h"
#include "tests/runtime/level/level_edit_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

constexpr double kHalfPi = 1.5707963705062866;  // the float 1.5707964

// The axes of the rotation yaw about z, pitch about y, roll about z.
struct AXES {
    double i[3], j[3], k[3];
};

AXES AxesOf(double yaw, double pitch, double roll)
{
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const double cr = std::cos(roll), sr = std::sin(roll);
    // Rz(yaw) Ry(pitch) applied to the roll-turned x and y axes.
    auto turn = [&](double x, double y, double z, double out[3]) {
        const double px = cp * x + sp * z, pz = -sp * x + cp * z;
        out[0] = cy * px - sy * y;
        out[1] = sy * px + cy * y;
        out[2] = pz;
    };
    AXES a;
    turn(cr, sr, 0.0, a.i);
    turn(-sr, cr, 0.0, a.j);
    turn(0.0, 0.0, 1.0, a.k);
    return a;
}

} // namespace

class FreeCameraMouseTest : public LevelEditTest, protected USER_WINDOW_EVENTS {
protected:
    void SetUp() override
    {
        LevelEditTest::SetUp();
        OpenUserWindow();
        camera = &level->freeCamera;
        ASSERT_TRUE(world->AssignCamera(0, camera));
        SetGlobalFrameTime(0.5f);
        // Every button up and the cursor still at the centre: the next
        // presses report their edges, the deltas are 0.
        for (uint8_t button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT})
            Button(button, false);
        Move(320, 240);
        TakeUserCursorRightClick();
    }
    void TearDown() override
    {
        PushKey(SDL_SCANCODE_LSHIFT, false);
        PushKey(SDL_SCANCODE_LCTRL, false);
        for (uint8_t button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT})
            Button(button, false);
        Move(320, 240);
        SetUserCursorDelta(0.0f, 0.0f, 0.0f);
        SetGlobalFrameTime(0.0f);
        world->AssignCamera(0, nullptr);
        LevelEditTest::TearDown();
    }
    // A right-button press at the window point, its edge seen by the state.
    void RightClick(int x, int y)
    {
        Button(SDL_BUTTON_RIGHT, true);
        Move(x, y);
        Button(SDL_BUTTON_RIGHT, false);
    }
    // The middle button held from the centre to the point: delta x =
    // (x / 640 - 0.5) * 1000, delta z = (y / 480 - 0.5) * 10.
    void MiddleDragTo(int x, int y)
    {
        Button(SDL_BUTTON_MIDDLE, true);
        Move(x, y);
    }
    void EndDrag()
    {
        Button(SDL_BUTTON_MIDDLE, false);
        Button(SDL_BUTTON_LEFT, false);
        Move(320, 240);
    }
    static qzsPoint3f Eye(FREE_LEVEL_CAMERA& camera)
    {
        qzsPoint3f eye;
        camera.GetPosition(eye);
        return eye;
    }
    static std::vector<double> Plus(const qzsPoint3f& p, const double v[3], double s)
    {
        return {p.x + v[0] * s, p.y + v[1] * s, p.z + v[2] * s};
    }

    FREE_LEVEL_CAMERA* camera = nullptr;
};

TEST_F(FreeCameraMouseTest, FreeFlightTurnsWithTheFrameTimeAndTheWheelMovesAlongTheThirdAxis)
{
    camera->SetTarget(qzsPoint3f(10.0f, 20.0f, 300.0f));
    const float yaw0 = 0.4f, pitch0 = 0.6f, roll0 = 0.2f;
    camera->SetAngles(yaw0, pitch0, roll0);
    struct CASE {
        int x, y;       // where the middle drag goes
        float time;     // frame time
        double dx, dz;  // the deltas the user window makes of it
    } const cases[] = {
        {384, 336, 0.5f, 100.0, 2.0},    // dz = 2 moves 4 along the axis
        {384, 336, 0.25f, 100.0, 2.0},   // half the frame time: half the turn
        {256, 144, 0.5f, -100.0, -2.0},  // dz = -2 moves 4 the other way
        {320, 240, 0.5f, 0.0, 0.0},      // still
    };
    for (const CASE& c : cases) {
        MiddleDragTo(c.x, c.y);
        SetGlobalFrameTime(c.time);
        const qzsPoint3f before = Eye(*camera);
        const double yaw = camera->GetYaw() - double(c.time) * c.dx * 0.005;
        const double pitch = camera->GetPitch();
        camera->Update();
        EXPECT_NEAR(camera->GetYaw(), yaw, 1e-5) << c.x;
        EXPECT_NEAR(camera->GetPitch(), pitch, 1e-6) << c.x;  // no vertical delta in an orbit drag
        EXPECT_EQ(camera->GetRoll(), roll0);
        const AXES axes = AxesOf(yaw, pitch, kHalfPi);
        ExpectPoint(Eye(*camera), Plus(before, axes.k, c.dz * std::fabs(c.dz)), "eye");
        EndDrag();
    }
    // The pan drag (left held) gives a vertical delta: the pitch turns.
    MiddleDragTo(320, 240);
    Button(SDL_BUTTON_LEFT, true);
    Move(320, 288);  // dy = (0.6 - 0.5) * 1000
    const double pitch = camera->GetPitch() - 0.5 * 100.0 * 0.005;
    camera->Update();
    EXPECT_NEAR(camera->GetPitch(), pitch, 1e-5);
    EndDrag();
    // Shift and Ctrl do nothing in free flight.
    PushKey(SDL_SCANCODE_LSHIFT, true);
    PushKey(SDL_SCANCODE_LCTRL, true);
    ASSERT_TRUE(platform::IsKeyHeld(platform::kVkShift));
    const qzsPoint3f still = Eye(*camera);
    camera->Update();
    ExpectPoint(Eye(*camera), {still.x, still.y, still.z}, "eye with keys");
    // The bound camera is placed from the eye and the stored roll.
    const qzsMatrix3x4& placed = world->GetCamera(0)->GetXformTM();
    const AXES axes = AxesOf(camera->GetYaw(), camera->GetPitch(), roll0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(placed.k()[k], axes.k[k], 1e-5);
    EXPECT_EQ(placed.o().z, still.z);
}

TEST_F(FreeCameraMouseTest, ARightClickOnTheFloorStartsAnOrbitThatKeepsItsDistanceAndTheNextEndsIt)
{
    // 106 above the floor, looking straight down (pitch 0): the pick of the
    // centre meets the floor with the unit sphere's centre at z = 1.
    camera->SetTarget(qzsPoint3f(0.0f, 0.0f, 106.0f));
    camera->Update();  // places camera 0
    RightClick(320, 240);
    camera->Update();
    ASSERT_TRUE(camera->IsOrbiting());
    ExpectPoint(camera->GetOrbitCentre(), {0.0, 0.0, 1.0}, "orbit centre");
    EXPECT_NEAR(camera->GetOrbitDistance(), 105.0f, 1e-3);
    ExpectPoint(Eye(*camera), {0.0, 0.0, 106.0}, "eye on the orbit");

    // Wheel -3 at 105: 105 - 9 = 96, raised to 100.
    MiddleDragTo(320, 96);
    camera->Update();
    EXPECT_EQ(camera->GetOrbitDistance(), 100.0f);
    ExpectPoint(Eye(*camera), {0.0, 0.0, 101.0}, "eye at 100");
    EndDrag();

    // The keys move the centre along the frame of the current angles.
    struct CASE {
        const char* what;
        bool shift, control, pan;
        int x, y;
    } const cases[] = {
        {"shift: along the first axis by dx", true, false, false, 384, 240},
        {"ctrl: against the second axis by dy", false, true, true, 320, 288},
        {"both: along the third axis by dy", true, true, true, 320, 192},
    };
    for (const CASE& c : cases) {
        PushKey(SDL_SCANCODE_LSHIFT, c.shift);
        PushKey(SDL_SCANCODE_LCTRL, c.control);
        MiddleDragTo(320, 240);
        if (c.pan)
            Button(SDL_BUTTON_LEFT, true);
        Move(c.x, c.y);
        float dx = 0, dy = 0, dz = 0;
        GetUserCursorDelta(dx, dy, dz);
        const AXES axes = AxesOf(camera->GetYaw(), camera->GetPitch(), kHalfPi);
        const qzsPoint3f centre = camera->GetOrbitCentre();
        const float yaw = camera->GetYaw();
        std::vector<double> expected;
        if (c.shift && c.control)
            expected = Plus(centre, axes.k, dy);
        else if (c.control)
            expected = Plus(centre, axes.j, -dy);
        else
            expected = Plus(centre, axes.i, dx);
        camera->Update();
        ExpectPoint(camera->GetOrbitCentre(), expected, c.what);
        EXPECT_EQ(camera->GetYaw(), yaw) << c.what;
        const qzsPoint3f moved = camera->GetOrbitCentre();
        ExpectPoint(Eye(*camera), Plus(moved, axes.k, camera->GetOrbitDistance()), c.what);
        EndDrag();
    }
    PushKey(SDL_SCANCODE_LSHIFT, false);
    PushKey(SDL_SCANCODE_LCTRL, false);

    // No key: the angles turn and the eye follows them a frame later, on
    // the sphere around the centre.
    MiddleDragTo(448, 240);  // dx = 200
    const double yaw = camera->GetYaw() - 0.5 * 200.0 * 0.005;
    camera->Update();
    EXPECT_NEAR(camera->GetYaw(), yaw, 1e-5);
    EndDrag();
    camera->Update();
    const qzsPoint3f centre = camera->GetOrbitCentre();
    const AXES axes = AxesOf(camera->GetYaw(), camera->GetPitch(), kHalfPi);
    ExpectPoint(Eye(*camera), Plus(centre, axes.k, 100.0), "eye after the turn");
    EXPECT_NEAR(Eye(*camera).distance(centre), 100.0f, 1e-3);

    // The next right click ends the orbit, wherever the cursor is.
    RightClick(5, 5);
    camera->Update();
    EXPECT_FALSE(camera->IsOrbiting());
}

TEST_F(FreeCameraMouseTest, ARightClickThatPicksNothingLeavesTheCameraInFreeFlight)
{
    camera->SetTarget(qzsPoint3f(0.0f, 0.0f, 5000.0f));  // the far plane stops short of the floor
    world->GetCamera(0)->SetClipFar(kFar);
    camera->Update();
    RightClick(320, 240);
    camera->Update();
    EXPECT_FALSE(camera->IsOrbiting());
    EXPECT_FALSE(TakeUserCursorRightClick());  // the edge was taken once
}

TEST_F(FreeCameraMouseTest, AFrameRunsTheMouseControlInTheLevelsUpdateAndAgainInTheScenes)
{
    camera->SetTarget(qzsPoint3f(0.0f, 0.0f, 300.0f));
    camera->SetAngles(kHalfPi, 0.0f, kHalfPi);  // the third axis is z
    MiddleDragTo(320, 336);  // dz = 2: 4 along z per run
    SetGlobalFrameTime(0.5f);
    world->UpdateFrame();
    EXPECT_NEAR(Eye(*camera).z, 308.0f, 1e-3);
}

// The camera's stream names its level by the level's process: only an
// owner made by the level's own registration is taken, not another object
// that answers the class name "Level".
namespace {

class IMPOSTOR_LEVEL : public TRACE_LEVEL {
public:
    using TRACE_LEVEL::TRACE_LEVEL;
    const char* GetClassName() const override { return "Level"; }
};

// A stream of the level tag with the process, then the end tag.
std::vector<uint8_t> LevelTagStream(PROCESS_ID* process)
{
    IO_MEM io;
    FIRST_REFERENCE_LIST saved;
    EXPECT_TRUE(io.WriteUInt(FREE_LEVEL_CAMERA::kTagLevel));
    EXPECT_TRUE(SaveProcessID(process, &io, &saved));
    EXPECT_TRUE(io.WriteUInt(FREE_LEVEL_CAMERA::kTagEnd));
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

} // namespace

TEST_F(LevelEditTest, TheLevelTagOfTheFreeCameraResolvesOnlyToALevel)
{
    const std::vector<uint8_t> real = LevelTagStream(level->GetProcess());
    FREE_LEVEL_CAMERA loaded;
    IO_MEM_EXTERNAL in(real.data(), uint32_t(real.size()), false);
    ASSERT_TRUE(loaded.Load(in, MainVMThread));
    ASSERT_NE(loaded.GetLevel(), nullptr);
    EXPECT_EQ(loaded.GetLevel()->GetClassRegistration(), &LevelRegistration);
    // A process read from a stream comes with an owner of its own: nothing
    // but this test holds it.
    if (loaded.GetLevel() != level) {
        loaded.GetLevel()->DeleteLater();
        FlushDeletedObjects();
    }

    WriteScript("I.logo", "");
    auto* impostor = new IMPOSTOR_LEVEL("impostor");
    ASSERT_TRUE(impostor->RunScript("I.logo"));
    const std::vector<uint8_t> fake = LevelTagStream(impostor->GetProcess());
    FREE_LEVEL_CAMERA refused;
    IO_MEM_EXTERNAL from(fake.data(), uint32_t(fake.size()), false);
    EXPECT_FALSE(refused.Load(from, MainVMThread));
    EXPECT_EQ(refused.GetLevel(), nullptr);
    impostor->DeleteLater();
}
