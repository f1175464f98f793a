// What the sample game "cellar" is made of, as its data tool writes it: the
// names its scripts and tests know (files, nodes, sizes, colours). Lengths
// are in centimetres, the world's z axis points up.
//
// What always holds: these are names, sizes and colours only; how the
// pictures, sounds and scenes are made lives in the tool, and the tests
// work their expected values out on their own.
#pragma once

namespace cellar {

// Files, relative to the game folder.
constexpr const char kLevelFile[] = "EXTDataLevel/cellar.qz";          // the level: the room and its camera
constexpr const char kStonePicture[] = "EXTDataLevel/cellar_stone.png";  // floor (left half), walls (right half)
constexpr const char kHeroFile[] = "EXTDataSkin/hero.qzs";              // the character's skin
constexpr const char kHeroPicture[] = "EXTDataSkin/hero.png";
constexpr const char kCoinFile[] = "EXTDataObjects/coin.qz";            // the coin's mesh
constexpr const char kCoinPicture[] = "EXTDataObjects/coin.png";
constexpr const char kCoinSound[] = "EXTDatasSounds/coin.wav";          // played when the coin is picked up
constexpr const char kLineSound[] = "EXTDatasSounds/line.wav";          // the spoken line of the dialogue

// The stone picture: 128 x 64 pixels. Its left half is the floor: square
// flagstones of 16 pixels in two tones with a 1-pixel joint on the top and
// left of each; its right half the walls: rows of bricks 8 pixels high and
// 16 long, every other row shifted by 8, with a 1-pixel joint on the top
// and left of each brick.
constexpr int kStoneWidth = 128, kStoneHeight = 64;
constexpr int kFlagstone = 16;
constexpr int kBrickHeight = 8, kBrickLength = 16;
constexpr unsigned char kJoint[3] = {60, 56, 52};
constexpr unsigned char kFlagstoneLight[3] = {150, 142, 124};
constexpr unsigned char kFlagstoneDark[3] = {118, 112, 98};
constexpr unsigned char kBrick[3] = {140, 74, 52};
// The hero's picture: 16 x 16, a red tunic with a 2-pixel dark hem; the
// coin's: 16 x 16 of gold.
constexpr int kSmallPicture = 16;
constexpr unsigned char kTunic[3] = {196, 40, 36};
constexpr unsigned char kHem[3] = {90, 20, 18};
constexpr unsigned char kGold[3] = {236, 188, 40};

// Sounds: 16-bit mono PCM.
constexpr int kSoundRate = 22050;

// The room: its floor spans -kRoomHalfX..kRoomHalfX in x and
// -kRoomHalfY..kRoomHalfY in y at z = 0, walled all round up to
// kWallHeight, the walls facing in. The floor and the walls are one mesh,
// the object named "static": the level's collision geometry.
constexpr const char kStatic[] = "static";
constexpr float kRoomHalfX = 400.0f, kRoomHalfY = 300.0f;
constexpr float kWallHeight = 150.0f;

// The camera: fixed above the south wall, looking down into the room; a
// horizontal field of view of 60 degrees, aspect 4 / 3.
constexpr const char kCamera[] = "Camera";
constexpr float kCameraEye[3] = {0.0f, -650.0f, 800.0f};
constexpr float kCameraTarget[3] = {0.0f, -40.0f, 0.0f};
constexpr float kCameraFovDegrees = 60.0f;

// The hero's skin: "_root_perso" at its feet, "_head_perso" kHeroHeight
// above, a body box (half side kHeroHalf, kHeroHeight high) and a nose box
// on the side it faces (its local +y, which `_SetOrientation` turns to the
// heading).
constexpr const char kBody[] = "Body";
constexpr const char kNose[] = "Nose";
constexpr float kHeroHalf = 30.0f, kHeroHeight = 120.0f;
constexpr float kNoseHalf = 8.0f, kNoseAt[3] = {0.0f, 38.0f, 90.0f};

// The coin's mesh: "_root_object" with a flat box under it, kCoinHalf on a
// side and kCoinThickness thick, kCoinRaise above the object's position.
constexpr const char kCoinMesh[] = "Coin";
constexpr float kCoinHalf = 20.0f, kCoinThickness = 8.0f, kCoinRaise = 30.0f;

} // namespace cellar
