// INTERPRETER: the value instructions (arithmetic, mathematics, logic,
// comparisons, type tests, lists, texts). They compute with the value
// operations of the byte-code instructions; the differences are the
// interpreter's own: division and modulo by zero, square roots and
// logarithms of negative numbers print and fail, list instructions work on
// the list value their argument evaluated to.
//
// What always holds: a handler that is not executing parses its arguments
// and computes nothing; each leaves its answer in the result and the stack
// as it found it.
#include <cmath>
#include <cstdint>

#include "runtime/base/text/string16.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/front/interpreter.h"
#include "runtime/script/front/interpreter_messages.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/value_operations.h"
#include "runtime/script/vm/vm.h"

namespace {

// An upper bound of the code units ToSeparatedString writes for a value:
// every item carries the affixes once.
uint64_t SeparatedSize(const SCRIPT_VALUE& value, uint64_t affixes, uint64_t limit)
{
    // A list value with no list behind it falls through to the plain estimate below instead of
    // being walked.
    if (value.type == TYPE_LIST && value.GetList()) {
        uint64_t size = 6;
        const LIST& list = *value.GetList();
        // The count is given up once it exceeds limit, so a huge list costs no full walk. A result
        // above limit therefore says only "too large", not how large.
        for (uint32_t i = 0; i < list.Count() && size <= limit; ++i)
            size += SeparatedSize(list.At(i), affixes, limit);
        return size;
    }
    // For affixes of 4 units together and a text of 10 units the bound is 4 + 64 + 10 = 78.
    uint64_t size = affixes + 64;  // a number, a name, an object's description
    if (value.type == TYPE_STRING && value.GetString())
        size += value.GetString()->GetLength();
    return size;
}

}  // namespace

// TwoArguments leaves the first operand on top of the stack and the second in result. The integer
// and the float answer are worked out side by side, and isInteger picks the one that is stored.
bool INTERPRETER::Arithmetic(int32_t index)
{
    if (!TwoArguments(TYPE_NUMERIC, TYPE_NUMERIC))
        return false;
    // The first operand takes a stack slot even when nothing is executed, so it has to be popped
    // here too.
    if (!executing) {
        Pop();
        return true;
    }
    // a and b refer to the stack slot and to result themselves, so Pop and Clear must wait until
    // both have been read.
    const SCRIPT_VALUE& a = stack[sp - 1];
    const SCRIPT_VALUE& b = result;
    // One float operand is enough to make the answer a float: 1 and 2 sum to integer 3, 1 and 2.0
    // to float 3.0.
    const bool integers = a.IsInteger() && b.IsInteger();
    const int32_t x = a.AsInteger();
    const int32_t y = b.AsInteger();
    const float fx = a.AsFloat();
    const float fy = b.AsFloat();
    bool isInteger = integers;
    int32_t i = 0;
    float f = 0.0f;
    switch (index) {
    case I_sum:
        i = ScriptAdd(x, y);
        f = fx + fy;
        break;
    case I_sub:
        i = ScriptSub(x, y);
        f = fx - fy;
        break;
    case I_mul:
        i = ScriptMul(x, y);
        f = fx * fy;
        break;
    case I_div:
        // The test looks at the number itself and not at y: 0.5 is a valid divisor although it
        // truncates to 0.
        if (IsZeroNumber(b))
            return Fail(kMsgDivisionByZero);
        // The integer division is left out for floats, because y may be 0 there, as it is for 1
        // divided by 0.5.
        i = integers ? ScriptDiv(x, y) : 0;
        f = fx / fy;
        break;
    case I_mod:
        // Modulo works on integers, floats truncated toward zero.
        if (y == 0)
            return Fail(kMsgDivisionByZero);
        // The answer is an integer even for float operands: 7.9 and 3.2 are taken as 7 and 3 and
        // give 1. A divisor such as 0.5 counts as zero and has failed above.
        isInteger = true;
        i = ScriptMod(x, y);
        break;
    default:  // power
        // Power answers with a float even for two integers, so 2 to the power 3 is 8.0.
        isInteger = false;
        f = ScriptPow(fx, fy);
        break;
    }
    Pop();
    result.Clear();
    if (isInteger)
        result.SetInteger(i);
    else
        result.SetFloat(f);
    return true;
}

// The single operand arrives in result and is replaced there, so no stack slot is involved. Apart
// from abs, the work is done in double and narrowed to float at the end.
bool INTERPRETER::UnaryMath(int32_t index)
{
    if (!Argument(TYPE_NUMERIC))
        return false;
    if (!executing)
        return true;
    // Abs is handled first because it keeps the type of its operand: -5 gives integer 5 and -5.0
    // gives float 5.0. The functions below turn an integer operand into a float answer.
    if (index == I_abs) {
        if (result.IsInteger())
            result.SetInteger(ScriptAbs(result.GetInteger()));
        else
            result.SetFloat(std::fabs(result.GetFloat()));
        return true;
    }
    const double x = double(result.AsFloat());
    double y = 0.0;
    switch (index) {
    // Angles are in degrees on the script side, going in for these three and coming out for the
    // inverse functions. An acos or asin of 2 gives not-a-number and the instruction still
    // succeeds.
    case I_cos: y = std::cos(DegreesToRadians(x)); break;
    case I_sin: y = std::sin(DegreesToRadians(x)); break;
    case I_tan: y = std::tan(DegreesToRadians(x)); break;
    case I_acos: y = RadiansToDegrees(std::acos(x)); break;
    case I_asin: y = RadiansToDegrees(std::asin(x)); break;
    case I_atan: y = RadiansToDegrees(std::atan(x)); break;
    case I_squareroot:
        if (x < 0.0)
            return Fail(kMsgSquareRootNegative);
        y = std::sqrt(x);
        break;
    case I_log:
        // Only values below zero fail. The logarithm of 0 passes the test and gives negative
        // infinity.
        if (x < 0.0)
            return Fail(kMsgLogarithmNegative);
        y = std::log(x);
        break;
    default: y = std::exp(x); break;  // e
    }
    result.Clear();
    result.SetFloat(float(y));
    return true;
}

bool INTERPRETER::Random()
{
    // The draw sits inside the test, so a random in a branch that is being skipped does not touch
    // VM::randomSeed.
    if (executing) {
        const int32_t number = NextScriptRandom(VM::randomSeed);
        result.Clear();
        result.SetInteger(number);
    }
    return true;
}

bool INTERPRETER::Comparison(int32_t index)
{
    if (!TwoArguments(TYPE_NUMERIC, TYPE_NUMERIC))
        return false;
    if (!executing) {
        Pop();
        return true;
    }
    // The answers below name the orders they accept one by one. An order other than -1, 0 and 1
    // thus makes all four comparisons false, which a test such as order <= 0 would not.
    const int order = NumericOrder(stack[sp - 1], result);
    bool answer = false;
    switch (index) {
    case I_less: answer = order == -1; break;
    case I_greater: answer = order == 1; break;
    case I_lessequal: answer = order == -1 || order == 0; break;
    default: answer = order == 1 || order == 0; break;  // greaterequal
    }
    Pop();
    return Boolean(answer);
}

// Both operands have been evaluated before the operator is applied, so and and or do not skip
// their second argument when the first one decides the answer.
bool INTERPRETER::Logic(int32_t index)
{
    if (!TwoArguments(TYPE_BOOLEAN, TYPE_BOOLEAN))
        return false;
    if (!executing) {
        Pop();
        return true;
    }
    const SCRIPT_VALUE& a = stack[sp - 1];
    // The types are checked again on the values themselves, because GetBoolean is meant for a
    // boolean only. A mismatch ends the instruction without a message from here.
    if (a.type != TYPE_BOOLEAN || result.type != TYPE_BOOLEAN)
        return false;
    const bool x = a.GetBoolean();
    const bool y = result.GetBoolean();
    // What is neither and nor or is eor, the exclusive or: true with true gives false.
    const bool answer = index == I_and ? (x && y) : index == I_or ? (x || y) : (x != y);
    Pop();
    return Boolean(answer);
}

bool INTERPRETER::Not()
{
    if (!Argument(TYPE_BOOLEAN))
        return false;
    if (!executing)
        return true;
    if (result.type != TYPE_BOOLEAN)
        return false;
    return Boolean(!result.GetBoolean());
}

bool INTERPRETER::Equality(int32_t index)
{
    if (!TwoArguments(TYPE_UNKNOWN, TYPE_UNKNOWN))
        return false;
    if (!executing) {
        Pop();
        return true;
    }
    // The comparison has to come before Pop, since the left operand lives in the slot that Pop
    // gives up.
    const bool equal = stack[sp - 1].Equals(result);
    Pop();
    return Boolean(index == I_different ? !equal : equal);
}

bool INTERPRETER::TypeTest(int32_t index)
{
    if (!Argument(TYPE_UNKNOWN))
        return false;
    if (!executing)
        return true;
    int8_t wanted = TYPE_STRING;
    switch (index) {
    case I_isnumber: wanted = TYPE_NUMERIC; break;
    case I_islist: wanted = TYPE_LIST; break;
    case I_isfunction: wanted = TYPE_FUNCTION; break;
    case I_isprocessid: wanted = TYPE_PROCESSID; break;
    default: break;  // isstring
    }
    // Only the type tag is compared, so a list value without a list behind it still counts as a
    // list.
    return Boolean(result.type == wanted);
}

// Common ending of the tests. The return value reports success and not the answer: Boolean(false)
// returns true and leaves false in result.
bool INTERPRETER::Boolean(bool value)
{
    if (executing) {
        result.Clear();
        result.SetBoolean(value ? 1 : 0);
    }
    return true;
}

// ---- lists

bool INTERPRETER::IsEmpty()
{
    if (!Argument(TYPE_LIST))
        return false;
    if (!executing)
        return true;
    LIST* list = ResultList();
    // A missing list fails the instruction; it does not count as an empty one.
    return list && Boolean(list->Count() == 0);
}

bool INTERPRETER::Count()
{
    if (!Argument(TYPE_LIST))
        return false;
    if (!executing)
        return true;
    LIST* list = ResultList();
    if (!list)
        return false;
    // The count is taken before Clear, because the list is reached through result.
    const int32_t count = int32_t(list->Count());
    result.Clear();
    result.SetInteger(count);
    return true;
}

// Frame for the instructions with one argument before a list: the argument is on the stack, the
// list in result. The operation changes the list in place, which makes it the answer, or replaces
// result itself as Item does. When the operation returns false the instruction fails.
template <class OPERATION>
bool INTERPRETER::OnList(int32_t first, OPERATION operation)
{
    if (!TwoArguments(first, TYPE_LIST))
        return false;
    if (executing) {
        LIST* list = ResultList();
        if (!list || !operation(*list, stack[sp - 1]))
            return false;
    }
    Pop();
    return true;
}

bool INTERPRETER::Item()
{
    return OnList(TYPE_NUMERIC, [this](LIST& list, const SCRIPT_VALUE& at) {
        const int32_t index = at.AsInteger();
        // Indexes start at 0, so a list of 3 items accepts 0, 1 and 2. Any other index fails the
        // instruction.
        if (index < 0 || uint32_t(index) >= list.Count())
            return false;
        // The item is first copied into a value of its own, because clearing result may release
        // the list that holds it.
        SCRIPT_VALUE item;
        item.Assign(list.At(uint32_t(index)));
        result.Clear();
        result.MoveFrom(item);
        return true;
    });
}

bool INTERPRETER::PutItem(bool first)
{
    return OnList(TYPE_UNKNOWN, [first](LIST& list, const SCRIPT_VALUE& value) {
        if (first)
            list.AddFirst(value);
        else
            list.AddLast(value);
        return true;
    });
}

bool INTERPRETER::ButEnd(bool last)
{
    if (!Argument(TYPE_LIST))
        return false;
    if (!executing)
        return true;
    LIST* list = ResultList();
    if (!list)
        return false;
    // Taking an item from an empty list prints a message but is no failure: the empty list stays
    // in result as the answer.
    if (list->Count() == 0) {
        Print(kMsgEmptyList);
        return true;
    }
    if (last)
        list->RemoveLast();
    else
        list->RemoveFirst();
    return true;
}

bool INTERPRETER::RemoveItem()
{
    return OnList(TYPE_NUMERIC, [](LIST& list, const SCRIPT_VALUE& at) {
        const int32_t index = at.AsInteger();
        // A negative index is stopped here, before the cast would turn -1 into 4294967295. Unlike
        // Item, a bad index leaves the list as it is and the instruction succeeds.
        if (index >= 0)
            list.RemoveAt(uint32_t(index));  // out of range: nothing removed
        return true;
    });
}

bool INTERPRETER::SetItem()
{
    if (!ThreeArguments(TYPE_NUMERIC, TYPE_UNKNOWN, TYPE_LIST))
        return false;
    if (executing) {
        LIST* list = ResultList();
        if (!list)
            return false;
        // The arguments were pushed in order: the index lies below the new value, and the list,
        // being last, is in result.
        const int32_t index = stack[sp - 2].AsInteger();
        // The list is not extended: with 3 items, index 3 already prints the message and fails.
        if (index < 0 || uint32_t(index) >= list->Count())
            return Fail(kMsgListTooSmall);
        list->SetItem(uint32_t(index), stack[sp - 1]);
    }
    Pop();
    Pop();
    return true;
}

bool INTERPRETER::Sort()
{
    if (!TwoArguments(TYPE_LIST, TYPE_FUNCTION))
        return false;
    if (executing) {
        FUNCTION* function = result.type == TYPE_FUNCTION ? result.GetFunction() : nullptr;
        // The function is checked before the length of the list, so a wrong parameter count fails
        // even for an empty list.
        if (!function || function->parameterCount != 3)
            return Fail(kMsgSortFunction);
        const SCRIPT_VALUE& list = stack[sp - 1];
        if (list.type != TYPE_LIST || !list.GetList())
            return false;
        // Ordering two items needs a call of the function, and the
        // interpreter calls no script function.
        if (list.GetList()->Count() >= 2)
            return false;
        // A list of no or one item is already sorted. PopTo puts it in place of the function in
        // result and frees the slot, so this path needs no Pop.
        PopTo(result);
        return true;
    }
    Pop();
    return true;
}

// ---- texts

bool INTERPRETER::ToStringInstruction()
{
    if (!Argument(TYPE_UNKNOWN))
        return false;
    if (!executing)
        return true;
    std::unique_ptr<STRING> text(result.ToString());
    if (!text)
        return false;
    SetTextResult(*text);
    return true;
}

bool INTERPRETER::ToSeparatedString()
{
    if (!ThreeArguments(TYPE_UNKNOWN, TYPE_UNKNOWN, TYPE_UNKNOWN))
        return false;
    if (executing) {
        // The value is two slots deep, the prefix on top of the stack and the suffix in result.
        // Both affixes are turned into texts of their own before result is overwritten.
        std::unique_ptr<STRING> prefix(stack[sp - 1].ToString());
        std::unique_ptr<STRING> suffix(result.ToString());
        if (!prefix || !suffix)
            return false;
        const SCRIPT_VALUE& value = stack[sp - 2];
        // The affixes are repeated for every item: text that is data may
        // not make the work grow faster than itself.
        if (m_mode == MODE_DATA &&
            SeparatedSize(value, uint64_t(prefix->GetLength()) + suffix->GetLength(), kMaxDataUnits) > kMaxDataUnits)
            return Fail(kMsgDataTooLarge);
        std::unique_ptr<STRING> text(value.ToSeparatedString(*prefix, *suffix));
        if (!text)
            return false;
        SetTextResult(*text);
    }
    // Two of the three arguments are on the stack, whether or not the instruction is executed.
    Pop();
    Pop();
    return true;
}

bool INTERPRETER::ProcessIdentity()
{
    if (!executing)
        return true;
    // A program that belongs to no process has no identity to give, so this prints and fails
    // instead of answering with an empty process value.
    if (!process)
        return Fail(kMsgNoProcess);
    result.Clear();
    result.SetProcessID(process);
    return true;
}
