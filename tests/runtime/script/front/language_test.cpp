// The script language as its authors see it: a table of small programs
// (language_cases_*.inc), each with the output it prints, the compile
// diagnostic it must raise or the run error it must end with. Every case is
// compiled from source and run; a case that runs is then written in the
// compiled form ("1VMV"), loaded back and run again, and both runs must
// print the same. The whole table also runs with the collector collecting
// (and moving every object) on every allocation.
//
// What always holds here: the expected texts were worked out from the
// language rules by hand, never captured from the compiler. Programs print
// through one bound native, "_Print" (the printed form of its argument,
// then a line feed), which writes to the program's print callback, so
// compile messages, run output and run-error reports arrive in one stream
// in the order they happen.
//
// Expected texts are written in UTF-8 in the tables; compile and run
// diagnostics are 8-bit (Latin-1) texts, so the expected text of a
// diagnostic is converted to Latin-1 before it is compared. The output of
// "_Print" is UTF-8 and is compared as written.
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/script/script_fixture.h"

namespace {

enum LANGUAGE_EXPECT {
    // Compiles without a message (unless a note is given) and runs; the run
    // prints exactly the expected text.
    PRINTS,
    // The compile fails: the expected message (empty: any) is printed, then
    // the statement loop's report "\n\n\nerreur au parsing\n" and a piece of
    // the source text from where the compile stopped.
    COMPILE_ERROR,
    // Compiles without a message and the run fails; what the run printed
    // begins with the expected text (the output before the failure, then the
    // start of the error report).
    RUN_ERROR,
    // As PRINTS, but the output (from source and from the compiled form)
    // must match the expected regular expression (objects print their ids
    // and addresses).
    PRINTS_MATCHING,
};

struct LANGUAGE_CASE {
    const char* name;
    const char* source;
    LANGUAGE_EXPECT expect;
    const char* expected;
    // A message that a compile that succeeds prints (a warning).
    const char* note = nullptr;
};

// Messages of the compiler, as the cases expect them (UTF-8 here).
#define MSG_SYNTAX "\n\n\nJe suis dubitatif quant à la pertinence de votre écrit\nERREUR DE SYNTAXE...\n"
#define MSG_NO_OPEN_BRACKET "']' sans '['???\n"
#define MSG_PARAMETER "\n\n\nappel de fonction : erreur de paramètre\n"
#define MSG_PARAMETER_COUNT "\n\n\nle nombre de paramètre de la fonction diffère de sa déclaration\n"
#define MSG_NO_VARIABLE "\n\n\ncette variable n'existe pas...\n\n"
#define MSG_CONSTANT "\n\n\nceci est une constante, ne peut être affacté!!! \n"
#define MSG_RETURN_OUTSIDE "\n\n\nretour hors d'une fonction\n"
#define MSG_PARAMETER_1 "\n\n\nle paramètre 1 est mauvais\n"
#define MSG_PARAMETER_2 "\n\n\nle paramètre 2 est mauvais\n"
#define MSG_NOT_IMPLEMENTED "\n\n\nn'est pas encore implémentée\n"
#define MSG_DECLARE_IN_FUNCTION "\n\n\nne peut pas déclarer un fonction dans une fonction\n"
#define MSG_DECLARED_TWICE "\n\n\ncette fonction est déjà déclarée\n"
#define MSG_DECLARE_NO_END "\n\n\n !!!'declare' sans 'end'!!!\n"
#define MSG_CALL_NO_END "\n\n\n !!!'call' sans 'end'!!!\n"
#define MSG_TYPE_NUMERIC "\n\n\n TYPE_NUMERIC\n"
#define MSG_TYPE_STRING "\n\n\n TYPE_STRING\n"
#define MSG_TYPE_LIST "\n\n\n TYPE_LIST\n"
#define MSG_TYPE_FUNCTION "\n\n\n TYPE_FUNCTION\n"
#define MSG_TYPE_NONE "\n\n\n TYPE_NONE\n"
#define MSG_WRONG_TYPE "\n\n\nerreur : pas le bon type\n"
#define MSG_EXPECT_OPEN "\n\n\nliste d'instruction, j'attends : '['\n"
#define MSG_EXPECT_CLOSE "\n\n\nliste d'instruction, j'attends : ']'\n"
#define MSG_EXPECT_WORDS "\n\n\n nerreur -> liste d'instruction : j'attends "
#define MSG_NONE_TYPE "\n\n\nje ne peux affecter depuis un NONE_TYPE!!! \n"
#define MSG_USING_TYPED "using : la variable à déjà été typée!!!!\n"
#define MSG_MEMBER_OF_NEW "je ne peux affecter le champs : la variable est un objet natif!!!\n"
#define MSG_INHERIT_UNKNOWN "je ne peux hériter d'une classe qui n'existe pas!!!\n"
#define MSG_INHERIT_REFUSED "je ne peux pas hériter!!!\n"
#define MSG_BAD_NAME "le nom est invalide\n\n"
#define MSG_NEW_RECURSION "!!!recursion infini de 'new' !!!\n"
#define MSG_STATIC_CLASS "je ne peux créer une classe statique!!!\n"
#define MSG_MISSING_FIELDS "il manque des donnée pour initialiser tous les champs...\n"
#define MSG_EXPECT_TYPE "j'attends le type : "
#define MSG_UNKNOWN_TYPE "\n\n\n erreur : je ne peux connaitre le type\n"
#define MSG_NO_QUESTION "\n\n\nmais où est donc '?'\n"
#define MSG_DOT_ON_VALUE "\n\n\n !!!la forme de type : 'me.a_list.0' n'est pas implémentée!!!  !!!\n"
#define MSG_NO_MEMBER "ce champs n'existe pas\n\n"
#define MSG_NO_FILE "le fichier n'existe pas "
#define MSG_NO_MODEL "ce modèle n'existe pas\n\n"
#define MSG_MODEL_IN_FUNCTION "\n\n\nje ne peux pas créer un modèle dans une fonction\n"
#define MSG_CLASS_IN_FUNCTION "\n\n\nje ne peux créer une classe dans une  fonction\n"
#define MSG_STACK "VM : problème de pile??? !!!\n"

const LANGUAGE_CASE kCases[] = {
#include "language_cases_lexer.inc"
#include "language_cases_operators.inc"
#include "language_cases_values.inc"
#include "language_cases_control.inc"
#include "language_cases_functions.inc"
#include "language_cases_lists.inc"
#include "language_cases_classes.inc"
#include "language_cases_errors.inc"
#include "language_cases_references.inc"
};

// Test names in failure reports.
void PrintTo(const LANGUAGE_CASE& c, std::ostream* out) { *out << c.name; }

// The program whose print callback "_Print" writes to.
SCRIPT* g_printTarget = nullptr;

bool NativePrint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string text;
    if (STRING* printed = arguments[0].ToString()) {
        text = printed->ToUtf8().get();
        delete printed;
    }
    text += "\n";
    if (g_printTarget)
        g_printTarget->Print(text.c_str());
    thread->result.Clear();
    return true;
}

// "_Pair": prints its two arguments as "first/second". Both are taken by
// reference, so the first one is read after the second one was worked out.
bool NativePair(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string text;
    for (int i = 0; i < 2; ++i) {
        if (STRING* printed = arguments[i].ToString()) {
            text += printed->ToUtf8().get();
            delete printed;
        }
        text += i == 0 ? "/" : "\n";
    }
    if (g_printTarget)
        g_printTarget->Print(text.c_str());
    thread->result.Clear();
    return true;
}

// "_Grow": changes its argument where it lies: a text gets "!" at its end,
// a list a last item 7; through a reference that reaches the variable.
bool NativeGrow(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type == TYPE_STRING && arguments[0].GetString()) {
        arguments[0].GetString()->AppendUtf8("!");
    } else if (arguments[0].type == TYPE_LIST && arguments[0].GetList()) {
        SCRIPT_VALUE seven;
        seven.SetInteger(7);
        arguments[0].GetList()->AddLast(seven);
    } else {
        return false;
    }
    thread->result.Clear();
    return true;
}

// The bound native class of every test program; it has no create function,
// so "new Tester" is refused. Calls of "_DebugPrint" are left out of a
// compiled form written with the strip flag.
const NATIVE_ROW kTesterRows[] = {
    {"_Print", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativePrint, "Test. Prints a value.", ""},
    {"_DebugPrint", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativePrint, "Debug. Prints a value.",
     ""},
    {"_Pair", 2, {TYPE_UNKNOWN, TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativePair, "Test. Prints two values.",
     ""},
    {"_Grow", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativeGrow, "Test. Grows a text or a list.",
     ""},
    NATIVE_ROW_END,
};

// "Holder": a native class that scripts create with new; it holds one
// integer and defines the operator "+" (the sum of two holders' integers)
// and a malformed operator "-" that takes two arguments.
HOLDER* Holder(NATIVE_OBJECT* self) { return static_cast<HOLDER*>(self); }

bool HolderSet(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t value = 0;
    if (!GetNumberArgument(arguments[0], value))
        return false;
    Holder(self)->held.Clear();
    Holder(self)->held.SetInteger(value);
    thread->result.Clear();
    return true;
}

bool HolderGet(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    return thread->result.SetInteger(Holder(self)->held.IsInteger() ? Holder(self)->held.GetInteger() : 0);
}

bool HolderPlus(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_OBJECT || !arguments[0].GetObject() || !arguments[0].GetObject()->IsA("Holder"))
        return false;
    const SCRIPT_VALUE& other = Holder(arguments[0].GetObject())->held;
    const SCRIPT_VALUE& mine = Holder(self)->held;
    thread->result.Clear();
    return thread->result.SetInteger((mine.IsInteger() ? mine.GetInteger() : 0) +
                                     (other.IsInteger() ? other.GetInteger() : 0));
}

const NATIVE_ROW kHolderRows[] = {
    {"_Set", 1, {TYPE_NUMERIC, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, HolderSet, "Test. Stores a number.", ""},
    {"_Get", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, HolderGet, "Test. The number.", ""},
    {"+", 1, {TYPE_OBJECT, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, HolderPlus, "Test. The sum.", ""},
    {"-", 2, {TYPE_OBJECT, TYPE_OBJECT, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, HolderPlus, "Test. Malformed.", ""},
    NATIVE_ROW_END,
};

NATIVE_OBJECT* CreateHolder() { return NewInArena<HOLDER>(); }

// UTF-8 to 8-bit text (every code point of the tables is below 256).
std::string Latin1(const char* utf8)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
        if (*p < 0x80) {
            out += char(*p++);
        } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            out += char(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            ADD_FAILURE() << "expected text outside Latin-1: " << utf8;
            return out;
        }
    }
    return out;
}

// The outcome of compiling and running one source, and of the same program
// through its compiled form.
struct RUN {
    bool made = false;
    bool prepared = false;
    bool ran = false;
    std::string compileOutput;
    std::string runOutput;
    bool saved = false;
    bool reloaded = false;
    bool reloadRan = false;
    std::string reloadOutput;
    std::vector<uint8_t> compiled;
    // What the verifier says of the compiled form with the natives it was
    // compiled against ("" when it accepts it).
    std::string refused;
    bool balanced = true;  // the thread after a successful run
    // Every stack slot at and above the top is unset after each run, failed
    // ones included (the host's end of a call clears only up to the top).
    bool unsetAboveTop = true;
};

class LanguageTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        SetUpForPrograms();
        m_tester = NewInArena<HOLDER>();
        m_descriptor = std::make_unique<NATIVE_FUNCTION>(kTesterRows, nullptr, "Tester", nullptr, 0);
        m_descriptor->self = m_tester;
        m_holderClass = std::make_unique<NATIVE_FUNCTION>(kHolderRows, nullptr, "Holder", CreateHolder, 0);
    }

    void TearDown() override
    {
        m_descriptor.reset();
        m_holderClass.reset();
        g_printTarget = nullptr;
        ScriptTest::TearDown();
    }

    // The program made from the bytes, its output going to `output`, with
    // the tester natives; the natives are detached again by Release.
    std::unique_ptr<SCRIPT> Make(const std::string& bytes, std::string& output)
    {
        std::unique_ptr<SCRIPT> program(
            CreateScriptFromData(reinterpret_cast<const uint8_t*>(bytes.c_str()), uint32_t(bytes.size()), nullptr));
        if (!program)
            return nullptr;
        program->printCallback = [&output](const char* text) { output += text; };
        program->natives.push_back(m_descriptor.get());
        program->natives.push_back(m_holderClass.get());
        program->natives.push_back(&VectorDescriptor());
        program->natives.push_back(&HashMapDescriptor());
        program->natives.push_back(&HashMapEntryDescriptor());
        return program;
    }

    void Release(std::unique_ptr<SCRIPT>& program)
    {
        if (g_printTarget == program.get())
            g_printTarget = nullptr;
        if (program) {
            program->natives.clear();
            program.reset();
        }
    }

    // Whatever a failed run left on the main thread is dropped.
    void ResetThread()
    {
        VM_THREAD& thread = Main();
        while (thread.depth > 0)
            thread.PopFunction();
        while (thread.frameCount > 0)
            thread.KillLocals();
        if (thread.sp > 0)
            thread.Pop(uint32_t(thread.sp));
        thread.result.Clear();
    }

    bool UnsetAboveTop()
    {
        VM_THREAD& thread = Main();
        for (int32_t i = thread.sp; i < VM_THREAD::kStackSize + VM_THREAD::kStackGuard; ++i)
            if (thread.values[i].type != TYPE_NONE)
                return false;
        return true;
    }

    RUN Compile(const std::string& source, bool roundTrip, bool strip = false)
    {
        RUN run;
        std::string output;
        std::unique_ptr<SCRIPT> program = Make(source, output);
        run.made = program != nullptr;
        if (!program)
            return run;
        g_printTarget = program.get();
        run.prepared = program->Prepare();
        run.compileOutput = output;
        output.clear();
        if (!run.prepared) {
            Release(program);
            return run;
        }
        run.ran = program->Run(&Main());
        run.runOutput = output;
        run.balanced = Main().sp == 0 && Main().frameCount == 0 && Main().depth == 0;
        run.unsetAboveTop = UnsetAboveTop();
        ResetThread();
        if (roundTrip) {
            std::string saveOutput;
            program->printCallback = [&saveOutput](const char* text) { saveOutput += text; };
            IO_MEM io;
            run.saved = program->SaveCompiledProgram(io, strip);
            if (run.saved)
                run.compiled.assign(io.GetData(), io.GetData() + io.GetSize());
        }
        Release(program);
        if (!run.saved)
            return run;

        std::string reloadOutput;
        const std::string bytes(run.compiled.begin(), run.compiled.end());
        std::unique_ptr<SCRIPT> loaded = Make(bytes, reloadOutput);
        run.reloaded = loaded != nullptr;
        if (loaded) {
            if (!loaded->VerifyCalls(run.refused) && run.refused.empty())
                run.refused = "refused without a reason";
            g_printTarget = loaded.get();
            run.reloadRan = loaded->Run(&Main());
            run.reloadOutput = reloadOutput;
            run.unsetAboveTop = run.unsetAboveTop && UnsetAboveTop();
            ResetThread();
        }
        Release(loaded);
        return run;
    }

    void Check(const LANGUAGE_CASE& c)
    {
        SCOPED_TRACE(c.name);
        const std::string source = c.source;
        const RUN run = Compile(source, c.expect != COMPILE_ERROR);
        ASSERT_TRUE(run.made) << "no program made from the source";
        if (c.expect == COMPILE_ERROR) {
            EXPECT_FALSE(run.prepared) << run.compileOutput;
            CheckDiagnostic(c, source, run.compileOutput);
            return;
        }
        ASSERT_TRUE(run.prepared) << run.compileOutput;
        if (c.note)
            EXPECT_NE(run.compileOutput.find(Latin1(c.note)), std::string::npos) << run.compileOutput;
        else
            EXPECT_EQ(run.compileOutput, "");
        if (c.expect == PRINTS || c.expect == PRINTS_MATCHING) {
            EXPECT_TRUE(run.ran) << run.runOutput;
            if (c.expect == PRINTS)
                EXPECT_EQ(run.runOutput, c.expected);
            else
                EXPECT_TRUE(std::regex_match(run.runOutput, std::regex(c.expected))) << run.runOutput;
            EXPECT_TRUE(run.balanced) << "the run left values, frames or calls on the thread";
        } else {
            EXPECT_FALSE(run.ran) << run.runOutput;
            ExpectRunError(run.runOutput, Latin1(c.expected));
        }
        EXPECT_TRUE(run.unsetAboveTop) << "a value was left set above the stack top";
        // The compiled form runs the same.
        ASSERT_TRUE(run.saved) << "SaveCompiledProgram failed";
        ASSERT_GE(run.compiled.size(), 4u);
        EXPECT_EQ(std::string(run.compiled.begin(), run.compiled.begin() + 4), "1VMV");
        ASSERT_TRUE(run.reloaded) << "the compiled form does not load";
        EXPECT_EQ(run.refused, "") << "the verifier refuses what the compiler wrote";
        EXPECT_EQ(run.reloadRan, run.ran);
        if (c.expect == PRINTS_MATCHING)
            EXPECT_TRUE(std::regex_match(run.reloadOutput, std::regex(c.expected))) << run.reloadOutput;
        else if (c.expect == RUN_ERROR)
            EXPECT_EQ(WithoutPlaceLine(run.reloadOutput), WithoutPlaceLine(run.runOutput));
        else
            EXPECT_EQ(run.reloadOutput, run.runOutput);
    }

    // A failed run's whole output: the expected text exactly, except that
    // an expected text ending in "nSP = " stands for the failing
    // instruction's report, whose stack and code positions depend on the
    // code the compiler emits: a number, " nPC = ", a number and the line
    // end. Only what happened in plain words and the line naming where the
    // run stood may follow (the call stack belongs to a dump); a compiled
    // form knows no source lines, so its place line may differ.
    static void ExpectRunError(const std::string& output, const std::string& want)
    {
        static const std::string kReport = "nSP = ";
        if (want.size() < kReport.size() || want.compare(want.size() - kReport.size(), kReport.size(), kReport) != 0) {
            EXPECT_EQ(WithoutPlaceLine(output), want);
            return;
        }
        std::string pattern;
        for (char ch : want) {
            if (std::strchr("\\^$.|?*+()[]{}", ch))
                pattern += '\\';
            pattern += ch;
        }
        pattern += "[0-9]+ nPC = [0-9]+\n(what happened: [^\n]*\n)?(VM : in [^\n]*\n)?";
        EXPECT_TRUE(std::regex_match(output, std::regex(pattern))) << output;
    }

    static std::string WithoutPlaceLine(std::string output)
    {
        for (const char* line : {"what happened: ", "VM : in "}) {
            const size_t at = output.find(line);
            if (at != std::string::npos)
                output.erase(at, output.find('\n', at) + 1 - at);
        }
        return output;
    }

    // The message, then the report, then the source from where the compile
    // stopped (at most 255 characters of it), then the line naming where.
    static void CheckDiagnostic(const LANGUAGE_CASE& c, const std::string& source, const std::string& output)
    {
        static const char kReport[] = "\n\n\nerreur au parsing\n";
        const std::string want = Latin1(c.expected);
        const size_t at = output.find(want);
        ASSERT_NE(at, std::string::npos) << "missing message [" << want << "] in [" << output << "]";
        const size_t report = output.find(kReport, at + want.size());
        ASSERT_NE(report, std::string::npos) << output;
        std::string tail = output.substr(report + std::strlen(kReport));
        const size_t place = tail.rfind("\ncompile error at line ");
        ASSERT_NE(place, std::string::npos) << output;
        tail.erase(place);
        EXPECT_LE(tail.size(), 255u);
        EXPECT_NE(source.find(tail), std::string::npos) << "after the report: [" << tail << "]";
    }

    HOLDER* m_tester = nullptr;
    std::unique_ptr<NATIVE_FUNCTION> m_descriptor;
    std::unique_ptr<NATIVE_FUNCTION> m_holderClass;
};

class LanguageCaseTest : public LanguageTest, public ::testing::WithParamInterface<LANGUAGE_CASE> {};

TEST_P(LanguageCaseTest, FromSourceAndCompiledForm) { Check(GetParam()); }

TEST_P(LanguageCaseTest, WithACollectionOnEveryAllocation)
{
    Manager().SetStress(true);
    Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Language, LanguageCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LANGUAGE_CASE>& info) { return std::string(info.param.name); });

// Calls of natives whose help text begins "Debug" are left out of a
// compiled form written with the strip flag, and kept without it.
TEST_F(LanguageTest, StripFlagLeavesOutDebugCalls)
{
    const std::string source = "_DebugPrint 1\n_Print 2\n_DebugPrint sum 1 2\n_Print 4";
    const RUN kept = Compile(source, true, false);
    ASSERT_TRUE(kept.ran) << kept.compileOutput << kept.runOutput;
    EXPECT_EQ(kept.runOutput, "1\n2\n3\n4\n");
    ASSERT_TRUE(kept.reloaded);
    EXPECT_EQ(kept.reloadOutput, "1\n2\n3\n4\n");
    const RUN stripped = Compile(source, true, true);
    ASSERT_TRUE(stripped.reloaded);
    EXPECT_TRUE(stripped.reloadRan) << stripped.reloadOutput;
    EXPECT_EQ(stripped.reloadOutput, "2\n4\n");
    EXPECT_LT(stripped.compiled.size(), kept.compiled.size());
}

// Sources too long to write out: table limits of the compiler.
TEST_F(LanguageTest, TableLimits)
{
    struct GENERATED {
        const char* what;
        std::string source;
        bool compiles;
        const char* message;  // UTF-8, for a failing compile
        const char* prints;   // for a compile that succeeds
    };
    std::string globals;
    for (int i = 0; i < 8193; ++i)
        globals += "set g" + std::to_string(i) + " 1\n";
    std::string globalsAtLimit;
    for (int i = 0; i < 8192; ++i)
        globalsAtLimit += "set g" + std::to_string(i) + " " + std::to_string(i) + "\n";
    globalsAtLimit += "_Print g8191\n";
    std::string models;
    for (int i = 0; i < 257; ++i)
        models += "model M" + std::to_string(i) + " a end\n";
    std::string modelsAtLimit;
    for (int i = 0; i < 256; ++i)
        modelsAtLimit += "model M" + std::to_string(i) + " a b end\n";
    modelsAtLimit += "_Print modelsize M255\n";
    const std::string name127(127, 'f');
    const std::string name128(128, 'f');
    // More locals than a one-byte local index reaches.
    std::string locals = "to f [\n";
    for (int i = 0; i < 300; ++i)
        locals += "set v" + std::to_string(i) + " " + std::to_string(i) + "\n";
    locals += "return v299 ]\n_Print f\n";
    // Deep nesting must end in a refusal, not in an exhausted machine stack.
    const std::string deepParentheses = "set x " + std::string(100000, '(') + "1";
    std::string deepBlocks;
    for (int i = 0; i < 20000; ++i)
        deepBlocks += "if true [ ";
    const GENERATED cases[] = {
        {"100000 open parentheses", deepParentheses, false, "", nullptr},
        {"20000 open blocks", deepBlocks, false, "", nullptr},
        {"8193 globals", globals, false, "\n\n\ntrop de variables globales...\n", nullptr},
        {"8192 globals", globalsAtLimit, true, nullptr, "8191\n"},
        {"257 models", models, false, "\n\n\ntrop de modèle créés\n", nullptr},
        {"256 models", modelsAtLimit, true, nullptr, "2\n"},
        {"function name of 127 characters", "to " + name127 + " [ return 5 ]\n_Print " + name127, true, nullptr, "5\n"},
        {"function name of 128 characters", "to " + name128 + " [ return 5 ]\n", false,
         "\n\n\nle nom de la fonction est trop long\n", nullptr},
        // The one-byte local index cannot reach past 255: refused, not wrapped.
        {"300 locals in one function", locals, false, "", nullptr},
    };
    for (const GENERATED& g : cases) {
        SCOPED_TRACE(g.what);
        const RUN run = Compile(g.source, false);
        ASSERT_TRUE(run.made);
        if (!g.compiles) {
            EXPECT_FALSE(run.prepared);
            const LANGUAGE_CASE c = {g.what, "", COMPILE_ERROR, g.message};
            CheckDiagnostic(c, g.source, run.compileOutput);
        } else {
            ASSERT_TRUE(run.prepared) << run.compileOutput.substr(0, 2000);
            EXPECT_TRUE(run.ran) << run.runOutput;
            EXPECT_EQ(run.runOutput, g.prints);
        }
    }
}

}  // namespace
