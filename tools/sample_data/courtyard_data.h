// What the sample game "courtyard" is made of, as the data tool writes it:
// the names its scripts and tests know (files, nodes, sizes). Lengths are in
// centimetres, the world's z axis points up.
//
// What always holds: these are names and sizes only; how the pictures, the
// sound and the scene are made lives in the tool, and the tests work their
// expected values out on their own.
#pragma once

namespace courtyard {

// Files, relative to the game folder.
constexpr const char kLevelFile[] = "EXTDataLevel/courtyard.qz";   // the level's scene file
constexpr const char kGroundPicture[] = "EXTDataLevel/flagstones.png";
constexpr const char kCratePicture[] = "EXTDataLevel/crate.png";
constexpr const char kChimeSound[] = "EXTDatasSounds/chime.wav";

// Pictures.
constexpr int kGroundSide = 128;  // pixels, square
constexpr int kTile = 32;         // flagstone size in pixels
constexpr int kGrout = 2;         // grout line width in pixels
constexpr int kCrateSide = 64;
constexpr int kPlank = 16;        // plank height in pixels
constexpr int kFrame = 4;         // crate frame width in pixels

// Sound: 16-bit mono PCM.
constexpr int kChimeRate = 22050;
constexpr int kChimeFrames = 11025;  // half a second

// Scene: named nodes the scripts find and move.
constexpr const char kGround[] = "Ground";
constexpr const char kCrateA[] = "CrateA";
constexpr const char kCrateB[] = "CrateB";
constexpr const char kSpinner[] = "Spinner";  // a crate the level script turns
constexpr const char kPillar[] = "Pillar";
constexpr const char kCamera[] = "Camera";
constexpr const char kSun[] = "Sun";          // directional light
constexpr const char kLamp[] = "Lamp";        // omni light
constexpr float kGroundHalf = 1000.0f;        // the ground spans -1000..1000 in x and y
constexpr float kCrateHalf = 50.0f;           // crates are 100 cm cubes
constexpr float kCameraEye[3] = {0.0f, -800.0f, 250.0f};
constexpr float kCameraTarget[3] = {0.0f, 0.0f, 50.0f};

} // namespace courtyard
