// The sample game played with a game controller and the keyboard together
// in the test host: a virtual SDL joystick plugged in before the program
// starts is the game's first pad; its direction pad walks the camera, its
// stick turns it, the keyboard's arrows still walk it, and the controller's
// buttons chime and write where the camera stands, frame by frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/game/engine/engine_input.h"
#include "runtime/game/engine/game_engine.h"
#include "tests/runtime/services/input/virtual_controller.h"
#include "tests/samples/courtyard_fixture.h"

namespace {

// The controller's device buttons behind the game's Attack1 (the chime) and
// Block (the camera's place) in a controller's default map.
constexpr int kChimeButton = 2;
constexpr int kPlaceButton = 0;

// The camera as the game walks it (30 frames a second: Up walks 300 cm a
// second along the heading, Left turns 90 degrees a second), in double.
struct WALKING_CAMERA {
    double x = 0, y = -800, yaw = 0;
    void Walk(int frames)
    {
        for (int f = 0; f < frames; ++f) {
            x -= 10.0 * std::sin(yaw * M_PI / 180.0);
            y += 10.0 * std::cos(yaw * M_PI / 180.0);
        }
    }
    void TurnLeft(int frames) { yaw += 3.0 * frames; }
};

class CourtyardControllerTest : public CourtyardTest {
protected:
    void BeforeEngine() override
    {
        if (!controllers.Plug({{0x45e, 0x28e}}))
            GTEST_SKIP() << "a real controller is plugged in";
    }
    // Main-loop passes: the devices' poll, then the tick.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            PollInputDevices();
            Pass();
        }
    }
    // The game's lines since the marker count.
    std::vector<std::string> GameLines(size_t before) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : OutputSince(before))
            if (line.rfind("courtyard: ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    VIRTUAL_CONTROLLER& Controller() { return controllers[0]; }

    PLUGGED_CONTROLLERS controllers;
};

} // namespace

TEST_F(CourtyardControllerTest, TheFirstControllerWalksTurnsAndChimesBesideTheKeyboard)
{
    SCENE* courtyard = MakeScene("Courtyard", "Courtyard.logo");
    ASSERT_NE(courtyard, nullptr) << RawOutput();
    Engine().activeScene = courtyard;
    auto* yard = static_cast<LEVEL*>(courtyard->GetLevel());
    ASSERT_NE(yard, nullptr) << RawOutput();
    const std::vector<std::string> start = Output();
    EXPECT_NE(std::find(start.begin(), start.end(), "courtyard: first pad " + Controller().ExpectedName()),
              start.end())
        << RawOutput();

    WALKING_CAMERA expected;
    Controller().Hat(SDL_HAT_UP);
    Frames(30);  // frames 1-30
    expected.Walk(30);
    Controller().Hat(SDL_HAT_CENTERED);
    Controller().Axis(0, -32768);  // the stick fully left
    Frames(30);                   // frames 31-60
    expected.TurnLeft(30);
    Controller().Axis(0, 0);
    PressKey(SDL_SCANCODE_UP, true);
    Frames(15);  // frames 61-75
    expected.Walk(15);
    PressKey(SDL_SCANCODE_UP, false);
    Frames(1);  // frame 76: nothing held

    qzcNode* camera = yard->FindMesh("Camera");
    ASSERT_NE(camera, nullptr);
    const qzsMatrix3x4& m = camera->GetXformTM();
    EXPECT_NEAR(expected.x, -150.0, 1e-9);  // the walk itself: north 300 cm, a quarter turn, west 150 cm
    EXPECT_NEAR(expected.y, -500.0, 1e-9);
    EXPECT_NEAR(m.o()[0], expected.x, 0.5);
    EXPECT_NEAR(m.o()[1], expected.y, 0.5);
    EXPECT_NEAR(m.o()[2], 250.0, 1e-3);
    EXPECT_NEAR(m.i()[0], std::cos(expected.yaw * M_PI / 180.0), 1e-4);
    EXPECT_NEAR(m.i()[1], std::sin(expected.yaw * M_PI / 180.0), 1e-4);

    // The controller's buttons: the chime, then the camera's place, each
    // once for one press held over two frames.
    size_t before = Output().size();
    Controller().Button(kChimeButton, true);
    Frames(2);  // frames 77-78
    Controller().Button(kChimeButton, false);
    Frames(1);
    EXPECT_EQ(GameLines(before), std::vector<std::string>{"courtyard: chime at frame 77"}) << RawOutput();
    before = Output().size();
    Controller().Button(kPlaceButton, true);
    Frames(2);  // frames 80-81
    Controller().Button(kPlaceButton, false);
    Frames(1);
    const std::vector<std::string> place = GameLines(before);
    ASSERT_EQ(place.size(), 1u) << RawOutput();
    EXPECT_EQ(place[0].rfind("courtyard: camera at -150", 0), 0u) << place[0];
    EXPECT_NE(place[0].find(" heading 90"), std::string::npos) << place[0];
}
