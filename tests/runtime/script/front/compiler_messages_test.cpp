// Every compile message with a minimal trigger: the compile fails, the
// message is printed, then the statement loop's one report. Also the
// limits of the byte code's operand fields, which are refused with a
// message instead of being written wrapped.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "compiler_fixture.h"
#include "platform/interrupt.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/natives/script_message_box.h"

namespace {

int* CurrentBoxCount()
{
    static int count = 0;
    return &count;
}

std::string Repeat(const std::string& piece, int count, bool numbered)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string item = piece;
        if (numbered) {
            const size_t at = item.find('#');
            item.replace(at, 1, std::to_string(i));
        }
        text += item;
    }
    return text;
}

}  // namespace

TEST_F(CompilerTest, CompileMessagesTable)
{
    struct CASE {
        std::string source;
        const char* message;
    };
    const CASE cases[] = {
        {"]]", kMsgCloseWithoutOpen},
        {"5", kMsgSyntax},
        {"return 1", kMsgReturnOutside},
        {"set x 1 set x.y 2", kMsgNoSuchMember},
        {"set L [[1 2] [3 4]]\n_Print L.1.0", kMsgNoSuchMember},
        {"set x.y 1", kMsgMemberOfNew},
        {"let k 1 set k 2", kMsgConstant},
        {"set x _Print 1", kMsgAssignNone},
        {"persistent q true", kMsgNoSuchVariable},
        {"to f [ set q 1 persistent q true ]", kMsgNoSuchVariable},
        {"system", kMsgNotImplemented},
        {"_Print ischar 1", kMsgNotImplemented},
        {"_Print sum 1 \"a\"", kMsgParameter2},
        {"_Print sum \"a\" 1", kMsgParameter1},
        {"_Print sum \"a\" 1", kMsgWrongType},
        {"_Print sum [] 1", "\n\n\n TYPE_LIST\n"},
        {"_Print sum \"a\" 1", "\n\n\n TYPE_STRING\n"},
        {"_Print sum", kMsgParameter},
        {"set f 1 call f 1", kMsgCallWithoutEnd},
        {"declare f a end declare f a end", kMsgAlreadyDeclared},
        {"declare f a", kMsgDeclareWithoutEnd},
        {"declare f a b end to f a b c [ ]", kMsgParameterCount},
        {"to g [ declare f end ]", kMsgDeclareInFunction},
        {"set f lambda x [ return x ] _Print f : 1", kMsgNoQuestionMark},
        {"_Print \"a\".b", kMsgListMemberForm},
        // A second else is no statement: the report alone.
        {"if true _Print 1 else _Print 2 else", kMsgParseError},
        {"repeat 2 _Print 1", kMsgExpectTerminator},
        {"if true [ _Print 1", kMsgExpectClose},
        {"while true _Print 1", kMsgExpectTerminator},
        {"set x 1 set x using M 2", kMsgAlreadyTyped},
        {"class C inherit D end", kMsgNoParentClass},
        {"class C set x new C end", kMsgRecursiveNew},
        {"class C 5 end", kMsgInvalidName},
        {"set _Print 1", kMsgVariableIsNative},
        {"set sum 1", kMsgVariableIsInstruction},
        {"to f [ ] set f 1", kMsgVariableIsFunction},
        {"model m a end set m 1", kMsgVariableIsModel},
        {"class C end set C 1", kMsgVariableIsClass},
        {"set a 1 to a [ ]", kMsgFunctionIsVariable},
        {"to if [ ]", kMsgFunctionIsInstruction},
        {"model m a end to m [ ]", kMsgFunctionIsModel},
        {"to _Print [ ]", kMsgFunctionIsNative},
        {"set a 1 model a x end", kMsgModelIsVariable},
        {"to f [ model m a end ]", kMsgModelInFunction},
        {"to f [ class C end ]", kMsgClassInFunction},
        {"set a 1 class a end", kMsgClassIsVariable},
        {"model m a using n end", kMsgNoSuchModel},
        {"_Print 1 + \"a\"", kMsgUnknownType},
        // Decisions of this implementation.
        {"exit", kMsgExitOutsideLoop},
        {"to f [ exit ]", kMsgExitOutsideLoop},
        {"cases true _Print 1 end", kMsgExpectOpen},
        {"set x 2147483648", kMsgNumberTooLarge},
        {"set x 99999999999", kMsgNumberTooLarge},
        {"set x 1e39", kMsgNumberTooLarge},
        {"to " + std::string(128, 'a') + " [ ]", kMsgFunctionNameTooLong},
        {"include \"../secret.txt\"", kMsgIncludeOutsideRoot},
        {"include \"/etc/hostname\"", kMsgIncludeOutsideRoot},
        {"include \"sub/../../x\"", kMsgIncludeOutsideRoot},
        {"include \"no_such_file_here.txt\"", kMsgNoSuchFile},
        {"_Print " + std::string(300, '(') + "1", kMsgTooDeep},
        {"_Print " + Repeat("sum 1 ", 300, false) + "1", kMsgTooDeep},
        // A local past slot 255: the locals lie in slots 2 .. 301.
        {"to f [ " + Repeat("set a# 0 ", 300, true) + "set b a299 ]", kMsgLocalIndexTooLarge},
        // A block that leaves 300 values.
        {"repeat 1 [ " + Repeat("set a# 0 ", 300, true) + "]", kMsgPopTooLarge},
        // A body longer than a relative jump reaches.
        {"if true [ " + Repeat("_Print 1 ", 4000, false) + "]", kMsgJumpTooLong},
        {Repeat("set g# 0 ", 8193, true), kMsgTooManyGlobals},
        {"repeat 1 [ " + Repeat("set a# 0 ", 4097, true) + "]", kMsgTooManyLocals},
        {Repeat("to f# [ ] ", 0x4001, true), kMsgTooManyFunctions},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 80));
        EXPECT_FALSE(Compile(c.source));
        const size_t at = output.find(c.message);
        ASSERT_NE(at, std::string::npos) << output.substr(0, 400);
        const size_t report = output.find(kMsgParseError);
        EXPECT_NE(report, std::string::npos) << output.substr(0, 400);
        EXPECT_EQ(output.find(kMsgParseError, report + 1), std::string::npos) << "reported twice";
        EXPECT_EQ(program->GetVM(), nullptr);
    }
}

TEST_F(CompilerTest, WarningsThatDoNotFail)
{
    // A function name of 127 characters is accepted; isword only warns.
    EXPECT_TRUE(Compile("to " + std::string(127, 'a') + " [ ]")) << output;
    EXPECT_TRUE(Compile("isword")) << output;
    EXPECT_EQ(output, std::string(kMsgNotImplemented) + kMsgNotImplemented);  // once per pass
    EXPECT_TRUE(Compile("set x -2147483648")) << output;
}

TEST_F(CompilerTest, StringTableLimit)
{
    std::string source;
    for (int i = 0; i < 0x10001; ++i)
        source += "set s \"" + std::to_string(i) + "\"\n";
    EXPECT_FALSE(Compile(source));
    EXPECT_NE(output.find(kMsgTooManyStrings), std::string::npos);
}

// A compile error names the file and the line of the statement that
// failed, and the line where the compile stopped when the statement read on
// past its own (a call short of an argument takes the next line's words);
// an unknown word is named after the message that it has no type, with its
// place.
TEST_F(CompilerTest, CompileErrorsNameTheirPlace)
{
    struct CASE {
        std::string source;
        std::string path;
        std::vector<std::string> inOrder;
    };
    const CASE cases[] = {
        {"set a 1\n\nset b ]]", "/games/g/Main.txt",
         {kMsgParseError, "\ncompile error in /games/g/Main.txt, line 3\n"}},
        {"set a 1\n_Print 2 + nowhere\n", "/games/g/Main.txt",
         {kMsgUnknownType, "unknown word \"nowhere\" in /games/g/Main.txt, line 2\n", kMsgParseError,
          "\ncompile error in /games/g/Main.txt, line 2\n"}},
        {"to f a [\n  return a\n]\n\n_Print f oops", "",
         {kMsgUnknownType, "unknown word \"oops\" at line 5\n", kMsgParseError, "\ncompile error at line 5\n"}},
        {"set a 1\n_Print\nset b 2\n", "/games/g/Main.txt",
         {kMsgParseError, "\ncompile error in /games/g/Main.txt, line 2 (read up to line 3)\n"}},
        {"set a 1\n_Print\n", "/games/g/Main.txt", {kMsgParseError, "\ncompile error in /games/g/Main.txt, line 2\n"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.source);
        output.clear();
        program = Make(c.source);
        ASSERT_TRUE(program);
        program->SetSourcePath(c.path.c_str());
        EXPECT_FALSE(program->Prepare());
        size_t from = 0;
        for (const std::string& piece : c.inOrder) {
            const size_t at = output.find(piece, from);
            ASSERT_NE(at, std::string::npos) << "[" << piece << "] after " << from << " in [" << output << "]";
            from = at + piece.size();
        }
        EXPECT_EQ(output.find("unknown word"), output.rfind("unknown word")) << "the word named twice";
    }
}

// A diagnostic that names nothing is kept as it is and followed by what it
// is about in plain words: the constant's name, the operator and the types
// it met, the native that gives no value, the place of a text nested too
// deep.
TEST_F(CompilerTest, DiagnosticsSayWhatTheyAreAbout)
{
    struct CASE {
        std::string source;
        const char* message;
        std::string words;
    };
    const CASE cases[] = {
        {"let k 1\nset k 2", kMsgConstant, "the variable \"k\" was made by let: a constant cannot be set\n"},
        {"to f [ let speed 3 set speed 4 ]", kMsgConstant,
         "the variable \"speed\" was made by let: a constant cannot be set\n"},
        {"_Print \"a\" = \"b\"", kMsgWrongType,
         "the operator \"=\" met TYPE_STRING and TYPE_STRING: its right must be TYPE_NUMERIC\n"},
        {"set L [1]\n_Print 2 * L", kMsgWrongType,
         "the operator \"*\" met TYPE_NUMERIC and TYPE_LIST: its right must be TYPE_NUMERIC\n"},
        {"_Print \"a\" + 1", kMsgUnknownType, "the operator \"+\" cannot take TYPE_STRING on its left\n"},
        {"_Print [1 _Print 2]", kMsgUnknownType,
         "the native \"_Print\" gives no value: it cannot stand where a value is needed\n"},
        {"_Print 1 + _Print 2", kMsgWrongType,
         "the native \"_Print\" gives no value: it cannot stand where a value is needed\n"},
        {"\n_Print " + std::string(300, '(') + "1", kMsgTooDeep,
         "expressions and blocks nest deeper than 256 in /games/g/Main.txt, line 2\n"},
        {Repeat("if true [ ", 300, false) + Repeat("] ", 300, false), kMsgTooDeep,
         "expressions and blocks nest deeper than 256 in /games/g/Main.txt, line 1\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 80));
        output.clear();
        program = Make(c.source);
        ASSERT_TRUE(program);
        program->SetSourcePath("/games/g/Main.txt");
        EXPECT_FALSE(program->Prepare());
        const size_t message = output.find(c.message);
        ASSERT_NE(message, std::string::npos) << output.substr(0, 600);
        const size_t words = output.find(c.words, message);
        EXPECT_NE(words, std::string::npos) << output.substr(0, 600);
        EXPECT_EQ(output.find(c.words, words + 1), std::string::npos) << "said twice: " << output.substr(0, 600);
    }
}

// A compile error shows once in a box (where one can be shown) with the
// file and the line first, then what the compile said, without the log's
// blank lines; the same report again shows no second box.
TEST_F(CompilerTest, ACompileErrorShowsItsReportInABoxOnce)
{
    static std::vector<std::string> notices;
    notices.clear();
    SetScriptNoticeHook([](const char* text, const char* caption) {
        notices.push_back(std::string(caption) + " | " + text);
        return true;
    });
    for (const char* path : {"/games/g/hero.logo", "/games/g/hero.logo", "/games/g/level.logo"}) {
        output.clear();
        program = Make(std::string("set m 5\n_SetMas m\n"));
        ASSERT_TRUE(program);
        program->SetSourcePath(path);
        EXPECT_FALSE(program->Prepare());
    }
    SetScriptNoticeHook(nullptr);
    ASSERT_EQ(notices.size(), 2u) << ::testing::PrintToString(notices);
    EXPECT_EQ(notices[0], "SCRIPT ERROR!!! | compile error in /games/g/hero.logo, line 2\n"
                          "erreur : je ne peux connaitre le type\n"
                          "unknown word \"_SetMas\" in /games/g/hero.logo, line 2\n"
                          "erreur au parsing");
    EXPECT_EQ(notices[1].find("SCRIPT ERROR!!! | compile error in /games/g/level.logo, line 2\n"), 0u) << notices[1];
}

// A run error keeps its report first, then says what happened in plain
// words, then one line names the function, the file and the line of the
// failing statement.
TEST_F(CompilerTest, RunErrorsNameTheirPlace)
{
    struct CASE {
        std::string source;
        std::string report;
        std::string place;
    };
    const CASE cases[] = {
        {"to f a [\n  set b 0\n  return a / b\n]\n_Print f 4", "Div nSP = ",
         "what happened: a division by zero, or a value that is not a number\n"
         "VM : in function f, file /games/g/Main.txt, line 3\n"},
        {"set z 0\n\n_Print 5 % z\n", "Mod nSP = ",
         "what happened: a remainder (%) by zero, or a value that is not a number\n"
         "VM : in the code outside functions, file /games/g/Main.txt, line 3\n"},
        {"to g a [ return a + 1 ]\nto f [\n  return g \"x\"\n]\n_Print f", "Add nSP = ",
         "what happened: arithmetic on a value that is not a number\n"
         "VM : in function g, file /games/g/Main.txt, line 1\n"},
        // Endless recursion: the system's text, then the function named.
        {"to f a [\n  return f a + 1\n]\n_Print f 1", "VM : probl\xE8me de pile??? !!!\n",
         "what happened: the stack of calls is full in function f (a function that calls itself without end?)\n"
         "VM : in function f, file /games/g/Main.txt, line 2\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.source);
        output.clear();
        program = Make(c.source);
        ASSERT_TRUE(program);
        program->SetSourcePath("/games/g/Main.txt");
        ASSERT_TRUE(program->Prepare()) << output;
        EXPECT_FALSE(program->Run(&Main()));
        const size_t report = output.find(c.report);
        ASSERT_NE(report, std::string::npos) << output;
        const size_t lineEnd = output.find('\n', report + c.report.size() - 1);
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_EQ(output.substr(lineEnd + 1, c.place.size()), c.place) << output;
    }
}

// A run that fails because the arena is full says so after the failing
// instruction's report, with the bytes in use and the budget.
TEST_F(CompilerTest, AFullArenaSaysSo)
{
    constexpr uint32_t kSize = 256 * 1024;
    RestartWithArena(kSize);
    bound = NewInArena<HOLDER>();
    descriptor->self = bound;
    EXPECT_FALSE(CompileAndRun("class C set a 0 set b 1 end\nset L []\nwhile true [ set L lastput new C L ]"));
    const std::string prefix = "script memory full: ";
    const size_t at = output.find(prefix);
    ASSERT_NE(at, std::string::npos) << output;
    unsigned used = 0, size = 0;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "script memory full: %u of %u bytes in use\n", &used, &size), 2)
        << output;
    EXPECT_EQ(size, kSize);
    // Full: what is in use leaves less than one small object's block.
    EXPECT_LE(used, kSize);
    EXPECT_GT(used + 1024, kSize);
    const size_t report = output.rfind(" nSP = ", at);
    EXPECT_NE(report, std::string::npos) << "the instruction's report comes first: " << output;
    EXPECT_EQ(output.find(prefix, at + 1), std::string::npos) << "said once";
}

// A refusal is told once, and not after a later allocation succeeded.
TEST_F(CompilerTest, ARefusalIsToldOnceAndOnlyUntilTheNextBlock)
{
    RestartWithArena(64 * 1024);
    uint32_t used = 0, size = 0;
    EXPECT_FALSE(Manager().TakeRefusal(used, size));
    EXPECT_EQ(Manager().Allocate(128 * 1024, 16), nullptr);
    EXPECT_TRUE(Manager().TakeRefusal(used, size));
    EXPECT_EQ(size, 64u * 1024u);
    EXPECT_EQ(used, Manager().GetUsed());
    EXPECT_FALSE(Manager().TakeRefusal(used, size));
    EXPECT_EQ(Manager().Allocate(128 * 1024, 16), nullptr);
    NewInArena<HOLDER>();
    EXPECT_FALSE(Manager().TakeRefusal(used, size));
}

// A function that fails the same way at every call (a frame function run
// every frame) is reported the first time, then counted: the count at
// every power of ten and when another failure comes; the box that asks
// for the states is shown once.
TEST_F(CompilerTest, AFailureThatRepeatsIsCounted)
{
    ASSERT_TRUE(Compile("to f [ return 1 / 0 ]\nto g [ return 1 % 0 ]")) << output;
    SCRIPT::SetWhatOnError(0);
    int boxes = 0;
    SetScriptMessageBoxHook([](const char*, const char*, SCRIPT_BOX_KIND) {
        ++*CurrentBoxCount();
        return SCRIPT_BOX_CANCEL;
    });
    *CurrentBoxCount() = 0;
    SCRIPT_VALUE f, g;
    f.SetFunction(nullptr, program->FindFunction("f"));
    g.SetFunction(nullptr, program->FindFunction("g"));
    output.clear();
    for (int frame = 0; frame < 25; ++frame)
        EXPECT_FALSE(program->CallFunctionResult(&Main(), f, nullptr, true));
    EXPECT_FALSE(program->CallFunctionResult(&Main(), g, nullptr, true));
    EXPECT_FALSE(program->CallFunctionResult(&Main(), g, nullptr, true));
    boxes = *CurrentBoxCount();
    SetScriptMessageBoxHook(nullptr);
    SCRIPT::SetWhatOnError(2);
    const std::regex expected("Div nSP = [0-9]+ nPC = [0-9]+\nwhat happened: [^\n]+\nVM : in function f, line 1\n"
                              "\\.\\.\\. repeated 1 times\n"
                              "\\.\\.\\. repeated 10 times\n"
                              "\\.\\.\\. repeated 24 times\n"
                              "Mod nSP = [0-9]+ nPC = [0-9]+\nwhat happened: [^\n]+\nVM : in function g, line 2\n"
                              "\\.\\.\\. repeated 1 times\n");
    EXPECT_TRUE(std::regex_match(output, expected)) << "[" << output << "]";
    EXPECT_EQ(boxes, 2) << "one box per different failure";
}

// A run error shows its report (the text the log got, with the line that
// says where it stood) in a box where one can be shown, whatever the
// on-error mode (here 2, the first): once per different failure, not for
// its repeats.
TEST_F(CompilerTest, ARunErrorShowsItsReportInABoxOncePerDifferentFailure)
{
    ASSERT_TRUE(Compile("to f [ return 1 / 0 ]\nto g [ return 1 % 0 ]")) << output;
    static std::vector<std::string> notices;
    notices.clear();
    SetScriptNoticeHook([](const char* text, const char* caption) {
        notices.push_back(std::string(caption) + " | " + text);
        return true;
    });
    SetScriptMessageBoxHook([](const char*, const char*, SCRIPT_BOX_KIND) { return SCRIPT_BOX_CANCEL; });
    SCRIPT_VALUE f, g;
    f.SetFunction(nullptr, program->FindFunction("f"));
    g.SetFunction(nullptr, program->FindFunction("g"));
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(program->CallFunctionResult(&Main(), f, nullptr, true));
    EXPECT_FALSE(program->CallFunctionResult(&Main(), g, nullptr, true));
    SetScriptNoticeHook(nullptr);
    SetScriptMessageBoxHook(nullptr);
    ASSERT_EQ(notices.size(), 2u) << ::testing::PrintToString(notices);
    EXPECT_TRUE(std::regex_match(notices[0], std::regex("SCRIPT ERROR!!! \\| Div nSP = [0-9]+ nPC = [0-9]+\n"
                                                        "what happened: a division by zero[^\n]*\n"
                                                        "VM : in function f, line 1")))
        << notices[0];
    EXPECT_TRUE(std::regex_match(notices[1], std::regex("SCRIPT ERROR!!! \\| Mod nSP = [0-9]+ nPC = [0-9]+\n"
                                                        "what happened: a remainder[^\n]*\n"
                                                        "VM : in function g, line 2")))
        << notices[1];
}

// A close request seen between slices (the program's poll makes it an
// interrupt) stops a script that never ends, and the script that called it;
// once the end functions may run, scripts run to their end again. (The
// interrupt stays recorded for the rest of the process: this test lets the
// end functions run before it returns.)
TEST_F(CompilerTest, ACloseRequestSeenBetweenSlicesStopsAnEndlessScript)
{
    ASSERT_TRUE(Compile("to spin [ while true [ ] ]\nto outer [ spin _Print \"after\" ]\n_Print 1")) << output;
    platform::SetInterruptPoll([] { platform::RequestInterrupt(platform::kWindowClose); });
    SCRIPT_VALUE outer;
    outer.SetFunction(nullptr, program->FindFunction("outer"));
    output.clear();
    EXPECT_FALSE(program->CallFunctionResult(&Main(), outer, nullptr, true));
    platform::SetInterruptPoll(nullptr);
    platform::LetEndFunctionsRun();
    EXPECT_EQ(output.find("after"), std::string::npos) << output;
    EXPECT_NE(output.find("VM : interrupted by window close\nVM : in function spin"), std::string::npos)
        << output;
    output.clear();
    EXPECT_TRUE(program->Run(&Main())) << output;
    EXPECT_EQ(output, "1\n");
}
