// Instruction handlers: values and variables, arithmetic, logic,
// comparisons, type tests and jumps.
//
// What always holds: a handler that fails on an operand type leaves the
// stack as its row says (unchanged unless stated); integer arithmetic wraps
// at 32 bits and never traps, including the smallest integer divided by -1.
#include <climits>
#include <cmath>
#include <cstdint>

#include "runtime/base/text/string16.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/values/value_operations.h"
#include "runtime/script/vm/vm_numbers.h"
#include "runtime/script/vm/vm_operands.h"

using namespace vm_ops;

namespace {

// The single-precision value of 3.14159 that the angle instructions use.
constexpr double kPi = double(3.14159f);

// ---- values and variables

bool OpPop(VM& vm, VM_THREAD& t)
{
    // The count is tested against the whole stack before the first pop, so a count that is too
    // large fails with nothing popped.
    const uint8_t n = U8(vm, t);
    if (!Has(t, n))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        PopOne(t);
    return true;
}

bool OpPushResult(VM&, VM_THREAD& t)
{
    // The free slot is looked up first, so a full stack fails with the result register still
    // holding its value.
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    slot->MoveFrom(t.result);
    t.result.Clear();
    // NoteReference reads values[index], so it runs after the value has arrived and before sp
    // moves on, while sp still names the new slot. Skipping it would leave a text or list
    // reference above referenceFloor unnoticed.
    t.NoteReference(t.sp);
    ++t.sp;
    return true;
}

bool OpSetResult(VM&, VM_THREAD& t)
{
    // An empty stack is refused before the register is cleared, so the previous result survives
    // the failure.
    if (!Has(t, 1))
        return false;
    t.result.Clear();
    t.result.MoveFrom(Top(t));
    PopOne(t);
    return true;
}

// Gives the stack its own value, in contrast to PushRef. The source may itself lie in the stack,
// as for OpPushTop and OpRepush: values is a fixed array, so a push never moves it.
bool PushCopy(VM_THREAD& t, const SCRIPT_VALUE& value)
{
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    CopyInto(*slot, value);
    ++t.sp;
    return true;
}

// Stacks a value that refers to the variable's text or list instead of duplicating it. The
// variable remains the owner, which is why the slot's index is noted for HandOverToReference.
bool PushRef(VM_THREAD& t, const SCRIPT_VALUE& value)
{
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    slot->AssignReference(value);
    t.NoteReference(t.sp);
    ++t.sp;
    return true;
}

// The index operand is read before anything can fail. U16 also moves pc past its two bytes, so pc
// stands behind the operand on failure as well.
bool OpPushGlobal(VM& vm, VM_THREAD& t)
{
    GLOBAL* global = GlobalAt(vm, U16(vm, t));
    return global && PushCopy(t, global->value);
}

bool OpPushRefGlobal(VM& vm, VM_THREAD& t)
{
    GLOBAL* global = GlobalAt(vm, U16(vm, t));
    return global && PushRef(t, global->value);
}

bool OpPushLocal(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* local = LocalAt(t, U8(vm, t));
    return local && PushCopy(t, *local);
}

bool OpPushRefLocal(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* local = LocalAt(t, U8(vm, t));
    return local && PushRef(t, *local);
}

bool OpSetGlobal(VM& vm, VM_THREAD& t)
{
    GLOBAL* global = GlobalAt(vm, U16(vm, t));
    if (!global || !Has(t, 1))
        return false;
    SCRIPT_VALUE& v = Top(t);
    DropValue(global->value);
    // A reference names a text or list owned by some variable, so the global takes a copy of it. A
    // value the stack owns is moved over without copying.
    if (v.IsReference())
        global->value.AssignCopy(v);
    else
        global->value.MoveFrom(v);
    PopOne(t);
    return true;
}

bool OpSetLocal(VM& vm, VM_THREAD& t)
{
    // With sp at 5 the value to store is at index 4, so only locals at indices 0 to 3 are
    // accepted. Has is tested before sp - 1 is used, because on an empty stack the cast would turn
    // -1 into a huge bound and let the index through.
    const uint32_t index = LocalIndex(t, U8(vm, t));
    // A local at or above the value being stored would leave a set value
    // above the stack top (or store the value into itself).
    if (!Has(t, 1) || index >= uint32_t(t.sp - 1))
        return false;
    SCRIPT_VALUE& v = Top(t);
    SCRIPT_VALUE& local = t.values[index];
    // A reference to what this local already holds needs no store. Clearing the local first would
    // drop the very text or list the reference names.
    if (!(v.IsReference() && local.a == v.a && local.type == v.type)) {
        local.Clear();
        local.MoveFrom(v);
        // Unlike a global, a local takes a reference as it is, so the reference now sits lower in
        // the stack and referenceFloor may have to come down to this index.
        t.NoteReference(int32_t(index));
    }
    PopOne(t);
    return true;
}

bool OpPushTop(VM&, VM_THREAD& t) { return Has(t, 1) && PushCopy(t, Top(t)); }

bool OpRepush(VM& vm, VM_THREAD& t)
{
    // Counts from 1 at the top: with a, b, c stacked and c on top, 1 copies c and 3 copies a. Zero
    // is refused because it would name the slot above the top.
    const uint8_t n = U8(vm, t);
    return n >= 1 && Has(t, n) && PushCopy(t, Top(t, n));
}

bool OpPushZero(VM&, VM_THREAD& t) { return PushInteger(t, 0); }
bool OpPushTrue(VM&, VM_THREAD& t) { return PushBoolean(t, true); }
bool OpPushFalse(VM&, VM_THREAD& t) { return PushBoolean(t, false); }

bool OpPushNil(VM&, VM_THREAD& t)
{
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    slot->Reset(TYPE_NIL);
    ++t.sp;
    return true;
}

// The four operand bytes are taken as a two's complement number, so 0xFFFFFFFF pushes -1.
bool OpPushInteger(VM& vm, VM_THREAD& t) { return PushInteger(t, int32_t(U32(vm, t))); }

bool OpPushFloat(VM& vm, VM_THREAD& t)
{
    const uint32_t bits = U32(vm, t);
    float value;
    // Copies the bit pattern without converting the number: 0x3F800000 becomes 1.0, not
    // 1065353216.0.
    std::memcpy(&value, &bits, 4);
    return PushFloat(t, value);
}

bool OpPushString(VM& vm, VM_THREAD& t)
{
    const uint16_t index = U16(vm, t);
    if (index >= vm.program->strings.size())
        return false;
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    // The text stays owned by the program's string table, so the slot is flagged as a reference
    // and must not be treated as the owner.
    slot->flags |= SCRIPT_VALUE::kReference;
    slot->SetString(vm.program->strings[index].get());
    ++t.sp;
    return true;
}

bool OpProcessID(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    slot->SetProcessID(vm.program->process);
    ++t.sp;
    return true;
}

// Sets or clears one flag bit of a global from the boolean on top. Any other type clears the bit,
// is popped too and only then reported as a failure, so this failure does change the stack.
bool SetGlobalFlag(VM& vm, VM_THREAD& t, uint8_t bit)
{
    GLOBAL* global = GlobalAt(vm, U16(vm, t));
    if (!global || !Has(t, 1))
        return false;
    const SCRIPT_VALUE& b = Top(t);
    // Kept in a local because b refers to the stack slot, which PopOne gives up before the return.
    const bool isBoolean = b.type == TYPE_BOOLEAN;
    if (isBoolean && b.GetBoolean())
        global->flags |= bit;
    else
        global->flags &= uint8_t(~bit);
    PopOne(t);
    return isBoolean;
}

bool OpPersistent(VM& vm, VM_THREAD& t) { return SetGlobalFlag(vm, t, GLOBAL::kPersistent); }
bool OpSetReadOnly(VM& vm, VM_THREAD& t) { return SetGlobalFlag(vm, t, GLOBAL::kReadOnly); }

// ---- arithmetic

// Replaces a (second) by the result and pops b.
void StoreInteger(VM_THREAD& t, int32_t value)
{
    PopOne(t);
    DropValue(Top(t));
    Top(t).SetInteger(value);
}

void StoreFloat(VM_THREAD& t, float value)
{
    PopOne(t);
    DropValue(Top(t));
    Top(t).SetFloat(value);
}

// Replaces a (second) by the number and pops b.
void StoreNumber(VM_THREAD& t, NUMBER n)
{
    if (n.integer)
        StoreInteger(t, int32_t(n.bits));
    else
        StoreFloat(t, FloatOf(n));
}

// Add, Sub and Mul by their rule (vm_numbers.h).
template <NUMBER (*Operate)(NUMBER, NUMBER), bool kClearsResult>
bool Arithmetic(VM_THREAD& t)
{
    if (!Has(t, 2) || !Top(t, 2).IsNumber() || !Top(t).IsNumber())
        return false;
    // Sub and Mul empty the result register, Add leaves it alone. This happens only once both
    // operands have passed the test, so a type failure keeps the result.
    if (kClearsResult)
        t.result.Clear();
    StoreNumber(t, Operate(NumberOf(Top(t, 2)), NumberOf(Top(t))));
    return true;
}

bool OpAdd(VM&, VM_THREAD& t) { return Arithmetic<AddNumbers, false>(t); }
bool OpSub(VM&, VM_THREAD& t) { return Arithmetic<SubtractNumbers, true>(t); }
bool OpMul(VM&, VM_THREAD& t) { return Arithmetic<MultiplyNumbers, true>(t); }

bool OpDiv(VM&, VM_THREAD& t)
{
    if (!Has(t, 2) || !Top(t, 2).IsNumber() || !Top(t).IsNumber())
        return false;
    t.result.Clear();
    NUMBER quotient;
    // When no quotient can be formed the divisor is popped and the dividend stays on top. The
    // result register has already been cleared by then.
    if (!DivideNumbers(NumberOf(Top(t, 2)), NumberOf(Top(t)), quotient)) {
        PopOne(t);
        return false;
    }
    StoreNumber(t, quotient);
    return true;
}

bool OpMod(VM&, VM_THREAD& t)
{
    if (!Has(t, 2) || !Top(t, 2).IsNumber() || !Top(t).IsNumber())
        return false;
    int32_t remainder;
    // Both operands are converted to integers first, so floats are accepted. A refused remainder
    // leaves both on the stack, where OpDiv would have popped one.
    if (!RemainderOfIntegers(Top(t, 2).AsInteger(), Top(t).AsInteger(), remainder))
        return false;
    StoreInteger(t, remainder);
    return true;
}

bool OpPow(VM&, VM_THREAD& t)
{
    if (!Has(t, 2) || !Top(t, 2).IsNumber() || !Top(t).IsNumber())
        return false;
    // The answer is stored as a float even when both operands are integers.
    StoreFloat(t, ScriptPow(Top(t, 2).AsFloat(), Top(t).AsFloat()));
    return true;
}

bool OpInteger(VM&, VM_THREAD& t)
{
    // Cleared before the operand test, so the register is emptied even when the instruction fails.
    t.result.Clear();
    if (!Has(t, 1) || !Top(t).IsNumber())
        return false;
    const int32_t value = Top(t).AsInteger();
    Top(t).Clear();
    Top(t).SetInteger(value);
    return true;
}

bool OpAbs(VM&, VM_THREAD& t)
{
    if (!Has(t, 1) || !Top(t).IsNumber())
        return false;
    SCRIPT_VALUE& a = Top(t);
    if (a.IsInteger()) {
        const int32_t x = a.GetInteger();
        // Negation goes through the wrapping subtraction: the smallest integer, -2147483648, has
        // no positive counterpart in 32 bits and comes out unchanged.
        a.SetInteger(x < 0 ? ScriptSub(0, x) : x);
    } else {
        a.SetFloat(std::fabs(a.GetFloat()));
    }
    return true;
}

bool OpNeg(VM&, VM_THREAD& t)
{
    if (!Has(t, 1) || !Top(t).IsNumber())
        return false;
    SCRIPT_VALUE& a = Top(t);
    if (a.IsInteger())
        a.SetInteger(ScriptSub(0, a.GetInteger()));
    else
        a.SetFloat(-a.GetFloat());
    return true;
}

template <int32_t kStep>
bool Step(VM&, VM_THREAD& t)
{
    if (!Has(t, 1) || !Top(t).IsNumber())
        return false;
    // An Add of the step (vm_numbers.h).
    SCRIPT_VALUE& a = Top(t);
    const NUMBER stepped = AddNumbers(NumberOf(a), IntegerNumber(kStep));
    // The sum may be an integer or a float depending on the operand, so its own kind decides how
    // it is written back into the same slot.
    if (stepped.integer)
        a.SetInteger(int32_t(stepped.bits));
    else
        a.SetFloat(FloatOf(stepped));
    return true;
}

// Applies a math function to the top value in double precision and stores it as a single. kAngle 1
// turns the argument from degrees into radians, 2 turns the answer from radians into degrees, 0
// converts nothing. For Sin, 90 becomes 90 * 3.14159 / 180, about 1.570795. An argument outside
// the function's domain is no failure: the square root of -1 stores a NaN.
template <double (*Function)(double), int kAngle>
bool Unary(VM&, VM_THREAD& t)
{
    if (!Has(t, 1) || !Top(t).IsNumber())
        return false;
    double x = double(Top(t).AsFloat());
    if (kAngle == 1)
        x = x * kPi / 180.0;
    double y = Function(x);
    if (kAngle == 2)
        y = y * 180.0 / kPi;
    Top(t).SetFloat(float(y));
    return true;
}

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double ASin(double x) { return std::asin(x); }
double ACos(double x) { return std::acos(x); }
double ATan(double x) { return std::atan(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }

bool OpRand(VM&, VM_THREAD& t)
{
    // A linear congruential step on a seed that is static in VM, so every thread draws from one
    // sequence. Bits 16 to 30 form the answer, giving 0 to 32767: seed 1 becomes 2745024 and
    // pushes 41.
    VM::randomSeed = VM::randomSeed * 214013u + 2531011u;
    return PushInteger(t, int32_t((VM::randomSeed >> 16) & 0x7FFF));
}

// ---- logic, comparison, type tests

void StoreBoolean(VM_THREAD& t, bool value, int32_t popped)
{
    for (int32_t i = 0; i < popped; ++i)
        PopOne(t);
    Top(t).Clear();
    Top(t).SetBoolean(value ? 1 : 0);
}

template <int kOp>
bool Logic(VM&, VM_THREAD& t)
{
    // The register is cleared even when the operands are refused, while the stack then stays as it
    // was.
    t.result.Clear();
    if (!Has(t, 2) || Top(t, 2).type != TYPE_BOOLEAN || Top(t).type != TYPE_BOOLEAN)
        return false;
    const bool a = Top(t, 2).GetBoolean();
    const bool b = Top(t).GetBoolean();
    // kOp 0 is and, 1 is or, anything else is exclusive or. Both operands were evaluated by
    // earlier instructions, so nothing is short-circuited for the script.
    StoreBoolean(t, kOp == 0 ? (a && b) : kOp == 1 ? (a || b) : (a != b), 1);
    return true;
}

bool OpNot(VM&, VM_THREAD& t)
{
    t.result.Clear();
    if (!Has(t, 1) || Top(t).type != TYPE_BOOLEAN)
        return false;
    StoreBoolean(t, !Top(t).GetBoolean(), 0);
    return true;
}

template <bool kEqual>
bool OpIs(VM&, VM_THREAD& t)
{
    t.result.Clear();
    if (!Has(t, 2))
        return false;
    // No type is demanded of either operand; Equals decides for whatever pair is stacked. kEqual
    // then selects between the test and its negation.
    const bool equal = Top(t, 2).Equals(Top(t));
    StoreBoolean(t, equal == kEqual, 1);
    return true;
}

enum { CMP_L, CMP_G, CMP_GE, CMP_LE, CMP_EQ, CMP_NE };

template <int kOp>
bool Compare(VM&, VM_THREAD& t)
{
    t.result.Clear();
    if (!Has(t, 2) || !Top(t, 2).IsNumber() || !Top(t).IsNumber())
        return false;
    const SCRIPT_VALUE& a = Top(t, 2);
    const SCRIPT_VALUE& b = Top(t);
    // An unordered pair (a NaN) is neither less, greater nor equal.
    const int order = NumericOrder(a, b);
    bool answer = false;
    switch (kOp) {
    case CMP_L: answer = order == -1; break;
    case CMP_G: answer = order == 1; break;
    // Written as two equalities instead of order >= 0, so that an order value outside -1, 0 and 1
    // answers false.
    case CMP_GE: answer = order == 1 || order == 0; break;
    case CMP_LE: answer = order == -1 || order == 0; break;
    case CMP_EQ: answer = order == 0; break;
    // The one comparison that answers true for an unordered pair.
    case CMP_NE: answer = order != 0; break;
    }
    StoreBoolean(t, answer, 1);
    return true;
}

template <int8_t kType>
bool IsType(VM&, VM_THREAD& t)
{
    if (!Has(t, 1))
        return false;
    // The type is read while the arguments are evaluated, before StoreBoolean clears that same
    // slot. The result register is not touched here, unlike in OpNot.
    StoreBoolean(t, Top(t).type == kType, 0);
    return true;
}

bool OpIsIterator(VM&, VM_THREAD& t)
{
    if (!Has(t, 1))
        return false;
    // Asks the value for its iterator instead of comparing the type tag, so a value without one
    // answers false.
    StoreBoolean(t, Top(t).GetIterator() != nullptr, 0);
    return true;
}

// ---- jumps

// The target of a relative jump whose i16 starts at pc (the opcode's next byte).
bool RelativeJump(VM& vm, VM_THREAD& t, bool take)
{
    const uint32_t from = t.pc;
    const int16_t offset = int16_t(U16(vm, t));
    // The offset counts from its own first byte, not from the next instruction. With the operand
    // at 100, an offset of -10 lands on 90, and an offset of 2 lands on 102, where an untaken jump
    // continues as well. The 64-bit sum keeps a negative offset signed until the cast.
    if (take)
        t.pc = uint32_t(int64_t(from) + offset);
    return true;
}

bool OpJump(VM& vm, VM_THREAD& t) { return RelativeJump(vm, t, true); }

bool OpLJump(VM& vm, VM_THREAD& t)
{
    // The operand is an absolute position; it replaces the advance that reading it has made.
    t.pc = U32(vm, t);
    return true;
}

template <bool kWhen>
bool ConditionalJump(VM& vm, VM_THREAD& t)
{
    if (!Has(t, 1) || Top(t).type != TYPE_BOOLEAN) {
        // The offset has not been read on this path, so its two bytes are skipped by hand.
        // Otherwise pc would be left pointing into the operand. The refused value stays on the
        // stack.
        t.pc += 2;
        return false;
    }
    const bool take = Top(t).GetBoolean() == kWhen;
    PopOne(t);
    return RelativeJump(vm, t, take);
}

}  // namespace

// Fills in the entries of this group of opcodes and leaves every other entry of the table as it
// finds it. Templates that serve several opcodes are bound to their variant here, so the arguments
// must agree with the opcode.
void InstallValueHandlers(VM_HANDLER* table)
{
    table[OP_Pop] = OpPop;
    table[OP_PushResult] = OpPushResult;
    table[OP_SetResult] = OpSetResult;
    table[OP_PushGlobal] = OpPushGlobal;
    table[OP_PushLocal] = OpPushLocal;
    table[OP_PushRefGlobal] = OpPushRefGlobal;
    table[OP_PushRefLocal] = OpPushRefLocal;
    table[OP_SetGlobal] = OpSetGlobal;
    table[OP_SetLocal] = OpSetLocal;
    table[OP_PushTop] = OpPushTop;
    table[OP_Repush] = OpRepush;
    table[OP_PushZero] = OpPushZero;
    table[OP_PushNil] = OpPushNil;
    table[OP_PushTrue] = OpPushTrue;
    table[OP_PushFalse] = OpPushFalse;
    table[OP_PushInteger] = OpPushInteger;
    table[OP_PushFloat] = OpPushFloat;
    table[OP_PushString] = OpPushString;
    table[OP_ProcessID] = OpProcessID;
    table[OP_Persistent] = OpPersistent;
    table[OP_SetReadOnly] = OpSetReadOnly;

    table[OP_Add] = OpAdd;
    table[OP_Sub] = OpSub;
    table[OP_Mul] = OpMul;
    table[OP_Div] = OpDiv;
    table[OP_Mod] = OpMod;
    table[OP_Pow] = OpPow;
    table[OP_Integer] = OpInteger;
    table[OP_Abs] = OpAbs;
    table[OP_Neg] = OpNeg;
    table[OP_Inc] = Step<1>;
    table[OP_Dec] = Step<-1>;
    table[OP_Sin] = Unary<Sin, 1>;
    table[OP_Cos] = Unary<Cos, 1>;
    table[OP_Tan] = Unary<Tan, 1>;
    table[OP_ASin] = Unary<ASin, 2>;
    table[OP_ACos] = Unary<ACos, 2>;
    table[OP_ATan] = Unary<ATan, 2>;
    table[OP_Sqr] = Unary<Sqrt, 0>;
    table[OP_Exp] = Unary<Exp, 0>;
    table[OP_Log] = Unary<Log, 0>;
    table[OP_Rand] = OpRand;

    table[OP_And] = Logic<0>;
    table[OP_Or] = Logic<1>;
    table[OP_Xor] = Logic<2>;
    table[OP_Not] = OpNot;
    table[OP_Is] = OpIs<true>;
    table[OP_IsNot] = OpIs<false>;
    table[OP_Cmpl] = Compare<CMP_L>;
    table[OP_Cmpg] = Compare<CMP_G>;
    table[OP_Cmpge] = Compare<CMP_GE>;
    table[OP_Cmple] = Compare<CMP_LE>;
    table[OP_Cmpeq] = Compare<CMP_EQ>;
    table[OP_Cmpne] = Compare<CMP_NE>;
    table[OP_IsNumber] = IsType<TYPE_NUMERIC>;
    table[OP_IsText] = IsType<TYPE_STRING>;
    table[OP_IsList] = IsType<TYPE_LIST>;
    table[OP_IsFunction] = IsType<TYPE_FUNCTION>;
    table[OP_IsBoolean] = IsType<TYPE_BOOLEAN>;
    table[OP_IsProcessID] = IsType<TYPE_PROCESSID>;
    table[OP_IsObject] = IsType<TYPE_OBJECT>;
    table[OP_IsNil] = IsType<TYPE_NONE>;
    table[OP_IsIterator] = OpIsIterator;

    table[OP_Jump] = OpJump;
    table[OP_LJump] = OpLJump;
    table[OP_Jt] = ConditionalJump<true>;
    table[OP_Jf] = ConditionalJump<false>;
}
