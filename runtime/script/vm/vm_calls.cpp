// Instruction handlers: frames, calls and returns, function values, native
// calls, the tracer and breakpoints.
//
// What always holds: every call pushes exactly one function-stack entry and
// (within the program) one return address, and Rts removes them again; a
// forged return address only moves pc, which the run loop checks.
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "platform/interrupt.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/vm/native_call.h"
#include "runtime/script/vm/vm_operands.h"

using namespace vm_ops;

namespace {

bool OpLocals(VM& vm, VM_THREAD& t)
{
    const uint8_t n = U8(vm, t);
    return Has(t, n) && t.OpenFrameHeld(uint32_t(t.sp - n));
}

bool OpKillLocals(VM&, VM_THREAD& t)
{
    if (t.frameCount <= VM::frameFloor)
        return false;  // the frame of a caller
    CloseFrame(t);
    return true;
}

// Steps 4 to 6 of a call: the function-stack entry, then a jump within this
// program or a run through the function's own program.
bool Enter(VM& vm, VM_THREAD& t, NATIVE_OBJECT* bound, FUNCTION* function)
{
    if (!t.PushFunctionHeld(bound, function))
        return false;
    if (function->script == vm.program || !function->script) {
        if (!PushInteger(t, int32_t(t.pc)))
            return false;
        t.pc = function->codeStart;
        function->BeginProfile();
        return true;
    }
    function->BeginProfile();
    const int32_t count = function->parameterCount;
    bool good = Has(t, count) && t.sp + count <= VM_THREAD::kStackSize;
    for (int32_t i = 0; good && i < count; ++i)
        good = t.Push(t.values[t.sp - count]);
    if (good) {
        SCRIPT_VALUE value;
        value.SetFunction(bound, function);
        good = FUNCTION::Call(function, &t, value, &t.result, false);
    }
    function->EndProfile();
    t.PopFunction();
    return good;
}

// The method a Jsr or PushFunction reference selects on an object: method
// (reference & 0x7FFF) of the object's own class, or with the explicit-class
// bit method (reference & 0x3FFF) of that class of the program.
FUNCTION* MethodOf(VM& vm, NATIVE_OBJECT* object, uint16_t reference, bool explicitClass, uint16_t classIndex)
{
    if (!(reference & kMethodBit) || !object || !object->IsScripted())
        return nullptr;
    if (explicitClass) {
        if (classIndex >= vm.program->classes.size())
            return nullptr;
        return vm.program->classes[classIndex]->GetMethod(reference & 0x3FFFu);
    }
    const SCRIPT_CLASS* scriptClass = ScriptClassOf(object);
    return scriptClass ? scriptClass->GetMethod(reference & 0x7FFFu) : nullptr;
}

FUNCTION* PlainFunction(VM& vm, uint16_t reference)
{
    if (reference >= kMethodBit || reference >= vm.program->functions.size())
        return nullptr;
    return vm.program->functions[reference].get();
}

bool OpJsr(VM& vm, VM_THREAD& t)
{
    const uint16_t reference = U16(vm, t);
    const bool explicitClass = (reference & kMethodBit) && (reference & kClassBit);
    const uint16_t classIndex = explicitClass ? U16(vm, t) : 0;
    if (!Has(t, 1))
        return false;
    NATIVE_OBJECT* bound = Top(t).type == TYPE_OBJECT ? Top(t).GetObject() : nullptr;
    FUNCTION* function = Top(t).type == TYPE_OBJECT ? MethodOf(vm, bound, reference, explicitClass, classIndex)
                                                    : PlainFunction(vm, reference);
    if (!function || function->codeStart == FUNCTION::kNoCode)
        return false;
    return Enter(vm, t, bound, function);
}

bool OpJsrPop(VM& vm, VM_THREAD& t)
{
    if (!Has(t, 1) || Top(t).type != TYPE_FUNCTION || !Top(t).GetFunction())
        return false;
    FUNCTION* function = Top(t).GetFunction();
    NATIVE_OBJECT* bound = Top(t).GetBoundObject();
    PopOne(t);
    if (function->codeStart == FUNCTION::kNoCode)
        return true;  // declared, never defined
    return Enter(vm, t, bound, function);
}

bool OpRts(VM&, VM_THREAD& t)
{
    if (!Has(t, 1) || !Top(t).IsNumber())
        return false;
    const uint32_t target = uint32_t(Top(t).AsInteger());
    PopOne(t);
    t.pc = target;
    if (target == VM::kReturnMarker) {
        t.running = 0;
        return true;
    }
    if (t.depth <= VM::depthFloor)
        return false;  // a forged return would pop a caller's function
    {
        if (FUNCTION* function = t.functions[t.depth - 1].GetFunction())
            function->EndProfile();
        t.PopFunctionHeld();
    }
    return true;
}

bool OpJumpPop(VM&, VM_THREAD& t)
{
    if (!Has(t, 1) || Top(t).type != TYPE_FUNCTION || !Top(t).GetFunction())
        return false;
    const uint32_t start = Top(t).GetFunction()->codeStart;
    PopOne(t);
    t.pc = start;
    return true;
}

bool OpPushFunction(VM& vm, VM_THREAD& t)
{
    const uint16_t reference = U16(vm, t);
    if (!Has(t, 1))
        return false;
    NATIVE_OBJECT* bound = nullptr;
    FUNCTION* function = nullptr;
    if (Top(t).type == TYPE_NIL) {
        function = PlainFunction(vm, reference);
    } else if (Top(t).type == TYPE_OBJECT) {
        bound = Top(t).GetObject();
        function = MethodOf(vm, bound, reference, false, 0);
    }
    if (!function)
        return false;
    Top(t).Clear();
    Top(t).SetFunction(bound, function);
    return true;
}

bool OpPushObjectFunction(VM& vm, VM_THREAD& t)
{
    const uint8_t n = U8(vm, t);
    if (n < 1 || !Has(t, n) || Top(t, n).type != TYPE_FUNCTION)
        return false;
    NATIVE_OBJECT* bound = Top(t, n).GetBoundObject();
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    if (bound)
        slot->SetObject(bound);
    else
        slot->Reset(TYPE_NIL);
    ++t.sp;
    return true;
}

bool OpSetTracerFunction(VM& vm, VM_THREAD& t)
{
    if (!Has(t, 1))
        return false;
    vm.tracer.Clear();
    if (Top(t).type == TYPE_FUNCTION)
        vm.tracer.Assign(Top(t));
    PopOne(t);
    return true;
}

bool OpBreakpoint(VM& vm, VM_THREAD& t)
{
    if (vm.inBreakpoint || !vm.breakpointHandler)
        return true;
    vm.inBreakpoint = 1;
    vm.breakpointHandler(t.pc, &t);
    vm.inBreakpoint = 0;
    return true;
}

// The text of the failed-native box: the row, its last arguments, the
// functions being executed.
std::string NativeFailureText(const NATIVE_ROW& row, VM_THREAD& t)
{
    constexpr size_t kLimit = 4096;
    std::string text = std::string(row.name) + " : ";
    const int32_t shown = int32_t(std::min<uint32_t>(row.required, uint32_t(t.sp)));
    for (int32_t i = shown; i >= 1; --i) {
        STRING* printed = Top(t, i).ToString();
        char buffer[256] = {};
        if (printed) {
            printed->ToAnsi(buffer, sizeof buffer);
            delete printed;
        }
        text += buffer;
        text += ", ";
    }
    text += " ?";
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    for (int32_t i = 0; i < t.depth; ++i) {
        FUNCTION* function = t.functions[i].GetFunction();
        text += "\n";
        if (function && links.functionName)
            text += links.functionName(function);
    }
    if (text.size() > kLimit)
        text.resize(kLimit);
    return text;
}

}  // namespace

const NATIVE_ROW* VM::NativeRow(const NATIVE_FUNCTION& descriptor, uint32_t table, uint32_t row)
{
    if (table >= kNativeTables)
        return nullptr;
    NATIVE_ROWS& known = m_nativeRows[table];
    if (known.descriptor != &descriptor || known.rows != descriptor.table || known.name != descriptor.name) {
        // A new table (or a descriptor replaced since): count its rows.
        known = NATIVE_ROWS{&descriptor, descriptor.table, descriptor.name, 0, nullptr};
        while (known.rows && known.rows[known.count].name)
            ++known.count;
    }
    return row < known.count ? &known.rows[row] : nullptr;
}

bool VM::SelfFits(uint32_t table, const NATIVE_FUNCTION& descriptor, NATIVE_OBJECT* self)
{
    NATIVE_ROWS& known = m_nativeRows[table];
    const std::type_info* type = &typeid(*self);
    if (type == known.selfType)
        return true;
    if (!self->IsA(descriptor.name))
        return false;
    if (!self->IsScripted())
        known.selfType = type;
    return true;
}

NATIVE_OUTCOME FinishUnusualNativeCall(VM& vm, VM_THREAD& t, const NATIVE_ROW& row, NATIVE_OBJECT*& self,
                                       bool answered, uint32_t opcodeAt, size_t roots)
{
    if (!answered) {
        // The box of a failure that repeats (a frame function failing every
        // frame) is not shown again, nor one after an interrupt (the game
        // is asked to end): the call fails as if cancelled. The run's
        // report will stand at the native's opcode.
        vm.NoteFailure(VM::MemoryRefusal());
        // The box says where the call stands in its own script (the
        // functions above it may be another program's, Main's frame).
        std::string text = NativeFailureText(row, t);
        const std::string place = vm.FailurePlace(opcodeAt + 1);
        if (!place.empty())
            text += "\n" + place.substr(0, place.size() - 1);
        const bool repeats = vm.RepeatsLastFailure(t.pc - 1) || platform::ScriptsMustStop();
        const SCRIPT_BOX_ANSWER answer =
            repeats ? SCRIPT_BOX_CANCEL
                    : ShowScriptMessageBox(text.c_str(), "SCRIPT ERROR!!!", SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE);
        // Cancelled, the run fails with this box standing for its report.
        vm.failureBoxShown = !repeats && answer != SCRIPT_BOX_TRY_AGAIN && answer != SCRIPT_BOX_CONTINUE;
        switch (answer) {
        case SCRIPT_BOX_TRY_AGAIN:
            // The whole call again: pc back on its opcode, the arguments
            // (and the object) still stacked.
            t.pc = opcodeAt;
            t.DropExtraRootsFrom(roots);
            return NATIVE_AGAIN;
        case SCRIPT_BOX_CONTINUE: break;
        default:
            t.pc -= 1;
            t.DropExtraRootsFrom(roots);
            vm.NoteFailure(std::string(row.name) + "\n");
            return NATIVE_FAILED;
        }
    }
    if (OnChangeDue(vm, *self)) {
        SCRIPT_VALUE onChange;
        onChange.Assign(self->OnChange());
        vm.CallHook(t, onChange, self);
    }
    if (t.GetExtraRootCount() != roots) {
        // Left behind, those roots would name variables of a call that has
        // ended: the collector must not write through them.
        t.DropExtraRootsFrom(roots);
        vm.NoteFailure(std::string(kVMErrorTexts[VM_ERROR_ROOTS]) + row.name + "\n");
        return NATIVE_FAILED;
    }
    return NATIVE_POP;
}

bool RunCallNative(VM& vm, VM_THREAD& t)
{
    const uint32_t opcodeAt = t.pc - 1;
    const uint8_t table = vm.code[t.pc];
    if (table >= vm.program->natives.size())
        return false;
    t.pc += 1;
    const uint16_t rowIndex = U16(vm, t);
    const uint8_t count = U8(vm, t);
    NATIVE_FUNCTION* descriptor = vm.program->natives[table];
    const NATIVE_ROW* row = descriptor ? vm.NativeRow(*descriptor, table, rowIndex) : nullptr;
    if (!row || !row->function || !Has(t, count))
        return false;
    if (count < row->required) {
        // A native reads every argument its row requires: fewer on the
        // stack (a forged program) would have it read past them.
        char text[160];
        std::snprintf(text, sizeof text, "%s : %u argument(s) given, %u required\n", row->name, unsigned(count),
                      unsigned(row->required));
        vm.Write(text);
        return false;
    }
    NATIVE_OBJECT* self = descriptor->self;
    int32_t popped = count;
    if (!self) {
        if (!Has(t, count + 1) || Top(t, count + 1).type != TYPE_OBJECT)
            return false;
        self = Top(t, count + 1).GetObject();
        if (!self || !vm.SelfFits(table, *descriptor, self))
            return false;
        ++popped;
    }
    return InvokeNative(vm, t, *row, self, count, popped, opcodeAt);
}

void InstallCallHandlers(VM_HANDLER* table)
{
    table[OP_Locals] = OpLocals;
    table[OP_KillLocals] = OpKillLocals;
    table[OP_Jsr] = OpJsr;
    table[OP_JsrPop] = OpJsrPop;
    table[OP_Rts] = OpRts;
    table[OP_JumpPop] = OpJumpPop;
    table[OP_PushFunction] = OpPushFunction;
    table[OP_PushObjectFunction] = OpPushObjectFunction;
    table[OP_SetTracerFunction] = OpSetTracerFunction;
    table[OP_Breakpoint] = OpBreakpoint;
    table[OP_CallNative] = RunCallNative;
}
