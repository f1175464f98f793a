// TOOLS: the editor's service object.
#include "runtime/game/editor/tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/base/files/data_name.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/front/interpreter.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

TOOLS* g_tools = nullptr;
// Made by the first GetEditorResult call, not together with the service object, so it can be null
// while g_tools is set, and the other way round.
FIRST_REFERENCE_DATA* g_editorResult = nullptr;
bool g_editorAnswered = false;

// An engine file of the data folder, held while the object lives.
class LOADED_FILE {
public:
    // Every refusal (no engine, a null name, a name IsDataName rejects) and a failed load leave
    // the object null, so callers test Get() before using it. The three parts of the path are
    // joined as they are, so `folder` must bring its own slash at both ends.
    LOADED_FILE(const char* folder, const char* name)
    {
        GAME_ENGINE* engine = GetExistingGameEngine();
        if (!engine || !name || !IsDataName(name))
            return;
        std::string path = EDITOR_LINK::Get()->GetProjectPath();
        path += folder;
        path += name;
        m_object = engine->LoadEngineFile(path.c_str());
        if (m_object)
            m_object->AddRef();
    }
    ~LOADED_FILE()
    {
        if (m_object)
            m_object->Release();
    }
    // A copy would call Release a second time for the single AddRef made in the constructor.
    LOADED_FILE(const LOADED_FILE&) = delete;
    LOADED_FILE& operator=(const LOADED_FILE&) = delete;
    qzcReference* Get() const { return m_object; }

private:
    qzcReference* m_object = nullptr;
};

// Prints nothing when no link exists. The UTF-8 buffer is a temporary that is freed as soon as the
// Print statement ends.
void PrintUtf8(const STRING& text)
{
    if (EDITOR_LINK* link = EDITOR_LINK::GetExisting())
        link->Print(text.ToUtf8().get());
}

// The text from a unit position on, as a STRING of its own.
STRING Tail(const STRING& text, uint32_t from)
{
    // `from` counts 16-bit units, not bytes: "ab cd" from 3 gives "cd". A position at or past the
    // end gives an empty string.
    STRING tail;
    if (from < text.GetLength())
        tail.AppendUnits(text.GetUnits() + from, text.GetLength() - from);
    return tail;
}

// "low-high" (decimal halves, anything after the second number ignored);
// false without the "-". `end` is where the second number stopped.
bool ParseObjectId(const char* text, uint64_t& id, const char** end)
{
    char* after = nullptr;
    const unsigned long low = std::strtoul(text, &after, 10);
    // No digits read leaves `after` at the start of the text, which is how a missing number is
    // told from the number 0.
    if (after == text || *after != '-')
        return false;
    const char* highText = after + 1;
    const unsigned long high = std::strtoul(highText, &after, 10);
    if (after == highText)
        return false;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // "5-2" gives 2 x 4294967296 + 5 = 8589934597. The casts to 32 bits also let a negative half
    // work: strtoul turns "-1" into the largest unsigned value, whose low 32 bits are 4294967295.
    id = (uint64_t(uint32_t(high)) << 32) | uint32_t(low);
    if (end)
        *end = after;
    return true;
}

void AppendDescription(STRING& out, const SCRIPT_VALUE& value)
{
    // The description belongs to the caller and is deleted here; a null one adds nothing to the
    // text.
    std::unique_ptr<STRING> description(value.Describe());
    if (description)
        out.Append(*description);
}

} // namespace

void GiveToolsToEditor(EDITOR_I& editor)
{
    // An existing object is reused, so a second call hands out the same pointer.
    if (!g_tools)
        g_tools = new TOOLS();
    editor.SetTools(g_tools);
}

TOOLS* GetTools() { return g_tools; }

// The globals are reset after the deletes, so a second call does nothing more and a later
// GiveToolsToEditor or GetEditorResult starts afresh. References from GetEditorResult end here.
void DeleteTools()
{
    delete g_tools;
    g_tools = nullptr;
    delete g_editorResult;
    g_editorResult = nullptr;
    g_editorAnswered = false;
}

SCRIPT_VALUE& GetEditorResult()
{
    if (!g_editorResult)
        g_editorResult = new FIRST_REFERENCE_DATA();
    return g_editorResult->value;
}

bool IsEditorAnswered() { return g_editorAnswered; }

void ClearEditorAnswer()
{
    SCRIPT_LOCKED locked;
    GetEditorResult().Clear();
    g_editorAnswered = false;
}

// Gives a header line with a centre and a radius, followed by whatever DescribeNodeLine adds for
// the nodes under "_root_perso". The caller owns the returned buffer and gives it back through
// FreeText; null means the file or one of the two nodes was not found.
char* TOOLS::DescribeSkin(const char* skinName)
{
    LOADED_FILE file("/EXTDataSkin/", skinName);
    if (!file.Get() || !qzIsKindOf(file.Get()->Class(), qzCLASS_Node))
        return nullptr;
    auto* root = static_cast<qzcBaseNode*>(file.Get());
    qzcNode* rootPerso = root->Find("_root_perso");
    qzcNode* headPerso = root->Find("_head_perso");
    if (!rootPerso || !headPerso)
        return nullptr;
    root->Update(0);
    const qzsPoint3f a = rootPerso->GetObjectTM().o();
    const qzsPoint3f b = headPerso->GetObjectTM().o();
    // The sphere has the line between the two nodes as its diameter. With a = (0, 0, 0) and b =
    // (0, 0, 2) the centre is (0, 0, 1) and the radius 1, written as "CENTER 0.000000 0.000000
    // 1.000000 RADIUS 1.000000".
    const qzsPoint3f centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    const float dx = a.x - centre.x, dy = a.y - centre.y, dz = a.z - centre.z;
    const float radius = std::sqrt(dx * dx + dy * dy + dz * dz);
    STRING text("CENTER ");
    text.AppendFloat(centre.x);
    text.AppendUtf8(" ");
    text.AppendFloat(centre.y);
    text.AppendUtf8(" ");
    text.AppendFloat(centre.z);
    text.AppendUtf8(" RADIUS ");
    text.AppendFloat(radius);
    text.AppendUtf8("\n");
    // The callback receives the address of `text`, so the header must already be in it and the
    // conversion to UTF-8 must wait until Browse returns.
    qzsNodeInfo info{nullptr, DescribeNodeLine, &text};
    rootPerso->Browse(&info);
    std::unique_ptr<char[]> utf8 = text.ToUtf8();
    return utf8.release();
}

// Matches the array allocation released by DescribeSkin; a null pointer is accepted and does
// nothing.
void TOOLS::FreeText(char* text) { delete[] text; }

int32_t TOOLS::GetAnimationLength(const char* animationName)
{
    LOADED_FILE file("/EXTDataAnimation/", animationName);
    if (!file.Get() || !qzIsKindOf(file.Get()->Class(), qzCLASS_Scene))
        return -1;
    auto* scene = static_cast<qzcScene*>(file.Get());
    if (scene->GetClockCount() == 0 || !scene->GetClock(0))
        return -1;
    // This refers to data reached through the loaded scene, so it is read while `file` still holds
    // its reference. A range from 160 to 4800 gives 4640.
    const qzsInterval& range = scene->GetClock(0)->GetRange();
    return int32_t(range.end - range.start);
}

// The text holds two expressions in a row, the event and then its parameter. Both are evaluated
// before the script lock is taken, and a failure in either one means nothing is posted.
void TOOLS::CallScriptFunction(const char* text)
{
    if (!text)
        return;
    const STRING source(text);
    INTERPRETER interpreter;
    FIRST_REFERENCE_DATA event, parameter;
    // A negative result is a failure; otherwise it is the unit position where the second
    // expression begins, which Tail uses to cut the text.
    const int32_t first = interpreter.ExecuteString(source, &event.value);
    if (first < 0)
        return;
    if (interpreter.ExecuteString(Tail(source, uint32_t(first)), &parameter.value) < 0)
        return;
    GAME_ENGINE* engine = GetExistingGameEngine();
    if (!engine)
        return;
    SCRIPT_LOCKED locked;
    // The schedule mode decides what the first value must be: in mode 1 a value FindEventObject
    // resolves to an event object, in mode 0 a string naming an event. Any other mode, or an event
    // not found, drops the request.
    if (GetScheduleMode() == 1) {
        if (EVENT_OBJECT* found = FindEventObject(event.value))
            QueueEventObjectEmit(found, nullptr, engine->GetProcess(), parameter.value);
    } else if (GetScheduleMode() == 0 && event.value.type == TYPE_STRING && event.value.GetString()) {
        if (SCRIPT_EVENT* found = FindEventByName(*event.value.GetString()))
            PostEvent(found->id, parameter.value, engine);
    }
}

void TOOLS::DebugStep(const char* command)
{
    EDITOR_LINK* link = EDITOR_LINK::GetExisting();
    if (!link || !link->IsWaiting() || !link->GetBreakpointScript())
        return;
    const std::string mode = command ? command : "";
    // Only the exact words "over" and "out" are recognised; null and any other text give step 0.
    const int32_t step = mode == "over" ? 1 : mode == "out" ? 2 : 0;
    SCRIPT* script = link->GetBreakpointScript();
    VM_THREAD* thread = link->GetBreakpointThread();
    // A false result means there is no new stop to report, so the waiting script is released
    // instead of its state being printed.
    if (!script->Step(step, thread)) {
        DebugPrint("Run...\n");
        Continue();
        return;
    }
    STRING report;
    {
        // The lock covers the three dumps, so they show one consistent state, and ends before the
        // report is sent to the editor.
        SCRIPT_LOCKED locked;
        script->DumpGlobals(report);
        thread->DumpStack(report);
        thread->DumpCallStack(report);
    }
    PrintUtf8(report);
}

void TOOLS::DescribeObject(const char* text)
{
    if (!text)
        return;
    SCRIPT_LOCKED locked;  // nothing moves while the object is described
    if (text[0] == '@') {
        // "@" and a number: a list as the printed form of a value shows it,
        // by the list's own id; it is described item by item. A number that
        // names no live list prints nothing.
        const char* number = text + 1;
        char* after = nullptr;
        const unsigned long id = std::strtoul(number, &after, 10);
        // The number must end the text or be followed by a blank: "@7" and "@7 x" name list 7,
        // "@7x" is refused.
        if (after == number || (*after && *after != ' ') || id > 0xFFFFFFFFul)
            return;
        const LIST* list = LIST::FindValueList(uint32_t(id));
        if (!list)
            return;
        // The items as they stand, so a list inside shows its own id.
        const std::string printed = std::to_string(id);
        // The id is written twice. List 7 with two items described as a and b starts as
        // "OBJECT_DESC @7 @7", then gives "0 a 1 b" between the opening and closing marks.
        STRING out("OBJECT_DESC @");
        out.AppendUtf8(printed.c_str());
        out.AppendUtf8(" @");
        out.AppendUtf8(printed.c_str());
        out.AppendUtf8("  \\* ");
        for (uint32_t i = 0; i < list->Count(); ++i) {
            out.AppendInteger(int32_t(i));
            out.AppendUtf8(" ");
            AppendDescription(out, list->At(i));
            out.AppendUtf8(" ");
        }
        out.AppendUtf8(" *\\ ");
        PrintUtf8(out);
        return;
    }
    uint64_t id = 0;
    if (!ParseObjectId(text, id, nullptr) || !GetMemoryManager())
        return;
    NATIVE_OBJECT* object = GetMemoryManager()->FindObject(id);
    if (!object)
        return;
    STRING out("OBJECT_DESC ");
    out.AppendUtf8(object->GetClassName());
    out.AppendUtf8(" ");
    // Both halves are printed signed, so a half of 4294967295 appears as -1; ParseObjectId reads
    // that form back to the same id.
    out.AppendInteger(int32_t(object->GetIdLow()));
    out.AppendUtf8("-");
    out.AppendInteger(int32_t(object->GetIdHigh()));
    out.AppendUtf8("  \\* ");
    object->Describe(out);
    out.AppendUtf8(" *\\ ");
    PrintUtf8(out);
}

// Takes an object id, a method name and the arguments as script expressions, as in "5-2 Move 10
// 20". The arguments are evaluated in order and pushed on the main thread's stack, then the method
// is called; its result is dropped.
void TOOLS::CallObjectFunction(const char* text)
{
    uint64_t id = 0;
    const char* afterId = nullptr;
    if (!text || !ParseObjectId(text, id, &afterId) || !GetMemoryManager() || !MainVMThread)
        return;
    // The method name runs from the first blank after the id to the next.
    const char* blank = std::strchr(afterId, ' ');
    if (!blank)
        return;
    const char* nameStart = blank + 1;
    const size_t nameLength = std::min<size_t>(std::strcspn(nameStart, " "), 255);
    const std::string methodName(nameStart, nameLength);
    FIRST_REFERENCE_DATA target;  // keeps the object and follows it when it moves
    FUNCTION* method = nullptr;
    {
        SCRIPT_LOCKED locked;
        NATIVE_OBJECT* object = GetMemoryManager()->FindObject(id);
        SCRIPT_CLASS* scriptClass = object && object->IsScripted() ? ScriptClassOf(object) : nullptr;
        method = scriptClass ? scriptClass->FindMethod(methodName.c_str()) : nullptr;
        // The count must be at least 1 because the argument loop runs one time less than it: a
        // count of 3 takes two expressions from the text.
        if (!method || method->parameterCount == 0 || method->parameterCount == 0xFF || !method->GetScript())
            return;
        target.value.SetObject(object);
    }
    VM_THREAD& thread = *MainVMThread;
    const int32_t stackBefore = thread.sp;
    const STRING arguments(nameStart + nameLength);
    INTERPRETER interpreter;
    uint32_t position = 0;
    bool good = true;
    for (uint32_t i = 0; i + 1 < method->parameterCount && good; ++i) {
        FIRST_REFERENCE_DATA argument;
        const STRING rest = Tail(arguments, position);
        // Text that runs out early counts as a failure, so a method is not called with too few
        // arguments.
        const int32_t used = rest.GetLength() ? interpreter.ExecuteString(rest, &argument.value) : -1;
        good = used >= 0 && thread.Push(argument.value);
        position += used >= 0 ? uint32_t(used) : 0;
    }
    if (good) {
        SCRIPT_VALUE bound;
        {
            SCRIPT_LOCKED locked;
            // The object is taken from `target` again, because evaluating the arguments ran
            // without the lock and the object may have moved since it was found.
            bound.SetFunction(target.value.GetObject(), method);
        }
        SCRIPT_VALUE result;
        method->GetScript()->CallFunctionResult(&thread, bound, &result, true);
    }
    // Removes what is left above the starting level, such as arguments pushed before a later one
    // failed: from 10 to 12 pops two. When nothing is left, Pop is not called.
    if (thread.sp > stackBefore)
        thread.Pop(uint32_t(thread.sp - stackBefore));
}

void TOOLS::RunScriptText(const char* text)
{
    {
        SCRIPT_LOCKED locked;
        GetEditorResult().Clear();
    }
    // Set before the null check, so a null text also counts as an answer, with the result left
    // cleared.
    g_editorAnswered = true;
    if (!text)
        return;
    INTERPRETER interpreter;
    // The evaluation writes to a local value and runs without the lock, which is taken only to
    // copy the finished value into the shared result.
    FIRST_REFERENCE_DATA value;
    interpreter.Execute(text, &value.value);
    SCRIPT_LOCKED locked;
    GetEditorResult().Clear();
    GetEditorResult().Assign(value.value);
}

// Also called by DebugStep when a step does not stop again; without a link it does nothing.
void TOOLS::Continue()
{
    if (EDITOR_LINK* link = EDITOR_LINK::GetExisting())
        link->ReleaseWait();
}
