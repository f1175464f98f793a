// Core natives over texts and lists: sizes, parts, comparison, search, the
// walks that call a script function per unit or item, and concatenation.
//
// What always holds: a walk calls script code, which may change or free
// the variable the argument came from and may move arena objects, so the
// walk runs over its own copy: a text copy, or a list copy kept on the
// calling thread's stack (a collector root) until the walk ends.
#include <algorithm>

#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/program/function.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

namespace {

char16_t FoldAsciiLetter(char16_t unit) { return unit >= u'a' && unit <= u'z' ? char16_t(unit - 0x20) : unit; }

// Calls the function with the value pushed as its one argument; the answer
// is the thread's result. False when the call fails or does not answer a
// boolean.
bool CallForOne(VM_THREAD* thread, const SCRIPT_VALUE& function, const SCRIPT_VALUE& argument, bool& answer)
{
    if (!thread->Push(argument))
        return false;
    if (!FUNCTION::Call(function.GetFunction(), thread, function, &thread->result, true))
        return false;
    if (thread->result.type != TYPE_BOOLEAN)
        return false;
    answer = thread->result.GetBoolean();
    return true;
}

} // namespace

bool GetStringSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const STRING* text = TextArgument(arguments[0]);
    if (!text)
        return false;
    SetResultInteger(thread, int32_t(text->GetLength()));
    return true;
}

bool SubString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const STRING* text = TextArgument(arguments[0]);
    int32_t begin;
    int32_t size;
    if (!text || !GetNumberArgument(arguments[1], begin) || !GetNumberArgument(arguments[2], size))
        return false;
    int64_t first = begin;
    int64_t count = size;
    if (first < 0) {
        count += first;
        first = 0;
    }
    const int64_t length = text->GetLength();
    count = std::min(count, length - first);
    STRING& out = NewResultText(thread);
    if (count > 0)
        out.AppendUnits(text->GetUnits() + first, uint32_t(count));
    return true;
}

bool CompareString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const STRING* a = TextArgument(arguments[0]);
    const STRING* b = TextArgument(arguments[1]);
    if (!a || !b)
        return false;
    const uint32_t common = std::min(a->GetLength(), b->GetLength());
    int32_t order = 0;
    for (uint32_t i = 0; i < common && order == 0; ++i) {
        const char16_t x = FoldAsciiLetter(a->GetUnits()[i]);
        const char16_t y = FoldAsciiLetter(b->GetUnits()[i]);
        if (x != y)
            order = x < y ? -1 : 1;
    }
    if (order == 0 && a->GetLength() != b->GetLength())
        order = a->GetLength() < b->GetLength() ? -1 : 1;
    SetResultInteger(thread, order);
    return true;
}

bool IsStringContains(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = TextArgument(arguments[0]);
    const STRING* part = TextArgument(arguments[1]);
    int32_t position;
    if (!text || !part || !GetNumberArgument(arguments[2], position))
        return false;
    // A negative position is no place in the text either.
    if (position < 0 || uint32_t(position) >= text->GetLength()) {
        PrintFor(self, "!!!la position est d\xE9passe la taille de la chaine de caract\xE8re!!!\n");
        return false;
    }
    const char16_t* units = text->GetUnits();
    const char16_t* wanted = part->GetUnits();
    const uint32_t length = text->GetLength();
    const uint32_t partLength = part->GetLength();
    int32_t found = -1;
    for (uint32_t i = uint32_t(position); partLength <= length && i <= length - partLength; ++i)
        if (std::equal(wanted, wanted + partLength, units + i)) {
            found = int32_t(i);
            break;
        }
    SetResultInteger(thread, found);
    return true;
}

bool ForEachChar(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const STRING* text = TextArgument(arguments[0]);
    if (!text || !TakesOneParameter(arguments[1]))
        return false;
    const STRING walked(*text);
    int32_t accepted = 0;
    for (uint32_t i = 0; i < walked.GetLength(); ++i) {
        SCRIPT_VALUE unit;
        unit.Reset(TYPE_STRING);
        unit.GetString()->AppendUnits(walked.GetUnits() + i, 1);
        bool answer;
        if (!CallForOne(thread, arguments[1], unit, answer))
            return false;
        if (!answer)
            break;
        ++accepted;
    }
    SetResultInteger(thread, accepted);
    return true;
}

bool ForEachItem(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList() || !TakesOneParameter(arguments[1]))
        return false;
    // The copy sits on the stack below the calls' frames, which leave it
    // alone, so it is popped on every way out.
    SCRIPT_VALUE none;
    if (!thread->Push(none))
        return false;
    const int32_t held = thread->sp - 1;
    thread->values[held].AssignCopy(arguments[0]);
    int32_t accepted = 0;
    bool good = true;
    for (uint32_t i = 0;; ++i) {
        const LIST* list = thread->values[held].GetList();
        if (!list || i >= list->Count())
            break;
        SCRIPT_VALUE item;
        item.AssignCopy(list->At(i));
        bool answer;
        if (!CallForOne(thread, arguments[1], item, answer)) {
            good = false;
            break;
        }
        if (!answer)
            break;
        ++accepted;
    }
    thread->Pop(uint32_t(thread->sp - held));
    if (good)
        SetResultInteger(thread, accepted);
    return good;
}

bool ConcatList(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList() || arguments[1].type != TYPE_LIST ||
        !arguments[1].GetList())
        return false;
    LIST& out = NewResultList(thread);
    for (const SCRIPT_VALUE* source : {&arguments[0], &arguments[1]}) {
        const LIST& list = *source->GetList();
        for (uint32_t i = 0; i < list.Count(); ++i)
            out.AddLast(list.At(i));
    }
    return true;
}

} // namespace core_natives
