// The debug and developer natives of the "GameEngine" table: the output
// switches, the developer keys switch, the global time ratio, the posted
// save, the profiler file and the native lists.
#include <string>

#include "runtime/base/files/data_name.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/developer_dumps.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/game/engine/scene_kind_objects.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Script natives that mostly check their arguments and then set a global switch, set the time
// scale or store a save for later, returning false when an argument is refused. The listing half
// builds an object of a named kind, walks the rows of its native tables through a visitor and
// removes what it built; ListFunctionOf turns those rows into a text file and tells the editor.
// The maker held here is shared by both listing entry points and is never null, so they call it
// unchecked.
NATIVE_LIST_MAKER g_listMaker = MakeSceneKindObject;

// A self that is null or of another class falls back to the existing engine, which may be missing
// too, so callers test the result for null.
GAME_ENGINE* Engine(NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = dynamic_cast<GAME_ENGINE*>(self);
    return engine ? engine : GetExistingGameEngine();
}

// A BOOLEAN switch: the result is cleared.
bool SetSwitch(const SCRIPT_VALUE& argument, VM_THREAD* thread, void (*set)(bool))
{
    // Refused before the setter runs, so a wrong type leaves both the switch and the thread's
    // result as they were.
    if (argument.type != TYPE_BOOLEAN)
        return false;
    set(argument.GetBoolean() != 0);
    thread->result.Clear();
    return true;
}

// The developer form of one row: its name, its types, its table and help.
void AppendListedRow(std::string& text, const NATIVE_FUNCTION& descriptor, const NATIVE_ROW& row)
{
    text += row.name;
    text += "\n \"";
    // The bound of 4 limits the reads of types whatever required says: with required 2 the loop
    // prints types[0] and types[1], each followed by a space.
    for (uint32_t i = 0; i < row.required && i < 4; ++i) {
        text += GetTypeName(int32_t(row.types[i]));
        text += " ";
    }
    text += "  ->  ";
    text += GetTypeName(int32_t(row.result));
    text += "\"\n";
    text += '\x01';
    text += descriptor.name ? descriptor.name : "";
    text += ".";
    text += row.help ? row.help : "";
    text += '\x01';
    text += "\n\n";
}

} // namespace

// Null restores the default maker, which keeps the pointer callable.
void SetNativeListMaker(NATIVE_LIST_MAKER maker) { g_listMaker = maker ? maker : MakeSceneKindObject; }

NATIVE_OBJECT* MakeNativeListObject(const std::string& className, SCRIPTABLE** temporaryScene)
{
    return g_listMaker(className, temporaryScene);
}

// Returns false when the maker gives no object for the kind. The visitor gets references to
// descriptors that may be deleted before this returns, so it must copy what it wants to keep.
bool VisitNativesOfKind(GAME_ENGINE& engine, const std::string& kind, const NATIVE_ROW_VISITOR& visit,
                        bool deleteAtOnce)
{
    NATIVE_OBJECT* listed = nullptr;
    SCRIPTABLE* temporaryScene = nullptr;
    if (kind == "GameEngine")
        listed = &engine;
    else
        listed = g_listMaker(kind, &temporaryScene);
    if (listed) {
        NATIVE_FUNCTION_ARRAY natives;
        listed->RegisterNatives(natives);
        for (const NATIVE_FUNCTION* descriptor : natives)
            if (descriptor && descriptor->table)
                for (const NATIVE_ROW* row = descriptor->table; row->name; ++row)
                    visit(*descriptor, *row);
        // Descriptors bound to an object were made for this listing.
        for (NATIVE_FUNCTION* descriptor : natives)
            if (IsScriptableDescriptor(descriptor))
                delete descriptor;
    }
    // The engine itself is never scheduled for deletion. An owner that is also the temporary scene
    // is skipped here, so DeleteLater is called on it once, below.
    SCRIPTABLE* made = listed && listed != &engine ? ScriptableOwner(listed) : nullptr;
    if (made && made != temporaryScene)
        made->DeleteLater();
    // Outside the listed test, so a scene made for a kind that then gave no object is still
    // removed.
    if (temporaryScene)
        temporaryScene->DeleteLater();
    if (deleteAtOnce)
        FlushDeletedObjects();
    return listed != nullptr;
}

namespace game_natives {

bool QZMsg(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    return SetSwitch(arguments[0], thread, SetQZLogSwitch);
}

bool ZANTMsg(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    return SetSwitch(arguments[0], thread, SetDebugPrintSwitch);
}

bool ZANTDebug(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    return SetSwitch(arguments[0], thread, SetDeveloperKeysSwitch);
}

bool IsZANTDebug(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    core_natives::SetResultBoolean(thread, GetDeveloperKeysSwitch());
    return true;
}

bool SetGlobalTimeRatio(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_NUMERIC)
        return false;
    SetDebugTimeScale(arguments[0].AsFloat());
    return true;
}

bool PostSaveData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = core_natives::TextArgument(arguments[0]);
    GAME_ENGINE* engine = Engine(self);
    if (!name || !engine)
        return false;
    if (!IsDataName(*name)) {
        DebugPrint(("Save refused (outside the data folder) : " + core_natives::Latin1Of(*name) + "\n").c_str());
        return false;
    }
    // 259 characters pass and 260 are refused: WritePostedSave converts the name into a buffer of
    // 259 plus the terminator.
    if (name->GetLength() > kMaxSaveNameLength) {
        DebugPrint(("Save refused (a name longer than " + std::to_string(kMaxSaveNameLength) +
                    " characters) : " + core_natives::Latin1Of(*name) + "\n")
                       .c_str());
        return false;
    }
    // Only the fields are filled here; WritePostedSave writes the file later and clears them. A
    // second post before that replaces the first, while a refused one leaves it in place.
    SCRIPT_LOCKED locked;
    engine->saveFileName.Assign(*name);
    engine->saveData.Clear();
    engine->saveData.Assign(arguments[1]);
    thread->result.Clear();
    return true;
}

bool GetProfilerResult(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    {
        IO_FILE file("PROFILER.txt", true);
        file.WriteString("");
    }
    EDITOR_LINK::Get()->Print("PROFILER ");
    return true;
}

bool ListFunctionOf(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = core_natives::TextArgument(arguments[0]);
    GAME_ENGINE* engine = Engine(self);
    if (!name || !engine)
        return false;
    const std::string className = core_natives::Latin1Of(*name);
    std::string text;
    if (!VisitNativesOfKind(
            *engine, className, [&](const NATIVE_FUNCTION& descriptor, const NATIVE_ROW& row) { AppendListedRow(text, descriptor, row); },
            true))
        return false;
    // The file is named like the class, in the current folder.
    if (!IsDataName(className.c_str()))
        return false;
    {
        // The inner block ends the file object's life before the editor is told of the listing.
        IO_FILE file(className.c_str(), true);
        file.WriteString(text.c_str());
        file.Flush();
    }
    EDITOR_LINK::Get()->Print(("NATIVE_FUNCTIONS " + className + " ").c_str());
    return true;
}

} // namespace game_natives
