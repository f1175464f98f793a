// Natives that wait for the drawing thread, called by a game run by the real
// program zant while a terrain drawn through a script-filled dynamic mesh is
// on screen, with the drawing thread on, in both renderers. The native's
// script holds the script lock while the renderer waits for the frame being
// drawn; that frame's fill of the terrain needs the same lock to run its
// script functions, and gives up its frame instead (the terrain's last
// geometry stands). Each row's native is called in every frame from the
// third to kLastCall; the frame is large and uncapped so that the drawing
// of one frame still runs when the next frame's scripts call the native,
// as on a machine whose drawing takes longer than its scripts. The game
// must go on to its end three frames later and quit; a game that freezes
// is killed at the deadline and fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/Halvek.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/capture_log.h"
#include "tests/support/program_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga_picture.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Generous: a healthy run takes about ten seconds (on a loaded machine,
// under a sanitizer many times that).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDeadlineSeconds = 600;
#else
constexpr int kDeadlineSeconds = 90;
#endif
constexpr int kFirstCall = 3;
constexpr int kLastCall = 32;
constexpr int kEnd = kLastCall + 3;

// A renderer as the first script chooses it, and the line its start logs.
struct RENDERER {
    const char* name;
    const char* row;
    const char* banner;
};

const RENDERER kRenderers[] = {
    {"Quellin", "_OldSchoolRenderer", "Initializing DirectX Oldschool Renderer"},
    {"Sorvane", "_DirectxShaderRenderer", "Initializing DirectX Shader Renderer"},
};

// A native that waits for the drawing thread: what the scene's script does
// once its level is made (before the first frame: nothing drawn yet), and
// what its frame function does from frame kFirstCall to kLastCall.
struct WAITING_NATIVE {
    const char* name;
    const char* setUp;
    const char* act;
};

const WAITING_NATIVE kNatives[] = {
    {"CreateInterface", "", "_CreateInterface \"Menu.logo\""},
    {"SetBackgroundImage", "", "_SetBackgroundImage \"sky.tga\""},
    {"SetBackgroundImageNamed", "_LoadTexture \"sky\" \"EXTDatasTexture/sky.tga\" false\n",
     "_SetBackgroundImageNamed \"sky\""},
    // A texture made by name and read from its file.
    {"LoadTexture", "", "_LoadTexture \"sky\" \"EXTDatasTexture/sky.tga\" false"},
    // A new dynamic mesh (its engine mesh opened by its functions) and the
    // last one let go (collected: its engine mesh released).
    {"DynamicMesh", "to nothing it [ return false ]\nto none [ return 0 ]\nto fill it [ ]\n",
     "set spare using DynamicMesh [ @fill @none @none @nothing ]"},
};

struct RUN_CASE {
    RENDERER renderer;
    WAITING_NATIVE native;
};

void PrintTo(const RUN_CASE& c, std::ostream* out) { *out << c.renderer.name << " " << c.native.name; }

std::vector<RUN_CASE> Cases()
{
    std::vector<RUN_CASE> cases;
    for (const RENDERER& renderer : kRenderers)
        for (const WAITING_NATIVE& native : kNatives)
            cases.push_back({renderer, native});
    return cases;
}

std::string Main(const RENDERER& renderer)
{
    // No constant time, so no frame cap.
    return std::string("~ A field whose level is a terrain. ~\n"
                       "_SetScriptDirectory \"EXTDatasScript\"\n") +
           renderer.row +
           "\n"
           "_SetRuntime true false 1024 768\n"
           "_CreateScene \"Field\" \"Field.logo\"\n";
}

std::string Field(const WAITING_NATIVE& native)
{
    const std::string first = std::to_string(kFirstCall), last = std::to_string(kLastCall);
    return "~ The field: the native called from frame " + first + " to " + last + ", then the end. ~\n" +
           "_CreateLevel \"Land.logo\"\n" + native.setUp +
           "set k 0\n"
           "to frame [\n"
           "  set k k + 1\n"
           "  if k > " +
           std::to_string(kFirstCall - 1) + " [ if k < " + std::to_string(kLastCall + 1) + " [\n    " + native.act +
           "\n"
           "    _Print [\"field: called \" k]\n"
           "  ] ]\n"
           "  if k = " +
           std::to_string(kEnd) +
           " [ _Print \"field: end\" _Quit ]\n"
           "]\n"
           "_SetOnFrame @frame\n";
}

// The level: the file (the object "ground", the camera "eye"), a terrain
// that a dynamic mesh filled by script functions draws on "ground".
const char* const kLand = R"(~ The land: a terrain drawn through a script-filled dynamic mesh. ~
_SetMesh "land.qz"
_SetCameraActive "eye"
set t new Terrain
t._SetNbHeighMaps 1 1
t._SetSize 3100 3100
t._SetPosition 0 0
t._Elevate ( using Point3 [0 0 0] ) ( using Point3 [8000 7000 0] ) 100
to test it [ return true ]
to vertices [ return t._GetNbVertices ]
to indices [ return t._GetNbIndices ]
to fill it [ t._Apply it ]
set dm using DynamicMesh [ @fill @vertices @indices @test ]
set modifier _GetNodeModifier
modifier._SelectNode "ground"
modifier._SetDynamicMesh dm
_Print "land: ready"
)";

// An interface with two panels over a picture.
const char* const kMenu = R"(~ A menu of two panels. ~
_CreatePanel
_SetCurrentPanel 0
_SetPosition 0.1 0.25 0
_SetSize 0.3 0.5
_SetBitmap _GetBitmap "sky.tga"
_CreatePanel
_SetCurrentPanel 1
_SetPosition 0.6 0.25 0
_SetSize 0.3 0.5
_Print "menu: ready"
)";

// The level file: "ground" at the origin, the camera "eye" above it looking
// down at the whole terrain.
void SaveLand(const std::string& path)
{
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("land");
    auto* material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST1));
    material->SetName("grass");
    material->SetDiffuse(qzsColor32(0.25f, 0.5f, 1.0f, 1.0f));
    auto* ground = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    ground->SetName("ground");
    ground->GetMaterials().add(material);
    ground->SetXformTM(qzsMatrix3x4(1.0f));
    ground->Link(scene.get());
    auto* eye = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    eye->SetName("eye");
    eye->SetFov(3.14159265f / 2.0f);
    eye->SetAspectRatio(4.0f / 3.0f);
    eye->SetClipNear(10.0f);
    eye->SetClipFar(100000.0f);
    qzsMatrix3x4 view(1.0f);
    view.setPosition(qzsPoint3f(0.0f, 0.0f, 2100.0f));
    eye->SetXformTM(view);
    eye->Link(scene.get());
    ASSERT_EQ(qzSave(path.c_str(), scene.get(), 3), qzOK) << path;
}

class DrawingWaitRunTest : public EngineTest, public testing::WithParamInterface<RUN_CASE> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The renderers draw on a thread of their own only with a second
        // processor.
        if (std::thread::hardware_concurrency() < 2)
            GTEST_SKIP() << "the drawing thread needs two processors";
        for (const char* folder : {"EXTDatasScript", "EXTDataLevel", "EXTDatasTexture"})
            std::filesystem::create_directories(game.File(folder));
        game.Write("EXTDatasTexture/sky.tga", TgaPicture(8, 8, 200, 120, 40, 255));
        game.Write("EXTDatasScript/Land.logo", kLand);
        game.Write("EXTDatasScript/Menu.logo", kMenu);
        SaveLand(game.File("EXTDataLevel/land.qz"));
    }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }
    TempDir game;
};

} // namespace

TEST_P(DrawingWaitRunTest, TheGameGoesOnWhileTheTerrainIsFilledOnTheDrawingThread)
{
    const RUN_CASE& c = GetParam();
    game.Write("Main.logo", Main(c.renderer));
    game.Write("EXTDatasScript/Field.logo", Field(c.native));
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, kDeadlineSeconds);
    const std::string raw = RawLog();
    ASSERT_FALSE(run.timedOut) << "the game froze\n" << raw;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    EXPECT_NE(raw.find(c.renderer.banner), std::string::npos) << raw;
    std::vector<std::string> called;
    bool ended = false, ready = false;
    for (const std::string& entry : LogEntries(raw)) {
        EXPECT_EQ(entry.find("SCRIPT ERROR"), std::string::npos) << entry;
        if (entry.rfind("field: called ", 0) == 0)
            called.push_back(entry);
        ended = ended || entry == "field: end";
        ready = ready || entry == "land: ready";
    }
    EXPECT_TRUE(ready) << raw;
    EXPECT_TRUE(ended) << raw;
    std::vector<std::string> expected;
    for (int frame = kFirstCall; frame <= kLastCall; ++frame)
        expected.push_back("field: called " + std::to_string(frame));
    EXPECT_EQ(called, expected) << raw;
}

INSTANTIATE_TEST_SUITE_P(Natives, DrawingWaitRunTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<RUN_CASE>& info) {
                             return std::string(info.param.renderer.name) + "_" + info.param.native.name;
                         });
