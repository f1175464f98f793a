// Virtual-machine threads: the stacks, frames, extra roots, dumps and the
// global thread list.
#include <algorithm>
#include <thread>

#include "tests/runtime/script/script_fixture.h"

namespace {

// Tests work directly on Main() and Manager(), so most of them undo their pushes, frames and roots
// before they end.
class VmThreadTest : public ScriptTest {};

TEST_F(VmThreadTest, TheThreeGlobalThreadsComeFirstInTheList)
{
    const std::vector<VM_THREAD*>& threads = GetThreadList();
    // Stops the test before the indexing below if the list is too short. More than three threads
    // are allowed, as only the first three places are fixed.
    ASSERT_GE(threads.size(), 3u);
    EXPECT_EQ(threads[0], MainVMThread);
    EXPECT_EQ(threads[1], CallbackVMThread);
    EXPECT_EQ(threads[2], SoundVMThread);
    EXPECT_EQ(Main().running, 1);
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().result.type, TYPE_NONE);
    EXPECT_TRUE(Manager().HasRoot(MainVMThread));
}

TEST_F(VmThreadTest, PushCopiesAndPopUnsets)
{
    SCRIPT_VALUE owned;
    STRING hi("hi");
    owned.SetStringCopy(&hi);
    EXPECT_TRUE(Main().Push(owned));
    EXPECT_NE(Main().values[0].GetString(), owned.GetString());  // an owned text is copied
    // A reference shares the text of the original instead of copying it, so both values hold the
    // same pointer.
    Main().PushReference(owned);
    EXPECT_EQ(Main().values[1].GetString(), owned.GetString());
    EXPECT_TRUE(Main().values[1].IsReference());
    EXPECT_TRUE(Main().Pop(0));
    // Only two values are on the stack. Asking for three is refused as a whole, and sp stays at 2.
    EXPECT_FALSE(Main().Pop(3));
    EXPECT_EQ(Main().sp, 2);
    EXPECT_TRUE(Main().Pop(2));
    EXPECT_EQ(Main().values[0].type, TYPE_NONE);
    EXPECT_EQ(Utf8(owned.ToString()), "hi");  // the referred text survived the pop
    SCRIPT_VALUE one;
    one.SetInteger(1);
    for (int i = 0; i < VM_THREAD::kStackSize; ++i)
        ASSERT_TRUE(Main().Push(one));
    // The stack takes exactly kStackSize values, and the next push reports false.
    EXPECT_FALSE(Main().Push(one));
    EXPECT_TRUE(Main().Pop(VM_THREAD::kStackSize));
}

TEST_F(VmThreadTest, LocalsAreTakenFromTheFrameBaseModulo65536)
{
    SCRIPT_VALUE v;
    for (int i = 0; i < 5; ++i) {
        // The same value is filled again on each pass, so it is cleared first. Slots 0 to 4 end up
        // holding 0, 10, 20, 30 and 40.
        v.Clear();
        v.SetInteger(i * 10);
        Main().Push(v);
    }
    EXPECT_EQ(Main().Local(2).GetInteger(), 20);  // no frame: base 0
    ASSERT_TRUE(Main().OpenFrame(3));
    // Base 3 plus local 1 is slot 4, which holds 40.
    EXPECT_EQ(Main().Local(1).GetInteger(), 40);
    // A frame base whose upper bits are set uses only the low 16 bits.
    ASSERT_TRUE(Main().OpenFrame(0x10001));
    // 0x10001 cut to 16 bits is 1, so local 0 is slot 1, which holds 10.
    EXPECT_EQ(Main().Local(0).GetInteger(), 10);
    // Two frames are open, so two calls are needed. Afterwards sp stands at 3, the base of the
    // outer frame.
    Main().KillLocals();
    Main().KillLocals();
    EXPECT_EQ(Main().sp, 3);
    EXPECT_EQ(Main().values[3].type, TYPE_NONE);
    EXPECT_EQ(Main().frameCount, 0);
    for (int i = 0; i < VM_THREAD::kFrameCount; ++i)
        ASSERT_TRUE(Main().OpenFrame(0));
    EXPECT_FALSE(Main().OpenFrame(0));
}

// Closing a frame releases what its values own, up to the top, and
// leaves every slot from the base up unset.
TEST_F(VmThreadTest, KillLocalsReleasesTheFrameUpToTheTop)
{
    STRING longText("a text long enough to own a buffer of its own");
    // Measured after longText exists, so its own buffer is part of the baseline and only the
    // copies made below can change the figure.
    const int64_t textBytes = STRING::GetHeldBytes();
    const int64_t listBytes = LIST::GetHeldBytes();
    SCRIPT_VALUE one;
    one.SetInteger(1);
    // This value sits below the frame base of 1 and must survive KillLocals.
    ASSERT_TRUE(Main().Push(one));
    ASSERT_TRUE(Main().OpenFrame(1));
    // Twenty lists and twenty text copies alternate. The local value dies at the end of each pass,
    // so only the stack still holds them.
    for (int i = 0; i < 40; ++i) {
        SCRIPT_VALUE owned;
        if (i % 2)
            owned.SetStringCopy(&longText);
        else
            owned.Reset(TYPE_LIST);
        ASSERT_TRUE(Main().Push(owned));
    }
    Main().KillLocals();
    EXPECT_EQ(Main().sp, 1);
    EXPECT_EQ(Main().frameCount, 0);
    // The scan runs past kStackSize through the guard slots, which must be unset as well.
    for (int32_t i = 1; i < VM_THREAD::kStackSize + VM_THREAD::kStackGuard; ++i)
        ASSERT_EQ(Main().values[i].type, TYPE_NONE) << i;
    EXPECT_EQ(STRING::GetHeldBytes(), textBytes);
    EXPECT_EQ(LIST::GetHeldBytes(), listBytes);
    EXPECT_EQ(Main().values[0].GetInteger(), 1);
    EXPECT_TRUE(Main().Pop(1));
}

TEST_F(VmThreadTest, ExtraRootsAreKeptOnceAndRemovedEverywhere)
{
    NATIVE_OBJECT* a = nullptr;
    NATIVE_OBJECT* b = nullptr;
    auto* pa = &a;
    Main().AddRoot(pa);
    Main().AddRoot(pa);
    Main().AddRoot(&b);
    // The root was added twice, yet one removal must be enough to forget it.
    Main().RemoveRoot(pa);
    EXPECT_FALSE(Main().HasExtraRoot(pa));
    EXPECT_TRUE(Main().HasExtraRoot(&b));
    NATIVE_OBJECT* never = nullptr;
    // Removing an address that was never added changes nothing, and the root for b stays.
    Main().RemoveRoot(&never);
    EXPECT_TRUE(Main().HasExtraRoot(&b));
    // The root is the address of a local variable, so it has to go before this function returns.
    Main().RemoveRoot(&b);
}

TEST_F(VmThreadTest, ExtraRootKeepsAndRebasesItsObject)
{
    HOLDER* holder = NewInArena<HOLDER>();
    {
        // The root holds the address of the variable rather than of the object, so a collection
        // that moves the object can update holder.
        LOCAL_ROOT root(&Main(), &holder);
        holder->held.SetInteger(7);
        // Nothing refers to this second object, so the collection should remove it and leave a
        // count of 1.
        NewInArena<HOLDER>();
        Manager().Collect();
        EXPECT_EQ(holder->held.GetInteger(), 7);
        EXPECT_EQ(Manager().GetObjectCount(), 1u);
    }
    // The root ended with the scope above, so the object is now garbage too.
    Manager().Collect();
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
}

TEST_F(VmThreadTest, Dumps)
{
    STRING empty;
    Main().DumpStack(empty);
    EXPECT_EQ(Utf8(empty), "STACK \\**\\");
    ASSERT_TRUE(Main().PushFunction(nullptr, AsFunction(&g_functions[0])));
    ASSERT_TRUE(Main().PushFunction(nullptr, AsFunction(&g_functions[1])));
    STRING calls;
    Main().DumpCallStack(calls);
    // Calls are listed from the oldest to the newest.
    EXPECT_EQ(Utf8(calls), "CALLSTACK \\*Run\nStop\n*\\");
    // Locals named "a" and "b" by the test function table.
    SCRIPT_VALUE v;
    v.SetInteger(4);
    Main().Push(v);
    // Base 1 puts the value just pushed outside the frame, so the dump starts with the next one as
    // local a.
    Main().OpenFrame(1);
    Main().Push(v);
    v.Clear();
    STRING text("t");
    v.SetStringCopy(&text);
    Main().Push(v);
    Main().Push(v);  // index 2 of the frame has no name
    STRING stack;
    Main().DumpStack(stack);
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and 4 would become part of it.
    EXPECT_EQ(Utf8(stack), "STACK \\*a \"NUMERIC \x01" "4\x01\" b \"STRING \x01t\x01\" *\\");
    Main().KillLocals();
    Main().Pop(1);
    Main().PopFunction();
    Main().PopFunction();
}

TEST_F(VmThreadTest, DestroyedThreadsLeaveTheListAndTheRoots)
{
    const size_t before = GetThreadList().size();
    VM_THREAD* extra = new VM_THREAD();
    EXPECT_EQ(GetThreadList().size(), before + 1);
    EXPECT_TRUE(Manager().HasRoot(extra));
    SCRIPT_VALUE held;
    held.SetObject(NewInArena<HOLDER>());
    extra->Push(held);
    // The thread's stack now holds the only reference this test made to the object.
    held.Clear();
    // Destroying the thread must also take it off the root list, or the collection below would
    // visit freed memory.
    delete extra;
    EXPECT_EQ(GetThreadList().size(), before);
    Manager().Collect();
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
}

TEST_F(VmThreadTest, TheScriptLockCanBeLetGoAroundAWait)
{
    SCRIPT_LOCK::Enter();
    // Entering twice shows that the lock nests and that SCRIPT_UNLOCKED has to give up both
    // levels.
    SCRIPT_LOCK::Enter();
    EXPECT_TRUE(SCRIPT_LOCK::IsHeldByCaller());
    bool otherRan = false;
    {
        SCRIPT_UNLOCKED waiting;
        EXPECT_FALSE(SCRIPT_LOCK::IsHeldByCaller());
        std::thread other([&] {
            SCRIPT_LOCKED locked;
            otherRan = true;
        });
        // If any level were still held here, the other thread would wait for the lock and this
        // join would never return.
        other.join();
    }
    EXPECT_TRUE(otherRan);
    EXPECT_TRUE(SCRIPT_LOCK::IsHeldByCaller());
    // Both levels came back when the scope ended, so it takes two calls to Leave to release the
    // lock.
    SCRIPT_LOCK::Leave();
    SCRIPT_LOCK::Leave();
    EXPECT_FALSE(SCRIPT_LOCK::IsHeldByCaller());
}

} // namespace
