// The verifier of compiled programs: a valid program is accepted and runs;
// every damaged copy of it is refused with one line saying what is wrong,
// never run.
#include <gtest/gtest.h>

#include "byte_code_assembler.h"
#include "damaged_programs.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/process_id.h"

namespace {

int32_t g_echoed = 0;

bool Echo(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    g_echoed = arguments[0].GetInteger();
    return true;
}

const NATIVE_ROW kBoundRows[] = {
    {"_Echo", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, Echo, "Test. Notes a number.", ""},
    NATIVE_ROW_END,
};

class ProgramVerifierTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        m_bound = std::make_unique<NATIVE_FUNCTION>(kBoundRows, nullptr, "Tester", nullptr, 0);
        m_bound->self = VectorDescriptor().create();
    }

    void TearDown() override
    {
        m_bound.reset();
        ProgramTest::TearDown();
    }

    // The program made from the bytes with the two native tables of
    // damaged_programs.h; null when refused, with the reason in `error`.
    SCRIPT* Make(const std::vector<uint8_t>& bytes, std::string& error)
    {
        error.clear();
        SCRIPT* made = CreateScriptFromData(bytes.data(), uint32_t(bytes.size()), nullptr, &error);
        if (!made)
            return nullptr;
        made->printCallback = [this](const char* text) { output += text; };
        made->natives = {m_bound.get(), &VectorDescriptor()};
        if (made->VerifyCalls(error))
            return made;
        made->natives.clear();
        delete made->process;
        return nullptr;
    }

    std::unique_ptr<NATIVE_FUNCTION> m_bound;
};

}  // namespace

TEST_F(ProgramVerifierTest, TheValidProgramIsAcceptedAndRuns)
{
    std::string error;
    SCRIPT* made = Make(ValidCompiledProgram(), error);
    ASSERT_NE(made, nullptr) << error;
    g_echoed = 0;
    EXPECT_TRUE(made->Run(&Main())) << output;
    EXPECT_EQ(g_echoed, 2);  // f 2 answers 2
    EXPECT_EQ(Main().result.type, TYPE_BOOLEAN);
    EXPECT_EQ(Main().sp, 0);
    made->natives.clear();
    delete made->process;
}

TEST_F(ProgramVerifierTest, EveryDamagedProgramIsRefusedWithOneLineSayingWhy)
{
    const std::vector<DAMAGED_PROGRAM> damaged = DamagedCompiledPrograms();
    ASSERT_GE(damaged.size(), 20u);
    for (const DAMAGED_PROGRAM& d : damaged) {
        SCOPED_TRACE(d.what);
        std::string error;
        g_echoed = 0;
        SCRIPT* made = Make(d.bytes, error);
        EXPECT_EQ(made, nullptr);
        EXPECT_NE(error.find(d.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(error.rfind("compiled program", 0), 0u) << error;
        EXPECT_EQ(g_echoed, 0);  // nothing of it ran
        if (made) {
            made->natives.clear();
            delete made->process;
        }
    }
    EXPECT_EQ(Main().sp, 0);
}

// The instructions the compiler emits around calls, loops and returns keep
// their stack: a hand-written call of a function value (PushObjectFunction,
// Locals, Repush, JsrPop) and a foreach step are accepted.
TEST_F(ProgramVerifierTest, CallsOfFunctionValuesAndLoopStepsAreAccepted)
{
    ASSEMBLER a;
    // A function value of f, then a call of it with one argument.
    a.Op(OP_PushNil).Op16(OP_PushFunction, 0);
    a.Int(4).Op8(OP_PushObjectFunction, 2).Op8(OP_Locals, 2).Op8(OP_Repush, 3).Op(OP_JsrPop);
    a.Op(OP_KillLocals).Op8(OP_Pop, 1).Op(OP_PushResult).Op8(OP_Pop, 1);
    // foreach over an empty list: the collection and the counter stay
    // under the step's answer, and the loop's exit drops them.
    a.Op(OP_CreateList).Int(-1);
    const uint32_t step = a.Here();
    a.Op16(OP_IterateGlobal, 0);
    const uint32_t exit = a.JumpForward(OP_Jf);
    a.JumpBack(OP_Jump, step);
    a.Patch(exit);
    a.Op8(OP_Pop, 2).Op(OP_PushTrue).Return();
    const uint32_t start = a.Here();
    a.Op8(OP_PushLocal, 0).Return();
    std::string error;
    SCRIPT* made = Make(BuildProgram(a.code, 1, {}, {{"f", start, a.Here(), 2}}), error);
    ASSERT_NE(made, nullptr) << error;
    EXPECT_TRUE(made->Run(&Main())) << output;
    EXPECT_EQ(Main().sp, 0);
    made->natives.clear();
    delete made->process;
}
