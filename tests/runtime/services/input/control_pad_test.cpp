// Game controllers through the real input path: SDL virtual joysticks found
// by the input manager, read through SDL's joystick interface and turned
// into button values. Expected values come from the rules of the pads:
// value index table, dead zone, hat angles, default map.
#include <cmath>
#include <cstring>

#include "platform/input.h"
#include "runtime/services/input/control_manager.h"
#include "tests/runtime/services/input/pad_buttons.h"
#include "tests/runtime/services/input/virtual_controller.h"

namespace {

// The axes of a virtual controller, in SDL's order.
enum { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2, AXIS_RX = 3, AXIS_RY = 4, AXIS_RZ = 5, AXIS_SLIDER = 6 };

// SDL's axis values on the -255..255 scale, rounded to nearest: the oracle.
int32_t Scaled(int16_t value) { return int32_t(std::lround((double(value) + 32768.0) * 510.0 / 65535.0)) - 255; }

// A trigger's SDL value on the 0..255 scale, rounded to nearest.
int32_t Pulled(int16_t value) { return int32_t(std::lround((double(value) + 32768.0) * 255.0 / 65535.0)); }

// The SDL axis value whose scaled value is `target`.
int16_t RawFor(int32_t target)
{
    for (int32_t raw = -32768; raw <= 32767; ++raw)
        if (Scaled(int16_t(raw)) == target)
            return int16_t(raw);
    ADD_FAILURE() << "no SDL value scales to " << target;
    return 0;
}

} // namespace

class ControlPadTest : public InputDeviceTest {};

TEST_F(ControlPadTest, AxisScaleMatchesTheRoundedLinearMap)
{
    for (int32_t raw = -32768; raw <= 32767; ++raw)
        ASSERT_EQ(platform::ScaleAxis(int16_t(raw)), Scaled(int16_t(raw))) << raw;
    EXPECT_EQ(platform::ScaleAxis(-32768), -255);
    EXPECT_EQ(platform::ScaleAxis(0), 0);
    EXPECT_EQ(platform::ScaleAxis(32767), 255);
}

TEST_F(ControlPadTest, HatPositionsInHundredthsOfDegrees)
{
    struct CASE {
        uint8_t position;
        uint32_t angle;
    };
    const CASE cases[] = {
        {SDL_HAT_CENTERED, 0xFFFFFFFFu}, {SDL_HAT_UP, 0},         {SDL_HAT_RIGHTUP, 4500},
        {SDL_HAT_RIGHT, 9000},           {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},
        {SDL_HAT_LEFTDOWN, 22500},       {SDL_HAT_LEFT, 27000},   {SDL_HAT_LEFTUP, 31500},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(platform::HatAngle(c.position), c.angle) << int(c.position);
}

TEST_F(ControlPadTest, ControllersAreTakenNewestFirstAndNamedByProduct)
{
    if (HasRealControllers())
        GTEST_SKIP() << "a real controller is plugged in";
    VIRTUAL_CONTROLLER a(0x045e, 0x028e), b(0x054c, 0x05c4), c(0x1234, 0x0001);
    StartManager();
    EXPECT_EQ(c.ExpectedName(), "11234-0-0-00");
    EXPECT_EQ(a.ExpectedName(), "28e045e-0-0-00");

    ASSERT_TRUE(Manager().HasFreePad());
    CONTROL_PAD_I* first = Manager().TakeFreePad();
    CONTROL_PAD_I* second = Manager().TakeFreePad();
    CONTROL_PAD_I* third = Manager().TakeFreePad();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->GetName(), c.ExpectedName());
    EXPECT_EQ(second->GetName(), b.ExpectedName());
    EXPECT_EQ(third->GetName(), a.ExpectedName());
    EXPECT_FALSE(Manager().HasFreePad());
    EXPECT_EQ(Manager().TakeFreePad(), nullptr);

    // Given back, it is the one taken next; other pointers are ignored.
    Manager().ReleasePad(second);
    Manager().ReleasePad(nullptr);
    EXPECT_TRUE(Manager().HasFreePad());
    EXPECT_EQ(Manager().TakeFreePad(), second);
    EXPECT_FALSE(Manager().HasFreePad());
}

TEST_F(ControlPadTest, AtRestEveryValueIsZeroAndUnmappedValuesNeverChange)
{
    VIRTUAL_CONTROLLER device(0x1234, 0x0002);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);
    for (int poll = 0; poll < 3; ++poll) {
        Poll();
        for (int i = 0; i < kPadMapSize; ++i)
            EXPECT_EQ(pad->GetValue(i), 0) << "value " << i;
    }
    // Every device button held: values 16-19 have no map entry.
    for (int button = 0; button < 32; ++button)
        device.Button(button, true);
    Poll();
    for (int i = 16; i < kPadMapSize; ++i)
        EXPECT_EQ(pad->GetValue(i), 0) << "value " << i;
}

TEST_F(ControlPadTest, AxesBeyondTheDeadZoneBecomeDirections)
{
    VIRTUAL_CONTROLLER device(0x1234, 0x0003);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);
    struct CASE {
        int axis;
        int32_t scaled;
        int32_t negativeButton, positiveButton;  // logical buttons
        int negativeValue, positiveValue;
    };
    const CASE cases[] = {
        {AXIS_X, -255, PAD_LEFT, PAD_RIGHT, 255, 0},
        {AXIS_X, 255, PAD_LEFT, PAD_RIGHT, 0, 255},
        {AXIS_X, 10, PAD_LEFT, PAD_RIGHT, 0, 0},
        {AXIS_X, -10, PAD_LEFT, PAD_RIGHT, 0, 0},
        {AXIS_X, 11, PAD_LEFT, PAD_RIGHT, 0, 11},
        {AXIS_X, -11, PAD_LEFT, PAD_RIGHT, 11, 0},
        {AXIS_Y, -200, PAD_UP, PAD_DOWN, 200, 0},
        {AXIS_Y, 120, PAD_UP, PAD_DOWN, 0, 120},
        {AXIS_RZ, -90, PAD_CAMERA_LEFT, PAD_CAMERA_RIGHT, 90, 0},
        {AXIS_RZ, 255, PAD_CAMERA_LEFT, PAD_CAMERA_RIGHT, 0, 255},
        {AXIS_SLIDER, -40, PAD_CAMERA_UP, PAD_CAMERA_DOWN, 40, 0},
        {AXIS_SLIDER, 41, PAD_CAMERA_UP, PAD_CAMERA_DOWN, 0, 41},
        // Z, Rx and Ry drive nothing.
        {AXIS_Z, 255, PAD_LEFT, PAD_RIGHT, 0, 0},
        {AXIS_RX, -255, PAD_CAMERA_LEFT, PAD_CAMERA_RIGHT, 0, 0},
        {AXIS_RY, 255, PAD_CAMERA_UP, PAD_CAMERA_DOWN, 0, 0},
    };
    for (const CASE& c : cases) {
        device.Axis(c.axis, RawFor(c.scaled));
        Poll();
        EXPECT_EQ(ReadPadButton(*pad, c.negativeButton), c.negativeValue) << "axis " << c.axis << " at " << c.scaled;
        EXPECT_EQ(ReadPadButton(*pad, c.positiveButton), c.positiveValue) << "axis " << c.axis << " at " << c.scaled;
        device.Axis(c.axis, 0);
    }
}

TEST_F(ControlPadTest, TriggersRestingLowPressNothingUntilPulled)
{
    VIRTUAL_CONTROLLER device(0x1234, 0x000D, nullptr, SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);
    Poll();
    EXPECT_EQ(Buttons(*pad), std::vector<int>(16, 0));
    // Rz (axis 5) pulled half-way: (0 + 32768) x 255 / 65535 rounds to 128.
    device.Axis(AXIS_RZ, 0);
    Poll();
    EXPECT_EQ(pad->CameraRight(), 128);
    EXPECT_EQ(pad->CameraLeft(), 0);
    device.Axis(AXIS_RZ, 32767);
    Poll();
    EXPECT_EQ(pad->CameraRight(), 255);
    EXPECT_EQ(platform::ScaleTrigger(-32768), 0);
    EXPECT_EQ(platform::ScaleTrigger(32767), 255);
}

TEST_F(ControlPadTest, HatPressesDirectionsWhateverTheAxes)
{
    VIRTUAL_CONTROLLER device(0x1234, 0x0004);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);

    device.Hat(SDL_HAT_RIGHTUP);  // 4500: north-east
    Poll();
    EXPECT_EQ(pad->Up(), 255);
    EXPECT_EQ(pad->Right(), 255);
    EXPECT_EQ(pad->Down(), 0);
    EXPECT_EQ(pad->Left(), 0);

    // At 9000 the vertical part is 0: Up and Down stay as the stick left them.
    device.Axis(AXIS_Y, RawFor(-120));
    device.Hat(SDL_HAT_RIGHT);
    Poll();
    EXPECT_EQ(pad->Right(), 255);
    EXPECT_EQ(pad->Left(), 0);
    EXPECT_EQ(pad->Up(), 120);
    EXPECT_EQ(pad->Down(), 0);

    // Also with axes as directions off, from the device buttons of the map.
    pad->SetAxesAsDirections(false);
    device.Axis(AXIS_Y, 0);
    device.Hat(SDL_HAT_LEFTDOWN);
    Poll();
    EXPECT_EQ(pad->Left(), 255);
    EXPECT_EQ(pad->Down(), 255);
    EXPECT_EQ(pad->Up(), 0);
    EXPECT_EQ(pad->Right(), 0);

    device.Hat(SDL_HAT_CENTERED);
    Poll();
    EXPECT_EQ(Buttons(*pad), std::vector<int>(16, 0));
}

TEST_F(ControlPadTest, DefaultMapNamesDeviceButtons)
{
    VIRTUAL_CONTROLLER device(0x1234, 0x0005);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);
    // Device button -> logical buttons it presses by the default map, with
    // axes as directions on (the direction values come from the stick).
    struct CASE {
        int deviceButton;
        std::vector<int32_t> pressed;
    };
    const CASE cases[] = {
        {0, {PAD_BLOCK}},       {1, {PAD_JUMP}},         {2, {PAD_ATTACK1}},     {3, {PAD_ATTACK2}},
        {4, {}},                {5, {}},                 {6, {PAD_START}},       {9, {PAD_EXTRA}},
        {10, {PAD_LEFT_STRAFE}}, {11, {PAD_RIGHT_STRAFE}}, {7, {}},              {31, {}},
    };
    for (const CASE& c : cases) {
        device.Button(c.deviceButton, true);
        Poll();
        std::vector<int> expected(16, 0);
        for (int32_t b : c.pressed)
            expected[size_t(b)] = 255;
        EXPECT_EQ(Buttons(*pad), expected) << "device button " << c.deviceButton;
        device.Button(c.deviceButton, false);
        Poll();
    }

    // Without axes as directions, the direction values come from device
    // buttons 5, 1, 4 and 0: Jump and Right both follow button 1.
    pad->SetAxesAsDirections(false);
    device.Button(1, true);
    Poll();
    EXPECT_EQ(pad->Right(), 255);
    EXPECT_EQ(pad->Jump(), 255);
    device.Button(1, false);
    device.Button(5, true);
    device.Button(4, true);
    Poll();
    EXPECT_EQ(pad->Left(), 255);
    EXPECT_EQ(pad->Up(), 255);
    EXPECT_EQ(pad->Right(), 0);
}

TEST_F(ControlPadTest, RemappingInValueIndexOrder)
{
    VIRTUAL_CONTROLLER device(0x1234, 0x0006);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);

    // Block (value 12) held by device button 0, then unmapped: it keeps its
    // last reading until it is mapped again.
    device.Button(0, true);
    Poll();
    EXPECT_EQ(pad->Block(), 255);
    int16_t map[kPadMapSize] = {5, 1, 4, 0, -1, -1, -1, -1, 9, 2, 3, 1, -1, 10, 11, 6, -1, -1, -1, -1};
    pad->SetMap(map);
    device.Button(0, false);
    Poll();
    Poll();
    EXPECT_EQ(pad->Block(), 255);
    map[12] = 0;
    pad->SetMap(map);
    Poll();
    EXPECT_EQ(pad->Block(), 0);

    // Attack1 (value 9) on device button 20; CameraLeft (value 4) on 21,
    // where the Rz axis overrides it while axes are directions.
    map[9] = 20;
    map[4] = 21;
    pad->SetMap(map);
    device.Button(20, true);
    device.Button(21, true);
    Poll();
    EXPECT_EQ(pad->Attack1(), 255);
    EXPECT_EQ(pad->CameraLeft(), 0);
    pad->SetAxesAsDirections(false);
    Poll();
    EXPECT_EQ(pad->CameraLeft(), 255);
    device.Button(2, true);  // the old Attack1 button does nothing now
    device.Button(20, false);
    Poll();
    EXPECT_EQ(pad->Attack1(), 0);

    // An entry past the device's 128 buttons names a button never pressed.
    map[10] = 200;
    map[11] = 32767;
    pad->SetMap(map);
    for (int button = 0; button < 32; ++button)
        device.Button(button, true);
    Poll();
    EXPECT_EQ(pad->Attack2(), 0);
    EXPECT_EQ(pad->Jump(), 0);
}

TEST_F(ControlPadTest, RawButtonsAreAtMost128Bytes)
{
    VIRTUAL_CONTROLLER device(0x1234, 0x0007);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);
    device.Button(3, true);
    device.Button(31, true);
    Poll();
    uint8_t bytes[256];
    std::memset(bytes, 0x55, sizeof bytes);
    uint32_t count = 256;
    pad->GetRawButtons(&count, bytes);
    ASSERT_EQ(count, 128u);
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_EQ(bytes[i], (i == 3 || i == 31) ? 0x80 : 0) << i;
    EXPECT_EQ(bytes[128], 0x55);  // nothing written past the count
    count = 4;
    pad->GetRawButtons(&count, bytes);
    EXPECT_EQ(count, 4u);
}

TEST_F(ControlPadTest, VibrationStartsAtEveryPollAndStopsOnce)
{
    RUMBLE_LOG rumble;
    VIRTUAL_CONTROLLER device(0x1234, 0x0008, &rumble);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(pad->GetDevice(), nullptr);
    ASSERT_TRUE(pad->GetDevice()->HasForce());

    pad->SetVibration(5000);
    for (int poll = 0; poll < 3; ++poll) {
        Poll();
        EXPECT_TRUE(pad->IsVibrating());
    }
    // Half of the largest force on both motors; SDL passes a request that
    // repeats the running one on without calling the device again.
    ASSERT_FALSE(rumble.calls.empty());
    EXPECT_EQ(rumble.calls[0], std::make_pair(uint16_t(32767), uint16_t(32767)));
    pad->SetVibration(0);
    Poll();
    EXPECT_FALSE(pad->IsVibrating());
    ASSERT_EQ(rumble.calls.size(), 2u);
    EXPECT_EQ(rumble.calls[1], std::make_pair(uint16_t(0), uint16_t(0)));
    Poll();
    Poll();
    EXPECT_EQ(rumble.calls.size(), 2u);  // stopped once only
}

TEST_F(ControlPadTest, ControllerWithoutForceHasNoVibration)
{
    VIRTUAL_CONTROLLER device(0x1234, 0x0009);
    CONTROL_PAD* pad = StartWith(device);
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(pad->GetDevice()->HasForce());
    pad->SetVibration(8000);
    Poll();
    EXPECT_FALSE(pad->IsVibrating());
}

TEST_F(ControlPadTest, UnpluggedControllerKeepsItsLastValuesAndComesBack)
{
    if (HasRealControllers())
        GTEST_SKIP() << "a real controller is plugged in";
    auto device = std::make_unique<VIRTUAL_CONTROLLER>(0x1234, 0x000A);
    const std::string name = device->ExpectedName();
    StartManager();
    CONTROL_PAD_I* taken = Manager().TakeFreePad();
    ASSERT_NE(taken, nullptr);
    CONTROL_PAD* pad = PadNamed(name);
    ASSERT_EQ(taken, pad);

    device->Button(1, true);  // Jump
    Poll();
    EXPECT_EQ(pad->Jump(), 255);
    device.reset();  // unplugged while held
    Poll();
    EXPECT_EQ(pad->GetDevice(), nullptr);
    EXPECT_EQ(pad->Jump(), 255);
    Poll();
    EXPECT_EQ(pad->Jump(), 255);
    EXPECT_EQ(PadCount(), 1u);

    // The same model plugged in again goes back to the same pad.
    VIRTUAL_CONTROLLER again(0x1234, 0x000A);
    Poll();
    EXPECT_EQ(PadCount(), 1u);
    ASSERT_NE(pad->GetDevice(), nullptr);
    EXPECT_EQ(pad->Jump(), 0);
    again.Button(2, true);
    Poll();
    EXPECT_EQ(pad->Attack1(), 255);
    EXPECT_FALSE(Manager().HasFreePad());

    // Another controller plugged in becomes a new free pad.
    VIRTUAL_CONTROLLER other(0x1234, 0x000B);
    Poll();
    EXPECT_EQ(PadCount(), 2u);
    ASSERT_TRUE(Manager().HasFreePad());
    CONTROL_PAD_I* fresh = Manager().TakeFreePad();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetName(), other.ExpectedName());
    other.Button(6, true);
    Poll();
    EXPECT_EQ(fresh->Start(), 255);
}

TEST_F(ControlPadTest, PadNamedForAnAbsentControllerWaitsForIt)
{
    if (HasRealControllers())
        GTEST_SKIP() << "a real controller is plugged in";
    StartManager();
    const std::string name = VIRTUAL_CONTROLLER::NameOf(0x1234, 0x000C);
    CONTROL_PAD_I* waiting = Manager().TakePadNamed(name.c_str());
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->GetName(), name);
    EXPECT_FALSE(Manager().HasFreePad());
    Poll();
    EXPECT_EQ(Buttons(*waiting), std::vector<int>(16, 0));

    VIRTUAL_CONTROLLER device(0x1234, 0x000C);
    device.Button(3, true);  // Attack2
    Poll();
    EXPECT_EQ(PadCount(), 1u);
    EXPECT_EQ(waiting->Attack2(), 255);

    // A free pad of the name is taken before a new one is made.
    Manager().ReleasePad(waiting);
    EXPECT_EQ(Manager().TakePadNamed(name.c_str()), waiting);
    EXPECT_EQ(PadCount(), 1u);
}

// Which axes are triggers: a device with a game-controller mapping says so
// itself; an unmapped axis found at its low end reads 0 until it moves,
// and where it first moves to (near the centre or not) decides.
TEST_F(ControlPadTest, TriggersComeFromTheMappingOrFromTheAxisFirstMove)
{
    if (HasRealControllers())
        GTEST_SKIP() << "a real controller is plugged in";
    ASSERT_TRUE(platform::StartInputDevices());
    using platform::ControllerState;
    struct STEP {
        int axis;
        int16_t value;
        int32_t ControllerState::*reading;
        int32_t expected;
    };
    struct CASE {
        const char* what;
        SDL_JoystickType kind;
        std::vector<std::pair<int, int16_t>> held;  // axis values before the device opens
        std::vector<STEP> steps;
    };
    const CASE cases[] = {
        // The mapping names axes 4 and 5 the triggers: X held left when the
        // device opens is a stick from the start, wherever it goes.
        {"mapped",
         SDL_JOYSTICK_TYPE_GAMECONTROLLER,
         {{AXIS_X, -32768}},
         {{AXIS_X, -32768, &ControllerState::x, -255},
          {AXIS_X, -20000, &ControllerState::x, Scaled(-20000)},
          {AXIS_X, 0, &ControllerState::x, 0},
          {AXIS_RZ, -32768, &ControllerState::rz, 0},
          {AXIS_RZ, 0, &ControllerState::rz, 128},
          {AXIS_RY, 32767, &ControllerState::ry, 255}}},
        // Unmapped: a stick held near its low end is let go to the centre.
        {"unmapped stick",
         SDL_JOYSTICK_TYPE_UNKNOWN,
         {{AXIS_X, -32500}},
         {{AXIS_X, -32500, &ControllerState::x, 0},
          {AXIS_X, 0, &ControllerState::x, 0},
          {AXIS_X, -20000, &ControllerState::x, Scaled(-20000)},
          {AXIS_X, -32768, &ControllerState::x, -255}}},
        // Unmapped: a trigger at rest is pulled.
        {"unmapped trigger",
         SDL_JOYSTICK_TYPE_UNKNOWN,
         {{AXIS_Z, -32768}},
         {{AXIS_Z, -32768, &ControllerState::z, 0},
          {AXIS_Z, 20000, &ControllerState::z, Pulled(20000)},
          {AXIS_Z, 0, &ControllerState::z, 128},
          {AXIS_Z, -32768, &ControllerState::z, 0}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        VIRTUAL_CONTROLLER device(0x1234, 0x0020, nullptr, c.kind);
        for (const auto& [axis, value] : c.held)
            device.Axis(axis, value);
        platform::UpdateControllers();
        const std::vector<int32_t> ids = platform::AttachedControllers();
        ASSERT_EQ(ids.size(), 1u);
        std::unique_ptr<platform::CONTROLLER> controller(platform::CONTROLLER::Open(ids[0]));
        ASSERT_NE(controller, nullptr);
        for (const STEP& step : c.steps) {
            device.Axis(step.axis, step.value);
            platform::UpdateControllers();
            ControllerState state;
            ASSERT_TRUE(controller->Read(state));
            EXPECT_EQ(state.*step.reading, step.expected) << "axis " << step.axis << " at " << step.value;
        }
    }
    platform::StopInputDevices();
}
