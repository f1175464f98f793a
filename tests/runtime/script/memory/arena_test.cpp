// The collected arena: what survives and where its holders point after a
// move, reclaiming garbage, exact fits, ids, process drops and the roots.
#include <pthread.h>

#include <functional>
#include <memory>
#include <thread>

#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"
#include "tests/runtime/script/script_fixture.h"

namespace {

class ArenaTest : public ScriptTest {
protected:
    // Fills the arena's start with garbage so that survivors must move.
    void LeadWithGarbage(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_NE(NewInArena<HOLDER>(), nullptr);
    }
};

HOLDER* Held(FIRST_REFERENCE_DATA& root) { return static_cast<HOLDER*>(root.value.GetObject()); }

// Every allocation may move every object (always so in the stress mode):
// a new object is given a holder at once and others are read from theirs.
TEST_F(ArenaTest, EveryKindOfHolderSeesTheMovedObject)
{
    LeadWithGarbage(3);
    // 1: held only by a value on a thread's stack.
    {
        SCRIPT_VALUE onStack;
        HOLDER* stackHeld = NewInArena<HOLDER>();
        stackHeld->held.SetInteger(1);
        onStack.SetObject(stackHeld);
        Main().Push(onStack);
    }
    // 2: held only by a root.
    FIRST_REFERENCE_DATA root;
    root.value.SetObject(NewInArena<HOLDER>());
    Held(root)->held.SetInteger(2);
    // 3: held only by a list inside another object, which a root holds.
    FIRST_REFERENCE_DATA outerRoot;
    outerRoot.value.SetObject(NewInArena<HOLDER>());
    Held(outerRoot)->held.Reset(TYPE_LIST);
    {
        SCRIPT_LOCKED locked;
        HOLDER* inner = NewInArena<HOLDER>();
        inner->held.SetInteger(3);
        SCRIPT_VALUE innerValue;
        innerValue.SetObject(inner);
        Held(outerRoot)->held.GetList()->AddLast(innerValue);
    }
    // 4: a cycle of two objects held by an extra root of a thread; the
    // second's on-change function is bound to the first.
    HOLDER* cycleRoot = NewInArena<HOLDER>();
    Main().AddRoot(reinterpret_cast<NATIVE_OBJECT**>(&cycleRoot));
    {
        SCRIPT_LOCKED locked;
        HOLDER* second = NewInArena<HOLDER>();
        cycleRoot->held.SetObject(second);
        second->held.SetObject(cycleRoot);
        second->OnChange().SetFunction(cycleRoot, AsFunction(&g_functions[0]));
    }
    // Garbage after them: a cycle that nobody holds once built.
    {
        FIRST_REFERENCE_DATA building;
        building.value.SetObject(NewInArena<HOLDER>());
        SCRIPT_LOCKED locked;
        HOLDER* lostB = NewInArena<HOLDER>();
        Held(building)->held.SetObject(lostB);
        lostB->held.SetObject(Held(building));
    }

    const uintptr_t before = Main().values[0].a;
    const uint32_t collections = Manager().GetCollectionCount();
    Manager().Collect();
    EXPECT_EQ(Manager().GetCollectionCount(), collections + 1);

    HOLDER* movedStack = static_cast<HOLDER*>(Main().values[0].GetObject());
    EXPECT_NE(reinterpret_cast<uintptr_t>(movedStack), before);
    EXPECT_EQ(movedStack->held.GetInteger(), 1);
    EXPECT_EQ(Held(root)->held.GetInteger(), 2);
    HOLDER* movedInner = static_cast<HOLDER*>(Held(outerRoot)->held.GetList()->At(0).GetObject());
    EXPECT_EQ(movedInner->held.GetInteger(), 3);
    HOLDER* movedSecond = static_cast<HOLDER*>(cycleRoot->held.GetObject());
    EXPECT_EQ(movedSecond->held.GetObject(), cycleRoot);
    EXPECT_EQ(movedSecond->OnChange().GetBoundObject(), cycleRoot);
    // The 3 leading holders and the lost cycle died; 6 objects live on.
    EXPECT_EQ(HOLDER::destroyed, 5);
    EXPECT_EQ(Manager().GetObjectCount(), 6u);
    EXPECT_EQ(Manager().GetUsed(), 6u * (HOLDER::kArenaSize + MEMORY_MANAGER::kBlockOverhead));
    Main().RemoveRoot(reinterpret_cast<NATIVE_OBJECT**>(&cycleRoot));
    Main().Pop(1);
}

TEST_F(ArenaTest, UnreachableObjectsLeaveAnEmptyArena)
{
    for (int i = 0; i < 10; ++i)
        NewInArena<HOLDER>();
    Manager().Collect();
    EXPECT_EQ(Manager().GetUsed(), 0u);
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
    EXPECT_EQ(Manager().GetFree(), kArenaSize);
    EXPECT_EQ(HOLDER::destroyed, 10);
}

// A block marked for a quiet death is dropped, once garbage, without its
// destructor, unless its object's on-change value owns a text; the mark can
// be undone, moves with a live block, and the walk over blocks still reads
// every size right.
TEST_F(ArenaTest, AQuietDeathSkipsTheDestructorOfWhatOwnsNothing)
{
    FIRST_REFERENCE_DATA quiet, owning, undone, plain, survivor;
    for (FIRST_REFERENCE_DATA* root : {&quiet, &owning, &undone, &plain, &survivor})
        root->value.SetObject(NewInArena<HOLDER>());
    MEMORY_MANAGER::SetQuietDeath(Held(quiet), true);
    MEMORY_MANAGER::SetQuietDeath(Held(owning), true);
    STRING text("owned");
    Held(owning)->OnChange().SetStringCopy(&text);
    MEMORY_MANAGER::SetQuietDeath(Held(undone), true);
    MEMORY_MANAGER::SetQuietDeath(Held(undone), false);
    MEMORY_MANAGER::SetQuietDeath(Held(survivor), true);
    Held(survivor)->held.SetInteger(7);
    Manager().Collect();
    const int before = HOLDER::destroyed;
    ASSERT_EQ(Manager().GetObjectCount(), 5u);

    // The first block goes quietly; the four others slide down over it.
    quiet.value.Clear();
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, before);
    EXPECT_EQ(Manager().GetObjectCount(), 4u);
    EXPECT_EQ(Manager().GetUsed(), 4u * (HOLDER::kArenaSize + MEMORY_MANAGER::kBlockOverhead));
    EXPECT_EQ(Held(survivor)->held.GetInteger(), 7);

    // The owning, undone and plain ones get their destructors.
    owning.value.Clear();
    undone.value.Clear();
    plain.value.Clear();
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, before + 3);
    EXPECT_EQ(Manager().GetObjectCount(), 1u);

    // The survivor kept its mark through the moves.
    survivor.value.Clear();
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, before + 3);
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
    EXPECT_EQ(Manager().GetUsed(), 0u);
}

TEST_F(ArenaTest, NothingMovesWhenEverythingSurvives)
{
    if (kStress)
        GTEST_SKIP() << "the stress mode moves every object on purpose";
    FIRST_REFERENCE_DATA a, b;
    a.value.SetObject(NewInArena<HOLDER>());
    b.value.SetObject(NewInArena<HOLDER>());
    NATIVE_OBJECT* where = a.value.GetObject();
    Manager().Collect();
    EXPECT_EQ(Manager().GetLastRelocationCount(), 0u);
    EXPECT_EQ(a.value.GetObject(), where);
}

TEST_F(ArenaTest, ExactFitNeedsNoCollectionAndOneByteMoreDoes)
{
    if (kStress)
        GTEST_SKIP() << "the stress mode collects on every allocation";
    FIRST_REFERENCE_DATA keep;
    keep.value.SetObject(NewInArena<HOLDER>());
    const uint32_t collections = Manager().GetCollectionCount();
    const uint32_t free = Manager().GetFree();
    HOLDER* exact = NewHolderSized(free - MEMORY_MANAGER::kBlockOverhead);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(Manager().GetFree(), 0u);
    EXPECT_EQ(Manager().GetCollectionCount(), collections);
    // The exact fit was garbage: one byte more than what is left collects it.
    HOLDER* next = NewHolderSized(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Manager().GetCollectionCount(), collections + 1);
    EXPECT_EQ(HOLDER::destroyed, 1);
    // What cannot fit even after a collection answers null.
    EXPECT_EQ(NewHolderSized(kArenaSize), nullptr);
}

// A pointer bump is taken exactly while the block fits the logical budget,
// and never in the stress mode, where every allocation collects.
TEST_F(ArenaTest, ABumpFitsUpToTheLastByteAndNeverUnderStress)
{
    MEMORY_MANAGER& manager = Manager();
    manager.SetStress(false);
    FIRST_REFERENCE_DATA keep, filler;
    keep.value.SetObject(NewInArena<HOLDER>());
    // Leave exactly one holder's block free: its 40 bytes and the 4 of the block.
    const uint32_t holderBlock = HOLDER::kArenaSize + MEMORY_MANAGER::kBlockOverhead;
    ASSERT_GT(manager.GetFree(), holderBlock + MEMORY_MANAGER::kBlockOverhead);
    filler.value.SetObject(NewHolderSized(manager.GetFree() - holderBlock - MEMORY_MANAGER::kBlockOverhead));
    ASSERT_NE(filler.value.GetObject(), nullptr);
    ASSERT_EQ(manager.GetFree(), holderBlock);
    EXPECT_TRUE(manager.BumpFits(HOLDER::kArenaSize, sizeof(HOLDER)));
    EXPECT_FALSE(manager.BumpFits(HOLDER::kArenaSize + 1, sizeof(HOLDER)));
    manager.SetStress(true);
    EXPECT_FALSE(manager.BumpFits(HOLDER::kArenaSize, sizeof(HOLDER)));
    EXPECT_FALSE(manager.BumpFits(0, 0));
    manager.SetStress(false);
    EXPECT_TRUE(manager.BumpFits(HOLDER::kArenaSize, sizeof(HOLDER)));
    // A held allocation of that size takes the bump: no collection, no room left.
    const uint32_t collections = manager.GetCollectionCount();
    {
        SCRIPT_LOCKED locked;
        EXPECT_NE(NewInArenaHeld<HOLDER>(), nullptr);
    }
    EXPECT_EQ(manager.GetCollectionCount(), collections);
    EXPECT_EQ(manager.GetFree(), 0u);
    EXPECT_FALSE(manager.BumpFits(0, 0));
    manager.SetStress(kStress);
}

// Blocks built quiet from the start (a bump the caller found room for) die
// as blocks made quiet after their construction do: without their
// destructors, unless their on-change value came to own a text; their ids
// and sizes are those of any other block.
TEST_F(ArenaTest, BlocksBuiltQuietDieAsBlocksMadeQuietAfterwards)
{
    RestartWithArena(64 * 1024);
    Manager().SetStress(false);  // a block built quiet needs room without a collection
    const uint32_t block = HOLDER::kArenaSize + MEMORY_MANAGER::kBlockOverhead;
    // Six blocks: 0, 2, 4 built quiet, 1, 3, 5 made quiet after their
    // construction; 2 is kept, 4 is given a text as its on-change value.
    FIRST_REFERENCE_DATA kept;
    STRING text("owned");
    const uint64_t firstId = Manager().GetNextId();
    const uint32_t collections = Manager().GetCollectionCount();
    {
        SCRIPT_LOCKED locked;
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(Manager().HasRoomFor<HOLDER>());
            HOLDER* holder;
            if (i % 2 == 0) {
                holder = Manager().NewQuietInRoom<HOLDER>();
            } else {
                holder = NewInArenaHeld<HOLDER>();
                MEMORY_MANAGER::SetQuietDeath(holder, true);
            }
            EXPECT_EQ(holder->GetId(), firstId + uint64_t(i));
            EXPECT_EQ(holder->GetFlags(), NATIVE_OBJECT::kQuietDeath);
            holder->held.SetInteger(10 * i);
            if (i == 2)
                kept.value.SetObject(holder);
            if (i == 4)
                holder->OnChange().SetStringCopy(&text);
        }
    }
    EXPECT_EQ(Manager().GetCollectionCount(), collections);
    EXPECT_EQ(Manager().GetUsed(), 6 * block);
    const int before = HOLDER::destroyed;
    Manager().Collect();
    // Only block 4 gets its destructor (its text is freed); block 2 slides
    // down over the quiet dead before it and keeps its flag.
    EXPECT_EQ(HOLDER::destroyed, before + 1);
    ASSERT_EQ(Manager().GetObjectCount(), 1u);
    EXPECT_EQ(Manager().GetUsed(), block);
    EXPECT_EQ(Held(kept)->held.GetInteger(), 20);
    EXPECT_EQ(Held(kept)->GetId(), firstId + 2);
    EXPECT_EQ(Held(kept)->GetFlags(), NATIVE_OBJECT::kQuietDeath);
    EXPECT_EQ(Manager().FindObject(firstId + 2), kept.value.GetObject());
    kept.value.Clear();
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, before + 1);
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
    Manager().SetStress(kStress);
}

TEST_F(ArenaTest, IdsAreStampedAndFound)
{
    FIRST_REFERENCE_DATA a, b;
    a.value.SetObject(NewInArena<HOLDER>());
    b.value.SetObject(NewInArena<HOLDER>());
    const uint64_t firstId = Held(a)->GetId();
    EXPECT_EQ(Held(b)->GetId(), firstId + 1);
    LeadWithGarbage(2);
    Manager().Collect();
    EXPECT_EQ(Manager().FindObject(firstId), a.value.GetObject());
    EXPECT_EQ(Manager().FindObject(firstId + 1), b.value.GetObject());
    EXPECT_EQ(Manager().FindObject(Manager().GetNextId() + 5), nullptr);
    // Found again after more blocks were taken, and after a collection
    // moved the survivors and let one die: every answer by its id.
    FIRST_REFERENCE_DATA c;
    c.value.SetObject(NewInArena<HOLDER>());
    const uint64_t thirdId = Held(c)->GetId();
    EXPECT_EQ(Manager().FindObject(thirdId), c.value.GetObject());
    EXPECT_EQ(Manager().FindObject(firstId), a.value.GetObject());
    a.value.Clear();
    LeadWithGarbage(1);
    Manager().Collect();
    EXPECT_EQ(Manager().FindObject(firstId), nullptr);
    EXPECT_EQ(Manager().FindObject(firstId + 1), b.value.GetObject());
    EXPECT_EQ(Manager().FindObject(thirdId), c.value.GetObject());
    HOLDER onHeap;
    EXPECT_EQ(onHeap.GetId(), ~uint64_t(0));
}

TEST_F(ArenaTest, DropProcessReachesEveryObjectAndRoot)
{
    FIRST_REFERENCE_DATA root;
    root.value.SetProcessID(AsProcess(&g_processes[0]));
    FIRST_REFERENCE_DATA keep;
    keep.value.SetObject(NewInArena<HOLDER>());
    Held(keep)->held.SetFunction(nullptr, AsFunction(&g_functions[1]));
    {
        SCRIPT_LOCKED locked;
        HOLDER* newest = NewInArena<HOLDER>();  // the most recently allocated
        Held(keep)->OnChange().SetFunction(newest, AsFunction(&g_functions[0]));
        newest->held.SetProcessID(AsProcess(&g_processes[0]));
    }
    Main().Push(root.value);
    Manager().DropProcess(AsProcess(&g_processes[0]));
    EXPECT_EQ(root.value.type, TYPE_NONE);
    EXPECT_EQ(Main().values[0].type, TYPE_NONE);
    HOLDER* held = static_cast<HOLDER*>(keep.value.GetObject());
    EXPECT_EQ(held->held.type, TYPE_NONE);
    EXPECT_EQ(held->OnChange().type, TYPE_NONE);
    Main().Pop(1);
}

// A root that counts the drops it is reached by and may act on one.
class DROP_COUNTER : public FIRST_REFERENCE {
public:
    void DropProcess(PROCESS_ID*) override
    {
        ++drops;
        if (onDrop)
            onDrop();
    }
    int drops = 0;
    std::function<void()> onDrop;
};

// A drop that takes roots out of the list: those are not reached, and every
// root still listed is, however far the list has shifted under it.
TEST_F(ArenaTest, RootsTakenOutByADropAreNotReachedAndTheOthersAre)
{
    DROP_COUNTER first;
    DROP_COUNTER second;
    DROP_COUNTER third;
    DROP_COUNTER fourth;
    first.onDrop = [&] {
        Manager().RemoveRoot(&second);
        Manager().RemoveRoot(&first);
    };
    Manager().DropProcess(AsProcess(&g_processes[0]));
    EXPECT_EQ(first.drops, 1);
    EXPECT_EQ(second.drops, 0);
    EXPECT_EQ(third.drops, 1);
    EXPECT_EQ(fourth.drops, 1);
    // Only the roots still listed take the next drop.
    Manager().DropProcess(AsProcess(&g_processes[0]));
    EXPECT_EQ(first.drops, 1);
    EXPECT_EQ(second.drops, 0);
    EXPECT_EQ(third.drops, 2);
    EXPECT_EQ(fourth.drops, 2);
}

TEST_F(ArenaTest, RootsRegisterOnceAndLeave)
{
    const size_t roots = Manager().GetRootCount();
    {
        FIRST_REFERENCE_DATA root;
        EXPECT_EQ(Manager().GetRootCount(), roots + 1);
        Manager().AddRoot(&root);  // already there: not added again
        EXPECT_EQ(Manager().GetRootCount(), roots + 1);
    }
    EXPECT_EQ(Manager().GetRootCount(), roots);
}

// Allocations force many collections while values are held by roots on
// several threads; every holder keeps seeing its own objects. Bounded and
// deterministic in what it checks: each thread checks only its own data.
TEST_F(ArenaTest, CollectionsWithRootsOnSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t, &failures] {
            // Roots are made and destroyed under the script lock, as every
            // thread that is not running a script must.
            SCRIPT_LOCK::Enter();
            VM_THREAD* thread = new VM_THREAD();
            auto keeping = std::make_unique<FIRST_REFERENCE_DATA>();
            FIRST_REFERENCE_DATA& keep = *keeping;
            keep.value.SetObject(CreateVector());
            SCRIPT_LOCK::Leave();
            for (int round = 0; round < kRounds; ++round) {
                SCRIPT_LOCKED locked;  // one instruction's worth of work
                SCRIPT_VALUE item;
                item.SetInteger(t * 100000 + round);
                VECTOR* vector = static_cast<VECTOR*>(keep.value.GetObject());
                if (!vector->Add(item, thread))
                    ++failures;
                NewInArena<HOLDER>();  // garbage that forces collections
                if (round % 50 == 49) {
                    VECTOR* vector = static_cast<VECTOR*>(keep.value.GetObject());
                    while (vector->TotalCount() > 10)
                        vector->RemoveAt(0);
                }
            }
            {
                SCRIPT_LOCKED locked;
                VECTOR* vector = static_cast<VECTOR*>(keep.value.GetObject());
                const uint32_t count = vector->TotalCount();
                for (uint32_t i = 0; i < count; ++i) {
                    bool outOfRange;
                    const int32_t expected = t * 100000 + kRounds - int32_t(count) + int32_t(i);
                    if (vector->GetItem(i, outOfRange)->GetInteger() != expected)
                        ++failures;
                }
                delete thread;
                keeping.reset();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(Manager().GetCollectionCount(), 0u);
}

// Runs `work` on a thread whose stack is only 256 KB.
void OnSmallStack(void (*work)(void*), void* argument)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    struct CALL {
        void (*work)(void*);
        void* argument;
    } call{work, argument};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* p) -> void* {
                      static_cast<CALL*>(p)->work(static_cast<CALL*>(p)->argument);
                      return nullptr;
                  },
                  &call),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A chain far longer than a small stack could follow by recursion (each
// link holds a list holding the next link), each link behind a garbage
// block so that every link moves, collected on a thread with a 256 KB
// stack: marking and rebasing keep the whole chain, in order.
TEST_F(ArenaTest, ALongChainSurvivesAndMoves)
{
    RestartWithArena(MEMORY_MANAGER::kDefaultSize);
    const int links = kStress ? 300 : 60000;
    FIRST_REFERENCE_DATA head;
    for (int i = 0; i < links; ++i) {
        ASSERT_NE(NewInArena<HOLDER>(), nullptr);  // garbage
        SCRIPT_LOCKED locked;
        HOLDER* link = NewInArena<HOLDER>();
        ASSERT_NE(link, nullptr);
        link->held.Reset(TYPE_LIST);
        link->held.GetList()->AddLast(head.value);
        head.value.Clear();
        head.value.SetObject(link);
    }
    OnSmallStack([](void*) { GetMemoryManager()->Collect(); }, nullptr);
    if (!kStress) {
        EXPECT_GT(Manager().GetLastRelocationCount(), size_t(links) / 2);
    }
    EXPECT_EQ(Manager().GetObjectCount(), uint32_t(links));
    EXPECT_EQ(Manager().GetUsed(), uint32_t(links) * (HOLDER::kArenaSize + MEMORY_MANAGER::kBlockOverhead));
    int counted = 0;
    uint64_t previousId = ~uint64_t(0);
    bool ordered = true;
    for (NATIVE_OBJECT* link = head.value.GetObject(); link;
         link = static_cast<HOLDER*>(link)->held.GetList()->At(0).GetObject()) {
        ordered = ordered && link->GetId() < previousId && std::string(link->GetClassName()) == "Holder";
        previousId = link->GetId();
        ++counted;
    }
    EXPECT_EQ(counted, links);
    EXPECT_TRUE(ordered);
}

// The table against the rule of a sliding compaction itself: runs of live
// blocks of random lengths and gaps, packed in their order from the
// destination, so that a byte of a run moves by the dead bytes before it
// (and by the distance to the destination); any other pointer stays. Once
// into the same buffer and once into another one, as the stress mode does.
TEST(RelocationTable, RebaseAgreesWithTheRule)
{
    const uintptr_t base = 0x100000;
    for (const uintptr_t destination : {base, uintptr_t(0x40000000)}) {
        struct RUN {
            uintptr_t first, last, to;
        };
        std::vector<RUN> runs;
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % range;
        };
        uintptr_t at = base;
        uintptr_t packed = destination;
        for (int i = 0; i < 3000; ++i) {
            if (i != 0)  // the first run starts the buffer: in place, it stays
                at += 16 * next(300);  // a gap of dead blocks (or none)
            const uintptr_t length = 16 * (1 + next(200));
            runs.push_back({at, at + length - 1, packed});
            at += length;
            packed += length;
        }
        const size_t size = at - base + 4096;  // dead blocks after the last run
        BLOCK_BITS live(size);
        for (const RUN& run : runs)
            live.SetRange(run.first - base, run.last + 1 - run.first);
        RELOCATION_TABLE table;
        table.Build(base, size, destination, live);
        auto rule = [&runs](uintptr_t p) {
            for (const RUN& run : runs)
                if (run.first <= p && p <= run.last)
                    return run.to + (p - run.first);
            return p;
        };
        std::vector<uintptr_t> probes = {0, base - 1, base, at - 1, at, at + 5000, ~uintptr_t(0)};
        for (const RUN& run : runs)
            for (uintptr_t p : {run.first - 1, run.first, run.first + 7, run.last, run.last + 1})
                probes.push_back(p);
        for (int i = 0; i < 20000; ++i)
            probes.push_back(base + next(uint32_t(size)));
        int mismatches = 0;
        for (uintptr_t p : probes)
            mismatches += table.RebaseWord(p) != rule(p);
        EXPECT_EQ(mismatches, 0) << (destination == base ? "in place" : "into another buffer");
        table.Clear();
        mismatches = 0;
        for (uintptr_t p : probes)
            mismatches += table.RebaseWord(p) != p;
        EXPECT_EQ(mismatches, 0) << "a cleared table moves nothing";
    }
}

TEST_F(ArenaTest, ReleaseEndsNativeCallsAndDestroysEverything)
{
    HOLDER* busy = NewInArena<HOLDER>();
    busy->BeginNativeCall();
    EXPECT_TRUE(busy->IsInNativeCall());
    NewInArena<HOLDER>();
    StopScriptSystem();
    EXPECT_EQ(HOLDER::destroyed, 2);
    ASSERT_TRUE(StartScriptSystem(kArenaSize));  // for TearDown
}

// What one block of a sweep test is: it survives (held by a root) or dies,
// and how its death was asked for.
enum class Fate { kKeepLoud, kKeepQuiet, kDieLoud, kDieQuiet, kDieQuietThenLoud, kDieQuietOwningText };

Fate FateOf(int i)
{
    if (i < 70)
        return Fate::kDieQuiet;  // a run of dead quiet blocks at the start
    if (i == 70)
        return Fate::kKeepLoud;
    if (i < 100)
        return i % 2 == 0 ? Fate::kDieLoud : Fate::kDieQuiet;  // loud and quiet mixed
    if (i == 100)
        return Fate::kKeepQuiet;
    if (i < 170)
        return Fate::kDieQuiet;  // a long run in the middle
    if (i == 170)
        return Fate::kDieQuietThenLoud;
    if (i == 171)
        return Fate::kKeepLoud;
    if (i == 172)
        return Fate::kDieQuietOwningText;
    return Fate::kDieQuiet;  // a run at the end
}

// Dead blocks are skipped or destroyed according to how they were marked,
// wherever they lie; the survivors keep their order, ids and contents, and
// what a survivor was marked keeps with it through the next collections.
TEST_F(ArenaTest, TheSweepDestroysExactlyTheLoudDeadWhereverTheyLie)
{
    constexpr int kBlocks = 200;
    RestartWithArena(64 * 1024);  // room for every block: no collection before ours
    std::vector<std::unique_ptr<FIRST_REFERENCE_DATA>> kept;
    uint64_t firstId = 0;
    STRING text("owned");
    for (int i = 0; i < kBlocks; ++i) {
        SCRIPT_LOCKED locked;
        HOLDER* holder = NewInArena<HOLDER>();
        ASSERT_NE(holder, nullptr);
        if (i == 0)
            firstId = holder->GetId();
        holder->held.SetInteger(i);
        switch (FateOf(i)) {
        case Fate::kKeepLoud:
        case Fate::kDieLoud: break;
        case Fate::kKeepQuiet:
        case Fate::kDieQuiet: MEMORY_MANAGER::SetQuietDeath(holder, true); break;
        case Fate::kDieQuietThenLoud:
            MEMORY_MANAGER::SetQuietDeath(holder, true);
            MEMORY_MANAGER::SetQuietDeath(holder, false);
            break;
        case Fate::kDieQuietOwningText:
            MEMORY_MANAGER::SetQuietDeath(holder, true);
            holder->OnChange().SetStringCopy(&text);
            break;
        }
        if (FateOf(i) == Fate::kKeepLoud || FateOf(i) == Fate::kKeepQuiet) {
            kept.push_back(std::make_unique<FIRST_REFERENCE_DATA>());
            kept.back()->value.SetObject(holder);
        }
    }
    Manager().Collect();

    // Loud dead: the 14 even numbers 72 to 98, the one made loud again and
    // the quiet one whose on-change value owns a text.
    EXPECT_EQ(HOLDER::destroyed, 14 + 1 + 1);
    ASSERT_EQ(Manager().GetObjectCount(), 3u);
    EXPECT_EQ(Manager().GetUsed(), 3u * (HOLDER::kArenaSize + MEMORY_MANAGER::kBlockOverhead));
    const int keptAt[] = {70, 100, 171};
    std::vector<NATIVE_OBJECT*> inOrder;
    Manager().ForEachObject([&](NATIVE_OBJECT* object) { inOrder.push_back(object); });
    ASSERT_EQ(inOrder.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(inOrder[k], kept[k]->value.GetObject());
        EXPECT_EQ(inOrder[k]->GetId(), firstId + uint64_t(keptAt[k]));
        EXPECT_EQ(Manager().FindObject(firstId + uint64_t(keptAt[k])), inOrder[k]);
        EXPECT_EQ(Held(*kept[k])->held.GetInteger(), keptAt[k]);
    }
    EXPECT_EQ(Manager().FindObject(firstId + 72), nullptr);

    // A second collection: the loud survivor at the start dies; the quiet
    // one slides into its place and still goes quietly later.
    kept[0]->value.Clear();
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, 17);
    ASSERT_EQ(Manager().GetObjectCount(), 2u);
    EXPECT_EQ(Held(*kept[1])->held.GetInteger(), 100);
    EXPECT_EQ(Held(*kept[2])->held.GetInteger(), 171);
    kept[1]->value.Clear();
    kept[2]->value.Clear();
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, 18);
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
    EXPECT_EQ(Manager().GetUsed(), 0u);
}

// A quiet survivor given a text as its on-change value after it moved is
// destroyed when it dies, and one taken back to quiet once its on-change
// value owns nothing again goes quietly.
TEST_F(ArenaTest, AnOnChangeTextGivenAfterAMoveStillGetsItsDestructor)
{
    FIRST_REFERENCE_DATA owning, cleared;
    LeadWithGarbage(4);
    owning.value.SetObject(NewInArena<HOLDER>());
    MEMORY_MANAGER::SetQuietDeath(Held(owning), true);
    cleared.value.SetObject(NewInArena<HOLDER>());
    MEMORY_MANAGER::SetQuietDeath(Held(cleared), true);
    Manager().Collect();
    const int before = HOLDER::destroyed;

    STRING text("owned");
    Held(owning)->OnChange().SetStringCopy(&text);
    Held(cleared)->OnChange().SetStringCopy(&text);
    Held(cleared)->OnChange().Clear();
    MEMORY_MANAGER::SetQuietDeath(Held(cleared), true);
    Manager().Collect();  // both survive, and move in the stress mode
    EXPECT_EQ(HOLDER::destroyed, before);

    owning.value.Clear();
    cleared.value.Clear();
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, before + 1);
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
}

// A full arena is swept to its last block.
TEST_F(ArenaTest, AFullArenaIsSweptToItsLastBlock)
{
    if (kStress)
        GTEST_SKIP() << "the stress mode collects on every allocation";
    FIRST_REFERENCE_DATA first, last;
    first.value.SetObject(NewInArena<HOLDER>());
    HOLDER* dead = NewInArena<HOLDER>();
    MEMORY_MANAGER::SetQuietDeath(dead, true);
    NewInArena<HOLDER>();  // loud garbage
    HOLDER* filling = NewHolderSized(Manager().GetFree() - MEMORY_MANAGER::kBlockOverhead);
    ASSERT_NE(filling, nullptr);
    ASSERT_EQ(Manager().GetFree(), 0u);
    last.value.SetObject(filling);
    filling->held.SetInteger(5);
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, 1);
    EXPECT_EQ(Manager().GetObjectCount(), 2u);
    EXPECT_EQ(Held(last)->held.GetInteger(), 5);
    EXPECT_EQ(Manager().GetFree(), 2 * (HOLDER::kArenaSize + MEMORY_MANAGER::kBlockOverhead));
}

// The search of the sweep's bitmaps: the first bit set in either, at or
// after an offset (16 bytes a bit), across words, stopping at the end.
TEST(BlockBits, NextInEitherFindsTheFirstBitOfBoth)
{
    BLOCK_BITS a(16 * 256), b(16 * 256);  // four words each
    a.Set(16 * 3);
    b.Set(16 * 64);   // the second word's first bit
    a.Set(16 * 200);  // the fourth word
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 0, 16 * 256), 16u * 3);
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 16 * 3, 16 * 256), 16u * 3);
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 16 * 4, 16 * 256), 16u * 64);
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 16 * 65, 16 * 256), 16u * 200);
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 16 * 65, 16 * 200), 16u * 200);  // the end itself
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 16 * 201, 16 * 256), 16u * 256);
    EXPECT_TRUE(a.Test(16 * 200));
    EXPECT_FALSE(a.Test(16 * 64));
    a.Reset(16 * 3);
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 0, 16 * 256), 16u * 64);
    b.ClearBelow(16 * 65);  // clears bit 64 with the words below
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 0, 16 * 256), 16u * 200);
    a.ClearBelow(16 * 256);
    EXPECT_EQ(BLOCK_BITS::NextInEither(a, b, 0, 16 * 256), 16u * 256);
}

// Setting the granules of a range: within a word, across words and a whole
// word, and a length that ends inside a granule takes that granule.
TEST(BlockBits, SetRangeSetsEveryGranuleOfTheRange)
{
    BLOCK_BITS bits(16 * 256);
    bits.SetRange(16 * 3, 16 * 2);
    bits.SetRange(16 * 60, 16 * 80);
    bits.SetRange(16 * 200, 17);
    for (size_t granule = 0; granule < 256; ++granule) {
        const bool inside = (granule >= 3 && granule < 5) || (granule >= 60 && granule < 140) ||
                            granule == 200 || granule == 201;
        EXPECT_EQ(bits.Test(16 * granule), inside) << granule;
    }
    EXPECT_EQ(bits.Word(1), ~uint64_t(0));
}

} // namespace

namespace {

TEST_F(ArenaTest, FlagBitsOfTheObjectBase)
{
    HOLDER holder;  // on the heap side: never in the arena
    EXPECT_EQ(holder.GetFlags(), 0u);
    holder.BeginNativeCall();
    EXPECT_EQ(holder.GetFlags(), 1u << 29);
    holder.BeginWalk();
    EXPECT_TRUE(holder.IsInWalk());
    EXPECT_EQ(holder.GetFlags(), (1u << 29) | (1u << 30));
    holder.Mark();
    EXPECT_TRUE(holder.IsMarked());
    EXPECT_EQ(holder.GetFlags(), 0xE0000000u);
    holder.Unmark();
    holder.EndWalk();
    holder.EndNativeCall();
    EXPECT_EQ(holder.GetFlags(), 0u);
    EXPECT_TRUE(holder.IsA("Holder"));
    EXPECT_FALSE(holder.IsA("holder"));
    EXPECT_FALSE(holder.IsA(nullptr));
    EXPECT_EQ(holder.GetIterator(), nullptr);
    SCRIPT_VALUE out;
    EXPECT_FALSE(holder.GetField(0, &out));
    EXPECT_FALSE(holder.SetField(0, &out, &Main()));
}

} // namespace
