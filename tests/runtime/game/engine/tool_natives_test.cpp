// The developer tool natives: programs compiled against the engine's
// natives (and stripped of the editor's debug calls), code added to running
// scripts by class and by name, packed archives with and without a key,
// font files from a system font, the active scene's engine scene saved, TGA
// pictures made by ImageMagick converted to DDS files (one and a folder,
// decoded again by ImageMagick), the names each tool refuses, and the tools
// whose service is missing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "runtime/base/files/big_file.h"
#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/engine_natives_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// The scene kinds' object for a class name: "Game" is the temporary scene
// itself.
NATIVE_OBJECT* MakeListed(const std::string& className, SCRIPTABLE** temporaryScene)
{
    if (className != "Game")
        return nullptr;
    auto* scene = new TEST_SCENE();
    *temporaryScene = scene;
    return scene;
}

} // namespace

class ToolNativesTest : public EngineNativesTest {
protected:
    void TearDown() override
    {
        SetNativeListMaker(nullptr);
        BIG_FILE::CloseAll();
        EngineNativesTest::TearDown();
    }
    std::string ReadFile(const std::string& name) const { return Root().Read(name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Root().File(name)); }
    // What a stream of the program reads at that path (archives first).
    std::string ReadThroughArchives(const char* path)
    {
        IO_FILE file(path, false);
        if (!file.IsOpen())
            return "<missing>";
        std::string bytes(file.GetSize(), '\0');
        if (!bytes.empty() && !file.ReadBlock(bytes.data(), uint32_t(bytes.size())))
            return "<unreadable>";
        return bytes;
    }
};

TEST_F(ToolNativesTest, CompileWritesAProgramThatResolvesTheEnginesNatives)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    WriteFile("tool.logo", "_SetSceneFormat \"Compiled\"\n_Print \"compiled main\"\n");
    ASSERT_TRUE(CallRow("_Compile", {&Text("GameEngine"), &Text("tool.logo"), &Text("tool.bin"), &Boolean(false)}));
    ASSERT_EQ(Result().type, TYPE_BOOLEAN);
    EXPECT_TRUE(Result().GetBoolean());
    const std::string compiled = ReadFile("tool.bin");
    ASSERT_GE(compiled.size(), 4u);
    EXPECT_EQ(compiled.substr(0, 4), "1VMV");
    ASSERT_TRUE(RunMain(compiled, "tool.bin")) << RawOutput();
    EXPECT_EQ(Output().back(), "compiled main");
    EXPECT_TRUE(Engine().sceneFormat.EqualsText("Compiled"));
    // A compiled program cannot be written again: the result says so.
    ASSERT_TRUE(CallRow("_Compile", {&Text("GameEngine"), &Text("tool.bin"), &Text("again.bin"), &Boolean(false)}));
    EXPECT_FALSE(Result().GetBoolean());
}

TEST_F(ToolNativesTest, StrippedProgramsLeaveOutTheEditorsDebugCalls)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    WriteFile("tool.logo", "_SendEditorCommand \"refresh\"\n_Print \"done\"\n");
    ASSERT_TRUE(CallRow("_Compile", {&Text("GameEngine"), &Text("tool.logo"), &Text("kept.bin"), &Boolean(false)}));
    ASSERT_TRUE(CallRow("_Compile", {&Text("GameEngine"), &Text("tool.logo"), &Text("stripped.bin"), &Boolean(true)}));
    EXPECT_LT(ReadFile("stripped.bin").size(), ReadFile("kept.bin").size());
    size_t before = RawOutput().size();
    ASSERT_TRUE(RunMain(ReadFile("kept.bin"), "kept.bin"));
    EXPECT_NE(RawOutput().find("refresh ", before), std::string::npos);
    before = RawOutput().size();
    ASSERT_TRUE(RunMain(ReadFile("stripped.bin"), "stripped.bin"));
    EXPECT_EQ(RawOutput().find("refresh ", before), std::string::npos);
    EXPECT_EQ(Output().back(), "done");
}

TEST_F(ToolNativesTest, CompileRefusesWhatItCannotCompile)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    WriteFile("tool.logo", "_Print 1\n");
    // An unlisted class: no output is made (one made earlier would stay
    // as it was).
    EXPECT_FALSE(CallRow("_Compile", {&Text("Nothing"), &Text("tool.logo"), &Text("a.bin"), &Boolean(false)}));
    EXPECT_FALSE(Exists("a.bin"));
    EXPECT_EQ(Output().back(), "_Compile : no class Nothing");
    // A missing source.
    EXPECT_FALSE(CallRow("_Compile", {&Text("GameEngine"), &Text("none.logo"), &Text("b.bin"), &Boolean(false)}));
    // Names outside the data folder, or too long for the compiler's paths.
    const std::string before = Fingerprint(false);
    EXPECT_FALSE(CallRow("_Compile", {&Text("GameEngine"), &Text("tool.logo"), &Text("../d.bin"), &Boolean(false)}));
    EXPECT_FALSE(CallRow("_Compile", {&Text("GameEngine"), &Text("/tmp/e.logo"), &Text("e.bin"), &Boolean(false)}));
    const std::string longName(256, 'n');
    EXPECT_FALSE(CallRow("_Compile", {&Text("GameEngine"), &Text("tool.logo"), &Text(longName.c_str()), &Boolean(false)}));
    EXPECT_EQ(Output().back(), "_Compile : name refused (longer than 255 characters) : " + longName);
    EXPECT_EQ(Fingerprint(false), before);  // messages only
}

TEST_F(ToolNativesTest, CompileForASceneClassRestartsAnObjectOfThatClass)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    SetNativeListMaker(MakeListed);
    WriteScript("game.logo", "_Print \"scene top\"\n");
    ASSERT_TRUE(CallRow("_Compile", {&Text("Game"), &Text("game.logo"), &Text("game.bin"), &Boolean(false)}));
    EXPECT_TRUE(Result().GetBoolean());
    EXPECT_EQ(ReadFile("game.bin").substr(0, 4), "1VMV");
    EXPECT_EQ(TEST_SCENE::destroyed, 1);  // the temporary scene is gone
    EXPECT_FALSE(CallRow("_Compile", {&Text("Game"), &Text("none.logo"), &Text("none.bin"), &Boolean(false)}));
    EXPECT_EQ(OutputAfter("Script doesn't exist"), (Trace{"deleted none.logo"}));
    EXPECT_EQ(TEST_SCENE::destroyed, 2);
}

TEST_F(ToolNativesTest, ScriptAddAndRunAddsCodeByClassOrByName)
{
    WriteScript("scene.logo", "set who \"scene\"\n");
    WriteFile("add.logo", "_Print \"added\"\n");
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    Scene("Alpha", "scene.logo");
    Scene("Beta", "scene.logo");
    // By class: every process but the caller's (the engine's script).
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"
                        "_ScriptAddAndRun \"all\" \"/add.logo\" true\n"
                        "_ScriptAddAndRun \"TestScene\" \"/add.logo\" true\n"
                        "_ScriptAddAndRun \"Level\" \"/add.logo\" true\n"
                        "_Print \"by name\"\n"
                        "_ScriptAddAndRun \"BETA\" \"add.logo\" false\n"))
        << RawOutput();
    EXPECT_EQ(OutputAfter("main done"),
              (Trace{"Script add and run : all", "added", "Script add and run : all", "added",
                     "Script add and run : TestScene", "added", "Script add and run : TestScene", "added", "by name",
                     "Script add and run : beta", "added"}));
    // By name, the caller's own process is included.
    EXPECT_TRUE(RunMain("to f [ ]\n_ScriptAddAndRun \"MAIN.LOGO\" \"/add.logo\" false\n"));
    EXPECT_EQ(Output().back(), "added");
    // Names outside the project are refused.
    EXPECT_FALSE(CallRow("_ScriptAddAndRun", {&Text("all"), &Text("/../add.logo"), &Boolean(true)}));
    EXPECT_EQ(Output().back(), "_ScriptAddAndRun : name refused (outside the data folder) : ../add.logo");
}

TEST_F(ToolNativesTest, ArchivesAreWrittenFromTheProjectAndMounted)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    std::filesystem::create_directory(Root().File("data"));
    WriteFile("data/a.txt", "alpha");
    WriteFile("data/b.txt", "bravo!");
    ASSERT_TRUE(CallRow("_CreateABigFile", {&Vector({&Text("data/a.txt"), &Text("data/b.txt")}), &Text("pack.zkp")}));
    const std::string archive = ReadFile("pack.zkp");
    ASSERT_GE(archive.size(), 8u);
    EXPECT_EQ(archive.substr(0, 4), "ZKPA");
    std::filesystem::remove_all(Root().File("data"));
    EXPECT_EQ(ReadThroughArchives("data/a.txt"), "<missing>");
    ASSERT_TRUE(CallRow("_OpenABigFile", {&Text("pack.zkp")}));
    EXPECT_EQ(ReadThroughArchives("data/a.txt"), "alpha");
    EXPECT_EQ(ReadThroughArchives("data/b.txt"), "bravo!");
    // Mounted already: true again, still one archive.
    EXPECT_TRUE(CallRow("_OpenABigFile", {&Text("pack.zkp")}));
    EXPECT_EQ(BIG_FILE::GetMountedCount(), 1u);
    // `_CloseABigFile` unmounts it: its members are gone with it; closing
    // it again, or a name never mounted, fails.
    EXPECT_TRUE(CallRow("_CloseABigFile", {&Text("pack.zkp")}));
    EXPECT_EQ(BIG_FILE::GetMountedCount(), 0u);
    EXPECT_EQ(ReadThroughArchives("data/a.txt"), "<missing>");
    EXPECT_FALSE(CallRow("_CloseABigFile", {&Text("pack.zkp")}));
    EXPECT_FALSE(CallRow("_CloseABigFile", {&Text("other.zkp")}));
    EXPECT_EQ(BIG_FILE::GetMountedCount(), 0u);
    // A missing archive fails.
    EXPECT_FALSE(CallRow("_OpenABigFile", {&Text("none.zkp")}));
}

TEST_F(ToolNativesTest, KeyedArchivesNeedTheirKey)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    WriteFile("secret.txt", "the secret");
    SCRIPT_VALUE& key = Vector({&Number(7), &Number(0), &Float(200.9f), &Number(255)});
    ASSERT_TRUE(CallRow("_CreateABigFileWithKey", {&Vector({&Text("secret.txt")}), &Text("keyed.zkp"), &key}));
    const std::string bytes = ReadFile("keyed.zkp");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_NE(bytes.substr(0, 4), "ZKPA");
    // The stored bytes are the plain archive XORed with the key 7 0 200 255.
    const uint8_t plain[4] = {'Z', 'K', 'P', 'A'};
    const uint8_t keyBytes[4] = {7, 0, 200, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(uint8_t(bytes[size_t(i)]), uint8_t(plain[i] ^ keyBytes[i])) << i;
    EXPECT_FALSE(CallRow("_OpenABigFile", {&Text("keyed.zkp")}));
    EXPECT_FALSE(CallRow("_OpenABigFileWithKey", {&Text("keyed.zkp"), &Vector({&Number(7), &Number(1)})}));
    std::filesystem::remove(Root().File("secret.txt"));
    ASSERT_TRUE(CallRow("_OpenABigFileWithKey", {&Text("keyed.zkp"), &key}));
    EXPECT_EQ(ReadThroughArchives("secret.txt"), "the secret");
    // An empty key writes a plain archive.
    WriteFile("plain.txt", "plain");
    ASSERT_TRUE(CallRow("_CreateABigFileWithKey", {&Vector({&Text("plain.txt")}), &Text("plain.zkp"), &Vector()}));
    EXPECT_EQ(ReadFile("plain.zkp").substr(0, 4), "ZKPA");
}

TEST_F(ToolNativesTest, ArchiveNativesRefuseBadKeysAndNames)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    WriteFile("a.txt", "a");
    struct CASE {
        const char* what;
        std::vector<SCRIPT_VALUE*> arguments;
        const char* row;
        const char* message;  // the last output line, or null for none
    };
    const CASE cases[] = {
        {"key 256", {&Vector({&Text("a.txt")}), &Text("k.zkp"), &Vector({&Number(256)})}, "_CreateABigFileWithKey",
         "key values only between 0 and 256"},
        {"key -1", {&Vector({&Text("a.txt")}), &Text("k.zkp"), &Vector({&Number(-1)})}, "_CreateABigFileWithKey",
         "key values only between 0 and 256"},
        {"key text", {&Text("k.zkp"), &Vector({&Text("1")})}, "_OpenABigFileWithKey",
         "key values only between 0 and 256"},
        {"member not a text", {&Vector({&Number(1)}), &Text("k.zkp")}, "_CreateABigFile", nullptr},
        {"member outside", {&Vector({&Text("../a.txt")}), &Text("k.zkp")}, "_CreateABigFile",
         "_CreateABigFile : name refused (outside the data folder) : ../a.txt"},
        {"archive outside", {&Vector({&Text("a.txt")}), &Text("/tmp/k.zkp")}, "_CreateABigFile",
         "_CreateABigFile : name refused (outside the data folder) : /tmp/k.zkp"},
        {"mount outside", {&Text("../k.zkp")}, "_OpenABigFile",
         "_OpenABigFile : name refused (outside the data folder) : ../k.zkp"},
        {"list for the files", {&List({&Text("a.txt")}), &Text("k.zkp")}, "_CreateABigFile", nullptr},
        {"list for the key", {&Text("k.zkp"), &List({&Number(1)})}, "_OpenABigFileWithKey", nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Fingerprint(false);
        const size_t entries = Output().size();
        EXPECT_FALSE(CallRow(c.row, c.arguments));
        EXPECT_EQ(Fingerprint(false), before);
        if (c.message)
            EXPECT_EQ(Output().back(), c.message);
        else
            EXPECT_EQ(Output().size(), entries);
    }
    // A member that cannot be read: nothing is written, the row says so
    // and succeeds.
    ASSERT_TRUE(CallRow("_CreateABigFile", {&Vector({&Text("a.txt"), &Text("gone.txt")}), &Text("k.zkp")}));
    EXPECT_FALSE(Exists("k.zkp"));
    EXPECT_EQ(Output().back(), "_CreateABigFile : the archive was not written : k.zkp");
}

TEST_F(ToolNativesTest, SnapActiveSceneSavesItsEngineScene)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    EXPECT_FALSE(CallRow("_SnapActiveScene", {&Text("snap.qz")}));  // no active scene
    TEST_SCENE* scene = Scene("Snapped", nullptr);
    Engine().activeScene = scene;
    ASSERT_TRUE(CallRow("_SnapActiveScene", {&Text("snap.qz")}));
    qzcReference* loaded = qzLoad(Root().File("snap.qz").c_str(), nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(qzIsKindOf(loaded->Class(), qzCLASS_Scene));
    EXPECT_STREQ(static_cast<qzcScene*>(loaded)->GetName(), "Snapped");
    loaded->Release();
    EXPECT_FALSE(CallRow("_SnapActiveScene", {&Text("../snap.qz")}));
    EXPECT_FALSE(CallRow("_SnapActiveScene", {&Text("missing/snap.qz")}));
    EXPECT_EQ(Output().back(), "_SnapActiveScene : cannot write missing/snap.qz");
}

TEST_F(ToolNativesTest, CreateFontWritesAFontOfTwoHalves)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(StartRenderer());
    std::filesystem::create_directory(Root().File("EXTDatasFont"));
    SCRIPT_VALUE& request = List({&Text("cyrillic.fnt"), &Text("DejaVu Sans"), &Number(14), &Number(0x400),
                                  &Boolean(true), &Boolean(false)});
    ASSERT_TRUE(CallRow("_CreateFont", {&request})) << RawOutput();
    Trace messages;
    for (const std::string& entry : OutputAfter("Create font DejaVu Sans"))
        if (entry.rfind("QZ ", 0) != 0)  // the engine library's own log
            messages.push_back(entry);
    EXPECT_EQ(messages, (Trace{"Save font", "End create font"}));
    qzcReference* loaded = qzLoad(Root().File("EXTDatasFont/cyrillic.fnt").c_str(), nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(qzIsKindOf(loaded->Class(), qzcTextureFont::StaticClass()->id));
    const qztArray<uint16_t> charset = static_cast<qzcTextureFont*>(loaded)->GetCharset();
    // 0 to 127, then U+0400 to U+047F: 256 codes, no code 128 to 255.
    ASSERT_EQ(charset.size(), 256);
    std::vector<uint16_t> codes(charset.begin(), charset.end());
    std::sort(codes.begin(), codes.end());
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(codes[size_t(i)], i);
        EXPECT_EQ(codes[size_t(128 + i)], 0x400 + i);
    }
    loaded->Release();
    // A seventh item must be a number; base codes must keep 16 bits.
    EXPECT_FALSE(CallRow("_CreateFont", {&List({&Text("x.fnt"), &Text("DejaVu Sans"), &Number(14), &Number(0),
                                                &Boolean(false), &Boolean(false), &Text("7")})}));
    EXPECT_FALSE(CallRow("_CreateFont", {&List({&Text("x.fnt"), &Text("DejaVu Sans"), &Number(14), &Number(0xFF81),
                                                &Boolean(false), &Boolean(false)})}));
    EXPECT_EQ(Output().back(), "_CreateFont : base code 65409 out of range (0 to 65408)");
    EXPECT_FALSE(CallRow("_CreateFont", {&List({&Text("x.fnt"), &Text("DejaVu Sans"), &Number(14)})}));
    EXPECT_FALSE(Exists("EXTDatasFont/x.fnt"));
}

TEST_F(ToolNativesTest, PffEncodeWritesAVideoOfTheFramesAndSounds)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    std::filesystem::create_directories(Root().File("frames"));
    ASSERT_EQ(std::system(("convert -size 16x8 xc:red -define dds:compression=dxt1 -define dds:mipmaps=0 " +
                           Root().File("frames/a.dds") + " && cp " + Root().File("frames/a.dds") + " " +
                           Root().File("frames/b.dds") + " && sox -n -r 8000 -c 1 -b 16 " + Root().File("t.wav") +
                           " synth 0.1 sine 440")
                              .c_str()),
              0);
    ASSERT_TRUE(CallRow("_PFFEncode", {&List({&Text("VIDEO_DDS"), &Text("frames")}),
                                       &List({&List({&Text("SOUND_WAV"), &Text("FR"), &Text("t.wav")})}),
                                       &List({&Text("EN")}), &List({&Text("out.pff"), &Number(25)})}));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    const std::string file = Root().Read("out.pff");
    const std::string header("PFF0.0\0VIDEO_DDS\0SOUND_WAV\0FR\0ENDHEADER\0FRAME\0", 45);
    ASSERT_EQ(file.substr(0, header.size()), header);
    // The second frame's time: one frame of 25 a second.
    const size_t second = file.find(std::string("ENDFRAME\0FRAME\0", 15)) + 15;
    double time;
    std::memcpy(&time, file.data() + second + 4, 8);
    EXPECT_DOUBLE_EQ(time, double(1.0f / 25.0f));
    EXPECT_EQ(file.substr(file.size() - 8), std::string("ENDFILE\0", 8));

    // What would make a file without frames is refused before any file is
    // made, with a line naming the argument: the row has no result to say it.
    struct REFUSED {
        const char* kind;
        const char* folder;
        float rate;
        const char* said;  // the start of the line
    };
    const REFUSED refusals[] = {
        {"VIDEO_DDS", "frames", 0, "_PFFEncode : the rate"},
        {"VIDEO_DDS", "frames", -5, "_PFFEncode : the rate"},
        {"VIDEO_MPEG", "frames", 25, "_PFFEncode : unknown video kind \"VIDEO_MPEG\""},
        {"VIDEO_DDS", "no-frames", 25, "_PFFEncode : no frame folder \"no-frames\""},
        {"", "", 25, "_PFFEncode : nothing to encode"},
    };
    for (const REFUSED& r : refusals) {
        EXPECT_FALSE(CallRow("_PFFEncode", {&List({&Text(r.kind), &Text(r.folder)}), &List(), &List(),
                                            &List({&Text("refused.pff"), &Number(r.rate)})}))
            << r.said;
        EXPECT_EQ(Output().back().rfind(r.said, 0), 0u) << Output().back();
        EXPECT_FALSE(Exists("refused.pff")) << r.said;
    }
    // No video kind: sound only, whatever the folder.
    ASSERT_TRUE(CallRow("_PFFEncode", {&List({&Text(""), &Text("")}),
                                       &List({&List({&Text("SOUND_WAV"), &Text("FR"), &Text("t.wav")})}), &List(),
                                       &List({&Text("sound.pff"), &Number(25)})}));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    const std::string soundHeader("PFF0.0\0SOUND_WAV\0FR\0ENDHEADER\0", 30);
    EXPECT_EQ(Root().Read("sound.pff").substr(0, soundHeader.size()), soundHeader);
    // Names outside the data folder and items of the wrong type fail the
    // native.
    EXPECT_FALSE(CallRow("_PFFEncode", {&List({&Text("VIDEO_DDS"), &Text("frames")}), &List(), &List(),
                                        &List({&Text("../out.pff"), &Number(25)})}));
    EXPECT_EQ(Output().back().rfind("_PFFEncode : name refused", 0), 0u) << Output().back();
    EXPECT_FALSE(CallRow("_PFFEncode", {&List({&Text("VIDEO_DDS"), &Text("frames")}),
                                        &List({&List({&Text("SOUND_WAV"), &Text("FR"), &Text("/etc/t.wav")})}),
                                        &List(), &List({&Text("out2.pff"), &Number(25)})}));
    EXPECT_FALSE(Exists("out2.pff"));
    EXPECT_FALSE(CallRow("_PFFEncode", {&List({&Text("VIDEO_DDS")}), &List(), &List(),
                                        &List({&Text("out3.pff"), &Number(25)})}));
    EXPECT_FALSE(CallRow("_PFFEncode", {&List({&Text("VIDEO_DDS"), &Text("frames")}), &List({&Text("t.wav")}),
                                        &List(), &List({&Text("out3.pff"), &Number(25)})}));
    EXPECT_FALSE(CallRow("_PFFEncode", {&List(), &List(), &List(), &List()}));
    EXPECT_FALSE(Exists("out3.pff"));
}

// TGA pictures made by ImageMagick in "pics": two gradients (24 bits
// stored, 32 bits run-length), a 16-bit picture the reader refuses, one of
// 6 x 8 pixels the encoder refuses, and a file of another kind.
class TgaToDdsTest : public ToolNativesTest {
protected:
    void SetUp() override
    {
        ToolNativesTest::SetUp();
        std::filesystem::create_directories(Root().File("pics"));
        std::filesystem::create_directories(Root().File("out"));
        const std::string pics = Root().File("pics") + "/";
        ASSERT_EQ(std::system(("convert -size 16x8 gradient:'#203040-#e0c0a0' -type TrueColor " + pics + "a.tga")
                                  .c_str()), 0);
        ASSERT_EQ(std::system(("convert -size 8x12 radial-gradient:'#ff8000-#0040ff' -alpha set -type "
                               "TrueColorAlpha -compress RLE " + pics + "b.tga").c_str()), 0);
        ASSERT_EQ(std::system(("convert -size 8x8 xc:red -depth 5 " + pics + "bad16.tga").c_str()), 0);
        ASSERT_EQ(std::system(("convert -size 6x8 xc:blue -type TrueColor " + pics + "odd.tga").c_str()), 0);
        WriteFile("pics/notes.txt", "not a picture");
    }
    // PSNR of a DDS file against its TGA source, both decoded by
    // ImageMagick.
    double Psnr(const std::string& tga, const std::string& dds)
    {
        const std::string a = Root().File(tga), b = Root().File(dds);
        EXPECT_EQ(std::system(("convert " + a + " -auto-orient -depth 8 rgb:" + a + ".rgb").c_str()), 0);
        EXPECT_EQ(std::system(("convert " + b + " -depth 8 rgb:" + b + ".rgb").c_str()), 0);
        const std::string x = ReadFile(tga + ".rgb"), y = ReadFile(dds + ".rgb");
        EXPECT_EQ(x.size(), y.size());
        double squares = 0;
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
            const double d = double(uint8_t(x[i])) - double(uint8_t(y[i]));
            squares += d * d;
        }
        return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(x.size()) / squares);
    }
};

TEST_F(TgaToDdsTest, AScriptConvertsAFolderOfPicturesWithOrWithoutItsSeparator)
{
    ASSERT_TRUE(RunMain("_Print \"start\"\n_TGADirToDDS \"pics\" \"out\"\n")) << RawOutput();
    const std::vector<std::string> expected = {
        "Encode:out/a.tga.dds", "Encode:out/b.tga.dds", "c'est du 16 bits..",
        "_TGADirToDDS: cannot read the picture \"pics/bad16.tga\"",
        "dimension non multiple de 4, pas de conversion DDS!",
        "_TGADirToDDS: cannot write \"out/odd.tga.dds\" (it is 6 x 8 pixels, not whole blocks of 4 x 4)"};
    EXPECT_EQ(OutputAfter("start"), expected);
    // The bounds: a soft gradient, and a small radial one whose hue turns
    // within every block (ImageMagick's own DXT1 writer reaches 29.5 dB).
    for (const auto& [name, width, height, bound] :
         {std::tuple<const char*, size_t, size_t, double>{"a", 16, 8, 38.0}, {"b", 8, 12, 27.0}}) {
        const std::string dds = std::string("out/") + name + ".tga.dds";
        const std::string bytes = ReadFile(dds);
        ASSERT_EQ(bytes.size(), 128 + width * height / 2) << dds;
        EXPECT_EQ(bytes.substr(84, 4), "DXT1");
        EXPECT_GT(Psnr(std::string("pics/") + name + ".tga", dds), bound) << dds;
    }
    EXPECT_FALSE(Exists("out/bad16.tga.dds"));
    EXPECT_FALSE(Exists("out/odd.tga.dds"));
    EXPECT_FALSE(Exists("out/notes.txt.dds"));
    // With the separators given the files are the same.
    std::filesystem::create_directories(Root().File("again"));
    ASSERT_TRUE(RunMain("_Print \"again\"\n_TGADirToDDS \"pics/\" \"again/\"\n")) << RawOutput();
    EXPECT_EQ(OutputAfter("again").front(), "Encode:again/a.tga.dds");
    EXPECT_EQ(ReadFile("again/a.tga.dds"), ReadFile("out/a.tga.dds"));
    EXPECT_EQ(ReadFile("again/b.tga.dds"), ReadFile("out/b.tga.dds"));
}

TEST_F(TgaToDdsTest, EachFailureHasItsMessage)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    // Pictures of no pixels: an 18-byte header, true colour of 24 bits.
    for (const auto& [name, width, height] : {std::tuple<const char*, int, int>{"pics/wide0.tga", 0, 8},
                                              {"pics/high0.tga", 8, 0}}) {
        std::string header(18, '\0');
        header[2] = 2;
        header[12] = char(width);
        header[14] = char(height);
        header[16] = 24;
        WriteFile(name, header);
    }
    std::filesystem::create_directories(Root().File("taken.dds"));
    struct {
        const char* native;
        const char *input, *output;
        bool result;
        const char* message;  // the last entry of the output
        const char* written;  // a file that must exist afterwards, or null
    } const cases[] = {
        {"_TGAFileToDDS", "pics/none.tga", "x.dds", false, "Invalid file!\npics/none.tga", nullptr},
        {"_TGAFileToDDS", "pics/a.tga", "nowhere/x.dds", false,
         "_TGAFileToDDS: cannot write \"nowhere/x.dds\" (No such file or directory)", nullptr},
        {"_TGAFileToDDS", "pics/bad16.tga", "x.dds", false, "_TGAFileToDDS: cannot read the picture \"pics/bad16.tga\"",
         nullptr},
        {"_TGAFileToDDS", "pics/notes.txt", "x.dds", false,
         "_TGAFileToDDS: cannot read the picture \"pics/notes.txt\"", nullptr},
        {"_TGAFileToDDS", "pics/wide0.tga", "x.dds", false,
         "_TGAFileToDDS: cannot read the picture \"pics/wide0.tga\" (it is 0 x 8 pixels)", nullptr},
        {"_TGAFileToDDS", "pics/high0.tga", "x.dds", false,
         "_TGAFileToDDS: cannot read the picture \"pics/high0.tga\" (it is 8 x 0 pixels)", nullptr},
        {"_TGAFileToDDS", "pics/odd.tga", "x.dds", false,
         "_TGAFileToDDS: cannot write \"x.dds\" (it is 6 x 8 pixels, not whole blocks of 4 x 4)", nullptr},
        // A folder stands where the file would go: the system's reason.
        {"_TGAFileToDDS", "pics/a.tga", "taken.dds", false,
         "_TGAFileToDDS: cannot write \"taken.dds\" (Is a directory)", nullptr},
        {"_TGAFileToDDS", "pics/a.tga", "x.dds", true, "x.dds encod\xE9 correctement", "x.dds"},
        {"_TGADirToDDS", "pics", "nowhere", false,
         "_TGADirToDDS: cannot write \"nowhere/a.tga.dds\" (No such file or directory)", nullptr},
        {"_TGADirToDDS", "out", "out", true, "mark", nullptr},  // no pictures there
        {"_TGADirToDDS", "missing", "out", false,
         "_TGADirToDDS: cannot read the folder \"missing\" (No such file or directory)", nullptr},
        {"_TGAFileToDDS", "../a.tga", "x.dds", false, nullptr, nullptr},
        {"_TGADirToDDS", "pics", "/tmp", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.native) + " " + c.input + " " + c.output);
        std::filesystem::remove(Root().File("x.dds"));
        DebugPrint("mark");
        EXPECT_EQ(CallRow(c.native, {&Text(c.input), &Text(c.output)}), c.result);
        if (c.message)
            EXPECT_EQ(Output().back(), c.message);
        else  // a name outside the data folder, refused as such
            EXPECT_NE(Output().back().find("name refused"), std::string::npos) << Output().back();
        EXPECT_EQ(Exists("x.dds"), c.written != nullptr);
    }
    // The accent is the single byte 0xE9, and the line ends as given.
    EXPECT_NE(RawOutput().find("x.dds encod\xE9 correctement\n*\\"), std::string::npos);
    EXPECT_NE(RawOutput().find("Invalid file!\npics/none.tga\n*\\"), std::string::npos);
    // An output that cannot be created is said so, then why.
    EXPECT_NE(RawOutput().find("Invalid file!\nnowhere/x.dds\n*\\"), std::string::npos);
}
