// Script "Thread" objects run from compiled source under a time-out
// harness: every wait is bounded and fails the test, and a watchdog ends
// the program if a test hangs anyway (a join that never returns).
//
// The programs call the natives of a "Probe" class: _Tick counts, _Gate
// waits (letting go of the script lock) until the test opens the gate,
// _Mark records a number, _Keep records an object's id, _Done counts
// finished functions, _Which records the calling script thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/script/objects/scriptable_thread.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/vector.h"
#include "tests/runtime/script/front/compiler_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// A wait that ends the test as failed instead of hanging.
constexpr auto kWaitLimit = 10s;
// The whole test, joins included.
constexpr auto kTestLimit = 60s;

// Ends the program when a test outlives its limit.
class WATCHDOG {
public:
    // The thread starts in the initializer list and sleeps on m_done. wait_for tests m_disarmed
    // before it sleeps, so a disarm that comes before the thread first waits is still seen. It
    // returns false only when the limit passes with the flag unset.
    explicit WATCHDOG(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_disarmed; })) {
                  std::fprintf(stderr, "script thread test timed out\n");
                  // _Exit runs no destructors or exit handlers, so a join that never returns
                  // elsewhere in the program cannot hold up the end.
                  std::_Exit(1);
              }
          })
    {
    }
    // Disarms, then joins: the flag changes under the mutex so that the sleeping thread cannot
    // miss it between its test and its sleep. The join has to end before the mutex and the
    // condition variable the thread uses go away.
    ~WATCHDOG()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    // Must stay the last member. Members are built in the order declared, and the new thread reads
    // the mutex, the condition variable and the flag at once.
    std::thread m_thread;
};

// What the probe natives record; shared by script threads and the test.
struct PROBE_STATE {
    // The counters are atomic so that a test can poll them without taking the mutex or the script
    // lock.
    std::atomic<uint32_t> ticks{0};
    std::atomic<uint32_t> done{0};
    std::atomic<uint32_t> gateEntered{0};
    std::mutex mutex;
    std::condition_variable gateChanged;
    // Also guarded by mutex. Nothing sets it back to false, so a _Gate called after the opening
    // passes without waiting.
    bool gateOpen = false;
    std::vector<int32_t> marks;      // under mutex
    std::vector<uint64_t> kept;      // under mutex
    std::vector<VM_THREAD*> callers;  // under mutex
};

// Natives are plain functions with no context of their own, so they find the running test's record
// here. SetUp sets it before a program runs, and TearDown clears it after waiting for the script
// threads to end.
PROBE_STATE* g_probe = nullptr;

bool Tick(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    g_probe->ticks.fetch_add(1);
    thread->result.Clear();
    return true;
}

// Counts its entry before it waits, so a test that sees gateEntered reach 1 knows the function has
// got this far, though the script lock may not be free yet.
bool Gate(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    g_probe->gateEntered.fetch_add(1);
    // A waiting native lets go of the script lock and of its object's call
    // mark for the wait; collections meanwhile may move the object.
    NATIVE_OBJECT* me = self;
    // Registers the address of `me`, so a collection that moves the object also updates this
    // pointer. After the wait `self` may be stale, and only `me` may be used.
    LOCAL_ROOT root(thread, &me);
    me->EndNativeCall();
    {
        // Declared before the mutex lock and so destroyed after it: the probe mutex is let go
        // before the script lock is taken back. The other order could deadlock with a native that
        // holds the script lock and wants the mutex.
        SCRIPT_UNLOCKED unlocked;
        std::unique_lock<std::mutex> lock(g_probe->mutex);
        // The result is not looked at: when the gate stays shut for kWaitLimit, the native goes on
        // as if it had opened.
        g_probe->gateChanged.wait_for(lock, kWaitLimit, [] { return g_probe->gateOpen; });
    }
    // The call mark is set again only once the script lock is back, and on the object's present
    // address.
    me->BeginNativeCall();
    thread->result.Clear();
    return true;
}

// A value that is not a number makes the native fail with nothing recorded.
bool Mark(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t value;
    if (!GetNumberArgument(arguments[0], value))
        return false;
    std::lock_guard<std::mutex> lock(g_probe->mutex);
    g_probe->marks.push_back(value);
    thread->result.Clear();
    return true;
}

// Stores the id and not the pointer, because a collection may move the object. The id is no
// reference either: it does not keep the object alive, which lets tests ask later whether it was
// collected.
bool Keep(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_OBJECT || !arguments[0].GetObject())
        return false;
    std::lock_guard<std::mutex> lock(g_probe->mutex);
    g_probe->kept.push_back(arguments[0].GetObject()->GetId());
    thread->result.Clear();
    return true;
}

bool Done(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    g_probe->done.fetch_add(1);
    thread->result.Clear();
    return true;
}

// Records the VM_THREAD the native was handed; the test only compares these pointers.
bool Which(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::lock_guard<std::mutex> lock(g_probe->mutex);
    g_probe->callers.push_back(thread);
    thread->result.Clear();
    return true;
}

constexpr uint32_t N = TYPE_NONE;
// Each row gives the name, the number of required arguments, the argument types, the result type
// and the function. NATIVE_ROW_END closes the table, so new rows go before it.
const NATIVE_ROW kProbeRows[] = {
    {"_Tick", 0, {N, N, N, N}, N, Tick, "Test.", ""},
    {"_Gate", 0, {N, N, N, N}, N, Gate, "Test.", ""},
    {"_Mark", 1, {TYPE_NUMERIC, N, N, N}, N, Mark, "Test.", ""},
    {"_Keep", 1, {TYPE_OBJECT, N, N, N}, N, Keep, "Test.", ""},
    {"_Done", 0, {N, N, N, N}, N, Done, "Test.", ""},
    {"_Which", 0, {N, N, N, N}, N, Which, "Test.", ""},
    NATIVE_ROW_END,
};

// Stands for the process of the programs that end in a test: values only
// compare process pointers.
char g_processStandIn;
// The address is an identity only. What it points to is a single char, so it must never be read as
// a PROCESS_ID.
PROCESS_ID* TestProcess() { return reinterpret_cast<PROCESS_ID*>(&g_processStandIn); }

class ScriptThreadTest : public CompilerTest {
protected:
    // The watchdog comes first so that its limit covers the base set-up too. The probe's
    // descriptor is bound to an object through self, which is why the scripts can write _Tick
    // without naming one.
    void SetUp() override
    {
        m_watchdog = std::make_unique<WATCHDOG>(kTestLimit);
        CompilerTest::SetUp();
        g_probe = &m_state;
        m_probeSelf = NewInArena<HOLDER>();
        m_probe = std::make_unique<NATIVE_FUNCTION>(kProbeRows, nullptr, "Probe", nullptr, 0);
        m_probe->self = m_probeSelf;
    }

    // The order matters: opening the gate frees functions still waiting in _Gate, the wait lets
    // their bodies end, and only then do the program, the probe table and g_probe go. The watchdog
    // is dropped last, so a hang in any earlier step is still caught.
    void TearDown() override
    {
        OpenGate();
        // Every body ends before the program it runs goes away.
        EXPECT_TRUE(WaitUntil([] { return GetRunningScriptThreadCount() == 0; }))
            << "a script thread still runs";
        CompilerTest::TearDown();
        m_probe.reset();
        g_probe = nullptr;
        m_watchdog.reset();
    }

    // Compiles the source with the probe, "Thread" and "Vector" classes,
    // as a program of the process given, and runs its top level.
    bool RunProgram(const std::string& source, PROCESS_ID* process = nullptr)
    {
        if (program)
            program->natives.clear();
        output.clear();
        program = Make(source);
        if (!program)
            return false;
        // A bare pointer: m_probe keeps the ownership, so the descriptor has to outlive the
        // program's use of it.
        program->natives.push_back(m_probe.get());
        program->natives.push_back(&ScriptableThreadDescriptor());
        program->natives.push_back(&VectorDescriptor());
        program->process = process;
        // A failed Prepare skips the run. True means only that the top level ended well; threads
        // it started may still be running.
        return program->Prepare() && program->Run(&Main());
    }

    // May be called more than once; TearDown calls it again after tests that opened the gate
    // themselves. The flag is set under the mutex, so a waiter cannot test it, miss the change and
    // sleep on.
    void OpenGate()
    {
        {
            std::lock_guard<std::mutex> lock(m_state.mutex);
            m_state.gateOpen = true;
        }
        m_state.gateChanged.notify_all();
    }

    // An index past the end, such as 0 when nothing was kept, gives the all-ones id, which the
    // descriptor test checks a new object does not get.
    uint64_t KeptId(size_t index)
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        return index < m_state.kept.size() ? m_state.kept[index] : ~uint64_t(0);
    }

    // The "Thread" object recorded by _Keep, or null when it is gone.
    SCRIPTABLE_THREAD* KeptThread(size_t index = 0)
    {
        // Keeps collections out during the search. Some tests call this with the script lock
        // already held, so the lock has to nest on one thread. The pointer returned holds good
        // only until a collection moves or destroys the object.
        SCRIPT_LOCKED locked;
        NATIVE_OBJECT* object = Manager().FindObject(KeptId(index));
        return object && object->IsA("Thread") ? static_cast<SCRIPTABLE_THREAD*>(object) : nullptr;
    }

    void Collect()
    {
        SCRIPT_LOCKED locked;
        Manager().Collect();
    }

    PROBE_STATE m_state;
    HOLDER* m_probeSelf = nullptr;
    std::unique_ptr<NATIVE_FUNCTION> m_probe;
    std::unique_ptr<WATCHDOG> m_watchdog;
};

// Leaves out _Start, so each test adds its own starts and the recording of `t`.
const char* const kGatedThread =
    "to work [ _Gate ]\n"
    "set t new Thread\n"
    "t._SetFunction @work\n";

// The gate holds the first run open while the second _Start executes, so that start is sure to
// meet a running thread.
TEST_F(ScriptThreadTest, StartTwiceWhileRunningStartsOneThread)
{
    ASSERT_TRUE(RunProgram(std::string(kGatedThread) + "t._Start\nt._Start\n_Keep t\n")) << output;
    ASSERT_TRUE(WaitUntil([&] { return m_state.gateEntered.load() == 1; }));
    SCRIPTABLE_THREAD* object = KeptThread();
    ASSERT_NE(object, nullptr);
    THREAD_FUNCTION* function = object->GetThreadFunction();
    EXPECT_TRUE(function->IsRunning());
    EXPECT_EQ(function->GetStartCount(), 1u);
    OpenGate();
    ASSERT_TRUE(WaitUntil([&] { return !function->IsRunning(); }));
    // Checked again after the end: a second start that was queued rather than ignored would show
    // up as a count of 2.
    EXPECT_EQ(function->GetStartCount(), 1u);
    EXPECT_EQ(m_state.gateEntered.load(), 1u);
}

TEST_F(ScriptThreadTest, FinishedThreadStartsAgainWithTheSameFunction)
{
    ASSERT_TRUE(RunProgram("to work [ _Tick ]\nset t new Thread\nt._SetFunction @work\nt._Start\n_Keep t\n"))
        << output;
    ASSERT_TRUE(WaitUntil([&] { return m_state.ticks.load() == 1; }));
    THREAD_FUNCTION* function = KeptThread()->GetThreadFunction();
    // The tick is counted inside the function, before the body has ended. Without this wait
    // StartWith could meet a thread still running and start nothing.
    ASSERT_TRUE(WaitUntil([&] { return !function->IsRunning(); }));
    {
        SCRIPT_LOCKED locked;
        EXPECT_TRUE(function->StartWith(KeptThread()));
    }
    ASSERT_TRUE(WaitUntil([&] { return m_state.ticks.load() == 2 && !function->IsRunning(); }));
    EXPECT_EQ(function->GetStartCount(), 2u);
}

TEST_F(ScriptThreadTest, StartWithoutAFunctionEndsAtOnce)
{
    ASSERT_TRUE(RunProgram("set t new Thread\nt._Start\n_Keep t\n")) << output;
    SCRIPTABLE_THREAD* object = KeptThread();
    ASSERT_NE(object, nullptr);
    THREAD_FUNCTION* function = object->GetThreadFunction();
    ASSERT_TRUE(WaitUntil([&] { return !function->IsRunning(); }));
    EXPECT_EQ(function->GetStartCount(), 1u);
    // The fields below are shared with script threads, so they are read under the script lock.
    SCRIPT_LOCKED locked;
    EXPECT_EQ(function->object.type, TYPE_NONE);  // the run let go of the object
    EXPECT_EQ(function->vm.sp, 0);
}

TEST_F(ScriptThreadTest, SecondSetFunctionKeepsTheFirst)
{
    ASSERT_TRUE(RunProgram("to first [ _Mark 1 _Done ]\n"
                           "to second [ _Mark 2 _Done ]\n"
                           "set t new Thread\n"
                           "t._SetFunction @first\n"
                           "t._SetFunction @second\n"
                           "t._Start\n"))
        << output;
    // _Done runs inside the function, so the running count is awaited as well to be sure the body
    // is over.
    ASSERT_TRUE(WaitUntil([&] { return m_state.done.load() == 1 && GetRunningScriptThreadCount() == 0; }));
    std::lock_guard<std::mutex> lock(m_state.mutex);
    // The braces make a vector of one element with the value 1, so a mark of 2, or both marks,
    // would fail.
    EXPECT_EQ(m_state.marks, std::vector<int32_t>{1});
}

// Assigns through SetField with the indexes 0 and 3, and both set the function. A value of another
// type is refused and leaves the last function in place, unlike _SetFunction, which keeps the
// first.
TEST_F(ScriptThreadTest, FieldAssignmentReplacesTheFunction)
{
    ASSERT_TRUE(RunProgram("to first [ _Mark 1 ]\nto second [ _Mark 2 ]\n"
                           "set t new Thread\n_Keep t\n"))
        << output;
    SCRIPTABLE_THREAD* object = KeptThread();
    ASSERT_NE(object, nullptr);
    SCRIPT_LOCKED locked;
    FUNCTION* first = program->FindFunction("first");
    FUNCTION* second = program->FindFunction("second");
    SCRIPT_VALUE value;
    value.SetFunction(nullptr, first);
    EXPECT_TRUE(object->SetField(0, &value, &Main()));
    value.Clear();
    value.SetFunction(nullptr, second);
    EXPECT_TRUE(object->SetField(3, &value, &Main()));
    EXPECT_EQ(object->GetThreadFunction()->function.GetFunction(), second);
    value.Clear();
    value.SetInteger(4);
    EXPECT_FALSE(object->SetField(0, &value, &Main()));
    EXPECT_EQ(object->GetThreadFunction()->function.GetFunction(), second);
}

TEST_F(ScriptThreadTest, SetFunctionRefusesWhatIsNotAFunction)
{
    ASSERT_TRUE(RunProgram("set t new Thread\n_Keep t\n")) << output;
    SCRIPTABLE_THREAD* object = KeptThread();
    ASSERT_NE(object, nullptr);
    SCRIPT_LOCKED locked;
    SCRIPT_VALUE argument;
    argument.SetInteger(5);
    // Row 0 is _SetFunction. Calling it directly goes round the call instruction, so the refusal
    // has to come from the native itself.
    EXPECT_FALSE(ScriptableThreadNatives[0].function(&argument, &Main(), object));
    EXPECT_EQ(object->GetThreadFunction()->function.type, TYPE_NONE);
}

// `set t 0` drops the script's only reference, and the id from _Keep does not count as one.
// Whatever keeps the object through three collections must therefore come from its running
// function.
TEST_F(ScriptThreadTest, DroppedReferencesKeepARunningThreadAlive)
{
    ASSERT_TRUE(RunProgram(std::string(kGatedThread) + "t._Start\n_Keep t\nset t 0\n")) << output;
    ASSERT_TRUE(WaitUntil([&] { return m_state.gateEntered.load() == 1; }));
    const uint32_t before = Manager().GetCollectionCount();
    for (int i = 0; i < 3; ++i) {
        Collect();
        EXPECT_NE(KeptThread(), nullptr) << "collected while its function runs";
    }
    // An exact count, so no collection besides the three asked for took place.
    EXPECT_EQ(Manager().GetCollectionCount(), before + 3);
    OpenGate();
    ASSERT_TRUE(WaitUntil([] { return GetRunningScriptThreadCount() == 0; }));
    Collect();
    EXPECT_EQ(KeptThread(), nullptr) << "an ended, unreferenced thread object survives";
    // This counts thread functions that exist, started or not, while GetRunningScriptThreadCount
    // counts bodies under way. Zero here means the collected object took its thread function with
    // it.
    EXPECT_EQ(GetScriptThreadCount(), 0u);
}

TEST_F(ScriptThreadTest, EndingTheProcessStopsTheScriptAtItsNextInstruction)
{
    ASSERT_TRUE(RunProgram("to work [ while true [ _Tick ] ]\n"
                           "set t new Thread\n"
                           "t._SetFunction @work\n"
                           "t._Start\n"
                           "_Keep t\n",
                           TestProcess()))
        << output;
    // More than 100 ticks show that the loop is well under way before the process ends.
    ASSERT_TRUE(WaitUntil([&] { return m_state.ticks.load() > 100; }));
    THREAD_FUNCTION* function = KeptThread()->GetThreadFunction();
    uint32_t ticksAtEnd;
    {
        // The script runs only while it holds the lock: nothing of it runs
        // between the drop and the next instruction boundary.
        SCRIPT_LOCKED locked;
        Manager().DropProcess(TestProcess());
        ticksAtEnd = m_state.ticks.load();
        EXPECT_EQ(function->function.type, TYPE_NONE);
        EXPECT_EQ(function->object.type, TYPE_NONE);
        EXPECT_TRUE(function->IsStopRequested());
    }
    // Called with the script lock free, because the body needs that lock to reach its end.
    WaitForStoppedScriptThreads();
    EXPECT_FALSE(function->IsRunning());
    // Gives a script that failed to stop time to tick again, which the unchanged count would then
    // reveal.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_state.ticks.load(), ticksAtEnd);
}

// The function is held in _Gate with _Tick as its next step, so a tick count of 0 at the end shows
// that it stopped on coming back from the native.
TEST_F(ScriptThreadTest, CollectingTheObjectOfAStoppingThreadDoesNotWaitForIt)
{
    ASSERT_TRUE(RunProgram("to work [ _Gate _Tick ]\n"
                           "set t new Thread\n"
                           "t._SetFunction @work\n"
                           "t._Start\n"
                           "_Keep t\n"
                           "set t 0\n",
                           TestProcess()))
        << output;
    ASSERT_TRUE(WaitUntil([&] { return m_state.gateEntered.load() == 1; }));
    {
        // The process ends while the function waits: the object loses its
        // last reference, and the collection destroys it at once although
        // the body, which needs this lock to end, still runs.
        SCRIPT_LOCKED locked;
        Manager().DropProcess(TestProcess());
        Manager().Collect();
        EXPECT_EQ(KeptThread(), nullptr);
        // The object is gone but its thread function is still counted, since the body has yet to
        // end.
        EXPECT_EQ(GetScriptThreadCount(), 1u);
        EXPECT_EQ(GetRunningScriptThreadCount(), 1u);
    }
    // Must come after the block above: _Gate cannot return to the script until the script lock is
    // free.
    OpenGate();
    WaitForStoppedScriptThreads();
    EXPECT_EQ(GetScriptThreadCount(), 0u);
    EXPECT_EQ(m_state.ticks.load(), 0u) << "the script went on after its process ended";
}

TEST_F(ScriptThreadTest, TwoThreadsAllocatingThroughCollections)
{
    const uint32_t before = Manager().GetCollectionCount();
    ASSERT_TRUE(RunProgram("to work1 [ repeat 1500 [ set v new Vector v._Add 1 ] _Done ]\n"
                           "to work2 [ repeat 1500 [ set w new Vector w._Add 2 ] _Done ]\n"
                           "set a new Thread\n"
                           "a._SetFunction @work1\n"
                           "set b new Thread\n"
                           "b._SetFunction @work2\n"
                           "a._Start\n"
                           "b._Start\n"))
        << output;
    // The main thread collects too, between the threads' instructions.
    for (int i = 0; i < 20 && m_state.done.load() < 2; ++i) {
        // This loop adds at most 20 collections, so a count above before + 20 needs some caused by
        // the threads' own allocations. 3000 vectors of 140 bytes make 420000 bytes, about 51
        // times the 8192 of the arena.
        Collect();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(WaitUntil([&] { return m_state.done.load() == 2; })) << output;
    ASSERT_TRUE(WaitUntil([] { return GetRunningScriptThreadCount() == 0; }));
    // 3000 vectors of 140 bytes do not fit an 8 KB arena without many.
    EXPECT_GT(Manager().GetCollectionCount(), before + 20);
    EXPECT_EQ(output, "");
}

TEST_F(ScriptThreadTest, ShutDownStopsAndJoinsARunningThread)
{
    ASSERT_TRUE(RunProgram("to work [ while true [ _Tick ] ]\n"
                           "set t new Thread\n"
                           "t._SetFunction @work\n"
                           "t._Start\n"))
        << output;
    ASSERT_TRUE(WaitUntil([&] { return m_state.ticks.load() > 100; }));
    // The program belongs to its process handle, which the stop deletes.
    // Its native tables are read by the running thread under the script
    // lock, so they are emptied under it.
    {
        SCRIPT_LOCKED locked;
        program->natives.clear();
    }
    // Gives up ownership without deleting, so that the stop's delete is the only one.
    program.release();
    StopScriptSystem();
    // Joined and destroyed with the arena.
    EXPECT_EQ(GetScriptThreadCount(), 0u);
    EXPECT_EQ(GetRunningScriptThreadCount(), 0u);
    const uint32_t ticks = m_state.ticks.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_state.ticks.load(), ticks);
}

// The three calls of _Which come from the top level, from RunFile with a thread of its own, and
// from RunFile with null, which falls back to the main thread.
TEST_F(ScriptThreadTest, RunFileRunsOnTheThreadItIsGiven)
{
    TempDir dir;
    dir.Write("more.txt", "_Which\n");
    ASSERT_TRUE(RunProgram("_Which\n")) << output;
    VM_THREAD* other;
    {
        // The VM_THREAD is made, and below deleted, under the script lock.
        SCRIPT_LOCKED locked;
        other = new VM_THREAD();
    }
    EXPECT_TRUE(program->RunFile(dir.File("more.txt").c_str(), other)) << output;
    EXPECT_TRUE(program->RunFile(dir.File("more.txt").c_str(), nullptr)) << output;
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        EXPECT_EQ(m_state.callers, (std::vector<VM_THREAD*>{&Main(), other, &Main()}));
    }
    EXPECT_EQ(other->sp, 0);
    SCRIPT_LOCKED locked;
    delete other;
}

// A body that runs until it is asked to stop, as decoding threads do; it
// counts its runs outside itself.
class POLLING_THREAD : public THREAD {
public:
    explicit POLLING_THREAD(std::atomic<int>& runs) : m_runs(runs) {}
    // EndBody must be called here and not left to the base destructor: by then the flags and the
    // Run override that the body uses would be gone.
    ~POLLING_THREAD() override { EndBody(); }
    void Run() override
    {
        entered.store(true);
        // Two ways out: stopPending, raised from outside to end the body, and release, with which
        // a test lets it finish unasked.
        while (stopPending.load() == 0 && !release.load())
            std::this_thread::sleep_for(1ms);
        m_runs.fetch_add(1);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};

private:
    // A reference to a counter owned by the test, which can then read it after the thread object
    // is destroyed.
    std::atomic<int>& m_runs;
};

TEST(ThreadClassTest, StartOfARunningThreadDoesNothing)
{
    WATCHDOG watchdog(kTestLimit);
    std::atomic<int> runs{0};
    POLLING_THREAD thread(runs);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start());
    // Running from Start on, before the new thread has done anything.
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start());
    EXPECT_EQ(thread.GetStartCount(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return thread.entered.load(); }));
    thread.release.store(true);
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(runs.load(), 1);
    // The body ended through release, so no stop was ever asked for.
    EXPECT_EQ(thread.stopPending.load(), 0);
    // A finished thread starts again.
    ASSERT_TRUE(thread.Start());
    // release is still set from the first run, so the second body leaves its loop at once.
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(thread.GetStartCount(), 2u);
}

// release is never set, so only the destructor's stop request can end the loop. The run is counted
// after the loop, so a count of 1 right after the block proves that the destructor waited.
TEST(ThreadClassTest, DestructionAsksTheBodyToEndAndWaitsForIt)
{
    WATCHDOG watchdog(kTestLimit);
    std::atomic<int> runs{0};
    {
        POLLING_THREAD thread(runs);
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(WaitUntil([&] { return thread.entered.load(); }));
        EXPECT_EQ(runs.load(), 0);
    }
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadClassTest, DefaultsOfAThreadFunction)
{
    ASSERT_TRUE(StartScriptSystem(8192));
    {
        SCRIPT_LOCKED locked;
        // The new function is a root and is counted without having been started. It is given back
        // through ReleaseThreadFunction, not by delete.
        auto* function = new THREAD_FUNCTION();
        EXPECT_EQ(function->priority, 1u);
        EXPECT_EQ(function->stopPending.load(), 0);
        EXPECT_FALSE(function->IsRunning());
        EXPECT_EQ(function->function.type, TYPE_NONE);
        EXPECT_EQ(function->object.type, TYPE_NONE);
        EXPECT_TRUE(GetMemoryManager()->HasRoot(function));
        EXPECT_EQ(GetScriptThreadCount(), 1u);
        ReleaseThreadFunction(function);
        EXPECT_EQ(GetScriptThreadCount(), 0u);
    }
    // Comes after the block, so the script lock is no longer held when the system stops.
    StopScriptSystem();
}

TEST(ScriptThreadNatives, TableAndDescriptor)
{
    struct ROW {
        const char* name;
        uint32_t required;
    };
    // Only the name and the required count differ between the rows; _Start lists the same argument
    // types though it requires none.
    const ROW rows[] = {{"_SetFunction", 1}, {"_Start", 0}};
    for (uint32_t i = 0; i < 2; ++i) {
        const NATIVE_ROW& row = ScriptableThreadNatives[i];
        EXPECT_STREQ(row.name, rows[i].name);
        EXPECT_EQ(row.required, rows[i].required);
        EXPECT_EQ(row.types[0], uint32_t(TYPE_FUNCTION));
        EXPECT_EQ(row.types[1], uint32_t(TYPE_NUMERIC));
        EXPECT_EQ(row.types[2], uint32_t(TYPE_NUMERIC));
        EXPECT_EQ(row.result, uint32_t(TYPE_NONE));
        EXPECT_STREQ(row.help, "Thread.");
    }
    // The row after the last has a null name, which marks the end of the table.
    EXPECT_EQ(ScriptableThreadNatives[2].name, nullptr);

    ASSERT_TRUE(StartScriptSystem(8192));
    NATIVE_FUNCTION& descriptor = ScriptableThreadDescriptor();
    EXPECT_STREQ(descriptor.name, "Thread");
    EXPECT_EQ(descriptor.self, nullptr);
    EXPECT_EQ(descriptor.iterable, 0);
    ASSERT_NE(descriptor.itemTypes, nullptr);
    EXPECT_EQ(descriptor.itemTypes[0].type, uint32_t(TYPE_FUNCTION));
    // A TYPE_NONE entry ends the list of item types, so the class has one item, a function.
    EXPECT_EQ(descriptor.itemTypes[1].type, uint32_t(TYPE_NONE));
    EXPECT_TRUE(GetMemoryManager()->HasRoot(&descriptor));
    NATIVE_OBJECT* made = descriptor.create();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA("Thread"));
    // Class names are matched with their case.
    EXPECT_FALSE(made->IsA("thread"));
    EXPECT_EQ(made->GetSize(), 32u);
    EXPECT_NE(made->GetId(), ~uint64_t(0));  // stamped by the arena
    NATIVE_FUNCTION_ARRAY natives;
    made->RegisterNatives(natives);
    // The object registers the one shared descriptor, not a copy: the array is compared by
    // pointer.
    EXPECT_EQ(natives, NATIVE_FUNCTION_ARRAY{&descriptor});
    StopScriptSystem();
}

} // namespace
