// The profiler against a fake clock: counting and timing, the report line,
// the timing report of a scripted object and its reset, and
// "_GetFunctionBenchmarks". The clock runs at 1000 ticks a second, so a
// tick is a millisecond and every expected figure is exact.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/profiler.h"
#include "tests/runtime/script/program/plugin_profiler_fixture.h"

namespace {

int64_t g_now = 0;
int64_t g_step = 0;  // added after each read

int64_t FakeCounter()
{
    const int64_t now = g_now;
    g_now += g_step;
    return now;
}
int64_t FakeFrequency() { return 1000; }

// Each read moves the clock twice as far as the one before: the n-th read
// (from 0) answers g_now + 2^n - 1, so every total says which reads made it.
int64_t DoublingCounter()
{
    const int64_t now = g_now;
    g_now += g_step;
    g_step *= 2;
    return now;
}

// Pieces of a report, each followed by its 0 byte.
struct REPORT {
    std::string bytes;
    REPORT& operator<<(const std::string& piece)
    {
        bytes += piece;
        bytes += '\0';
        return *this;
    }
};

std::string Written(const IO_MEM& io) { return std::string(reinterpret_cast<const char*>(io.GetData()), io.GetSize()); }

class ProfilerTest : public ScriptedObjectTest {
protected:
    void SetUp() override
    {
        ScriptedObjectTest::SetUp();
        g_now = 1000000;
        g_step = 0;
        PROFILER::SetCounter(FakeCounter, FakeFrequency);
    }

    // One timed call of `ticks` ticks.
    static void Time(FUNCTION& function, int64_t ticks)
    {
        function.BeginProfile();
        g_now += ticks;
        function.EndProfile();
    }

    // A function of the object's program, appended in program order.
    FUNCTION& AddFunction(const char* name)
    {
        SCRIPT& program = *object->GetProcess()->program;
        auto function = std::make_unique<FUNCTION>();
        function->SetName(name);
        function->owner = object->GetProcess();
        program.functions.push_back(std::move(function));
        return *program.functions.back();
    }
    SCRIPT_CLASS& AddClass(const char* name, SCRIPT_CLASS* parent = nullptr)
    {
        SCRIPT& program = *object->GetProcess()->program;
        program.classes.push_back(std::make_unique<SCRIPT_CLASS>(name, object->GetProcess(), ""));
        if (parent)
            program.classes.back()->SetParent(parent);
        return *program.classes.back();
    }
    FUNCTION& AddMethod(SCRIPT_CLASS& scriptClass, const char* name)
    {
        return *scriptClass.AddMethod(name, 1, object->GetProcess());
    }

    std::string Dump()
    {
        IO_MEM io;
        object->DumpProfile(&io);
        return Written(io);
    }
    REPORT Header()
    {
        REPORT report;
        report << "Hero" << " - " + std::to_string(object->GetProcess()->number) + "\r\n";
        return report;
    }
};

}  // namespace

TEST_F(ProfilerTest, StartCountsAndStopAddsTheTicksBetween)
{
    PROFILER profiler;
    profiler.Start();
    g_now += 40;
    profiler.Stop();
    profiler.Start();
    g_now += 2;
    profiler.Stop();
    EXPECT_EQ(profiler.calls, 2u);
    EXPECT_EQ(profiler.total, 42);
    EXPECT_EQ(profiler.GetTotalSeconds(), 0.042);

    FUNCTION function;
    EXPECT_EQ(function.profiler.owner, &function);
    Time(function, 7);
    Time(function, 3);
    EXPECT_EQ(function.GetCallCount(), 2u);
    EXPECT_EQ(function.profiler.total, 10);
}

TEST_F(ProfilerTest, WriteLineWithoutOwner)
{
    struct CASE {
        uint32_t calls;
        int64_t total;
        const char* text;
    };
    const CASE cases[] = {
        // Never ran: UNKNOWN and a full stop, then 0, 0 and 0.000000.
        {0, 0, "UNKNOWN. 0 0 0.000000"},
        {4, 500, "UNKNOWN. 0.125000 4 0.500000"},
        {3, 1000, "UNKNOWN. 0.333333 3 1.000000"},
        // Calls are divided as unsigned and printed with "%i".
        {0x80000000u, int64_t(0x80000000u) * 1000, "UNKNOWN. 1.000000 -2147483648 2147483648.000000"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        PROFILER profiler;
        profiler.calls = c.calls;
        profiler.total = c.total;
        IO_MEM io;
        EXPECT_TRUE(PROFILER::WriteLine(io, profiler));
        EXPECT_EQ(Written(io), (REPORT() << c.text << "\r\n").bytes);
    }
}

TEST_F(ProfilerTest, WriteLineNamesTheProcessAndTheFunctionInUtf8)
{
    ASSERT_NE(Make("", "H\xC3\xA9ros"), nullptr);
    FUNCTION& function = AddFunction("Pr\xEAt");  // 8-bit name
    Time(function, 100);
    Time(function, 400);
    IO_MEM io;
    EXPECT_TRUE(PROFILER::WriteLine(io, function.profiler));
    EXPECT_EQ(Written(io), (REPORT() << "H\xC3\xA9ros.Pr\xC3\xAAt 0.250000 2 0.500000" << "\r\n").bytes);
}

TEST_F(ProfilerTest, DumpListsFunctionsAndOwnMethodsThatRan)
{
    ASSERT_NE(Make(""), nullptr);
    AddFunction("main");  // never called: left out
    FUNCTION& step = AddFunction("step");
    FUNCTION& draw = AddFunction("draw");
    for (int i = 0; i < 4; ++i)
        Time(step, 250);
    Time(draw, 250);

    SCRIPT_CLASS& a = AddClass("A");
    FUNCTION& run = AddMethod(a, "run");
    AddMethod(a, "idle");  // never called
    SCRIPT_CLASS& b = AddClass("B", &a);
    AddMethod(b, "jump");  // B's only own method never ran: B gets no lines
    SCRIPT_CLASS& c = AddClass("C");
    FUNCTION& x = AddMethod(c, "x");
    Time(run, 100);
    Time(run, 400);
    for (int i = 0; i < 3; ++i)
        Time(x, 1000);
    ASSERT_EQ(b.GetMethod(0), &run);  // B reaches A's run only by inheritance

    REPORT expected = Header();
    expected << "UNKNOWN. 0 0 0.000000" << "\r\n"
             << "\tSCRIPT_FUNCS :\r\n"
             << "\t\tstep : 0.250000 (totaltime : 1.000000, nb call : 4)\r\n"
             << "\t\tdraw : 0.250000 (totaltime : 0.250000, nb call : 1)\r\n"
             << "\tSCRIPT_METHODS :\r\n"
             << "\t\tA : 0.500000\r\n"
             << "\t\t\tA.run : 0.250000 (totaltime : 0.500000, nb call : 2)\r\n"
             << "\t\tC : 3.000000\r\n"
             << "\t\t\tC.x : 1.000000 (totaltime : 3.000000, nb call : 3)\r\n";
    EXPECT_EQ(Dump(), expected.bytes);
}

TEST_F(ProfilerTest, DumpReportsTheObjectsOwnProfiler)
{
    ASSERT_NE(Make(""), nullptr);
    object->m_profiler.Start();
    g_now += 1500;
    object->m_profiler.Stop();
    REPORT expected = Header();
    expected << "UNKNOWN. 1.500000 1 1.500000" << "\r\n" << "\tSCRIPT_FUNCS :\r\n" << "\tSCRIPT_METHODS :\r\n";
    EXPECT_EQ(Dump(), expected.bytes);
}

TEST_F(ProfilerTest, DumpWritesAtMost1023BytesOfTheName)
{
    const std::string name(2000, 'n');
    ASSERT_NE(Make("", name.c_str()), nullptr);
    REPORT expected;
    expected << name.substr(0, 1023) << " - " + std::to_string(object->GetProcess()->number) + "\r\n"
             << "UNKNOWN. 0 0 0.000000" << "\r\n" << "\tSCRIPT_FUNCS :\r\n" << "\tSCRIPT_METHODS :\r\n";
    EXPECT_EQ(Dump(), expected.bytes);
}

TEST_F(ProfilerTest, ResetThenDumpListsNothing)
{
    ASSERT_NE(Make(""), nullptr);
    FUNCTION& step = AddFunction("step");
    SCRIPT_CLASS& a = AddClass("A");
    FUNCTION& run = AddMethod(a, "run");
    SCRIPT_CLASS& b = AddClass("B", &a);
    FUNCTION& jump = AddMethod(b, "jump");
    Time(step, 10);
    Time(run, 10);
    Time(jump, 10);
    object->m_profiler.Start();
    g_now += 10;
    object->m_profiler.Stop();

    object->ResetProfile();
    for (const PROFILER* profiler : {&step.profiler, &run.profiler, &jump.profiler, &object->m_profiler}) {
        EXPECT_EQ(profiler->calls, 0u);
        EXPECT_EQ(profiler->total, 0);
    }
    REPORT expected = Header();
    expected << "UNKNOWN. 0 0 0.000000" << "\r\n" << "\tSCRIPT_FUNCS :\r\n" << "\tSCRIPT_METHODS :\r\n";
    EXPECT_EQ(Dump(), expected.bytes);
}

TEST_F(ProfilerTest, WithoutAScriptDumpWritesNothingAndResetKeepsTheCounts)
{
    std::string unused;
    TEST_OBJECT bare("", &unused, nullptr);
    bare.m_profiler.Start();
    g_now += 5;
    bare.m_profiler.Stop();
    IO_MEM io;
    bare.DumpProfile(&io);
    EXPECT_EQ(io.GetSize(), 0u);
    bare.ResetProfile();
    EXPECT_EQ(bare.m_profiler.calls, 1u);
    EXPECT_EQ(bare.m_profiler.total, 5);
}

TEST_F(ProfilerTest, ScriptCallsAreCountedAndBenchmarked)
{
    // Each read of the clock moves it 250 ticks on: a call's start and
    // stop are consecutive reads, so every call lasts 0.25 s.
    g_step = 250;
    ASSERT_TRUE(Run("to f [ return 1 ]\nf\nf\nf\nset b _GetFunctionBenchmarks @f\n_Print b\n")) << output;
    EXPECT_EQ(output, "30.750000\n");
    SCRIPT& program = *object->GetProcess()->program;
    ASSERT_NE(program.FindFunction("f"), nullptr);
    EXPECT_EQ(program.FindFunction("f")->GetCallCount(), 3u);
}

TEST_F(ProfilerTest, ACallAfterStraightLineCodeStartsAtTheLastReturn)
{
    // A return always reads the clock; a call takes the value of the
    // previous read when only straight-line code ran since, and reads again
    // after anything else (a native, a jump back). Reads answer 0, 1, 3, 7
    // ... after the start.
    struct CASE {
        const char* what;
        const char* between;  // the code between two calls of f
        int64_t total;
    };
    const CASE cases[] = {
        // start 0, stop 1, start 1, stop 3.
        {"nothing", "", 3},
        {"arithmetic", "set x 2 * 3 + 1\n", 3},
        // start 0, stop 1, start 3, stop 7.
        {"a native", "_Print 1\n", 5},
        {"a loop", "set i 0\nwhile i < 3 [ set i i + 1 ]\n", 5},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_now = 0;
        g_step = 1;
        PROFILER::SetCounter(DoublingCounter, FakeFrequency);
        output.clear();
        ASSERT_TRUE(Run(std::string("to f [ return 1 ]\nf\n") + c.between + "f\n")) << output;
        FUNCTION* f = object->GetProcess()->program->FindFunction("f");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetCallCount(), 2u);
        EXPECT_EQ(f->profiler.total, c.total);
        object->DeleteLater();
        FlushDeletedObjects();
        object = nullptr;
    }
}

TEST_F(ProfilerTest, AReturnRightAfterItsLastCallReturnedEndsAtThatReturn)
{
    // g starts at read 0 and f at the same value; f, which made no call,
    // reads 1 at its return; g returns with only straight-line code since
    // f's return, within g: it ends at 1 too, where a read would give 3.
    g_now = 0;
    g_step = 1;
    PROFILER::SetCounter(DoublingCounter, FakeFrequency);
    ASSERT_TRUE(Run("to f [ return 1 ]\nto g [ f ]\ng\n")) << output;
    SCRIPT& program = *object->GetProcess()->program;
    ASSERT_NE(program.FindFunction("f"), nullptr);
    ASSERT_NE(program.FindFunction("g"), nullptr);
    EXPECT_EQ(program.FindFunction("f")->profiler.total, 1);
    EXPECT_EQ(program.FindFunction("g")->profiler.total, 1);
}

TEST_F(ProfilerTest, BenchmarksOfAValueWithoutFunctionAreAnEmptyList)
{
    SCRIPT_VALUE argument;
    argument.SetInteger(1);
    ASSERT_TRUE(core_natives::GetFunctionBenchmarks(&argument, &Main(), nullptr));
    ASSERT_EQ(Main().result.type, TYPE_LIST);
    EXPECT_EQ(Main().result.GetList()->Count(), 0u);

    FUNCTION function;
    Time(function, 1500);
    Time(function, 500);
    argument.Clear();
    argument.SetFunction(nullptr, &function);
    ASSERT_TRUE(core_natives::GetFunctionBenchmarks(&argument, &Main(), nullptr));
    const LIST& list = *Main().result.GetList();
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.At(0).IsInteger());
    EXPECT_EQ(list.At(0).GetInteger(), 2);
    EXPECT_EQ(list.At(1).GetFloat(), 2.0f);
    Main().result.Clear();
}
