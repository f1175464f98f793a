// Instructions over instances of script classes (NewScriptable, fields,
// methods by number and by name, function values of methods), the class
// section of compiled programs, native calls on scripted objects (the
// on-change call, roots a native leaves), stepping, saved globals and
// owners, reloads and lambdas, all from hand-assembled byte code.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/vm/vm.h"
#include "tests/runtime/script/program/byte_code_assembler.h"
#include "tests/support/temp_dir.h"

namespace {

// Class A: field x; methods get() = 0, set(v) = 1, name() = 2 (answers 1).
// Class B inherit A: field y; inherited get, set, name (B's); own name = 3
// (answers 2), extra = 4 (answers 3). Function 0 "f" answers 40; function
// 1 "watch" (one parameter) counts its calls in global 0.
constexpr uint16_t kGet = 0x8000, kSet = 0x8001, kName = 0x8002, kExtra = 0x8004;

struct BODIES {
    std::vector<FUNCTION_SPEC> functions;
    std::vector<CLASS_SPEC> classes;
};

BODIES EmitBodies(ASSEMBLER& a)
{
    auto body = [&](std::function<void()> emit, const char* name, uint8_t parameters) {
        const uint32_t start = a.Here();
        emit();
        return FUNCTION_SPEC{name, start, a.Here(), parameters};
    };
    const FUNCTION_SPEC get = body([&] { a.Op8(OP_PushLocal, 0).Op16(OP_GetObjectField, 0).Return(); }, "get", 1);
    const FUNCTION_SPEC set = body(
        [&] { a.Op8(OP_PushLocal, 0).Op8(OP_PushLocal, 1).Op16(OP_SetObjectField, 0).Op(OP_PushZero).Return(); },
        "set", 2);
    const FUNCTION_SPEC nameA = body([&] { a.Int(1).Return(); }, "name", 1);
    const FUNCTION_SPEC nameB = body([&] { a.Int(2).Return(); }, "name", 1);
    const FUNCTION_SPEC extra = body([&] { a.Int(3).Return(); }, "extra", 1);
    const FUNCTION_SPEC f = body([&] { a.Int(40).Return(); }, "f", 1);
    const FUNCTION_SPEC watch = body(
        [&] { a.Op16(OP_PushGlobal, 0).Op(OP_Inc).Op16(OP_SetGlobal, 0).Op(OP_PushZero).Return(); }, "watch", 2);
    BODIES bodies;
    bodies.functions = {f, watch};
    bodies.classes = {{"A", -1, {"x"}, {get, set, nameA}}, {"B", 0, {"y"}, {nameB, extra}}};
    return bodies;
}

// A method call on the object in local 1 (the top level's first value):
// arguments, "me", Locals, Jsr, KillLocals, PushResult.
void CallMethod(ASSEMBLER& a, uint16_t reference, std::initializer_list<int32_t> arguments = {})
{
    for (int32_t value : arguments)
        a.Int(value);
    a.Op8(OP_PushLocal, 1).Op8(OP_Locals, uint8_t(arguments.size() + 1)).Op16(OP_Jsr, reference);
    a.Op(OP_KillLocals).Op(OP_PushResult);
}

// The call of a function value with the object in local 1 as "me"; after
// Locals the object is local 0 of the new frame, which pushFunction uses.
void CallValueOnObject(ASSEMBLER& a, std::function<void()> pushFunction)
{
    a.Op8(OP_PushLocal, 1).Op8(OP_Locals, 1);
    pushFunction();
    a.Op(OP_JsrPop).Op(OP_KillLocals).Op(OP_PushResult);
}

struct CLASS_CASE {
    const char* what;
    uint16_t newClass;  // the class of the instance in local 1
    std::function<void(ASSEMBLER&)> emit;
    bool runs;
    enum KIND { INTEGER, BOOLEAN } kind;
    int32_t expected;
    uint8_t extraPops;  // values left under the result besides the instance
};

}  // namespace

class VMClassTest : public ProgramTest {
protected:
    // Runs the case's code between "NewScriptable k" and "SetResult, Pop,
    // Rts"; the answer of Run.
    bool RunCase(const CLASS_CASE& c)
    {
        ASSEMBLER a;
        a.Op16(OP_NewScriptable, c.newClass);
        c.emit(a);
        a.Op(OP_SetResult).Op8(OP_Pop, uint8_t(1 + c.extraPops)).Op(OP_Rts);
        const BODIES bodies = EmitBodies(a);
        return RunCode(a.code, 1, {"extra", "name", "missing", "f"}, bodies.functions, bodies.classes);
    }
};

TEST_F(VMClassTest, InstancesFieldsAndMethods)
{
    const std::vector<CLASS_CASE> cases = {
        {"NewScriptable makes an object", 1, [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op(OP_IsObject); }, true,
         CLASS_CASE::BOOLEAN, 1, 0},
        {"fields start unset", 1,
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op16(OP_GetObjectField, 1).Op(OP_IsNil); }, true, CLASS_CASE::BOOLEAN,
         1, 0},
        {"SetObjectField then GetObjectField", 1,
         [](ASSEMBLER& a) {
             a.Int(9).Op8(OP_PushLocal, 1).Op16(OP_SetObjectField, 1);
             a.Op8(OP_PushLocal, 1).Op16(OP_GetObjectField, 1);
         },
         true, CLASS_CASE::INTEGER, 9, 0},
        {"a field past the instance fails", 0,
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op16(OP_GetObjectField, 1); }, false, CLASS_CASE::INTEGER, 0, 0},
        {"SetObjectField on a number fails", 0,
         [](ASSEMBLER& a) { a.Int(1).Int(2).Op16(OP_SetObjectField, 0); }, false, CLASS_CASE::INTEGER, 0, 0},
        {"methods set and get a field", 0,
         [](ASSEMBLER& a) {
             CallMethod(a, kSet, {5});
             a.Op8(OP_Pop, 1);
             CallMethod(a, kGet);
         },
         true, CLASS_CASE::INTEGER, 5, 0},
        {"a parent's methods run on a subclass", 1,
         [](ASSEMBLER& a) {
             CallMethod(a, kSet, {6});
             a.Op8(OP_Pop, 1);
             CallMethod(a, kGet);
         },
         true, CLASS_CASE::INTEGER, 6, 0},
        {"the parent's name on the parent", 0, [](ASSEMBLER& a) { CallMethod(a, kName); }, true, CLASS_CASE::INTEGER, 1, 0},
        {"an override by the parent's number", 1, [](ASSEMBLER& a) { CallMethod(a, kName); }, true, CLASS_CASE::INTEGER,
         2, 0},
        {"an own method after the inherited ones", 1, [](ASSEMBLER& a) { CallMethod(a, kExtra); }, true,
         CLASS_CASE::INTEGER, 3, 0},
        {"the explicit class runs that class's method", 1,
         [](ASSEMBLER& a) {
             a.Op8(OP_PushLocal, 1).Op8(OP_Locals, 1).Op16(OP_Jsr, 0xC002).U16(0);
             a.Op(OP_KillLocals).Op(OP_PushResult);
         },
         true, CLASS_CASE::INTEGER, 1, 0},
        {"a method number past the class fails", 0, [](ASSEMBLER& a) { CallMethod(a, kExtra); }, false,
         CLASS_CASE::INTEGER, 0, 0},
        {"a plain function reference on an object fails", 0, [](ASSEMBLER& a) { CallMethod(a, 0); }, false,
         CLASS_CASE::INTEGER, 0, 0},
        {"PushFunction binds a method to the object", 1,
         [](ASSEMBLER& a) {
             CallValueOnObject(a, [&] { a.Op8(OP_PushLocal, 0).Op16(OP_PushFunction, kName); });
         },
         true, CLASS_CASE::INTEGER, 2, 0},
        {"PushObjectFunction gives the bound object", 1,
         [](ASSEMBLER& a) {
             a.Op8(OP_PushLocal, 1).Op16(OP_PushFunction, kExtra).Op8(OP_PushObjectFunction, 1).Op(OP_IsObject);
         },
         true, CLASS_CASE::BOOLEAN, 1, 1},
        {"PushFunction of a method on nil fails", 0,
         [](ASSEMBLER& a) { a.Op(OP_PushNil).Op16(OP_PushFunction, kName); }, false, CLASS_CASE::INTEGER, 0, 0},
        {"PushFunction of a plain function on an object fails", 0,
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op16(OP_PushFunction, 0); }, false, CLASS_CASE::INTEGER, 0, 0},
        {"GetMethod finds an own method first", 1,
         [](ASSEMBLER& a) {
             CallValueOnObject(a, [&] { a.Op8(OP_PushLocal, 0).Op16(OP_PushString, 1).Op(OP_GetMethod); });
         },
         true, CLASS_CASE::INTEGER, 2, 0},
        {"GetMethod finds an inherited method", 1,
         [](ASSEMBLER& a) {
             CallValueOnObject(a, [&] { a.Op8(OP_PushLocal, 0).Op16(OP_PushString, 0).Op(OP_GetMethod); });
         },
         true, CLASS_CASE::INTEGER, 3, 0},
        {"GetMethod of a missing method pushes 0", 1,
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op16(OP_PushString, 2).Op(OP_GetMethod); }, true, CLASS_CASE::INTEGER,
         0, 0},
        {"GetMethod on a number fails", 1,
         [](ASSEMBLER& a) { a.Int(4).Op16(OP_PushString, 1).Op(OP_GetMethod); }, false, CLASS_CASE::INTEGER, 0, 0},
        {"GetMethod with a number for a name fails", 1,
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(1).Op(OP_GetMethod); }, false, CLASS_CASE::INTEGER, 0, 0},
        {"GetFunction on an object is GetMethod", 1,
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op16(OP_PushString, 0).Op(OP_GetFunction).Op(OP_IsFunction); },
         true, CLASS_CASE::BOOLEAN, 1, 0},
        {"GetFunction on a number fails", 1,
         [](ASSEMBLER& a) { a.Int(4).Op16(OP_PushString, 1).Op(OP_GetFunction); }, false, CLASS_CASE::INTEGER, 0, 0},
    };
    for (const CLASS_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        output.clear();
        Main().result.Clear();
        EXPECT_EQ(RunCase(c), c.runs) << output;
        if (c.runs) {
            if (c.kind == CLASS_CASE::INTEGER) {
                ASSERT_TRUE(Main().result.IsInteger());
                EXPECT_EQ(Main().result.GetInteger(), c.expected);
            } else {
                ASSERT_EQ(Main().result.type, TYPE_BOOLEAN);
                EXPECT_EQ(Main().result.GetBoolean(), c.expected != 0);
            }
        }
        EXPECT_EQ(Main().sp, 0);
        EXPECT_EQ(Main().frameCount, 0);
        EXPECT_EQ(Main().depth, 0);
    }
}

// A chain of instances, each holding the previous one in its field, built
// while garbage instances force collections: the chain survives and its
// links are rebased.
TEST_F(VMClassTest, InstancesSurviveCollections)
{
    ASSEMBLER a;
    a.Op(OP_PushNil);  // local 1: the chain
    a.Int(0);          // local 2: the counter
    const uint32_t loop = a.Here();
    for (int i = 0; i < 3; ++i)
        a.Op16(OP_NewScriptable, 0).Op8(OP_Pop, 1);  // garbage
    a.Op16(OP_NewScriptable, 0);                     // the new link
    a.Op8(OP_PushLocal, 1).Op8(OP_Repush, 2).Op16(OP_SetObjectField, 0);  // link.x = chain
    a.Op8(OP_SetLocal, 1);                                                  // chain = link
    a.Op8(OP_PushLocal, 2).Op(OP_Inc).Op8(OP_SetLocal, 2);
    a.Op8(OP_PushLocal, 2).Int(40).Op(OP_Cmpl).JumpBack(OP_Jt, loop);
    // Walk the chain: count the links until the field is nil.
    a.Int(0).Op8(OP_SetLocal, 2);
    const uint32_t walk = a.Here();
    a.Op8(OP_PushLocal, 1).Op(OP_IsObject);
    const uint32_t done = a.JumpForward(OP_Jf);
    a.Op8(OP_PushLocal, 1).Op16(OP_GetObjectField, 0).Op8(OP_SetLocal, 1);
    a.Op8(OP_PushLocal, 2).Op(OP_Inc).Op8(OP_SetLocal, 2);
    a.JumpBack(OP_Jump, walk);
    a.Patch(done);
    a.Op8(OP_PushLocal, 2).Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
    const BODIES bodies = EmitBodies(a);
    const uint32_t before = Manager().GetCollectionCount();
    ASSERT_TRUE(RunCode(a.code, 1, {}, bodies.functions, bodies.classes)) << output;
    EXPECT_EQ(Main().result.GetInteger(), 40);
    EXPECT_GT(Manager().GetCollectionCount(), before);
    EXPECT_EQ(Main().sp, 0);
}

namespace {

SCRIPT* g_program = nullptr;
SCRIPT* ProgramOf(PROCESS_ID* process) { return process == AsProcess(&g_processes[0]) ? g_program : nullptr; }

bool SetOnChange(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_OBJECT || arguments[1].type != TYPE_FUNCTION)
        return false;
    arguments[0].GetObject()->OnChange().Clear();
    arguments[0].GetObject()->OnChange().Assign(arguments[1]);
    thread->result.Clear();
    return true;
}

NATIVE_OBJECT* g_leaked = nullptr;
bool LeaveARoot(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->AddRoot(&g_leaked);
    return true;
}

const NATIVE_ROW kHostRows[] = {
    {"_SetOnChange", 2, {TYPE_OBJECT, TYPE_FUNCTION, TYPE_NONE, TYPE_NONE}, TYPE_NONE, SetOnChange, "", ""},
    {"_LeaveARoot", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, LeaveARoot, "", ""},
    NATIVE_ROW_END,
};

}  // namespace

TEST_F(VMClassTest, GetFunctionByProcess)
{
    ASSEMBLER a;
    a.Op(OP_ProcessID).Op16(OP_PushString, 3).Op(OP_GetFunction);  // f
    a.Op(OP_PushNil).Op8(OP_Locals, 1).Op8(OP_Repush, 2).Op(OP_JsrPop).Op(OP_KillLocals).Op(OP_PushResult);
    a.Op(OP_ProcessID).Op16(OP_PushString, 2).Op(OP_GetFunction);  // missing: 0
    a.Op(OP_Add).Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
    const BODIES bodies = EmitBodies(a);
    program = Load(BuildProgram(a.code, 1, {"extra", "name", "missing", "f"}, bodies.functions, bodies.classes));
    ASSERT_NE(program, nullptr);
    program->process = AsProcess(&g_processes[0]);
    g_program = program.get();
    SetProcessProgramLookup(ProgramOf);
    EXPECT_TRUE(program->Run(&Main())) << output;
    SetProcessProgramLookup(nullptr);
    EXPECT_EQ(Main().result.GetInteger(), 40);
    EXPECT_EQ(Main().sp, 0);
}

// The on-change function of an instance runs after a field store and after
// a native call on the object, with the object as its argument.
TEST_F(VMClassTest, OnChangeFunctions)
{
    NATIVE_FUNCTION host(kHostRows, nullptr, "Host", nullptr, 0);
    HOLDER* holder = NewInArena<HOLDER>();
    host.self = holder;
    ASSEMBLER a;
    a.Op16(OP_NewScriptable, 1);
    // _SetOnChange(object, watch)
    a.Op8(OP_PushLocal, 1).Op(OP_PushNil).Op16(OP_PushFunction, 1).Op(OP_CallNative).U8(1).U16(0).U8(2);
    a.Int(5).Op8(OP_PushLocal, 1).Op16(OP_SetObjectField, 0);  // watch runs: g0 = 1
    CallMethod(a, kSet, {6});                                   // SetObjectField in a method: g0 = 2
    a.Op8(OP_Pop, 1);
    // _IsInstanceOf of the object's own table: watch runs after it, g0 = 3.
    a.Op8(OP_PushLocal, 1).Op16(OP_PushString, 0).Op(OP_CallNative).U8(0).U16(0).U8(1).Op(OP_PushResult);
    a.Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
    const BODIES bodies = EmitBodies(a);
    program = Load(BuildProgram(a.code, 1, {"A"}, bodies.functions, bodies.classes));
    ASSERT_NE(program, nullptr);
    program->natives = {&ScriptableObjectDescriptor(), &host};
    ASSERT_TRUE(program->Prepare());
    program->globals[0].value.SetInteger(0);
    ASSERT_TRUE(program->Run(&Main())) << output;
    EXPECT_EQ(Main().result.type, TYPE_BOOLEAN);
    EXPECT_TRUE(Main().result.GetBoolean());  // the native's result survives the on-change call
    EXPECT_EQ(program->globals[0].value.GetInteger(), 3);
    EXPECT_EQ(Main().sp, 0);
}

TEST_F(VMClassTest, ANativeThatLeavesARootFails)
{
    NATIVE_FUNCTION host(kHostRows, nullptr, "Host", nullptr, 0);
    HOLDER* holder = NewInArena<HOLDER>();
    host.self = holder;
    ASSEMBLER a;
    a.Op(OP_CallNative).U8(0).U16(1).U8(0).Op(OP_PushResult).Op(OP_Rts);
    program = Load(BuildProgram(a.code));
    ASSERT_NE(program, nullptr);
    program->natives = {&host};
    EXPECT_FALSE(program->Run(&Main()));
    // The native's report, then the failing instruction's.
    EXPECT_EQ(output,
              "MEMORY_MANAGER -> mauvaise impl\xE9mentation d'un objet natif : _LeaveARoot\nCallNative nSP = 1 nPC = 5\n");
    EXPECT_FALSE(Main().HasExtraRoot(&g_leaked));
    EXPECT_EQ(Main().sp, 0);
}

// Stepping: the thread is set up as a run sets it up (a frame, the return
// marker), then stepped line by line.
TEST_F(VMClassTest, Stepping)
{
    ASSEMBLER a;
    a.Int(1).Int(2).Op(OP_Add).Op16(OP_SetGlobal, 0);  // line 1
    const uint32_t line2 = a.Here();
    a.Op(OP_PushNil).Op8(OP_Locals, 1).Op16(OP_Jsr, 0).Op(OP_KillLocals);  // line 2: call f
    const uint32_t line3 = a.Here();
    a.Op(OP_PushResult).Op16(OP_SetGlobal, 0);  // line 3
    const uint32_t last = a.Here();
    a.Op(OP_Rts);
    const uint32_t f = a.Here();
    a.Int(40).Op(OP_SetResult);
    const uint32_t fReturn = a.Here();
    a.Op(OP_Rts);
    program = Load(BuildProgram(a.code, 1, {}, {{"f", f, a.Here(), 1}}));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Prepare());
    VM& vm = *program->GetVM();
    VM_THREAD& t = Main();
    ASSERT_TRUE(t.OpenFrame(0));
    SCRIPT_VALUE marker;
    marker.SetInteger(-1);
    ASSERT_TRUE(t.Push(marker));
    t.pc = 0;
    t.running = 1;

    struct STEP {
        const char* what;
        uint32_t stop;
        int32_t mode;
        bool good;
        uint32_t pc;
        int32_t depth;
    };
    const STEP steps[] = {
        {"line 1 in mode 0 stops at line 2", line2, 0, true, line2, 0},
        {"mode 0 steps into the call", line3, 0, true, f, 1},
        {"mode 2 runs to the end of f", 0, 2, true, line2 + 6, 0},
        {"mode 1 goes on over the rest of line 2", line3, 1, true, line3, 0},
        {"mode 1 to the end", 0xFFFF, 1, true, last, 0},
    };
    for (const STEP& s : steps) {
        SCOPED_TRACE(s.what);
        output.clear();
        EXPECT_EQ(vm.RunTraced(&t, s.stop, s.mode), s.good) << output;
        EXPECT_EQ(t.pc, s.pc);
        EXPECT_EQ(t.depth, s.depth);
    }
    EXPECT_EQ(output, "VM : fin du processus -> ne peux tracer !\n");
    EXPECT_EQ(program->globals[0].value.GetInteger(), 40);
    (void)fReturn;

    // Stepping over a call in mode 1 in one go.
    t.pc = line2;
    output.clear();
    EXPECT_TRUE(vm.RunTraced(&t, line3, 1));
    EXPECT_EQ(t.pc, line3);
    EXPECT_EQ(t.depth, 0);

    // A failing instruction: its report with the (empty) call stack.
    ASSEMBLER bad;
    bad.Op(OP_PushTrue).Int(1).Op(OP_Add).Op(OP_Rts);
    auto other = Load(BuildProgram(bad.code));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->Prepare());
    std::string otherOutput;
    other->printCallback = [&](const char* text) { otherOutput += text; };
    const int32_t sp = t.sp;
    t.pc = 0;
    EXPECT_FALSE(other->GetVM()->RunTraced(&t, 100, 1));
    EXPECT_EQ(otherOutput, ".Add nSP = " + std::to_string(sp + 2) + " nPC = 7\n\n");

    // A stopped thread succeeds at once.
    t.running = 0;
    EXPECT_TRUE(vm.RunTraced(&t, 0, 0));
    t.running = 1;
    t.KillLocals();
    while (t.depth > 0)
        t.PopFunction();
    EXPECT_EQ(t.sp, 0);
}

TEST_F(VMClassTest, SavedGlobalsAndOwners)
{
    ASSEMBLER a;
    a.Int(5).Op16(OP_SetGlobal, 0).Op16(OP_PushString, 0).Op16(OP_SetGlobal, 2).Op(OP_PushZero).Return();
    program = Load(BuildProgram(a.code, 3, {"hi"}));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Run(&Main()));
    IO_MEM io;
    ASSERT_TRUE(program->GetVM()->SaveGlobals(io, nullptr));
    const std::vector<uint8_t> bytes = Bytes(io);
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7),
              (std::vector<uint8_t>{'_', 'L', 'B', 'G', 'g', '0', 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{'_', 'D', 'N', 'E'}));

    // Read back by name into a program whose globals are in another order
    // and lack g1: g1's value is read and dropped.
    auto second = Load(BuildProgram(a.code, 3, {"hi"}));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->Prepare());
    std::strcpy(second->globals[0].name, "g2");
    std::strcpy(second->globals[1].name, "other");
    std::strcpy(second->globals[2].name, "g0");
    ASSERT_TRUE(second->GetVM()->LoadGlobals(io, &Main()));
    EXPECT_EQ(second->globals[2].value.GetInteger(), 5);
    ASSERT_EQ(second->globals[0].value.type, TYPE_STRING);
    EXPECT_EQ(Utf8(*second->globals[0].value.GetString()), "hi");
    EXPECT_EQ(second->globals[1].value.type, TYPE_NONE);

    // Cut short or with a foreign tag: failure.
    IO_MEM cut;
    cut.Append(bytes.data(), uint32_t(bytes.size() - 4));
    EXPECT_FALSE(second->GetVM()->LoadGlobals(cut, &Main()));
    IO_MEM foreign;
    foreign.WriteULong(MakeTag('X', 'X', 'X', '_'));
    EXPECT_FALSE(second->GetVM()->LoadGlobals(foreign, &Main()));

    // The owner: its registration name and data, then the globals. A value
    // the collector owns (as a holder is) saves, but is refused as the
    // owner of a loaded program, which is then left without one.
    HOLDER* holder = NewInArena<HOLDER>();
    holder->held.SetInteger(77);
    program->owner = holder;
    IO_MEM saved;
    ASSERT_TRUE(program->SaveOwner(saved, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.GetData())), "HOLDER");
    auto third = Load(BuildProgram(a.code, 3, {"hi"}));
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->LoadOwner(saved, &Main()));
    EXPECT_EQ(third->owner, nullptr);

    // No owner, or an unknown class: failure.
    auto fourth = Load(BuildProgram(a.code, 3, {"hi"}));
    EXPECT_FALSE(fourth->SaveOwner(saved, nullptr));
    IO_MEM unknown;
    unknown.WriteString("NOBODY");
    EXPECT_FALSE(fourth->LoadOwner(unknown, &Main()));
}

namespace {

// f answers `answer`; with `withG` a function g (answering 3) comes first.
std::vector<uint8_t> ReloadableProgram(int32_t answer, bool withG)
{
    ASSEMBLER a;
    a.Op(OP_PushZero).Return();
    std::vector<FUNCTION_SPEC> functions;
    if (withG) {
        const uint32_t g = a.Here();
        a.Int(3).Return();
        functions.push_back({"g", g, a.Here(), 1});
    }
    const uint32_t f = a.Here();
    a.Int(answer).Return();
    functions.push_back({"f", f, a.Here(), 1});
    const uint32_t m = a.Here();
    a.Int(answer * 10).Return();
    return BuildProgram(a.code, withG ? 2 : 1, withG ? std::vector<std::string>{"new", "old"} : std::vector<std::string>{"old"},
                        functions, {{"K", -1, {"x"}, {{"m", m, a.Here(), 1}}}});
}

}  // namespace

TEST_F(VMClassTest, ReloadMergesTheFileIntoTheProgram)
{
    TempDir dir;
    const std::vector<uint8_t> v1 = ReloadableProgram(1, false);
    dir.Write("p.vmc", std::string(v1.begin(), v1.end()));
    program = Load(v1);
    ASSERT_NE(program, nullptr);
    program->SetSourcePath(dir.File("p.vmc").c_str());
    ASSERT_TRUE(program->Run(&Main()));
    std::strcpy(program->globals[0].name, "g0");
    program->globals[0].value.SetInteger(41);
    FUNCTION* f = program->FindFunction("f");
    SCRIPT_CLASS* k = program->FindClass("K");
    STRING* old = program->strings[0].get();
    ASSERT_TRUE(f && k);
    SCRIPTABLE_OBJECT* instance = NewScriptableObject(k);
    LOCAL_ROOT root(&Main(), &instance);

    auto call = [&](FUNCTION* function) {
        SCRIPT_VALUE value;
        value.SetFunction(function == k->ownMethods[0].get() ? instance : nullptr, function);
        SCRIPT_VALUE result;
        EXPECT_TRUE(program->CallFunctionResult(&Main(), value, &result, true)) << output;
        return result.GetInteger();
    };
    EXPECT_EQ(call(f), 1);

    const std::vector<uint8_t> v2 = ReloadableProgram(2, true);
    dir.Write("p.vmc", std::string(v2.begin(), v2.end()));
    program->Reload();
    // The same objects, updated and in the file's order.
    EXPECT_EQ(program->FindFunction("f"), f);
    EXPECT_EQ(program->functions[1].get(), f);
    EXPECT_EQ(f->index, 1);
    EXPECT_EQ(call(f), 2);
    EXPECT_EQ(call(program->FindFunction("g")), 3);
    EXPECT_EQ(program->FindClass("K"), k);
    EXPECT_EQ(call(k->ownMethods[0].get()), 20);
    EXPECT_EQ(program->strings[1].get(), old);
    EXPECT_EQ(Utf8(*program->strings[0]), "new");
    EXPECT_EQ(program->globalCount, 2u);
    EXPECT_EQ(program->globals[0].value.GetInteger(), 41);  // kept by name

    // A file that does not load changes nothing.
    dir.Write("p.vmc", std::string(v2.begin(), v2.begin() + 20));
    program->Reload();
    EXPECT_EQ(call(f), 2);
    EXPECT_EQ(program->globals[0].value.GetInteger(), 41);
}

namespace {

// A stand-in front end: the lambda answers 9.
bool CompileNine(SCRIPT& program, const char* text, std::vector<uint8_t>& code, IO& description)
{
    if (std::strcmp(text, "bad") == 0)
        return false;
    ASSEMBLER a;
    a.Int(9).Return();
    auto function = std::make_unique<FUNCTION>();
    function->SetName("lambda");
    function->codeStart = uint32_t(code.size());
    code.insert(code.end(), a.code.begin(), a.code.end());
    function->codeEnd = uint32_t(code.size());
    function->parameterCount = 1;
    const STRING constant("c");
    description.WriteULong(1);
    constant.Save(description);
    description.WriteULong(1);
    function->Save(description);
    (void)program;
    return true;
}

}  // namespace

TEST_F(VMClassTest, LambdasCompiledAtRunTime)
{
    ASSEMBLER a;
    a.Op(OP_PushZero).Return();
    program = Load(BuildProgram(a.code));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Prepare());
    SCRIPT_VALUE lambda;
    EXPECT_FALSE(program->CompileLambda("x", &lambda));  // no front end
    SetLambdaCompiler(CompileNine);
    EXPECT_FALSE(program->CompileLambda("bad", &lambda));
    ASSERT_TRUE(program->CompileLambda("x", &lambda));
    SetLambdaCompiler(nullptr);
    ASSERT_EQ(lambda.type, TYPE_FUNCTION);
    EXPECT_EQ(lambda.GetFunction(), program->FindFunction("lambda"));
    EXPECT_EQ(lambda.GetFunction()->index, 0);
    EXPECT_EQ(program->strings.size(), 1u);
    SCRIPT_VALUE result;
    ASSERT_TRUE(program->CallFunctionResult(&Main(), lambda, &result, true)) << output;
    EXPECT_EQ(result.GetInteger(), 9);
    ASSERT_TRUE(program->Run(&Main()));  // the old code still runs
}

// The class section as the format gives it, byte by byte.
TEST_F(VMClassTest, ClassSectionOfACompiledProgram)
{
    const std::vector<uint8_t> header = {'1', 'V', 'M', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> classA = {0, 'A', 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                         'f', 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0x80, 1};
    const std::vector<uint8_t> classB = {1, 'A', 0, 'B', 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                         'f', 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0x80, 1};
    const std::vector<uint8_t> code = {2, 0, 0, 0, OP_Rts, OP_Rts};
    auto file = [&](std::initializer_list<std::vector<uint8_t>> classes, uint32_t count) {
        std::vector<uint8_t> bytes = header;
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(count >> (8 * i)));
        for (const auto& c : classes)
            bytes.insert(bytes.end(), c.begin(), c.end());
        bytes.insert(bytes.end(), code.begin(), code.end());
        return bytes;
    };
    auto loaded = Load(file({classA, classB}, 2));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->classes.size(), 2u);
    SCRIPT_CLASS* a = loaded->classes[0].get();
    SCRIPT_CLASS* b = loaded->classes[1].get();
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(b->GetTotalFieldCount(), 3);
    EXPECT_EQ(b->GetInstanceSize(), 96u);
    EXPECT_EQ(b->GetMethod(0), b->ownMethods[0].get());  // B's f overrides A's
    EXPECT_EQ(a->GetMethod(0), a->ownMethods[0].get());
    ASSERT_TRUE(loaded->Prepare());
    EXPECT_EQ(a->ownMethods[0]->GetScript(), loaded.get());

    struct BAD {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> orphan = classB;  // its parent is not written before it
    std::vector<uint8_t> manyMethods = classA;
    manyMethods[11] = 0xFF;
    manyMethods[12] = 0xFF;
    std::vector<uint8_t> manyFields = classA;
    manyFields[9] = 0xFF;
    ASSEMBLER outside;
    outside.Op16(OP_NewScriptable, 1).Op(OP_Rts);
    const BAD bad[] = {
        {"a parent not read before", file({orphan}, 1)},
        {"more methods than the data holds", file({manyMethods}, 1)},
        {"more fields than an instance holds", file({manyFields}, 1)},
        {"a class count past the data", file({classA}, 3)},
        {"NewScriptable of a class the program lacks", BuildProgram(outside.code, 0, {}, {}, {{"A", -1, {}, {}}})},
    };
    for (const BAD& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.bytes), nullptr);
    }
}

// A comparison method bound to an instance that allocates at every call:
// collections move the instance while the sort runs, and every call still
// gets it as "me".
TEST_F(VMClassTest, SortListWithAMethodThatCollects)
{
    ASSEMBLER a;
    // Garbage below the instance, so that the first collection moves it.
    a.Op(OP_CreateList).Op16(OP_NewScriptable, 0).Op(OP_ListAddLast).Op16(OP_NewScriptable, 0).Op(OP_ListAddLast);
    a.Op8(OP_Pop, 1);
    a.Op16(OP_NewScriptable, 0).Int(7).Op8(OP_PushLocal, 1).Op16(OP_SetObjectField, 0);
    a.Op(OP_CreateList);
    for (int32_t item = 16; item >= 1; --item)
        a.Int(item).Op(OP_ListAddLast);
    a.Op8(OP_PushLocal, 1).Op16(OP_PushFunction, 0x8000).Op(OP_SortList).Op(OP_ToString);
    a.Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
    const uint32_t cmp = a.Here();
    // Garbage (one object: the stress mode's two buffers would bring an
    // object back to its place after two), then me.x must still read 7,
    // then a > b.
    a.Op16(OP_NewScriptable, 0).Op8(OP_Pop, 1);
    a.Op8(OP_PushLocal, 2).Op16(OP_GetObjectField, 0).Int(7).Op(OP_Cmpeq);
    const uint32_t good = a.JumpForward(OP_Jt);
    a.Op(OP_PushZero).Op(OP_Rts);  // a forged return: the run fails
    a.Patch(good);
    a.Op8(OP_PushLocal, 0).Op8(OP_PushLocal, 1).Op(OP_Cmpg).Return();
    const uint32_t before = Manager().GetCollectionCount();
    ASSERT_TRUE(RunCode(a.code, 0, {}, {}, {{"S", -1, {"x"}, {{"cmp", cmp, a.Here(), 3}}}})) << output;
    ASSERT_EQ(Main().result.type, TYPE_STRING);
    EXPECT_EQ(Utf8(*Main().result.GetString()), "12345678910111213141516");
    EXPECT_GT(Manager().GetCollectionCount(), before);
    EXPECT_EQ(Main().sp, 0);
}

namespace {

// A scripted object that is no instance of a script class (as scripted game
// objects are).
class SCRIPTED_HOLDER : public HOLDER {
public:
    bool IsScripted() const override { return true; }
};

NATIVE_OBJECT* CreateScriptedHolder() { return NewInArena<SCRIPTED_HOLDER>(); }

}  // namespace

TEST_F(VMClassTest, ScriptedObjectsOfOtherKindsHaveNoMethods)
{
    NATIVE_FUNCTION maker(nullptr, nullptr, "Holder", CreateScriptedHolder, 0);
    struct OTHER {
        const char* what;
        std::function<void(ASSEMBLER&)> emit;
        bool runs;
    };
    const OTHER cases[] = {
        {"GetMethod pushes 0", [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op16(OP_PushString, 0).Op(OP_GetMethod); },
         true},
        {"Jsr of a method fails", [](ASSEMBLER& a) { CallMethod(a, kName); }, false},
        {"PushFunction of a method fails", [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op16(OP_PushFunction, kName); },
         false},
    };
    for (const OTHER& c : cases) {
        SCOPED_TRACE(c.what);
        ASSEMBLER a;
        a.Op16(OP_New, 0);
        c.emit(a);
        a.Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
        const BODIES bodies = EmitBodies(a);
        program = Load(BuildProgram(a.code, 1, {"name"}, bodies.functions, bodies.classes));
        ASSERT_NE(program, nullptr);
        program->natives = {&maker};
        Main().result.Clear();
        EXPECT_EQ(program->Run(&Main()), c.runs) << output;
        if (c.runs) {
            ASSERT_TRUE(Main().result.IsInteger());
            EXPECT_EQ(Main().result.GetInteger(), 0);
        }
        EXPECT_EQ(Main().sp, 0);
    }
}

// Instances that outlive their program lose their class, like instances of
// a process that ended.
TEST_F(VMClassTest, InstancesOutliveTheirProgram)
{
    ASSEMBLER a;
    a.Op(OP_PushZero).Return();
    const BODIES bodies = EmitBodies(a);
    program = Load(BuildProgram(a.code, 1, {}, bodies.functions, bodies.classes));
    ASSERT_NE(program, nullptr);
    FIRST_REFERENCE_DATA kept;
    kept.value.SetObject(NewScriptableObject(program->classes[1].get()));
    ASSERT_EQ(kept.value.type, TYPE_OBJECT);
    EXPECT_STREQ(kept.value.GetObject()->GetClassName(), "B");
    program.reset();
    EXPECT_STREQ(kept.value.GetObject()->GetClassName(), "???CLASS???");
    EXPECT_FALSE(kept.value.GetObject()->IsA("A"));
    EXPECT_EQ(kept.value.GetObject()->GetFieldCount(), 2);
}
