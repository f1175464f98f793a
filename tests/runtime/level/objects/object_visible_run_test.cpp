// Interactive objects shown and hidden by `_SetVisible`, in a game run by
// the real program zant and drawn by the fixed-function plug-in: a hidden
// object's mesh is not drawn, and is drawn again once the object is shown.
// The game: a room whose camera looks down on two yellow plates of
// objects, on a blue background; the left object hides itself at its
// third frame and shows itself again at its ninth, the right one stays.
// Saved at the seventh frame and loaded by a new run, the hidden object
// stays hidden until it shows itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/capture_log.h"
#include "tests/support/snapshot_pixel.h"
#include "tests/support/saved_game_main.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// The camera's height over the plates; seen 90 degrees across, a point x
// to the side of the axis lies at the fraction 0.5 + 0.5 x / kEye of the
// picture's width.
constexpr float kEye = 50.0f;
constexpr float kPlateX = 20.0f;
constexpr float kPlateHalf = 8.0f;

// The scene: drawn at frame 2 (both shown), 6 and 8 (the left one
// hidden) and 12 (both shown again); saved at frame 7.
const char* const kRoom = R"(~ The room: its level and the two plates. ~
_SetBackgroundColor 0 0 255
_CreateLevel "level.logo"
_CreateObject "left.logo"
_CreateObject "right.logo"
set k 0
to frame [
  set k k + 1
  if k = 2 [ _SnapShot "shown.jpg" ]
  if k = 6 [ _SnapShot "hidden.jpg" ]
  if k = 7 [ _Print ["room: saved " _SaveData "game.sav" processid] ]
  if k = 8 [ _SnapShot "kept.jpg" ]
  if k = 12 [ _SnapShot "again.jpg" _Print "room: done" _Quit ]
]
_SetOnFrame @frame
)";

const char* const kLevel = R"(~ The level: the file and its camera. ~
_SetMesh "room.qz"
_SetCameraActive "eye"
)";

std::string Plate(const char* x, bool hides)
{
    return std::string("~ A plate. ~\n_LoadMesh \"plate.qz\"\n_AttachToScene\n_SetPosition ") + x +
           " 0 0\nset t 0\nto frame [\n  set t t + 1\n" +
           (hides ? "  if t = 3 [ _SetVisible false ]\n  if t = 9 [ _SetVisible true ]\n" : "") +
           "]\n_SetOnFrame @frame\n";
}

void Save(qzcScene* file, const std::string& path)
{
    qztPtr<qzcScene> held(file);
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK) << path;
}

// The plate: "_root_object" holding a yellow square of 2 kPlateHalf
// facing +z.
qzcScene* PlateFile()
{
    auto* file = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    auto* root = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    root->SetName("_root_object");
    root->Link(file);
    auto* plate = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    plate->SetName("plate");
    plate->SetMesh(reference_scene::FillQuadMesh(static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream)),
                                                 -kPlateHalf, -kPlateHalf, kPlateHalf, kPlateHalf));
    auto* material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST1));
    material->SetName("yellow");
    material->SetDiffuse(qzsColor32(1.0f, 1.0f, 0.0f));
    material->SetAmbient(qzsColor32(1.0f, 1.0f, 0.0f));
    plate->GetMaterials().add(material);
    plate->Link(root);
    return file;
}

// The room: its camera kEye over the origin looking down -z.
qzcScene* RoomFile()
{
    auto* file = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    auto* eye = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    eye->SetName("eye");
    eye->SetFov(1.5707964f);
    eye->SetAspectRatio(320.0f / 240.0f);
    eye->SetClipNear(1.0f);
    qzsMatrix3x4 place(1.0f);
    place.setPosition(qzsPoint3f(0.0f, 0.0f, kEye));
    eye->SetXformTM(place);
    eye->Link(file);
    return file;
}

class ObjectVisibleRunTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* folder : {"EXTDatasScript", "EXTDataLevel", "EXTDataObjects"})
            std::filesystem::create_directories(game.File(folder));
        game.Write("Main.logo", SavedGameMain("Room", "room.logo"));
        game.Write("EXTDatasScript/room.logo", kRoom);
        game.Write("EXTDatasScript/level.logo", kLevel);
        game.Write("EXTDatasScript/left.logo", Plate("-20", true));
        game.Write("EXTDatasScript/right.logo", Plate("20", false));
        Save(RoomFile(), game.File("EXTDataLevel/room.qz"));
        Save(PlateFile(), game.File("EXTDataObjects/plate.qz"));
    }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }
    // A run of zant on the room, to its end.
    void Play()
    {
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        EXPECT_FALSE(run.timedOut) << RawLog();
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        ASSERT_NE(RawLog().find("room: done"), std::string::npos) << RawLog();
    }
    struct CASE {
        const char* picture;
        bool left;
    };
    // Each picture shows the right plate, and the left one as told.
    void ExpectPlates(const std::vector<CASE>& cases)
    {
        for (const CASE& c : cases) {
            SCOPED_TRACE(c.picture);
            EXPECT_EQ(PlateDrawn(c.picture, -kPlateX), c.left);
            EXPECT_TRUE(PlateDrawn(c.picture, kPlateX));
            std::filesystem::remove(game.File(c.picture));
        }
    }
    // Whether the picture shows a plate at x: its middle is yellow (a
    // loaded scene's background is not blue: the save does not keep it).
    bool PlateDrawn(const std::string& picture, float x)
    {
        const std::vector<int> pixel = SnapshotPixel(game.File(picture), 0.5f + 0.5f * x / kEye, 0.5f);
        EXPECT_EQ(pixel.size(), 3u) << picture << RawLog();
        if (pixel.size() != 3u)
            return false;
        return pixel[0] > 150 && pixel[1] > 150 && pixel[2] < 100;
    }
    TempDir game;
};

} // namespace

TEST_F(ObjectVisibleRunTest, AHiddenObjectsMeshIsNotDrawnUntilItIsShownAgain)
{
    Play();
    ASSERT_NE(RawLog().find("room: saved true"), std::string::npos) << RawLog();
    ExpectPlates({{"shown.jpg", true}, {"hidden.jpg", false}, {"kept.jpg", false}, {"again.jpg", true}});

    game.Write("load.txt", "");
    Play();
    ASSERT_NE(RawLog().find("main: loaded Room"), std::string::npos) << RawLog();
    ExpectPlates({{"kept.jpg", false}, {"again.jpg", true}});
}
