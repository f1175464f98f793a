// Engine files through the program's file system: the wrapper's stream
// operations, scene files from mounted archives and from the disk, load
// progress to the script's callback (at most every 0.1 s of the load
// timer), a stop request that aborts a load, a damaged file that fails with
// one clear message while the game goes on, and bitmaps chosen by
// extension. Pictures are made by ImageMagick, the independent oracle.
//
// A failed load prints its message in three parts: "qz error, file : " (or
// "qz error, file :" for a bitmap that does not open), the path, and a line
// end; each is one framed entry of the output.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/base/files/big_file.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/engine/engine_files.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/manual_timer.h"

namespace {

constexpr int kNodeCount = 40;

// A scene with kNodeCount named nodes, saved as a chunk file.
void SaveSceneFile(const std::string& path)
{
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("room");
    for (int i = 0; i < kNodeCount; ++i) {
        auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        node->SetName(("node" + std::to_string(i)).c_str());
        node->Link(scene);
    }
    ASSERT_EQ(qzSave(path.c_str(), scene, 3), qzOK);
}

std::vector<std::string> ChildNames(qzcReference* top)
{
    std::vector<std::string> names;
    auto* scene = static_cast<qzcScene*>(top);
    for (int32_t i = 0; i < scene->GetChildCount(); ++i)
        names.push_back(scene->GetChild(i)->GetName());
    return names;
}

// The number of progress reports the engine's storage makes for the file,
// counted with a callback of the test's own.
int StorageReports(const std::string& path)
{
    static int reports;
    reports = 0;
    qztPtr<qzcStorage> storage(static_cast<qzcStorage*>(qzCreate(qzCLASS_Storage)));
    storage->SetCallback([](float, void*) -> int32_t { return ++reports, 0; }, nullptr);
    qztPtr<qzcFile> file(static_cast<qzcFile*>(qzCreate(qzCLASS_File)));
    file->Open(path.c_str(), 1);
    qztPtr<qzcReference> top(storage->Load(file));
    return reports;
}

bool PressEscape(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    for (bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        SDL_PushEvent(&event);
    }
    return true;
}

const NATIVE_ROW kTestNatives[] = {
    {"_TestPressEscape", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, PressEscape, "Test.", ""},
    NATIVE_ROW_END,
};

} // namespace

class EngineFilesTest : public GameEngineTest {
protected:
    std::string RootPath(const std::string& name) const { return std::string(GetDataRoot()) + "/" + name; }
    void MakeFolder(const std::string& name) const { std::filesystem::create_directories(Root().File(name)); }
    // The scene file of the level folder, with the engine's reference taken.
    qzcReference* LoadRoom()
    {
        qzcReference* top = Engine().LoadEngineFile(RootPath("EXTDataLevel/room.qz").c_str());
        if (top)
            top->AddRef();
        return top;
    }
    void SetLoadCallback(const char* functionName)
    {
        SCRIPT_VALUE arguments[4];
        arguments[0].SetFunction(nullptr, Engine().GetScript()->FindFunction(functionName));
        ASSERT_TRUE(Call(game_natives::SetOnLoadCallback, arguments));
    }
};

TEST_F(EngineFilesTest, TheWrapperServesReadsSeeksAndRefusesTheRest)
{
    WriteFile("ten.bin", "0123456789");
    qzcZantFileWrapper wrapper;
    char buffer[16] = {};
    EXPECT_EQ(wrapper.Read(buffer, 1), qzMALFORMED);  // nothing open
    EXPECT_EQ(wrapper.Seek(0, qzSEEK_SET), qzMALFORMED);
    EXPECT_EQ(wrapper.Open(RootPath("missing.bin").c_str(), 1), qzFILE_ERROR);
    EXPECT_EQ(wrapper.Open(RootPath("ten.bin").c_str(), 2), qzFILE_ERROR);  // only reading is served
    ASSERT_EQ(wrapper.Open(RootPath("ten.bin").c_str(), 1), qzOK);
    EXPECT_EQ(wrapper.GetSize(), 10);
    EXPECT_EQ(wrapper.GetPosition(), 0);

    struct SEEK_CASE {
        int32_t offset;
        int32_t origin;
        qzEcode result;
        int32_t position;  // afterwards
    };
    const SEEK_CASE seeks[] = {
        {4, qzSEEK_SET, qzOK, 4},      {2, qzSEEK_CUR, qzOK, 6},        {-6, qzSEEK_CUR, qzOK, 0},
        {-1, qzSEEK_CUR, qzFILE_ERROR, 0}, {-3, qzSEEK_END, qzOK, 7},   {0, qzSEEK_END, qzOK, 10},
        {1, qzSEEK_END, qzFILE_ERROR, 10}, {11, qzSEEK_SET, qzFILE_ERROR, 10},
        {0, 5, qzOK, 10},              {3, 5, qzFILE_ERROR, 10},
    };
    for (const SEEK_CASE& c : seeks) {
        EXPECT_EQ(wrapper.Seek(c.offset, qzSeek(c.origin)), c.result) << c.offset << " from " << c.origin;
        EXPECT_EQ(wrapper.GetPosition(), c.position) << c.offset << " from " << c.origin;
    }
    ASSERT_EQ(wrapper.Seek(7, qzSEEK_SET), qzOK);
    EXPECT_EQ(wrapper.Read(buffer, 3), qzOK);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(wrapper.GetPosition(), 10);
    ASSERT_EQ(wrapper.Seek(8, qzSEEK_SET), qzOK);
    EXPECT_EQ(wrapper.Read(buffer, 3), qzFILE_ERROR);  // past the end: nothing made up
    EXPECT_EQ(wrapper.GetPosition(), 8);
    EXPECT_EQ(wrapper.Write("x", 1), qzFILE_ERROR);  // a read stream
    // Counted holders never delete it.
    wrapper.AddRef();
    wrapper.Release();
    wrapper.Release();
    wrapper.Close();
    EXPECT_EQ(wrapper.Read(buffer, 1), qzMALFORMED);
}

TEST_F(EngineFilesTest, AnArchiveMemberLoadsExactlyLikeTheFileOnDisk)
{
    MakeFolder("EXTDataLevel");
    SaveSceneFile(Root().File("EXTDataLevel/room.qz"));
    qzcReference* fromDisk = LoadRoom();
    ASSERT_NE(fromDisk, nullptr) << RawOutput();
    const std::vector<std::string> expected = ChildNames(fromDisk);
    fromDisk->Release();
    ASSERT_EQ(expected.size(), size_t(kNodeCount));

    // Members are named from the archive's folder on, as the data root's
    // files are.
    const char* names[] = {"/EXTDataLevel/room.qz"};
    ASSERT_TRUE(BIG_FILE::Create(1, names, RootPath("data.big").c_str(), GetDataRoot(), 0, nullptr));
    std::filesystem::remove(Root().File("EXTDataLevel/room.qz"));
    ASSERT_TRUE(BIG_FILE::Mount(RootPath("data.big").c_str(), 0, nullptr));
    qzcReference* fromArchive = LoadRoom();
    BIG_FILE::CloseAll();
    ASSERT_NE(fromArchive, nullptr) << RawOutput();
    EXPECT_EQ(ChildNames(fromArchive), expected);
    fromArchive->Release();
}

TEST_F(EngineFilesTest, ProgressReachesTheScriptAtMostEveryTenthOfASecond)
{
    MakeFolder("EXTDataLevel");
    SaveSceneFile(Root().File("EXTDataLevel/room.qz"));
    ASSERT_TRUE(RunMain("to progress p t [ _Print [\"progress \" p \" \" t] ]\n_Print \"main done\"\n"));
    SetLoadCallback("progress");
    // The load timer reads 0.035 s more at each report: the callback runs at
    // every third report, each time 0.105 s after the previous one.
    manual_clock::SetStep(0.035);
    const int reports = StorageReports(Root().File("EXTDataLevel/room.qz")) + 2;  // and 0 % and 100 % before
    qzcReference* top = LoadRoom();
    ASSERT_NE(top, nullptr);
    top->Release();
    std::vector<std::string> calls;
    for (const std::string& entry : OutputAfter("main done"))
        if (entry.rfind("progress ", 0) == 0)
            calls.push_back(entry);
    ASSERT_EQ(int(calls.size()), reports / 3) << RawOutput();
    float previous = -1.0f;
    for (const std::string& call : calls) {
        float percent = 0.0f, elapsed = 0.0f;
        ASSERT_EQ(std::sscanf(call.c_str(), "progress %f %f", &percent, &elapsed), 2) << call;
        EXPECT_GT(percent, previous);
        EXPECT_LE(percent, 100.0f);
        EXPECT_NEAR(elapsed, 0.105f, 1e-5f);
        previous = percent;
    }
}

TEST_F(EngineFilesTest, ALoadCallbackTakesExactlyTwoParameters)
{
    ASSERT_TRUE(RunMain("to one a [ ]\nto two a b [ ]\nto three a b c [ ]\n"));
    struct CASE {
        const char* function;  // null: a number
        bool accepted;
        bool set;
    };
    const CASE cases[] = {{"one", false, false}, {"three", false, false}, {"two", true, true}, {nullptr, true, false}};
    for (const CASE& c : cases) {
        SCRIPT_VALUE arguments[4];
        if (c.function)
            arguments[0].SetFunction(nullptr, Engine().GetScript()->FindFunction(c.function));
        else
            arguments[0].SetInteger(5);
        EXPECT_EQ(Call(game_natives::SetOnLoadCallback, arguments), c.accepted) << (c.function ? c.function : "5");
        EXPECT_EQ(Engine().loadCallback.value.type == TYPE_FUNCTION, c.set) << (c.function ? c.function : "5");
    }
}

TEST_F(EngineFilesTest, AStopRequestAbortsALoadAndEndsTheGame)
{
    MakeFolder("EXTDataLevel");
    SaveSceneFile(Root().File("EXTDataLevel/room.qz"));
    ASSERT_TRUE(RunMainWith("set pressed false\n"
                            "to progress p t [ if not pressed [ set pressed true _Print \"escape\" _TestPressEscape ] ]\n"
                            "to bye [ _Print \"bye\" ]\n_SetOnEnd @bye\n_Print \"main done\"\n",
                            kTestNatives));
    SetLoadCallback("progress");
    manual_clock::SetStep(0.05);  // the callback runs at every second report
    EXPECT_EQ(LoadRoom(), nullptr);
    const std::string path = RootPath("EXTDataLevel/room.qz");
    // One callback pressed ESC; the next look at the stop request ended it.
    const std::vector<std::string> expected = {"escape", "qz error, file : ", path, ""};
    std::vector<std::string> program;  // the engine's own lines left out
    for (const std::string& entry : OutputAfter("main done"))
        if (entry.rfind("QZ ", 0) != 0)
            program.push_back(entry);
    EXPECT_EQ(program, expected) << RawOutput();
    Pass();
    EXPECT_TRUE(Engine().IsQuitRequested());
    EXPECT_EQ(OutputAfter("main done").back(), "bye");
}

TEST_F(EngineFilesTest, ADamagedSceneFileFailsWithOneMessageAndTheGameGoesOn)
{
    MakeFolder("EXTDataLevel");
    SaveSceneFile(Root().File("EXTDataLevel/room.qz"));
    std::string bytes = Root().Read("EXTDataLevel/room.qz");
    bytes.resize(bytes.size() / 2);
    WriteFile("EXTDataLevel/room.qz", bytes);
    ASSERT_TRUE(RunMain("to frame [ _Print \"frame\" ]\n_SetOnFrame @frame\n_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    EXPECT_EQ(LoadRoom(), nullptr);
    // The engine's own lines, then the program's message.
    std::vector<std::string> report = OutputAfter("main done");
    ASSERT_GE(report.size(), 3u) << RawOutput();
    const std::vector<std::string> message(report.end() - 3, report.end());
    EXPECT_EQ(message, (std::vector<std::string>{"qz error, file : ", RootPath("EXTDataLevel/room.qz"), ""}));
    report.resize(report.size() - 3);
    for (const std::string& line : report)
        EXPECT_EQ(line.rfind("QZ ", 0), 0u) << line;
    EXPECT_EQ(report.back(), "QZ Error: qzcStorage::Load -> file error") << RawOutput();
    Pass();
    EXPECT_FALSE(Engine().IsQuitRequested());
    EXPECT_EQ(OutputAfter("main done").back(), "frame");
}

TEST_F(EngineFilesTest, BitmapsLoadByTheirExtensionWhateverItsCase)
{
    struct CASE {
        const char* file;
        const char* made;  // the ImageMagick output name
        bool loads;
    };
    const CASE cases[] = {
        {"a.tga", "tga:a.tga", true},   {"b.TGA", "tga:b.TGA", true},  {"c.bmp", "bmp3:c.bmp", true},
        {"d.png", "png:d.png", true},   {"e.jpg", "jpeg:e.jpg", true}, {"f.jpeg", "jpeg:f.jpeg", true},
        {"g.Dds", "dds:g.Dds", true},   {"h.gif", "png:h.gif", false},
    };
    for (const CASE& c : cases) {
        const std::string command = "convert -size 2x3 xc:'#102030' -define dds:compression=none " +
                                    std::string(c.made) + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
        EXPECT_EQ(Engine().LoadBitmapFile(RootPath(c.file).c_str(), bitmap), c.loads) << c.file << RawOutput();
        if (!c.loads)
            continue;
        EXPECT_EQ(bitmap->GetWidth(), 2) << c.file;
        EXPECT_EQ(bitmap->GetHeight(), 3) << c.file;
        EXPECT_TRUE(bitmap->GetFlags() & qzBITMAP_FREE_PIXELS) << c.file;
    }
    const std::vector<std::string> messages = Output();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()),
              (std::vector<std::string>{"qz error, file : ", RootPath("h.gif"), ""}));
}

TEST_F(EngineFilesTest, ShortAndMissingBitmapPathsFail)
{
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    const size_t before = Output().size();
    EXPECT_FALSE(Engine().LoadBitmapFile("a.b", bitmap));  // three characters: no message
    EXPECT_EQ(Output().size(), before);
    auto lastMessage = [this] {
        const std::vector<std::string> all = Output();
        return all.size() >= 3 ? std::vector<std::string>(all.end() - 3, all.end()) : all;
    };
    WriteFile("abcd", "not a picture");
    EXPECT_FALSE(Engine().LoadBitmapFile("abcd", bitmap));
    EXPECT_EQ(lastMessage(), (std::vector<std::string>{"qz error, file : ", "abcd", ""}));
    EXPECT_FALSE(Engine().LoadBitmapFile("missing.tga", bitmap));
    EXPECT_EQ(lastMessage(), (std::vector<std::string>{"qz error, file :", "missing.tga", ""}));
}
