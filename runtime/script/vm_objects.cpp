// Instruction handlers: native objects (creation, fields) and sorting a
// list through a script comparison function.
//
// What always holds: an object is called between BeginNativeCall and
// EndNativeCall and registered as a root of the thread meanwhile, since a
// field store may allocate and so collect and move it.
#include "runtime/script/function.h"
#include "runtime/script/instruction_set.h"
#include "runtime/script/list.h"
#include "runtime/script/native_row.h"
#include "runtime/script/vm_operands.h"

using namespace vm_ops;

namespace {

bool OpNew(VM& vm, VM_THREAD& t)
{
    const uint16_t index = U16(vm, t);
    // Room on the stack is checked before the object is created, so a full stack never leaves a
    // new object with nowhere to go.
    if (index >= vm.program->natives.size() || !Slot(t))
        return false;
    NATIVE_FUNCTION* descriptor = vm.program->natives[index];
    if (!descriptor || !descriptor->create)
        return false;
    NATIVE_OBJECT* object = descriptor->create();
    if (!object)
        return false;
    // Once stacked and counted by sp, the object is kept alive by the thread's Mark.
    t.values[t.sp].SetObject(object);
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
    // The root rebases the local pointer if a collection moved the object, so the call is ended on
    // the object's current address.
    object->EndNativeCall();
    if (!good)
        return false;
    // The object gives up its slot only after the field was read; on failure it is still on top.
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
    // The value lies below the object and is passed in place. It stays stacked, and so marked, for
    // the length of the store; both are popped only on success.
    const bool good = object->SetField(field, &Top(t, 2), &t);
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
    // Three parameters are required: the two neighbours and the bound object or nil. The code must
    // belong to this program, since codeStart is run by this vm.
    if (!function || function->parameterCount != 3 || function->codeStart == FUNCTION::kNoCode ||
        function->script != vm.program)
        return false;
    LIST* list = Top(t, 2).GetList();
    NATIVE_OBJECT* me = Top(t).GetBoundObject();
    const int32_t sp = t.sp;
    const uint32_t pc = t.pc;
    bool swapped = list->Count() >= 2;
    for (uint32_t pass = 1; swapped; ++pass) {
        swapped = false;
        // Each pass settles one more element at the end: with 4 elements pass 1 compares three
        // pairs and pass 2 two. The shrinking range also ends the sort for a comparison that
        // always answers true. Count is read afresh because the script may alter the list.
        for (uint32_t i = 0; i + pass < list->Count(); ++i) {
            if (t.sp + 3 > VM_THREAD::kStackSize)
                return false;
            t.values[t.sp++].Assign(list->At(i));
            t.values[t.sp++].Assign(list->At(i + 1));
            if (me)
                t.values[t.sp++].SetObject(me);
            else
                t.values[t.sp++].Reset(TYPE_NIL);
            // The base is the first of the three pushed values, which makes them locals 0, 1 and 2
            // of the comparison.
            if (!t.OpenFrame(uint32_t(t.sp - 3)))
                return false;
            const bool ran = vm.RunFunction(&t, function->codeStart);
            if (!ran)
                return false;
            CloseFrame(t);
            // Running the comparison moves pc, so it is put back to the position after this
            // instruction.
            t.pc = pc;
            // The comparison may have changed the list through a global.
            if (Top(t, 2).type != TYPE_LIST || Top(t, 2).GetList() != list || t.sp != sp)
                return false;
            if (t.result.type != TYPE_BOOLEAN)
                return false;
            // The second index is tested again, as the comparison may have shortened the list.
            if (t.result.GetBoolean() && i + 1 < list->Count()) {
                list->Swap(i, i + 1);
                swapped = true;
            }
        }
    }
    // Only the function is popped; the sorted list remains on top.
    PopOne(t);
    return true;
}

}  // namespace

void InstallObjectHandlers(VM_HANDLER* table)
{
    table[OP_New] = OpNew;
    table[OP_GetObjectField] = OpGetObjectField;
    table[OP_SetObjectField] = OpSetObjectField;
    table[OP_SortList] = OpSortList;
}
