// The "GameEngine" native table against the list written from the table's
// documentation: every row's name, required argument count, argument types,
// result type and result class, in order (compiled programs store row
// numbers); the registration of the engine's native classes; and argument
// checking as a table: for every row, each required argument of a wrong
// kind, and a compiled program naming fewer arguments than the row
// requires, fail before anything changes.
#include <cstring>

#include "runtime/services/input/pad.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/services/values/value_natives.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/engine_natives_fixture.h"

namespace {

// Types as the table's documentation writes them.
constexpr uint32_t S = TYPE_STRING, N = TYPE_NUMERIC, B = TYPE_BOOLEAN, L = TYPE_LIST, F = TYPE_FUNCTION,
                   O = TYPE_OBJECT, P = TYPE_PROCESSID, U = TYPE_UNKNOWN, X = TYPE_NONE;

struct DOCUMENTED_ROW {
    const char* name;
    uint32_t required;
    uint32_t types[4];
    uint32_t result;
    const char* resultClass;
};

// Rows 0 to 61, in order.
const DOCUMENTED_ROW kDocumented[] = {
    {"_CreateScene", 2, {S, S}, P, "Scene"},
    {"_RemoveScene", 1, {S}, X, ""},
    {"_SetActiveScene", 1, {S}, X, ""},
    {"_ResetScene", 1, {S}, P, ""},
    {"_SetCursor", 4, {B, N, N, N}, X, ""},
    {"_SetCursorDelta", 3, {N, N, N}, X, ""},
    {"_Reset", 0, {}, X, ""},
    {"_SetScriptDirectory", 1, {S}, X, ""},
    {"_SetRuntime", 4, {B, B, N, N}, X, ""},
    {"_Software", 0, {}, X, ""},
    {"_SetConstantTime", 1, {B}, X, ""},
    {"_CreateFont", 1, {L}, X, ""},
    {"_Render", 1, {B}, X, ""},
    {"_Simulate", 1, {B}, X, ""},
    {"_SnapActiveScene", 1, {S}, X, ""},
    {"_NoKeyQuit", 0, {}, X, ""},
    {"_NoSound", 0, {}, X, ""},
    {"_ListFunctionOf", 1, {S}, X, ""},
    {"_Wait", 1, {N}, X, ""},
    {"_OldSchoolRenderer", 0, {}, X, ""},
    {"_DirectxShaderRenderer", 0, {}, X, ""},
    {"_SetSceneFormat", 1, {S}, X, ""},
    {"_PlaySound", 3, {S, B, N}, X, ""},
    {"_SetTitle", 1, {S}, X, ""},
    {"_SetWhatOnError", 1, {N}, X, ""},
    {"_SendEditorCommand", 1, {S}, X, ""},
    {"_GetProfilerResult", 0, {}, X, ""},
    {"_CreateUserWindow", 0, {}, X, ""},
    {"_Compile", 4, {S, S, S, B}, B, ""},
    {"_SetQZOptions", 1, {L}, X, ""},
    {"_SetRenderer", 1, {N}, X, ""},
    {"_ScriptAddAndRun", 3, {S, S, B}, X, ""},
    {"_SetOnLoadCallback", 1, {F}, X, ""},
    {"_CreateSceneCinematic", 2, {S, S}, P, "SceneCinematic"},
    {"_PurgeTextures", 0, {}, X, ""},
    {"_QZMsg", 1, {B}, X, ""},
    {"_ZANTMsg", 1, {B}, X, ""},
    {"_GetCursorPos", 0, {}, L, ""},
    {"_SetCursorPos", 2, {N, N}, X, ""},
    {"_CreateABigFile", 2, {O, S}, X, ""},
    {"_OpenABigFile", 1, {S}, X, ""},
    {"_CloseABigFile", 1, {S}, X, ""},
    {"_CreateABigFileWithKey", 3, {O, S, L}, X, ""},
    {"_OpenABigFileWithKey", 2, {S, L}, X, ""},
    {"_StopAllSounds", 0, {}, X, ""},
    {"_SetTimeFunction", 1, {F}, X, ""},
    {"_NoTimeFunction", 0, {}, X, ""},
    {"_IsSceneExist", 1, {S}, B, ""},
    {"_GetSceneProcessID", 1, {S}, P, ""},
    {"_GetSettingsDictionnary", 0, {}, O, "Dictionnary"},
    {"_SetSettingsDictionnary", 1, {O}, X, ""},
    {"_ZANTDebug", 1, {B}, X, ""},
    {"_PostSaveData", 2, {S, U}, X, ""},
    {"_TGADirToDDS", 2, {S, S}, X, ""},
    {"_TGAFileToDDS", 2, {S, S}, X, ""},
    {"_PFFEncode", 4, {L, L, L, L}, X, ""},
    {"_IsZANTDebug", 0, {}, B, ""},
    {"_IsConstantTime", 0, {}, B, ""},
    {"_SetSoundPausedAll", 1, {B}, X, ""},
    {"_SetGlobalTimeRatio", 1, {N}, X, ""},
    {"_WaitEditorResult", 1, {N}, U, ""},
    {"_DeferredRenderer", 0, {}, X, ""},
};

// What each argument of a row accepts (the declared type, except where the
// native needs an object of a class the declaration does not say): S text,
// N number, B boolean, L list, F function, V a "Vector", D a "Dictionnary",
// U anything. Rows without arguments, and `_SetOnLoadCallback` (any value
// that is no function leaves no callback), take every value.
struct ACCEPTED {
    const char* name;
    const char* arguments;
};

const ACCEPTED kAccepted[] = {
    {"_CreateScene", "SS"},         {"_RemoveScene", "S"},           {"_SetActiveScene", "S"},
    {"_ResetScene", "S"},           {"_SetCursor", "BNNN"},          {"_SetCursorDelta", "NNN"},
    {"_SetScriptDirectory", "S"},   {"_SetRuntime", "BBNN"},         {"_SetConstantTime", "B"},
    {"_CreateFont", "L"},           {"_Render", "B"},                {"_Simulate", "B"},
    {"_SnapActiveScene", "S"},      {"_ListFunctionOf", "S"},        {"_Wait", "N"},
    {"_SetSceneFormat", "S"},       {"_PlaySound", "SBN"},           {"_SetTitle", "S"},
    {"_SetWhatOnError", "N"},       {"_SendEditorCommand", "S"},     {"_Compile", "SSSB"},
    {"_SetQZOptions", "L"},         {"_SetRenderer", "N"},           {"_ScriptAddAndRun", "SSB"},
    {"_SetOnLoadCallback", "U"},    {"_CreateSceneCinematic", "SS"}, {"_QZMsg", "B"},
    {"_ZANTMsg", "B"},              {"_SetCursorPos", "NN"},         {"_CreateABigFile", "VS"},
    {"_OpenABigFile", "S"},         {"_CloseABigFile", "S"},         {"_CreateABigFileWithKey", "VSV"},
    {"_OpenABigFileWithKey", "SV"}, {"_SetTimeFunction", "F"},       {"_IsSceneExist", "S"},
    {"_GetSceneProcessID", "S"},    {"_SetSettingsDictionnary", "D"}, {"_ZANTDebug", "B"},
    {"_PostSaveData", "SU"},        {"_TGADirToDDS", "SS"},          {"_TGAFileToDDS", "SS"},
    {"_PFFEncode", "LLLL"},         {"_SetSoundPausedAll", "B"},     {"_SetGlobalTimeRatio", "N"},
    {"_WaitEditorResult", "N"},
};

// The kinds of value a script may pass, with the letters that accept each.
struct KIND {
    const char* what;
    const char* acceptedBy;
};

const KIND kKinds[] = {
    {"unset", "U"},   {"nil", "U"},       {"boolean", "BU"},         {"integer", "NU"},
    {"float", "NU"},  {"text", "SU"},     {"list", "LU"},            {"function", "FU"},
    {"process", "U"}, {"vector", "VU"},   {"dictionary", "DU"},      {"point", "U"},
};

} // namespace

class GameEngineTableTest : public EngineNativesTest {
protected:
    SCRIPT_VALUE& ValueOf(const std::string& kind)
    {
        if (kind == "unset")
            return Unset();
        if (kind == "nil")
            return Nil();
        if (kind == "boolean")
            return Boolean(true);
        if (kind == "integer")
            return Number(2);
        if (kind == "float")
            return Float(2.5f);
        if (kind == "text")
            return Text("x");
        if (kind == "list")
            return List({&Number(1)});
        if (kind == "function")
            return Function("f");
        if (kind == "process")
            return Process();
        if (kind == "vector")
            return Vector({&Text("a")});
        if (kind == "dictionary")
            return Dictionary();
        return Point();
    }
    // A value the argument accepts.
    SCRIPT_VALUE& Accepted(char letter)
    {
        switch (letter) {
        case 'S': return Text("x");
        case 'N': return Number(1);
        case 'B': return Boolean(false);
        case 'L': return List();
        case 'F': return Function("f");
        case 'V': return Vector();
        case 'D': return Dictionary();
        default: return Number(0);
        }
    }
};

TEST_F(GameEngineTableTest, RowsStandInTheDocumentedOrder)
{
    size_t count = 0;
    while (GameEngineNatives[count].name)
        ++count;
    ASSERT_EQ(count, std::size(kDocumented));
    for (size_t i = 0; i < count; ++i) {
        const NATIVE_ROW& row = GameEngineNatives[i];
        const DOCUMENTED_ROW& expected = kDocumented[i];
        SCOPED_TRACE(std::to_string(i) + " " + expected.name);
        EXPECT_STREQ(row.name, expected.name);
        EXPECT_EQ(row.required, expected.required);
        for (uint32_t a = 0; a < expected.required; ++a)
            EXPECT_EQ(row.types[a], expected.types[a]) << "argument " << a;
        EXPECT_EQ(row.result, expected.result);
        EXPECT_STREQ(row.extra, expected.resultClass);
        EXPECT_NE(row.function, nullptr);
        ASSERT_NE(row.help, nullptr);
        // Help texts open with a category label ("Scene.", "QZ." ...).
        const std::string help = row.help;
        EXPECT_NE(help.find('.'), std::string::npos) << help;
        // Only a row without a result may be left out of stripped programs.
        if (help.rfind("Debug", 0) == 0) {
            EXPECT_EQ(row.result, X) << help;
        }
    }
    EXPECT_EQ(GameEngineNatives[count].function, nullptr);
}

TEST_F(GameEngineTableTest, HelpTextsWorthKeepingAreKept)
{
    EXPECT_STREQ(Row("_SetQZOptions").help,
                 "QZ. 3d engine options :\n1. shadowmapsize value (value from 0 to 2n)\n2. antialias value (value "
                 "from 0 to 16)\n3. anisotropic value (value from 0 to 16)\n");
    EXPECT_STREQ(Row("_SetRenderer").help, "QZ. Select renderer : 0 None, 1 : Oldschool, 2 : Shader, 3 : Deferred");
    EXPECT_STREQ(Row("_SetRuntime").help,
                 "GameEngine. Choose runtime or edit mode...and fullscreen or windowed and resolution...");
    EXPECT_STREQ(Row("_SetCursor").help, "Cursor. DEPRECIATE");
    EXPECT_STREQ(Row("_SetCursorDelta").help, "Cursor. DEPRECIATE");
    const std::string pff = Row("_PFFEncode").help;
    EXPECT_EQ(pff.rfind("PFF.", 0), 0u);
    for (const char* word : {"VIDEO_DDS", "SOUND_WAV", "EN", "FR"})
        EXPECT_NE(pff.find(word), std::string::npos) << word;
    // `_CloseABigFile` has a function of its own: it unmounts.
    EXPECT_NE(Row("_CloseABigFile").function, Row("_OpenABigFile").function);
}

TEST_F(GameEngineTableTest, TheEngineRegistersItsTableThenThePadAndValueClasses)
{
    NATIVE_FUNCTION_ARRAY natives;
    Engine().RegisterNatives(natives);
    NATIVE_FUNCTION_ARRAY core;
    static_cast<SCRIPTABLE&>(Engine()).SCRIPTABLE::RegisterNatives(core);
    ASSERT_EQ(natives.size(), core.size() + 7);
    for (size_t i = 0; i < core.size(); ++i)
        EXPECT_STREQ(natives[i]->name, core[i]->name);
    const NATIVE_FUNCTION& engine = *natives[core.size()];
    EXPECT_STREQ(engine.name, "GameEngine");
    EXPECT_EQ(engine.table, GameEngineNatives);
    EXPECT_EQ(engine.self, &Engine());
    EXPECT_EQ(engine.create, nullptr);
    EXPECT_EQ(engine.itemTypes, nullptr);
    EXPECT_EQ(engine.iterable, 0);
    const char* const classes[] = {"PadControl", "Point3", "Point2", "Matrix3x4", "Quaternion", "Plane"};
    for (size_t i = 0; i < 6; ++i) {
        const NATIVE_FUNCTION* descriptor = natives[core.size() + 1 + i];
        EXPECT_STREQ(descriptor->name, classes[i]);
        EXPECT_EQ(descriptor->self, nullptr) << classes[i];
        EXPECT_NE(descriptor->create, nullptr) << classes[i];
    }
    EXPECT_EQ(natives[core.size() + 1], &PadDescriptor());
    EXPECT_EQ(natives[core.size() + 2], &Point3Descriptor());
    EXPECT_EQ(natives[core.size() + 6], &PlaneDescriptor());
    // A list that holds descriptors already gets no core ones again; the
    // static descriptors are shared.
    NATIVE_FUNCTION_ARRAY again = {natives[0]};
    Engine().RegisterNatives(again);
    ASSERT_EQ(again.size(), 8u);
    EXPECT_STREQ(again[1]->name, "GameEngine");
    EXPECT_EQ(again[2], &PadDescriptor());
    ReleaseScriptableDescriptorsOf(natives);
    ReleaseScriptableDescriptorsOf(again);
    ReleaseScriptableDescriptorsOf(core);
}

TEST_F(GameEngineTableTest, TheNativeListOfTheEngineHoldsItsClasses)
{
    ASSERT_TRUE(CallRow("_ListFunctionOf", {&Text("GameEngine")}));
    const std::string list = Root().Read("GameEngine");
    for (const char* label : {"\x01GameEngine.Scene.", "\x01PadControl.", "\x01Point3.", "\x01Point2.",
                              "\x01Matrix3x4.", "\x01Quaternion.", "\x01Plane."})
        EXPECT_NE(list.find(label), std::string::npos) << label + 1;
    EXPECT_NE(list.find("_CreateScene\n \"STRING STRING   ->  PROCESSID\"\n"), std::string::npos);
    EXPECT_LT(list.find("\x01GameEngine."), list.find("\x01PadControl."));
    EXPECT_LT(list.find("\x01Matrix3x4."), list.find("\x01Quaternion."));
}

TEST_F(GameEngineTableTest, EveryArgumentOfAWrongKindFailsBeforeAnythingChanges)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    Scene("A", nullptr);
    ASSERT_TRUE(StartRenderer());
    size_t checked = 0;
    for (const ACCEPTED& spec : kAccepted) {
        const size_t count = std::strlen(spec.arguments);
        ASSERT_EQ(Row(spec.name).required, count) << spec.name;
        for (size_t position = 0; position < count; ++position) {
            for (const KIND& kind : kKinds) {
                if (std::strchr(kind.acceptedBy, spec.arguments[position]))
                    continue;
                SCOPED_TRACE(std::string(spec.name) + " argument " + std::to_string(position) + " " + kind.what);
                std::vector<SCRIPT_VALUE*> arguments;
                for (size_t i = 0; i < count; ++i)
                    arguments.push_back(i == position ? &ValueOf(kind.what) : &Accepted(spec.arguments[i]));
                // The two cursor rows keep the arguments before a wrong one,
                // as the user window's cursor state is documented to do.
                const bool cursor =
                    std::strcmp(spec.name, "_SetCursor") == 0 || std::strcmp(spec.name, "_SetCursorDelta") == 0;
                const std::string before = Fingerprint(true, !cursor);
                EXPECT_FALSE(CallRow(spec.name, arguments));
                EXPECT_EQ(Fingerprint(true, !cursor), before);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 500u);
}

// A compiled program whose native call names fewer arguments than its row
// requires (the compiler never writes one): the verifier refuses the
// program with a line naming the file and the call, and no native runs.
TEST_F(GameEngineTableTest, AProgramNamingTooFewArgumentsFailsEveryRowBeforeItRuns)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    for (const DOCUMENTED_ROW& documented : kDocumented) {
        if (documented.required == 0)
            continue;
        SCOPED_TRACE(documented.name);
        std::string source = documented.name;
        for (uint32_t i = 0; i < documented.required; ++i)
            source += " 1";
        source += "\n";
        // The program as the compiler writes it ...
        std::vector<uint8_t> text(source.begin(), source.end());
        text.push_back(0);
        std::unique_ptr<SCRIPT> compiler(CreateScriptFromData(text.data(), uint32_t(source.size()), nullptr));
        ASSERT_NE(compiler, nullptr);
        compiler->owner = &Engine();
        Engine().RegisterNatives(compiler->natives);
        size_t engineTable = 0;
        while (engineTable < compiler->natives.size() && std::strcmp(compiler->natives[engineTable]->name, "GameEngine"))
            ++engineTable;
        IO_MEM compiled;
        ASSERT_TRUE(compiler->SaveCompiledProgram(compiled, false));
        compiler.reset();
        // ... with the count of its call lowered by one.
        std::string bytes(reinterpret_cast<const char*>(compiled.GetData()), compiled.GetSize());
        const uint16_t row = uint16_t(&Row(documented.name) - GameEngineNatives);
        const std::string call = {char(OP_CallNative), char(engineTable), char(row & 0xFF), char(row >> 8),
                                  char(documented.required)};
        const size_t at = bytes.find(call);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find(call, at + 1), std::string::npos);
        bytes[at + 4] = char(documented.required - 1);
        WriteFile("Forged", bytes);
        const std::string before = Fingerprint(false);
        const size_t outputBefore = RawOutput().size();
        EXPECT_FALSE(RunMain(bytes, "Forged"));
        EXPECT_EQ(Fingerprint(false), before);
        const std::string message = "Forged: compiled program: native " + std::string(documented.name) + " given " +
                                    std::to_string(documented.required - 1) + " of its " +
                                    std::to_string(documented.required) + " arguments at offset ";
        EXPECT_NE(RawOutput().find(message, outputBefore), std::string::npos) << RawOutput().substr(outputBefore);
    }
}

// The engine's scripts use the value classes it registers; their messages
// go to the debug output and their drawings to the active scene's lines.
TEST_F(GameEngineTableTest, ValueClassesPrintAndDrawThroughTheEngine)
{
    ASSERT_TRUE(StartRenderer());
    TEST_SCENE* scene = Scene("A", nullptr);
    ASSERT_TRUE(RunMain("set m new Matrix3x4\n"
                        "set p m._GetRow 1\n"
                        "_Print p._GetY\n"
                        "m._Display 2\n"
                        "_Print \"drawn\"\n"))
        << RawOutput();
    // Without an active scene nothing is drawn.
    EXPECT_EQ(scene->GetDebugLines()->GetLineList().count, 0);
    Engine().activeScene = scene;
    ASSERT_TRUE(RunMain("set m new Matrix3x4\nm._Display 2\n_Print \"drawn\"\n"));
    EXPECT_EQ(scene->GetDebugLines()->GetLineList().count, 3);
    EXPECT_FALSE(RunMain("set m new Matrix3x4\nset p m._GetRow 7\n"));
    EXPECT_NE(RawOutput().find("DEBUG \\*_GetRow : index 7 is not a row or column of a matrix (0 to 3)\n*\\"),
              std::string::npos)
        << RawOutput();
}
