// The valid program and its damaged copies (see damaged_programs.h).
#include "tests/runtime/script/program/damaged_programs.h"

#include <memory>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/program_format.h"

namespace {

// The program's parts, which the damages change before it is written.
struct PARTS {
    // The offsets below count from the first byte here, so bytes inserted before an instruction
    // make its offset stale.
    std::vector<uint8_t> code;
    uint32_t fStart = 0;
    // One past the last instruction of f: the valid program has f from 29 up to, not including,
    // 47.
    uint32_t fEnd = 0;
    uint8_t fParameters = 2;  // x and "me"
    std::string fName = "f";
    // Code offsets of the instructions the damages reach.
    uint32_t locals = 0, jsr = 0, echo = 0, pushString = 0, setGlobal = 0, ljump = 0, pushLocal = 0, jf = 0;
    // over and make are one offset, 47: the target of the long jump and the New instruction found
    // there.
    uint32_t elseAt = 0, elseRts = 0, over = 0, make = 0, lastRts = 0;
};

// Overwrites two bytes in place, low byte first, so no other instruction moves. A negative jump
// goes in as its two's complement: -200 is 0xFF38, stored as 38 FF.
void Put16(std::vector<uint8_t>& code, uint32_t at, uint16_t value)
{
    code[at] = uint8_t(value);
    code[at + 1] = uint8_t(value >> 8);
}

void Put32(std::vector<uint8_t>& code, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        code[at + uint32_t(i)] = uint8_t(value >> (8 * i));
}

// Writes the code front to back and notes where the instructions to be damaged begin. Jumps whose
// targets lie ahead get a zero operand first and are filled in once the target's offset is known.
// The finished code is 63 bytes long.
PARTS ValidParts()
{
    PARTS p;
    std::vector<uint8_t>& c = p.code;
    auto op = [&c](uint8_t opcode) {
        const uint32_t at = uint32_t(c.size());
        c.push_back(opcode);
        return at;
    };
    auto u8 = [&c](uint8_t value) { c.push_back(value); };
    auto u16 = [&c](uint16_t value) {
        c.push_back(uint8_t(value));
        c.push_back(uint8_t(value >> 8));
    };
    auto u32 = [&c](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            c.push_back(uint8_t(value >> (8 * i)));
    };
    // The top level: f 2, its answer to the bound native, global 0 = "s".
    op(OP_PushInteger);
    u32(2);
    // The second argument, "me"; x was pushed before it and is therefore local 0. Locals 2 then
    // makes both values the frame that Jsr needs.
    op(OP_PushNil);
    p.locals = op(OP_Locals);
    u8(2);
    p.jsr = op(OP_Jsr);
    u16(0);
    op(OP_KillLocals);
    op(OP_PushResult);
    p.echo = op(OP_CallNative);
    // The operands are the table (one byte), the row (two) and the argument count (one), which the
    // damages reach at echo + 1, echo + 2 and echo + 4.
    u8(0);
    u16(0);
    u8(1);
    p.pushString = op(OP_PushString);
    u16(0);
    p.setGlobal = op(OP_SetGlobal);
    u16(0);
    // The body of f follows directly, so the top level has to jump over it.
    p.ljump = op(OP_LJump);
    u32(0);  // placed below
    // f x: x when above 0, else 0.
    p.fStart = uint32_t(c.size());
    p.pushLocal = op(OP_PushLocal);
    u8(0);
    op(OP_PushInteger);
    u32(0);
    op(OP_Cmpg);
    p.jf = op(OP_Jf);
    u16(0);  // placed below
    op(OP_PushLocal);
    u8(0);
    op(OP_SetResult);
    op(OP_Rts);
    p.elseAt = op(OP_PushZero);
    op(OP_SetResult);
    p.elseRts = op(OP_Rts);
    p.fEnd = uint32_t(c.size());
    // A short jump counts from its own operand, not from the opcode or the next instruction: the
    // operand is at 38 and the else branch at 44, which gives 6.
    Put16(c, p.jf + 1, uint16_t(p.elseAt - (p.jf + 1)));
    // An object of table 1 and its native; the answer true.
    p.over = p.make = op(OP_New);
    u16(1);
    op(OP_PushInteger);
    u32(7);
    op(OP_CallNative);
    u8(1);
    u16(0);
    u8(1);
    op(OP_PushTrue);
    op(OP_SetResult);
    p.lastRts = op(OP_Rts);
    // Unlike the short jump, the long one holds the target's offset from the start of the code,
    // here 47.
    Put32(c, p.ljump + 1, p.over);
    return p;
}

// Stores the offsets and the parameter count as they stand in the parts, with nothing recomputed,
// so a damage made there reaches the bytes unchanged.
std::vector<uint8_t> Write(const PARTS& p)
{
    PROGRAM_IMAGE image;
    image.hasClasses = true;
    image.globalCount = 1;
    image.strings.push_back(std::make_unique<STRING>("s"));
    auto f = std::make_unique<FUNCTION>();
    f->SetName(p.fName.c_str());
    f->resultType = TYPE_NUMERIC;
    f->codeStart = p.fStart;
    f->codeEnd = p.fEnd;
    f->index = 0;
    f->parameterCount = p.fParameters;
    image.functions.push_back(std::move(f));
    image.code = p.code;
    image.globalNames.push_back("g");
    IO_MEM io;
    WriteProgramImage(io, image);
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

// A damage: the valid parts changed by `change`.
template <class CHANGE>
std::vector<uint8_t> Damaged(CHANGE change)
{
    // Each damage starts from fresh parts, so none carries over into the next.
    PARTS p = ValidParts();
    change(p);
    return Write(p);
}

}  // namespace

std::vector<uint8_t> ValidCompiledProgram() { return Write(ValidParts()); }

// Pairs each damaged copy with the text of its reason. Most damages swap bytes without changing
// the length, which keeps the offsets named in the reasons valid.
std::vector<DAMAGED_PROGRAM> DamagedCompiledPrograms()
{
    std::vector<DAMAGED_PROGRAM> out;
    auto add = [&out](const char* what, std::vector<uint8_t> bytes, const char* reason) {
        out.push_back({what, std::move(bytes), reason});
    };
    {
        std::vector<uint8_t> cut = ValidCompiledProgram();
        cut.resize(cut.size() - 8);  // into the code
        add("truncated in its code", cut, "compiled program has an impossible code size count");
    }
    // Offset 13 is the sum of the instructions before the native call: 5 + 1 + 2 + 3 + 1 + 1
    // bytes.
    add("an opcode that is no instruction", Damaged([](PARTS& p) { p.code[p.echo] = 200; }),
        "no instruction at offset 13");
    // PushInteger needs four operand bytes, and this is the last byte of the code.
    add("an instruction cut short at the end",
        Damaged([](PARTS& p) { p.code[p.lastRts] = OP_PushInteger; }), "instruction cut short at offset");
    // The offset becomes 29 - 37 = -8; counted from the operand at 38 it lands on 30, the operand
    // of the PushLocal at 29.
    add("a jump into an operand", Damaged([](PARTS& p) { Put16(p.code, p.jf + 1, uint16_t(int32_t(p.pushLocal) - int32_t(p.jf))); }),
        "jump outside the instructions");
    add("a long jump past the code", Damaged([](PARTS& p) { Put32(p.code, p.ljump + 1, 5000); }),
        "jump outside the instructions");
    add("a jump before the code", Damaged([](PARTS& p) { Put16(p.code, p.jf + 1, uint16_t(-200)); }),
        "jump outside the instructions");
    add("a string index out of range", Damaged([](PARTS& p) { Put16(p.code, p.pushString + 1, 1); }),
        "string index outside the strings");
    add("a global index out of range", Damaged([](PARTS& p) { Put16(p.code, p.setGlobal + 1, 7); }),
        "global index outside the globals");
    add("a function index out of range", Damaged([](PARTS& p) { Put16(p.code, p.jsr + 1, 3); }),
        "function index outside the functions");
    add("a function record outside the code", Damaged([](PARTS& p) { p.fStart = 5000; }),
        "function \"f\" has its code outside the program");
    add("a native table out of range", Damaged([](PARTS& p) { p.code[p.echo + 1] = 9; }),
        "native table 9 outside the 2 native tables at offset 13");
    add("a native row out of range", Damaged([](PARTS& p) { Put16(p.code, p.echo + 2, 40); }),
        "native row 40 outside native table 0");
    add("a native given too few arguments", Damaged([](PARTS& p) { p.code[p.echo + 4] = 0; }),
        "given 0 of its 1 arguments");
    add("an object made of a table without a create function",
        Damaged([](PARTS& p) { Put16(p.code, p.make + 1, 0); }), "native class 0 that cannot be made");
    add("a local outside its frame", Damaged([](PARTS& p) { p.code[p.pushLocal + 1] = 9; }),
        "function \"f\": local 9 outside its frame");
    // Without the zero pushed here, SetResult finds nothing to take on the else branch.
    add("a stack underflow path", Damaged([](PARTS& p) { p.code[p.elseAt] = OP_Breakpoint; }),
        "function \"f\": stack underflow");
    // Jump has the same length as Jf but leaves the comparison's answer on the stack, and it is
    // still there at Rts.
    add("a path that returns with a value left",
        Damaged([](PARTS& p) { p.code[p.jf] = OP_Jump; }), "return with the stack not as the function began");
    // Offset 5 is first reached with only the integer 2 on the stack; the jump back arrives with
    // another depth.
    add("a loop that grows the stack", Damaged([](PARTS& p) { Put32(p.code, p.ljump + 1, 5); }),
        "stack depth differs where paths meet at offset 5");
    add("a wrong declared depth (parameter count)", Damaged([](PARTS& p) { p.fParameters = 3; }),
        "call of \"f\" without a frame of its 3 parameters");
    // The line feed in the name appears as "?" in the reason, so the name cannot start a log line
    // of its own.
    add("a wrong parameter count under a name with a line feed", Damaged([](PARTS& p) {
            p.fName = "f\nVM : in function g";
            p.fParameters = 1;
        }),
        "call of \"f?VM : in function g\" without a frame of its 1 parameters");
    // Pop 0 takes the two bytes of Locals 2 and drops nothing, so both arguments are pushed but
    // never framed.
    add("a frame never opened", Damaged([](PARTS& p) {
            p.code[p.locals] = OP_Pop;
            p.code[p.locals + 1] = 0;
        }),
        "without a frame of its 2 parameters");
    add("a path past the end of the code", Damaged([](PARTS& p) { p.code[p.lastRts] = OP_Breakpoint; }),
        "path runs past the end of the code");
    // With the Rts gone, the path runs on from 46 to 47, which is already outside f.
    add("a path out of its function", Damaged([](PARTS& p) { p.code[p.elseRts] = OP_Breakpoint; }),
        "path leaves its function");
    add("a path deeper than the thread's stack", Damaged([](PARTS& p) {
            // 1025 values pushed before the end, then dropped.
            std::vector<uint8_t> deep(1025, OP_PushZero);
            // Pop counts in one byte, so 1025 values take five of them: 4 * 255 + 5. The depth is
            // level again afterwards, which leaves the peak, one above 1024, as the only damage.
            for (int pops : {255, 255, 255, 255, 5}) {
                deep.push_back(OP_Pop);
                deep.push_back(uint8_t(pops));
            }
            // Inserted at 47, behind f, so the range of f and the target of the long jump still
            // hold and the top level runs straight into the pushes.
            p.code.insert(p.code.begin() + p.make, deep.begin(), deep.end());
            p.lastRts += uint32_t(deep.size());
        }),
        "stack deeper than 1024 values");
    return out;
}
