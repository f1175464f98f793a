// Names of game data stay inside the data folder: every native that opens
// game data by a name a script gives (levels, meshes, scenes, scripts,
// sounds, videos, archives, dumps, compiled output) refuses a name that
// climbs out ("../x"), an absolute one ("/abs/x") and one longer than it
// can keep, with a message naming it, and fails; an image that an engine
// file names outside the folder is not opened either.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scene/textures/texture_video.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/level/node_modifier.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/level/level_fixture.h"

namespace {

// The three kinds of refused name.
const std::string kBadNames[] = {"../x", "/abs/x", std::string(1100, 'a')};

// One row of a table: where the bad name goes among its arguments; the
// others are texts "n", false, 0 or an empty vector as `kinds` says ('s',
// 'b', 'n', 'v').
struct DATA_ROW {
    const char* table;
    const char* row;
    const char* kinds;
    size_t badAt;
    bool absoluteIsRelative;  // the row reads "/x" as "x" under the project
};

const DATA_ROW kDataRows[] = {
    {"Level", "_SetMesh", "s", 0, false},
    {"Level", "_AddMesh", "s", 0, false},
    {"Level", "_SetMap", "s", 0, false},
    {"Level", "_SetLocalMesh", "s", 0, false},
    {"NodeModifier", "_LoadAScene", "ss", 0, false},
    {"GameEngine", "_CreateScene", "ss", 1, false},
    {"GameEngine", "_SetScriptDirectory", "s", 0, false},
    {"GameEngine", "_SnapActiveScene", "s", 0, false},
    {"GameEngine", "_PlaySound", "sbn", 0, false},
    {"GameEngine", "_Compile", "sssb", 2, false},
    {"GameEngine", "_ScriptAddAndRun", "ssb", 1, true},
    {"GameEngine", "_OpenABigFile", "s", 0, false},
    {"GameEngine", "_OpenABigFileWithKey", "sv", 0, false},
    {"SoundNativeObject", "_SetSound", "sbn", 0, false},
    {"Scene", "_LoadVideo", "s", 0, false},
    {"Scene", "_CreateSFX", "s", 0, false},
    {"Scene", "_CreateLevel", "s", 0, false},  // last: it replaces the level
};

class DataNamesTest : public LevelTest {};

TEST_F(DataNamesTest, EveryDataLoadingNativeRefusesANameOutsideTheDataFolder)
{
    LEVEL* level = MakeLevel("_Print \"level\"\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    NATIVE_FUNCTION_ARRAY natives;
    level->RegisterNatives(natives);
    SCRIPT_VALUE modifier;
    modifier.SetObject(NODE_MODIFIER::Create());
    for (const DATA_ROW& data : kDataRows) {
        const NATIVE_FUNCTION* table = nullptr;
        for (const NATIVE_FUNCTION* descriptor : natives)
            if (std::string(descriptor->name) == data.table && !table)
                table = descriptor;
        ASSERT_NE(table, nullptr) << data.table;
        uint32_t index = 0;
        ASSERT_TRUE(table->FindRowNamed(data.row, index)) << data.row;
        const NATIVE_ROW& row = table->table[index];
        ASSERT_EQ(std::string(data.kinds).size(), size_t(row.required)) << data.row;
        NATIVE_OBJECT* self = table->self ? table->self : modifier.GetObject();
        for (const std::string& bad : kBadNames) {
            if (data.absoluteIsRelative && bad[0] == '/')
                continue;
            SCOPED_TRACE(std::string(data.row) + " " + bad.substr(0, 16));
            std::vector<SCRIPT_VALUE> arguments(4);
            for (size_t i = 0; i < row.required; ++i) {
                if (i == data.badAt)
                    SetText(arguments[i], bad.c_str());
                else if (data.kinds[i] == 's')
                    SetText(arguments[i], "n");
                else if (data.kinds[i] == 'b')
                    arguments[i].SetBoolean(false);
                else if (data.kinds[i] == 'v')
                    arguments[i].SetObject(VectorDescriptor().create());
                else
                    arguments[i].SetInteger(0);
            }
            const size_t before = RawOutput().size();
            {
                NATIVE_CALL_MARK mark(*self);
                EXPECT_FALSE(row.function(arguments.data(), MainVMThread, self));
            }
            const std::string said = RawOutput().substr(before);
            EXPECT_NE(said.find("refused"), std::string::npos) << said;
            EXPECT_NE(said.find(bad.substr(0, 64)), std::string::npos) << said;
        }
    }
    ReleaseScriptableDescriptorsOf(natives);
}

// An image an engine file names (a texture of a level mesh) outside the
// data folder is not opened, though the file is there; one inside is.
TEST_F(DataNamesTest, AnImageNamedOutsideTheDataFolderIsNotOpened)
{
    // A 1 x 1 uncompressed true-colour image: the 18-byte header, one pixel.
    const std::string image = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 1, 2, 3, 4};
    // Beside the data folder, under a name of its own.
    const std::filesystem::path root(GetDataRoot());
    const std::string outsideName = root.filename().string() + "-outside.tga";
    const std::filesystem::path outside = root.parent_path() / outsideName;
    std::ofstream(outside, std::ios::binary) << image;
    WriteFile("inside.tga", image);
    const std::string absolute = outside.string();
    for (const std::string& name : {"../" + outsideName, absolute, std::string(300, 'a') + ".tga"}) {
        SCOPED_TRACE(name.substr(0, 32));
        qztPtr<qzcBitmap> bitmap;
        bitmap.New();
        bitmap->SetName(name.c_str());
        const size_t before = RawOutput().size();
        EXPECT_EQ(bitmap->GetBits(0), nullptr);
        const std::string said = RawOutput().substr(before);
        EXPECT_NE(said.find("Texture : name refused"), std::string::npos) << said;
        EXPECT_NE(said.find(name.substr(0, 64)), std::string::npos) << said;
    }
    qztPtr<qzcBitmap> inside;
    inside.New();
    inside->SetName("inside.tga");
    EXPECT_NE(inside->GetBits(0), nullptr);
    std::filesystem::remove(outside);
}

// A video an engine file names (a video texture of a level) outside the
// data folder is not opened, though the file is there; one inside is, and
// its pictures reach the engine's decoder.
TEST_F(DataNamesTest, AVideoNamedOutsideTheDataFolderIsNotOpened)
{
    const std::filesystem::path root(GetDataRoot());
    const std::string outsideName = root.filename().string() + "-outside.ogv";
    const std::filesystem::path outside = root.parent_path() / outsideName;
    const std::string clip = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                             "color=c=red:s=32x16:r=10:d=0.3 -c:v libtheora -pix_fmt yuv420p ";
    ASSERT_EQ(std::system((clip + "\"" + outside.string() + "\"").c_str()), 0);
    ASSERT_EQ(std::system((clip + "\"" + (root / "inside.ogv").string() + "\"").c_str()), 0);
    const auto open = [](const std::string& name) {
        qztPtr<qzcTextureVideo> video(static_cast<qzcTextureVideo*>(qzCreate(qzCLASS_TextureVideo)));
        video->SetName(name.c_str());
        video->InitGfxRT(0, nullptr);
        return video->GetCodec() != nullptr;
    };
    for (const std::string& name : {"../" + outsideName, outside.string()}) {
        SCOPED_TRACE(name);
        const size_t before = RawOutput().size();
        EXPECT_FALSE(open(name));
        const std::string said = RawOutput().substr(before);
        EXPECT_NE(said.find("Video : name refused (outside the data folder) : " + name), std::string::npos) << said;
    }
    EXPECT_TRUE(open("inside.ogv"));
    std::filesystem::remove(outside);
}

// Scripts by name: a name that starts with a dot and no separator is no
// dot-form name, so the data folder's own name never runs on into a
// sibling folder's; in run-time mode without a script folder the scripts
// come from the data folder, never from the root of the file system.
TEST_F(DataNamesTest, ScriptNamesNeverReachBesideTheDataFolder)
{
    const std::filesystem::path root(GetDataRoot());
    const std::filesystem::path sibling = root.string() + "sib";
    std::filesystem::create_directories(sibling);
    std::ofstream(sibling / "x.logo") << "_Print \"escaped\"\n";
    EXPECT_EQ(MakeScene("E", ".sib/x.logo"), nullptr);
    EXPECT_EQ(RawOutput().find("escaped"), std::string::npos);
    std::filesystem::remove_all(sibling);

    WriteFile("Found.logo", "_Print \"found in the data folder\"\n");
    EDITOR_LINK::Get()->SetRuntime(true);
    ASSERT_EQ(EDITOR_LINK::Get()->GetScriptDirectory()[0], 0);
    EXPECT_NE(MakeScene("R", "Found.logo"), nullptr);
    EDITOR_LINK::Get()->SetRuntime(false);
    EXPECT_NE(RawOutput().find("found in the data folder"), std::string::npos);
}

} // namespace
