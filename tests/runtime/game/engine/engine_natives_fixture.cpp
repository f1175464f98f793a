// The fixture of the "GameEngine" natives' tests.
#include "tests/runtime/game/engine/engine_natives_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "runtime/base/files/big_file.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/editor/tools.h"
#include "runtime/services/editor/user_window.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Lets tests of the engine's natives call a native by its row name, with script values built in
// C++, and compare the engine's state before and after. SetUp registers one maker for both scene
// kinds, and TearDown removes it again. The argument builders all draw storage from Keep, so the
// references they return can be passed on to CallRow, which looks the row up and runs its
// function. What the native leaves behind is then read through Result, SceneNames or Fingerprint;
// the last turns engine fields, global switches and data folder files into one string that tests
// compare.
ABSTRACT_SCENE* MakeTestScene() { return new TEST_SCENE(); }

std::string Utf8(const STRING& text) { return text.ToUtf8().get(); }

// A null scene gives "-", so an engine with no active scene still prints a complete line in the
// fingerprint.
std::string NameOf(ABSTRACT_SCENE* scene) { return scene ? Utf8(scene->GetName()) : "-"; }

} // namespace

void EngineNativesTest::SetUp()
{
    GameEngineTest::SetUp();
    SetSceneMaker(SCENE_KIND::kPlayable, MakeTestScene);
    SetSceneMaker(SCENE_KIND::kCinematic, MakeTestScene);
}

// Undoes SetUp in reverse: the kept values go first, while the engine still exists, then the scene
// makers, and the base fixture last.
void EngineNativesTest::TearDown()
{
    {
        // The inner block ends the lock before the base TearDown runs.
        SCRIPT_LOCKED locked;
        m_values.clear();
    }
    SetSceneMaker(SCENE_KIND::kPlayable, nullptr);
    SetSceneMaker(SCENE_KIND::kCinematic, nullptr);
    GameEngineTest::TearDown();
}

const NATIVE_ROW& EngineNativesTest::Row(const char* name)
{
    // The table has no stored length; a row with a null name ends it.
    for (const NATIVE_ROW* row = GameEngineNatives; row->name; ++row)
        if (std::strcmp(row->name, name) == 0)
            return *row;
    ADD_FAILURE() << "no row " << name;
    // Static because the function returns a reference, which must outlive the call.
    static const NATIVE_ROW none = NATIVE_ROW_END;
    return none;
}

// Arguments are matched by position to the four slots a native receives. With two arguments, slots
// 0 and 1 are filled and 2 and 3 stay as constructed; a fifth or later one is ignored. The answer
// is the native's own, or false when the row has no function, as for an unknown name.
bool EngineNativesTest::CallRow(const char* name, std::vector<SCRIPT_VALUE*> arguments)
{
    SCRIPT_VALUE values[4];
    for (size_t i = 0; i < arguments.size() && i < 4; ++i)
        values[i].AssignReference(*arguments[i]);
    const NATIVE_ROW& row = Row(name);
    const bool answer = row.function && Call(row.function, values);
    for (SCRIPT_VALUE& value : values)
        value.Clear();
    return answer;
}

// Each value sits in its own heap block, so a reference handed out earlier stays valid when
// m_values grows. The references end with TearDown, which clears the vector.
SCRIPT_VALUE& EngineNativesTest::Keep()
{
    SCRIPT_LOCKED locked;
    m_values.push_back(std::make_unique<FIRST_REFERENCE_DATA>());
    return m_values.back()->value;
}

SCRIPT_VALUE& EngineNativesTest::Text(const char* utf8)
{
    SCRIPT_VALUE& value = Keep();
    SetText(value, utf8);
    return value;
}

SCRIPT_VALUE& EngineNativesTest::Number(int32_t number)
{
    SCRIPT_VALUE& value = Keep();
    value.SetInteger(number);
    return value;
}

SCRIPT_VALUE& EngineNativesTest::Float(float number)
{
    SCRIPT_VALUE& value = Keep();
    value.SetFloat(number);
    return value;
}

SCRIPT_VALUE& EngineNativesTest::Boolean(bool on)
{
    SCRIPT_VALUE& value = Keep();
    value.SetBoolean(on ? 1 : 0);
    return value;
}

SCRIPT_VALUE& EngineNativesTest::Nil()
{
    SCRIPT_VALUE& value = Keep();
    value.SetObject(nullptr);
    return value;
}

SCRIPT_VALUE& EngineNativesTest::Unset() { return Keep(); }

SCRIPT_VALUE& EngineNativesTest::List(std::vector<SCRIPT_VALUE*> items)
{
    SCRIPT_VALUE& value = Keep();
    value.Reset(TYPE_LIST);
    for (SCRIPT_VALUE* item : items)
        value.GetList()->AddLast(*item);
    return value;
}

// The new vector is stored in the kept value before the items are added, so it is already held
// while Add runs. The lock covers only the storing and is released before the first Add.
SCRIPT_VALUE& EngineNativesTest::Vector(std::vector<SCRIPT_VALUE*> items)
{
    SCRIPT_VALUE& value = Keep();
    NATIVE_OBJECT* vector = CreateVector();
    EXPECT_NE(vector, nullptr);
    {
        SCRIPT_LOCKED locked;
        value.SetObject(vector);
    }
    for (SCRIPT_VALUE* item : items)
        static_cast<VECTOR*>(value.GetObject())->Add(*item, MainVMThread);
    return value;
}

SCRIPT_VALUE& EngineNativesTest::Dictionary()
{
    SCRIPT_VALUE& value = Keep();
    NATIVE_OBJECT* dictionary = CreateHashMap();
    EXPECT_NE(dictionary, nullptr);
    SCRIPT_LOCKED locked;
    value.SetObject(dictionary);
    return value;
}

SCRIPT_VALUE& EngineNativesTest::Point()
{
    SCRIPT_VALUE& value = Keep();
    NATIVE_OBJECT* point = POINT_3::Create();
    EXPECT_NE(point, nullptr);
    SCRIPT_LOCKED locked;
    value.SetObject(point);
    return value;
}

// Finds the function by name in the engine's main script. Without a script or a match the test is
// marked failed but goes on, and the value is set with a null function.
SCRIPT_VALUE& EngineNativesTest::Function(const char* name)
{
    SCRIPT_VALUE& value = Keep();
    SCRIPT* script = Engine().GetScript();
    FUNCTION* function = script ? script->FindFunction(name) : nullptr;
    EXPECT_NE(function, nullptr) << name;
    value.SetFunction(&Engine(), function);
    return value;
}

SCRIPT_VALUE& EngineNativesTest::Process()
{
    SCRIPT_VALUE& value = Keep();
    value.SetProcessID(Engine().GetProcess());
    return value;
}

TEST_SCENE* EngineNativesTest::Scene(const char* name, const char* script)
{
    TEST_SCENE* scene = TEST_SCENE::Create(Engine(), name, script);
    EXPECT_NE(scene, nullptr) << name;
    return scene;
}

std::vector<std::string> EngineNativesTest::SceneNames() const
{
    std::vector<std::string> names;
    for (ABSTRACT_SCENE* scene : GetExistingGameEngine()->scenes)
        names.push_back(NameOf(scene));
    return names;
}

SCRIPT_VALUE& EngineNativesTest::Result() { return MainVMThread->result; }

// Take one before a call and one after; equal strings mean nothing recorded here changed. Some
// entries are coarse: the callbacks and save data show only their type, so swapping one function
// for another goes unseen, and files show only their size.
std::string EngineNativesTest::Fingerprint(bool withOutput, bool withCursor) const
{
    const GAME_ENGINE& engine = *GetExistingGameEngine();
    std::ostringstream out;
    out << "scenes";
    for (ABSTRACT_SCENE* scene : engine.scenes)
        out << " " << NameOf(scene);
    out << "\nactive " << NameOf(engine.activeScene) << " switch " << NameOf(engine.pendingSwitch) << " removal "
        << NameOf(engine.pendingRemoval);
    out << "\ntime function " << engine.timeFunction.value.type << " load callback "
        << engine.loadCallback.value.type;
    out << "\nsettings " << (engine.settings ? engine.settings->GetId() : 0) << " format " << Utf8(engine.sceneFormat);
    out << "\nswitches " << int(engine.constantTime) << int(engine.softwareVertexFlag) << int(engine.renderOn)
        << int(engine.simulateOn) << " kind " << engine.rendererKind << " title " << engine.windowTitle;
    out << "\nsave " << Utf8(engine.saveFileName) << " " << engine.saveData.type << " quit "
        << int(engine.quitRequested) << " stop " << int(engine.stopPending) << " options "
        << engine.rendererOptions.size() << " purge " << int(PurgeRequested);
    out << "\ndebug " << GetQZLogSwitch() << GetDebugPrintSwitch() << GetDeveloperKeysSwitch() << " scale "
        << ReadTimeScaleKeys();
    EDITOR_LINK* link = EDITOR_LINK::Get();
    out << "\nlink runtime " << link->IsRuntime() << " esc " << link->GetEscStops() << " scripts "
        << link->GetScriptDirectory() << " user window " << (link->GetUserWindow() != nullptr);
    out << "\non error " << SCRIPT::GetWhatOnError() << " no sound " << IsNoSoundRequested() << " archives "
        << BIG_FILE::GetMountedCount() << " renderer " << (qzGetGfxHandle() != nullptr);
    out << "\neditor answer " << IsEditorAnswered() << " " << GetEditorResult().type;
    if (withCursor) {
        // Starting at zero keeps the text defined even if a query below fails without writing its
        // outputs.
        float x = 0, y = 0, z = 0;
        const bool position = GetUserCursorPosition(x, y);
        out << "\ncursor " << position << " " << x << " " << y;
        const bool delta = GetUserCursorDelta(x, y, z);
        out << " delta " << delta << " " << x << " " << y << " " << z << " buttons " << GetUserCursorButtons();
    }
    std::vector<std::string> files;
    // Without output the log file is left out, since its size grows with each printed line. A
    // 10-byte file appears as "ten.bin:10", and a folder with size 0, because file_size is meant
    // for regular files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root().path()))
        if (withOutput || entry.path().filename() != LogName())
            files.push_back(entry.path().lexically_relative(Root().path()).string() + ":" +
                        std::to_string(entry.is_regular_file() ? std::filesystem::file_size(entry.path()) : 0));
    // Directory iteration has no specified order, so without sorting two fingerprints of the same
    // folder could differ.
    std::sort(files.begin(), files.end());
    out << "\nfiles";
    for (const std::string& file : files)
        out << " " << file;
    if (withOutput)
        out << "\noutput " << RawOutput();
    return out.str();
}
