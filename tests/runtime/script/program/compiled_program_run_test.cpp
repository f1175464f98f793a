// Compiled scripts of a scene's level, object and dialogue in a game
// run by the real program zant: written by `_Compile` in a first run, they
// run in a second; damaged (by code, from what `_Compile` wrote), each is
// refused with one log line naming its file and what is wrong, the scene
// goes on as for a missing script, and the game ends normally.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/program_format.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

const char* const kMain = R"(_SetRenderer -1
_SetRuntime true false 320 240
set ticks 0
to watch [
  set ticks ticks + 1
  if ticks = 1 [ _CreateScene "S" "s.logo" ]
]
_SetOnFrame @watch
)";

const char* const kCompiling = R"(_Compile "Level" "l.logo" "l.bin" false
_Compile "Object" "o.logo" "o.bin" false
_Compile "Dialog" "x.logo" "x.bin" false
_Print "scene: compiled"
_Quit
)";

// Each script is made at a frame of its own: a refused one fails its
// native as a missing one does, which ends that frame's run.
const char* const kPlaying = R"(set k 0
to frame [
  set k k + 1
  if k = 2 [ _CreateLevel "l.bin" ]
  if k = 3 [ _CreateObject "o.bin" ]
  if k = 4 [ _CreateDialog "x.bin" ]
  if k = 6 [ _Print "scene: goes on" _Quit ]
]
_SetOnFrame @frame
)";

// The compiled program in `bytes` with its code changed by `change`.
template <class CHANGE>
std::string WithCode(const std::string& bytes, CHANGE change)
{
    PROGRAM_IMAGE image;
    std::string error;
    EXPECT_TRUE(ReadProgramImage(reinterpret_cast<const uint8_t*>(bytes.data()) + 4, uint32_t(bytes.size() - 4),
                                 true, image, error))
        << error;
    change(image.code);
    IO_MEM io;
    EXPECT_TRUE(WriteProgramImage(io, image));
    return std::string(reinterpret_cast<const char*>(io.GetData()), io.GetSize());
}

// The offset of the first instruction with this opcode (the code decoded
// from its start), or the code size.
uint32_t First(const std::vector<uint8_t>& code, uint8_t opcode)
{
    for (uint32_t pc = 0; pc < code.size(); pc += InstructionLength(code.data(), uint32_t(code.size()), pc))
        if (code[pc] == opcode)
            return pc;
    return uint32_t(code.size());
}

class CompiledProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.Write("Main.logo", kMain);
        game.Write("l.logo", "_Print \"level: ran\"\n");
        game.Write("o.logo", "_Print \"object: ran\"\n");
        game.Write("x.logo", "_Print \"dialog: ran\"\n");
    }
    // Runs the game with this scene script; it must end normally.
    std::vector<std::string> Run(const char* scene)
    {
        game.Write("s.logo", scene);
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        EXPECT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError << log;
        return LogEntries(log);
    }
    static bool Has(const std::vector<std::string>& log, const std::string& entry)
    {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    // The entries that refuse a file whose name ends in `file`.
    static std::vector<std::string> Refusals(const std::vector<std::string>& log, const std::string& file)
    {
        std::vector<std::string> found;
        for (const std::string& entry : log)
            if (entry.rfind("Script file refused: ", 0) == 0 && entry.find("/" + file + ": ") != std::string::npos)
                found.push_back(entry);
        return found;
    }
    TempDir game;
};

}  // namespace

TEST_F(CompiledProgramRunTest, DamagedCompiledScriptsAreRefusedWithALineAndTheGameGoesOn)
{
    std::vector<std::string> log = Run(kCompiling);
    ASSERT_TRUE(Has(log, "scene: compiled")) << ::testing::PrintToString(log);
    for (const char* file : {"l.bin", "o.bin", "x.bin"})
        ASSERT_EQ(game.Read(file).substr(0, 4), "1VMV") << file;

    // As written, the three run.
    log = Run(kPlaying);
    for (const char* ran : {"level: ran", "object: ran", "dialog: ran", "scene: goes on"})
        EXPECT_TRUE(Has(log, ran)) << ran << ::testing::PrintToString(log);

    struct CASE {
        const char* file;
        std::string bytes;
        const char* reason;
    };
    const std::string level = game.Read("l.bin");
    const CASE cases[] = {
        // Cut inside its code (the file ends with the code: no globals).
        {"l.bin", level.substr(0, level.size() - 2), "compiled program has an impossible code size count"},
        // Its native call through a table the object has not.
        {"o.bin", WithCode(game.Read("o.bin"), [](std::vector<uint8_t>& code) {
             code[First(code, OP_CallNative) + 1] = 250;
         }),
         "compiled program: native table 250 outside the "},
        // Its last Rts gone: the top level runs off the end of the code.
        {"x.bin", WithCode(game.Read("x.bin"), [](std::vector<uint8_t>& code) { code.back() = OP_Breakpoint; }),
         "compiled program: path runs past the end of the code at offset "},
    };
    for (const CASE& c : cases)
        game.Write(c.file, c.bytes);
    log = Run(kPlaying);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::string> refusals = Refusals(log, c.file);
        ASSERT_EQ(refusals.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_NE(refusals[0].find(c.reason), std::string::npos) << refusals[0];
    }
    for (const char* ran : {"level: ran", "object: ran", "dialog: ran"})
        EXPECT_FALSE(Has(log, ran)) << ran;
    EXPECT_TRUE(Has(log, "scene: goes on")) << ::testing::PrintToString(log);
}
