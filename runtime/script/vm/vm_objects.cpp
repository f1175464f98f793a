// Instruction handlers: native objects and instances of script classes
// (creation, fields, methods and functions by name) and sorting a list
// through a script comparison function.
//
// What always holds: an object is called between BeginNativeCall and
// EndNativeCall and registered as a root of the thread meanwhile, since a
// field store may allocate and so collect and move it.
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_operands.h"

using namespace vm_ops;

namespace {

bool OpNew(VM& vm, VM_THREAD& t)
{
    const uint16_t index = U16(vm, t);
    if (index >= vm.program->natives.size() || !Slot(t))
        return false;
    NATIVE_FUNCTION* descriptor = vm.program->natives[index];
    if (!descriptor || !descriptor->create)
        return false;
    NATIVE_OBJECT* object = descriptor->create();
    if (!object)
        return false;
    t.values[t.sp].SetObject(object);
    ++t.sp;
    return true;
}

bool OpNewScriptable(VM& vm, VM_THREAD& t)
{
    const uint16_t index = U16(vm, t);
    if (index >= vm.program->classes.size() || !Slot(t))
        return false;
    SCRIPTABLE_OBJECT* object = NewScriptableObject(vm.program->classes[index].get());
    if (!object)
        return false;
    t.values[t.sp].SetObject(object);
    ++t.sp;
    return true;
}

// Pops o and n and pushes the method named n of o's class bound to o, or
// the integer 0; fails (o and n popped) when o is no instance of a script
// class.
bool PushMethodNamed(VM_THREAD& t)
{
    NATIVE_OBJECT* object = Top(t, 2).GetObject();
    if (!object || !object->IsScripted()) {
        PopOne(t);
        PopOne(t);
        return false;
    }
    // A scripted object of another kind has no script class: like an
    // instance that lost its class, it has no method of any name.
    const SCRIPT_CLASS* scriptClass = ScriptClassOf(object);
    FUNCTION* method = scriptClass && Top(t).GetString() ? scriptClass->FindMethod(*Top(t).GetString()) : nullptr;
    PopOne(t);
    PopOne(t);
    if (method)
        t.values[t.sp].SetFunction(object, method);
    else
        t.values[t.sp].SetInteger(0);
    ++t.sp;
    return true;
}

bool OpGetMethod(VM&, VM_THREAD& t)
{
    if (!Has(t, 2) || Top(t).type != TYPE_STRING || Top(t, 2).type != TYPE_OBJECT)
        return false;
    return PushMethodNamed(t);
}

bool OpGetFunction(VM&, VM_THREAD& t)
{
    if (!Has(t, 2) || Top(t).type != TYPE_STRING || !Top(t).GetString())
        return false;
    if (Top(t, 2).type == TYPE_OBJECT)
        return PushMethodNamed(t);
    if (Top(t, 2).type != TYPE_PROCESSID)
        return false;
    PROCESS_ID* process = Top(t, 2).GetProcessID();
    const STRING& text = *Top(t).GetString();
    FUNCTION* function = nullptr;
    // A name longer than any function's cannot match one.
    if (text.GetLength() < FUNCTION::kNameSize) {
        char name[FUNCTION::kNameSize];
        text.ToAnsi(name, sizeof name);
        if (text.EqualsText(name)) {
            if (SCRIPT* program = GetProcessProgram(process))
                function = program->FindFunction(name);
            else if (SCRIPT_VALUE::Links().findFunction)
                function = SCRIPT_VALUE::Links().findFunction(process, name);
        }
    }
    PopOne(t);
    PopOne(t);
    if (function)
        t.values[t.sp].SetFunction(nullptr, function);
    else
        t.values[t.sp].SetInteger(0);
    ++t.sp;
    return true;
}

bool OpGetObjectField(VM& vm, VM_THREAD& t)
{
    const uint16_t field = U16(vm, t);
    if (!Has(t, 1) || Top(t).type != TYPE_OBJECT || !Top(t).GetObject())
        return false;
    NATIVE_OBJECT* object = Top(t).GetObject();
    LOCAL_ROOT root(&t, &object);
    SCRIPT_VALUE value;
    object->BeginNativeCall();
    const bool good = object->GetField(field, &value);
    object->EndNativeCall();
    if (!good)
        return false;
    Top(t).Clear();
    Top(t).MoveFrom(value);
    return true;
}

bool OpSetObjectField(VM& vm, VM_THREAD& t)
{
    const uint16_t field = U16(vm, t);
    if (!Has(t, 2) || Top(t).type != TYPE_OBJECT || !Top(t).GetObject())
        return false;
    NATIVE_OBJECT* object = Top(t).GetObject();
    LOCAL_ROOT root(&t, &object);
    object->BeginNativeCall();
    // An instance of a script class takes the value itself (it is popped
    // next); other objects copy what they keep.
    SCRIPTABLE_OBJECT* instance = AsScriptableObject(object);
    const bool good = instance ? instance->SetFieldMoving(field, Top(t, 2), &t)
                               : object->SetField(field, &Top(t, 2), &t);
    object->EndNativeCall();
    if (!good)
        return false;
    PopOne(t);
    PopOne(t);
    return true;
}

// Bubble sort with f answering true for a pair out of order.
bool OpSortList(VM& vm, VM_THREAD& t)
{
    if (!Has(t, 2) || Top(t, 2).type != TYPE_LIST || !Top(t, 2).GetList() || Top(t).type != TYPE_FUNCTION)
        return false;
    FUNCTION* function = Top(t).GetFunction();
    if (!function || function->parameterCount != 3 || function->codeStart == FUNCTION::kNoCode ||
        function->script != vm.program)
        return false;
    LIST* list = Top(t, 2).GetList();
    const int32_t sp = t.sp;
    const uint32_t pc = t.pc;
    bool swapped = list->Count() >= 2;
    for (uint32_t pass = 1; swapped; ++pass) {
        swapped = false;
        for (uint32_t i = 0; i + pass < list->Count(); ++i) {
            if (t.sp + 3 > VM_THREAD::kStackSize)
                return false;
            t.values[t.sp++].Assign(list->At(i));
            t.values[t.sp++].Assign(list->At(i + 1));
            // "me" is read from the stacked function value at every call: a
            // comparison may collect and move it, and the stack is rebased.
            NATIVE_OBJECT* me = t.values[sp - 1].GetBoundObject();
            if (me)
                t.values[t.sp++].SetObject(me);
            else
                t.values[t.sp++].Reset(TYPE_NIL);
            if (!t.OpenFrame(uint32_t(t.sp - 3)))
                return false;
            const bool ran = vm.RunFunction(&t, function->codeStart);
            if (!ran)
                return false;
            CloseFrame(t);
            t.pc = pc;
            // The comparison may have changed the list through a global.
            if (Top(t, 2).type != TYPE_LIST || Top(t, 2).GetList() != list || t.sp != sp)
                return false;
            if (t.result.type != TYPE_BOOLEAN)
                return false;
            if (t.result.GetBoolean() && i + 1 < list->Count()) {
                list->Swap(i, i + 1);
                swapped = true;
            }
        }
    }
    PopOne(t);
    return true;
}

}  // namespace

void InstallObjectHandlers(VM_HANDLER* table)
{
    table[OP_New] = OpNew;
    table[OP_NewScriptable] = OpNewScriptable;
    table[OP_GetMethod] = OpGetMethod;
    table[OP_GetFunction] = OpGetFunction;
    table[OP_GetObjectField] = OpGetObjectField;
    table[OP_SetObjectField] = OpSetObjectField;
    table[OP_SortList] = OpSortList;
}
