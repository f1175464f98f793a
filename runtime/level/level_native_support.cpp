// The helpers shared by the files of "Level" natives.
//
// What always holds: see level_native_support.h.
#include "runtime/level/level_native_support.h"

#include <algorithm>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/input/pad.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/script_value.h"
#include "runtime/script/vm/vm_thread.h"

namespace level_natives {

// Only reports the absence: the null still comes back, so each caller must test the result before
// using it. The level itself must not be null.
LEVEL_SCENE* SceneOf(LEVEL* level)
{
    if (!level->GetScene())
        DebugPrint("Scene doesn't exist\n");
    return level->GetScene();
}

bool AnswerPlayerControlValue(LEVEL_SCENE* scene, const SCRIPT_VALUE* arguments, VM_THREAD* thread)
{
    // Both types are settled before either value is read, and a refusal leaves the thread's result
    // as it was.
    if (arguments[0].type != TYPE_PROCESSID || !arguments[1].IsNumber() || !scene)
        return false;
    const int32_t button = arguments[1].AsInteger();
    thread->result.Clear();
    // The script can tell the two outcomes apart by type: a pad's value is stored as a float, a
    // missing pad as an integer 0.
    if (PAD* pad = scene->GetPlayerPad(arguments[0].GetProcessID()))
        thread->result.SetFloat(pad->GetValue(button));
    else
        thread->result.SetInteger(0);
    return true;
}

void PrintNamed(const char* text, const STRING& name)
{
    DebugPrint(text);
    DebugPrint(core_natives::Latin1Of(name).c_str());
    DebugPrint("\n");
}

bool GetBoolean(const SCRIPT_VALUE& value, bool& out)
{
    if (value.type != TYPE_BOOLEAN)
        return false;
    out = value.GetBoolean() != 0;
    return true;
}

bool GetFloat(const SCRIPT_VALUE& value, float& out)
{
    if (!value.IsNumber())
        return false;
    out = value.AsFloat();
    return true;
}

// On refusal the output keeps its earlier value, so callers test the return before relying on it.
bool GetInteger(const SCRIPT_VALUE& value, int32_t& out)
{
    if (!value.IsNumber())
        return false;
    out = value.AsInteger();
    return true;
}

void AppendFloat(LIST& list, float value)
{
    SCRIPT_VALUE item;
    item.SetFloat(value);
    list.Add(item, nullptr);
}

void SetResultPoint(VM_THREAD* thread, const qzsPoint3f& point)
{
    // The new list is already the thread's result, so the appends fill it in place and their order
    // is what the script sees.
    LIST& list = core_natives::NewResultList(thread);
    AppendFloat(list, point.x);
    AppendFloat(list, point.y);
    AppendFloat(list, point.z);
}

qzcBaseTexture* ManagedTexture(const STRING& name, uint32_t maxBytes)
{
    // One byte more than the limit leaves room for the terminator: a limit of 255 gives a 256-byte
    // buffer, zero-filled from the start.
    std::vector<char> text(maxBytes + 1);
    name.ToAnsi(text.data(), uint32_t(text.size()));
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->FindTexture(text.data()) : nullptr;
}

bool HasPrefix(const STRING& name, const STRING& prefix)
{
    const uint32_t n = prefix.GetLength();
    // The length test must come first, as it keeps the comparison from reading past a shorter
    // name: prefix "ab" against "a" stops at 1 >= 2. An empty prefix matches every name.
    return name.GetLength() >= n && std::equal(prefix.GetUnits(), prefix.GetUnits() + n, name.GetUnits());
}

bool ResultItem(VM_THREAD* thread, NATIVE_OBJECT* item)
{
    if (!item)
        return false;
    thread->result.Clear();
    thread->result.SetObject(item);
    return true;
}

bool GetArgbColor(const SCRIPT_VALUE* arguments, qzsColor32& out)
{
    // Gathered locally first, so a bad third argument leaves the output colour untouched rather
    // than half written. Values are not clamped: 1, 0.5, 0.25, 0 become a = 1, r = 0.5, g = 0.25,
    // b = 0.
    float argb[4];
    for (int i = 0; i < 4; ++i)
        if (!GetFloat(arguments[i], argb[i]))
            return false;
    out.a = argb[0];
    out.r = argb[1];
    out.g = argb[2];
    out.b = argb[3];
    return true;
}

} // namespace level_natives
