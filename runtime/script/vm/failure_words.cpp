// Plain words on a failed run: the causes each instruction's handler
// refuses, grouped as a game maker meets them.
#include "runtime/script/vm/failure_words.h"

#include "runtime/script/program/instruction_set.h"

namespace {

// Turns an opcode, or the name of a function, into one line of text for the report of a failed
// run. Cause picks a constant phrase by opcode, and InstructionFailureWords puts the prefix and
// line feed round it; StackFullWords builds its line without Cause.
const char* Cause(uint8_t opcode)
{
    switch (opcode) {
    case OP_Div: return "a division by zero, or a value that is not a number";
    case OP_Mod: return "a remainder (%) by zero, or a value that is not a number";
    case OP_Add:
    case OP_Sub:
    case OP_Mul:
    case OP_Pow:
    case OP_Neg:
    case OP_Integer:
    case OP_Cos:
    case OP_Sin:
    case OP_Tan:
    case OP_ACos:
    case OP_ASin:
    case OP_ATan:
    case OP_Sqr:
    case OP_Exp:
    case OP_Log:
    case OP_Rand:
    case OP_Abs:
    case OP_Dec:
    case OP_Inc: return "arithmetic on a value that is not a number";
    case OP_Cmpl:
    case OP_Cmpg:
    case OP_Cmpge:
    case OP_Cmple: return "a comparison (<, >, <=, >=) of values that are not numbers";
    case OP_And:
    case OP_Or:
    case OP_Xor:
    case OP_Not:
    case OP_Jf:
    case OP_Jt: return "a test of a value that is neither true nor false";
    case OP_CallNative: return "a native failed (its box answered Cancel, or it was called on the wrong object)";
    case OP_Jsr:
    case OP_JsrPop:
    case OP_Rts:
    case OP_Locals:
    case OP_GetFunction:
    case OP_PushObjectFunction: return "a call of a value that is no function, or with the wrong number of values";
    case OP_New:
    case OP_NewScriptable:
    case OP_SetObjectField:
    case OP_GetObjectField:
    case OP_GetMethod: return "an object's field or method used on a value that is no such object";
    default:
        // Reached only by opcodes without a case above. The test takes every number from
        // OP_ListItem to OP_GlobalListSetItem, so it rests on the numbering of the instruction
        // set: an opcode inserted between the two gets the list words.
        if (opcode >= OP_ListItem && opcode <= OP_GlobalListSetItem)
            return "a list operation on a value that is no list, or at a place the list does not have";
        // Every other byte ends here, so Cause never returns null, which the concatenation in
        // InstructionFailureWords could not take.
        return "the instruction could not be done with the values it was given";
    }
}

}  // namespace

std::string InstructionFailureWords(uint8_t opcode) { return std::string("what happened: ") + Cause(opcode) + "\n"; }

std::string StackFullWords(const char* functionName)
{
    // Null is tested before the first character is read; null and empty both give the words for
    // code outside functions.
    if (!functionName || !functionName[0])
        return "what happened: the stack of values is full in the code outside functions\n";
    return std::string("what happened: the stack of calls is full in function ") + functionName +
           " (a function that calls itself without end?)\n";
}
