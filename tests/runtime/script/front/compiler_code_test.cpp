// The compiler's byte code and runs: the code of small statements worked
// out from the emission rules (operands, pops, jumps, local slots), runs
// that print, and the compiled form that loads and runs the same.
#include <cstring>

#include <gtest/gtest.h>

#include "compiler_fixture.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/vm/vm.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<uint8_t> WithRts(CODE code)
{
    code.Op(OP_Rts);
    return code.bytes;
}

}  // namespace

TEST_F(CompilerTest, CodeOfStatementsTable)
{
    struct CASE {
        const char* source;
        CODE code;
    };
    const CASE cases[] = {
        {"", CODE()},
        {"  ~ only a comment ~\n\t", CODE()},
        {"set g 1", CODE().Op32(OP_PushInteger, 1).Op16(OP_SetGlobal, 0)},
        {"set g 1 set g 2", CODE().Op32(OP_PushInteger, 1).Op16(OP_SetGlobal, 0).Op32(OP_PushInteger, 2).Op16(OP_SetGlobal, 0)},
        // a + b * c: a, b, c, Mul, Add; a - b - c: a, b, Sub, c, Sub.
        {"set a 1 set b 2 set c 3 set d a + b * c",
         CODE().Op32(OP_PushInteger, 1).Op16(OP_SetGlobal, 0).Op32(OP_PushInteger, 2).Op16(OP_SetGlobal, 1)
             .Op32(OP_PushInteger, 3).Op16(OP_SetGlobal, 2).Op16(OP_PushGlobal, 0).Op16(OP_PushGlobal, 1)
             .Op16(OP_PushGlobal, 2).Op(OP_Mul).Op(OP_Add).Op16(OP_SetGlobal, 3)},
        {"set a 1 set c a - a - 2",
         CODE().Op32(OP_PushInteger, 1).Op16(OP_SetGlobal, 0).Op16(OP_PushGlobal, 0).Op16(OP_PushGlobal, 0)
             .Op(OP_Sub).Op32(OP_PushInteger, 2).Op(OP_Sub).Op16(OP_SetGlobal, 1)},
        // A minus before a literal is folded, before a variable it is Neg.
        {"set x -2", CODE().Op32(OP_PushInteger, uint32_t(-2)).Op16(OP_SetGlobal, 0)},
        {"set x 1 set y -x",
         CODE().Op32(OP_PushInteger, 1).Op16(OP_SetGlobal, 0).Op16(OP_PushGlobal, 0).Op(OP_Neg).Op16(OP_SetGlobal, 1)},
        {"set x 1.5", CODE().Op32(OP_PushFloat, 0x3FC00000u).Op16(OP_SetGlobal, 0)},
        {"set x -2147483648", CODE().Op32(OP_PushInteger, 0x80000000u).Op16(OP_SetGlobal, 0)},
        // '<' needs no blank after it.
        {"set b 1 < 2", CODE().Op32(OP_PushInteger, 1).Op32(OP_PushInteger, 2).Op(OP_Cmpl).Op16(OP_SetGlobal, 0)},
        // One string-table entry for the same text twice.
        {"set s \"hi\" set t \"hi\"",
         CODE().Op16(OP_PushString, 0).Op16(OP_SetGlobal, 0).Op16(OP_PushString, 0).Op16(OP_SetGlobal, 1)},
        // An expression statement is followed by a Pop of its value.
        {"sum 1 2", CODE().Op32(OP_PushInteger, 1).Op32(OP_PushInteger, 2).Op(OP_Add).Op8(OP_Pop, 1)},
        // item index list pushes the list first.
        {"set L [] item 0 L",
         CODE().Op(OP_CreateList).Op16(OP_SetGlobal, 0).Op16(OP_PushRefGlobal, 0).Op32(OP_PushInteger, 0)
             .Op(OP_ListItem).Op8(OP_Pop, 1)},
        // A list statement that stores back into the list it reads changes
        // the variable in place; into another variable it copies.
        {"set L [] set L lastput 1 L",
         CODE().Op(OP_CreateList).Op16(OP_SetGlobal, 0).Op32(OP_PushInteger, 1).Op16(OP_GlobalListAddLast, 0)},
        {"set L [] set M lastput 1 L",
         CODE().Op(OP_CreateList).Op16(OP_SetGlobal, 0).Op16(OP_PushGlobal, 0).Op32(OP_PushInteger, 1)
             .Op(OP_ListAddLast).Op16(OP_SetGlobal, 1)},
        {"set L [] set L setitem 0 5 L",
         CODE().Op(OP_CreateList).Op16(OP_SetGlobal, 0).Op32(OP_PushInteger, 0).Op32(OP_PushInteger, 5)
             .Op16(OP_GlobalListSetItem, 0)},
        {"set L [] set L butfirst L", CODE().Op(OP_CreateList).Op16(OP_SetGlobal, 0).Op16(OP_GlobalListDeleteFirst, 0)},
        // Removing from a global checks its index through the stack form.
        {"set L [] set L removeitem 0 L",
         CODE().Op(OP_CreateList).Op16(OP_SetGlobal, 0).Op16(OP_PushRefGlobal, 0).Op32(OP_PushInteger, 0)
             .Op(OP_ListDeleteItem).Op8(OP_Pop, 1)},
        // A global whose operands call code keeps the copying form.
        {"to f [ return 1 ] set L [] set L lastput f L",
         CODE().Op16(OP_Jump, 10).Op32(OP_PushInteger, 1).Op(OP_SetResult).Op(OP_Rts).Op(OP_Rts).Op(OP_CreateList)
             .Op16(OP_SetGlobal, 0).Op16(OP_PushGlobal, 0).Op(OP_PushNil).Op8(OP_Locals, 1).Op16(OP_Jsr, 0)
             .Op(OP_KillLocals).Op(OP_PushResult).Op(OP_ListAddLast).Op16(OP_SetGlobal, 0)},
        // A local (me 0, the return address 1, L 2) in place.
        {"to f [ set L [] set L firstput 1 L set L butlast L ]",
         CODE().Op16(OP_Jump, 15).Op(OP_CreateList).Op32(OP_PushInteger, 1).Op8(OP_LocalListAddFirst, 2)
             .Op8(OP_LocalListDeleteLast, 2).Op8(OP_Pop, 1).Op(OP_Rts)},
        // if c [ a ] [ b ] and if c a else b end give the same code.
        {"if true [ sum 1 1 ] [ sum 2 2 ]",
         CODE().Op(OP_PushTrue).Op16(OP_Jf, 18).Op32(OP_PushInteger, 1).Op32(OP_PushInteger, 1).Op(OP_Add)
             .Op8(OP_Pop, 1).Op16(OP_Jump, 15).Op32(OP_PushInteger, 2).Op32(OP_PushInteger, 2).Op(OP_Add)
             .Op8(OP_Pop, 1)},
        {"if true sum 1 1 else sum 2 2 end",
         CODE().Op(OP_PushTrue).Op16(OP_Jf, 18).Op32(OP_PushInteger, 1).Op32(OP_PushInteger, 1).Op(OP_Add)
             .Op8(OP_Pop, 1).Op16(OP_Jump, 15).Op32(OP_PushInteger, 2).Op32(OP_PushInteger, 2).Op(OP_Add)
             .Op8(OP_Pop, 1)},
        // Parameters 0 and 1, me 2, the return address 3: t is local 4; its
        // first set leaves the value in its slot.
        {"to f a b [ set t 5 set t 6 ]",
         CODE().Op16(OP_Jump, 17).Op32(OP_PushInteger, 5).Op32(OP_PushInteger, 6).Op8(OP_SetLocal, 4)
             .Op8(OP_Pop, 1).Op(OP_Rts)},
        // A reference to a function: PushNil, PushFunction.
        {"to f [ ] set r @f",
         CODE().Op16(OP_Jump, 3).Op(OP_Rts).Op(OP_PushNil).Op16(OP_PushFunction, 0).Op16(OP_SetGlobal, 0)},
        // repeat: counter, test, Dec, body, jump back, Pop of the counter.
        {"repeat 2 [ ]",
         CODE().Op32(OP_PushInteger, 2).Op(OP_PushTop).Op(OP_PushZero).Op(OP_Cmple).Op16(OP_Jt, 6).Op(OP_Dec)
             .Op16(OP_Jump, uint16_t(-8)).Op8(OP_Pop, 1)},
        // An exit pops what was pushed since the counter and jumps to the
        // final Pop of the counter.
        {"repeat 2 [ set x 1 exit ]",
         CODE().Op32(OP_PushInteger, 2).Op(OP_PushTop).Op(OP_PushZero).Op(OP_Cmple).Op16(OP_Jt, 18).Op(OP_Dec)
             .Op32(OP_PushInteger, 1).Op8(OP_Pop, 1).Op16(OP_Jump, 7).Op8(OP_Pop, 1).Op16(OP_Jump, uint16_t(-20))
             .Op8(OP_Pop, 1)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_TRUE(Compile(c.source)) << output;
        EXPECT_EQ(program->GetCode(), WithRts(c.code));
    }
}

TEST_F(CompilerTest, StringTableHoldsEachTextOnce)
{
    ASSERT_TRUE(Compile("set a \"x\" set b \"y\" set c \"x\""));
    ASSERT_EQ(program->strings.size(), 2u);
}

TEST_F(CompilerTest, RunsPrintTable)
{
    struct CASE {
        const char* source;
        const char* printed;
    };
    const CASE cases[] = {
        {"_Print 1 + 2 * 3", "7\n"},
        {"repeat 3 [ _Print 1 ]", "1\n1\n1\n"},
        {"repeat 2.5 [ _Print 1 ]", "1\n1\n1\n"},
        {"repeat 0 [ _Print 1 ]", ""},
        {"repeat 5 [ _Print 1 exit ]", "1\n"},
        {"repeat 2 [ repeat 3 [ _Print 2 exit ] _Print 1 ]", "2\n1\n2\n1\n"},
        {"set i 0 while i < 3 [ _Print i set i i + 1 ]", "0\n1\n2\n"},
        {"foreach x in [4 5] [ _Print x ]", "4\n5\n"},
        {"foreach x place i in [4 5] [ _Print i ]", "0\n1\n"},
        {"foreach x in [1 2 3 4] with x > 2 [ _Print x ]", "3\n4\n"},
        {"cases false [ _Print 1 ] true [ _Print 2 ] true [ _Print 3 ] end", "2\n"},
        {"if false _Print 1 elseif true _Print 2 else _Print 3 end", "2\n"},
        {"to fib n [ if n < 2 [ return n ] return ( fib n - 1 ) + ( fib n - 2 ) ]\n_Print fib 15", "610\n"},
        {"declare g a end\nto f a [ return g a ]\nto g a [ return a * 2 ]\n_Print f 4", "8\n"},
        {"set sq lambda x [ return x * x ]\n_Print sq : 7 ?", "49\n"},
        {"set sq lambda x [ return x * x ]\n_Print call sq 6 end", "36\n"},
        {"model P x y end\nset p using P [1 2]\n_Print p.y\nset p.x 5\n_Print p.x\n_Print modelsize P", "2\n5\n2\n"},
        {"set L [[1 2] [3 4]]\n_Print L.1", "34\n"},
        {"let k 3\n_Print k", "3\n"},
        {"class A set v 1 to get : return me.v end end\nset a new A\n_Print a.v\n_Print a.get:", "1\n1\n"},
        {"class A set v 1 to get : return me.v end end\n"
         "class B inherit A set w 2 to get : return me.w + parent.get: end end\n"
         "set b new B\n_Print b.get:",
         "3\n"},
        {"\xEF\xBB\xBF_Print \"\xC3\xA9t\xC3\xA9\"", "\xC3\xA9t\xC3\xA9\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_TRUE(CompileAndRun(c.source)) << output;
        EXPECT_EQ(output, c.printed);
        EXPECT_EQ(Main().sp, 0);
    }
}

// The compiled form of a program loads and prints what the source printed,
// a class that names a later class as its parent included.
TEST_F(CompilerTest, CompiledFormLoadsAndRunsTheSame)
{
    struct CASE {
        const char* source;
        const char* printed;
    };
    const CASE cases[] = {
        {"to fact n [ if n < 2 [ return 1 ] return n * ( fact n - 1 ) ]\n"
         "set f lambda x [ return x + 1 ]\n"
         "class C set v 40 to add n : return me.v + n end end\n"
         "set c new C\n"
         "_Print fact 5\n_Print f : 1 ?\n_Print c.add: 2\n_Print \"done\"",
         "120\n2\n42\ndone\n"},
        {"class A end\n"
         "class C set v 40 to get : return me.v end end\n"
         "class A inherit C set w 2 to sum : return me.v + me.w end end\n"
         "set a new A\n_Print a.sum:\n_Print a.get:",
         "42\n40\n"},
        {"class B end\nclass A end\nclass C set v 1 end\n"
         "class B inherit A set x 3 end\nclass A inherit C set w 2 end\n"
         "set b new B\n_Print b.v + b.w + b.x",
         "6\n"},
        // A subclass compiled before its parent gains a parent whose own
        // fields come later still: every field keeps its own slot.
        {"class A set a 1 end\nclass C end\n"
         "class B inherit A set b 2 to sum : return me.a * 10 + me.b end end\n"
         "class A inherit C set a 1 end\nclass C set c 3 end\n"
         "set o new B\n_Print o.sum:\n_Print [o.a o.b o.c]",
         "12\n123\n"},
        // The same for methods: a call compiled in the subclass runs the
        // parent's method it names, not one its late parent brought in.
        {"class A to f : return 1 end end\nclass C end\n"
         "class B inherit A to g : return me.f: end end\n"
         "class A inherit C to f : return 1 end end\nclass C to h : return 7 end to k : return 8 end end\n"
         "set o new B\n_Print o.g:\n_Print o.h: + o.k:",
         "1\n15\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.source);
        output.clear();
        ASSERT_TRUE(CompileAndRun(c.source)) << output;
        EXPECT_EQ(output, c.printed);
        const std::vector<uint8_t> form = CompiledForm(c.source);
        ASSERT_GE(form.size(), 4u);
        EXPECT_EQ(std::string(form.begin(), form.begin() + 4), "1VMV");
        std::unique_ptr<SCRIPT> loaded(CreateScriptFromData(form.data(), uint32_t(form.size()), nullptr));
        ASSERT_NE(loaded, nullptr) << output;
        EXPECT_EQ(dynamic_cast<COMPILER*>(loaded.get()), nullptr);
        output.clear();
        loaded->printCallback = [this](const char* text) { output += text; };
        loaded->natives.push_back(descriptor.get());
        EXPECT_TRUE(loaded->Run(&Main()));
        EXPECT_EQ(output, c.printed);
        loaded->natives.clear();
    }
}

TEST_F(CompilerTest, CompMagicAndPlainTextMakeACompiler)
{
    for (const char* source : {"COMP_Print 5", "_Print 5", "x"}) {
        SCOPED_TRACE(source);
        std::unique_ptr<SCRIPT> made(
            CreateScriptFromData(reinterpret_cast<const uint8_t*>(source), uint32_t(std::strlen(source)), nullptr));
        EXPECT_NE(dynamic_cast<COMPILER*>(made.get()), nullptr);
    }
    ASSERT_TRUE(CompileAndRun("COMP_Print 5")) << output;
    EXPECT_EQ(output, "5\n");
}

TEST_F(CompilerTest, TheGlobalsDumpUsesTheNotationOfTheStackDumps)
{
    ASSERT_TRUE(CompileAndRun("set a 4\nset b \"t\"")) << output;
    STRING dump;
    program->DumpGlobals(dump);
    EXPECT_EQ(dump.ToUtf8().get(), std::string("GLOBALS \\*a \"NUMERIC \x01" "4\x01\" b \"STRING \x01t\x01\" *\\"));
    // Nothing to list: the opening and the closing, as the stack dump of
    // an idle thread.
    ASSERT_TRUE(CompileAndRun("_Print 1")) << output;
    STRING none;
    program->DumpGlobals(none);
    EXPECT_EQ(none.ToUtf8().get(), std::string("GLOBALS \\**\\"));
}

TEST_F(CompilerTest, PrepareAgainCompilesTheSameCode)
{
    const char* source = "declare g a end\nto g a [ return a ]\nset f lambda [ return 1 ]\n_Print g 2";
    ASSERT_TRUE(Compile(source)) << output;
    const std::vector<uint8_t> first = program->GetCode();
    const size_t functions = program->functions.size();
    ASSERT_TRUE(program->Prepare()) << output;
    EXPECT_EQ(program->GetCode(), first);
    EXPECT_EQ(program->functions.size(), functions);
}

TEST_F(CompilerTest, StripLeavesOutDebugCalls)
{
    const char* source = "_DebugPrint 1\n_Print 2";
    program = Make(source);
    IO_MEM stripped, kept;
    ASSERT_TRUE(program->SaveCompiledProgram(stripped, true));
    ASSERT_TRUE(program->SaveCompiledProgram(kept, false));
    // The stripped call leaves its argument's code out too: 12 bytes
    // (PushInteger 1, CallNative, PushResult, Pop 1).
    EXPECT_EQ(kept.GetSize() - stripped.GetSize(), 5u + 5u + 1u + 2u);
}

TEST_F(CompilerTest, SourceMapCoversStatements)
{
    ASSERT_TRUE(Compile("set a 1\nset b 2"));
    const auto& map = program->GetSourceMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].codeStart, 0u);
    EXPECT_EQ(map[0].codeEnd, 8u);
    EXPECT_EQ(map[0].sourceStart, 0u);
    EXPECT_EQ(map[1].codeStart, 8u);
    EXPECT_EQ(map[1].sourceStart, 8u);
    uint32_t from = 99, to = 99;
    program->showSourceCallback = [&](const char*, uint32_t first, uint32_t last) {
        from = first;
        to = last;
    };
    program->ShowSourceAt(10);
    EXPECT_EQ(from, 8u);
    EXPECT_EQ(to, 15u);
}

TEST_F(CompilerTest, LambdaCompiledIntoALoadedProgram)
{
    const char* source = "set base 40\nto twice x [ return x * 2 ]\nset f lambda [ return 0 ]\n_Print \"ready\"";
    const std::vector<uint8_t> form = CompiledForm(source);
    ASSERT_FALSE(form.empty()) << output;
    std::unique_ptr<SCRIPT> loaded(CreateScriptFromData(form.data(), uint32_t(form.size()), nullptr));
    ASSERT_NE(loaded, nullptr);
    output.clear();
    loaded->printCallback = [this](const char* text) { output += text; };
    loaded->natives.push_back(descriptor.get());
    ASSERT_TRUE(loaded->Run(&Main()));
    SCRIPT_VALUE function;
    ASSERT_TRUE(loaded->CompileLambda("lambda n [ _Print \"in\" return twice n + base ]", &function)) << output;
    ASSERT_EQ(function.type, TYPE_FUNCTION);
    SCRIPT_VALUE argument;
    argument.SetInteger(1);
    ASSERT_TRUE(Main().Push(argument));
    SCRIPT_VALUE result;
    ASSERT_TRUE(loaded->CallFunctionResult(&Main(), function, &result, true)) << output;
    EXPECT_EQ(output, "ready\nin\n");
    ASSERT_TRUE(result.IsInteger());
    EXPECT_EQ(result.GetInteger(), 82);  // the argument takes the operator: twice (1 + 40)
    Main().Pop(uint32_t(Main().sp));
    EXPECT_FALSE(loaded->CompileLambda("to g [ ]", &function));
    loaded->natives.clear();
}

// A lambda compiled into a running program made from source sees its script
// classes, models and typed globals; the program's own lambdas keep their
// code, and a failed lambda leaves the program as it was.
TEST_F(CompilerTest, LambdaCompiledIntoASourceProgramSeesItsDeclarations)
{
    ASSERT_TRUE(CompileAndRun("class A set v 40 to add n : return me.v + n end end\n"
                              "model P x y end\n"
                              "set c new A\nset p using P [1 2]\nset f lambda [ return 5 ]\n_Print \"ready\""))
        << output;
    const size_t functionCount = program->functions.size();
    const uint32_t codeSize = uint32_t(program->GetCode().size());
    SCRIPT_VALUE failed;
    EXPECT_FALSE(program->CompileLambda("lambda [ return c.nosuch ]", &failed));
    EXPECT_EQ(program->functions.size(), functionCount);
    EXPECT_EQ(program->GetCode().size(), codeSize);
    output.clear();

    SCRIPT_VALUE function;
    ASSERT_TRUE(program->CompileLambda(
        "lambda n [ set a new A _Print a.add: n _Print c.v _Print p.y _Print modelsize P return lambda [ return 9 ] ]",
        &function))
        << output;
    ASSERT_EQ(function.type, TYPE_FUNCTION);
    SCRIPT_VALUE argument;
    argument.SetInteger(2);
    ASSERT_TRUE(Main().Push(argument));
    SCRIPT_VALUE result;
    ASSERT_TRUE(program->CallFunctionResult(&Main(), function, &result, true)) << output;
    EXPECT_EQ(output, "42\n40\n2\n2\n");
    EXPECT_EQ(result.type, TYPE_FUNCTION);
    Main().Pop(uint32_t(Main().sp));
    // The program's own lambda still runs its own code.
    SCRIPT_VALUE own;
    VM* vm = program->GetVM();
    ASSERT_NE(vm, nullptr);
    for (uint32_t i = 0; i < vm->globalCount; ++i)
        if (std::strcmp(vm->globals[i].name, "f") == 0)
            own.Assign(vm->globals[i].value);
    ASSERT_EQ(own.type, TYPE_FUNCTION);
    ASSERT_TRUE(program->CallFunctionResult(&Main(), own, &result, true)) << output;
    ASSERT_TRUE(result.IsInteger());
    EXPECT_EQ(result.GetInteger(), 5);
    Main().Pop(uint32_t(Main().sp));
}

TEST_F(CompilerTest, RunFileAddsToTheRunningProgram)
{
    TempDir dir;
    dir.Write("more.txt", "set h g + 1\n_Print h\n_Print twice h\n");
    const std::string path = dir.File("more.txt");
    ASSERT_TRUE(CompileAndRun("set g 10\nto twice x [ return x * 2 ]\n_Print g")) << output;
    EXPECT_TRUE(program->RunFile(path.c_str(), &Main())) << output;
    EXPECT_EQ(output, "10\n11\n22\n");
    EXPECT_EQ(Main().sp, 0);
    output.clear();
    EXPECT_FALSE(program->RunFile(dir.File("missing.txt").c_str(), &Main()));
    EXPECT_EQ(output, std::string(kMsgNoSuchFile) + dir.File("missing.txt") + "\n");
}

TEST_F(CompilerTest, IncludeCompilesAFileOfTheSourceFolder)
{
    TempDir dir;
    dir.Write("lib.txt", "to twice x [ return x * 2 ]\nset fromLib 5\n");
    program = Make("include \"lib.txt\"\n_Print twice fromLib");
    ASSERT_NE(program, nullptr);
    program->SetSourceFolder(dir.path().c_str());
    ASSERT_TRUE(program->Prepare()) << output;
    EXPECT_TRUE(program->Run(&Main()));
    EXPECT_EQ(output, "10\n");
    EXPECT_STREQ(program->FindFunctionByName("twice")->sourcePath, dir.File("lib.txt").c_str());
}

TEST_F(CompilerTest, StepAtTheLastStatementEndsTheTrace)
{
    ASSERT_TRUE(CompileAndRun("set a 1\nset b 2")) << output;
    output.clear();
    uint32_t from = 99, to = 99;
    program->showSourceCallback = [&](const char*, uint32_t first, uint32_t last) {
        from = first;
        to = last;
    };
    // The main thread's pc inside the second statement (code 8 to 16).
    Main().pc = 10;
    EXPECT_FALSE(program->Step(1, &Main()));
    EXPECT_EQ(output, "Begin trace\nCan't be trace...end of program\n");
    EXPECT_EQ(from, 8u);
    EXPECT_EQ(to, 15u);
    Main().pc = 0;
}

TEST_F(CompilerTest, AFailedPrepareLeavesNoVM)
{
    ASSERT_TRUE(CompileAndRun("set g 1\n_Print g")) << output;
    ASSERT_NE(program->GetVM(), nullptr);
    ASSERT_TRUE(program->Prepare()) << output;
    ASSERT_NE(program->GetVM(), nullptr);
    // Over the same tables, a text that no longer compiles.
    program->Load(reinterpret_cast<const uint8_t*>("set g"), 5);
    EXPECT_FALSE(program->Prepare());
    EXPECT_EQ(program->GetVM(), nullptr);
    EXPECT_FALSE(program->Run(&Main()));
}
