// qzcReference, qzcNamable and qzcRenderable: counting and deletion, the
// reference-change callback, the twin close before deletion, the renderer
// hand-over around InitGfx, ReleaseGfx and Copy, and the names.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/clonage.h"
#include "engine/foundation/registry.h"
#include "engine/foundation/renderable.h"
#include "engine/foundation/storage.h"
#include "tests/engine/foundation/probe_classes.h"
#include "tests/engine/foundation/storage_fixtures.h"

namespace {

// Drives single objects through engine calls and compares what they report with exact expected
// lists. Three records carry the evidence: the Events() log, ProbeGfx::closes, and the count of
// allocated engine blocks. Probes expose hooks such as onInitGfx and onReleaseGfx, and lambdas in
// those hooks read the renderer's opening and rendering flags at the moment a hook runs. A
// ProbeGfx, where a test needs one, is created before the probes that use it, so it is destroyed
// after them and can still close their twins. The name tests add byte-level edits of a saved file.
typedef std::vector<std::string> Log;

// Extends the common fixture with a leak check. A test here may hold objects in local qztPtr
// variables, because those are gone before TearDown runs, but anything raw has to be released in
// the body.
class ReferenceTest : public ObjectTest {
protected:
    // The block count is compared before the base TearDown, so it measures what the test body left
    // behind and not what the base class cleans up afterwards.
    void TearDown() override
    {
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "a block leaked";
        ObjectTest::TearDown();
    }
};

// Clears the renderer's rendering flag from another thread after a while, as
// a render thread does when its frame is drawn.
class FrameInFlight {
public:
    // The flag is raised on the calling thread before the worker starts. When the constructor
    // returns, the frame is therefore already in flight, and the call under test cannot slip in
    // ahead of it.
    explicit FrameInFlight(qzcGfx* gfx) : m_gfx(gfx)
    {
        gfx->RenderingFlag() = 1;
        // The lambda captures this, so the object has to stay where it was built until the thread
        // ends.
        m_thread = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_gfx->RenderingFlag() = 0;
        });
    }
    // Joining is required, since destroying a joinable std::thread terminates the program. It also
    // means the flag is back to 0 before the next block raises it again.
    ~FrameInFlight() { m_thread.join(); }

private:
    qzcGfx* m_gfx;
    std::thread m_thread;
};

// Follows one object through counts 0, 1, 2, 1, 0 and uses the block count to see whether it still
// exists, because a deleted object cannot be asked.
TEST_F(ReferenceTest, FreshObjectHasCountZeroAndTheLastReleaseDeletesIt)
{
    qzcReference* object = qzCreate(0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetCount(), 0);
    EXPECT_EQ(object->Class()->id, 0u);
    EXPECT_STREQ(object->Class()->name, "Reference");
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart + 1);  // objects live in engine memory
    object->AddRef();
    object->AddRef();
    EXPECT_EQ(object->GetCount(), 2);
    object->Release();
    EXPECT_EQ(object->GetCount(), 1);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart + 1);
    object->Release();
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart);

    // Released without ever being added (0 to -1): deleted as well.
    NewProbe(1)->Release();
    EXPECT_EQ(Events(), (Log{"~1"}));
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart);
}

// Closes are expected on the release that ends an object, whichever count it started from: kept
// goes 2, 1, 0 and loose goes straight from 0 to -1.
TEST_F(ReferenceTest, TheRendererClosesTheObjectJustBeforeItIsDeleted)
{
    qztPtr<ProbeGfx> gfx(NewRenderer());
    ASSERT_NE(gfx.get(), nullptr);
    ASSERT_EQ(qzGetGfxHandle(), gfx.get());
    Probe* kept = NewProbe(1);
    Probe* loose = NewProbe(2);
    kept->AddRef();
    kept->AddRef();
    kept->Release();
    EXPECT_TRUE(ProbeGfx::closes.empty());  // not the last reference
    kept->Release();
    loose->Release();
    // An ASSERT, because the loop below indexes closes[0] and closes[1].
    ASSERT_EQ(ProbeGfx::closes.size(), 2u);
    struct Expected {
        Probe* object;
        int probesLive;
        int32_t count;
    };
    // At the first close both probes still live, giving 2 with kept's count at 0. By the second
    // close kept has been destroyed, leaving 1, and loose was released from 0, giving -1.
    const Expected expected[] = {{kept, 2, 0}, {loose, 1, -1}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ProbeGfx::CloseCall& call = ProbeGfx::closes[i];
        // Both objects are deleted by now, so their pointers are compared as addresses and must
        // not be dereferenced.
        EXPECT_EQ(call.object, expected[i].object);
        EXPECT_EQ(call.flags, 0u);
        EXPECT_EQ(call.context, nullptr);
        EXPECT_EQ(call.classId, Probe::kId);  // still whole
        EXPECT_EQ(call.probesLive, expected[i].probesLive);
        EXPECT_EQ(call.count, expected[i].count);
    }
    EXPECT_EQ(Events(), (Log{"~1", "~2"}));
    // The close before deletion takes the opening flag for itself and has to give it back.
    EXPECT_EQ(gfx->GetLock().load(), 0);
}

// Writes "<tag><delta>@<count>/<live probes>" for every change of count.
int32_t RecordChangeWithLiveProbes(void* user, qzcReference* object, int32_t delta)
{
    // The user pointer is the std::string handed to SetCallback, so that string must outlive the
    // callback. The cast to Probe makes this usable on probes alone.
    Events().push_back(*static_cast<std::string*>(user) + std::to_string(static_cast<Probe*>(object)->tag) +
                       (delta > 0 ? "+1" : "-1") + "@" + std::to_string(object->GetCount()) + "/" +
                       std::to_string(Probe::live));
    return 0;
}

// An add reports the new count and a release reports the old one. Going 0, 1, 2, 1 thus logs @1,
// @2 and then @2 again, and the number in a "-1" entry is the count before the drop.
TEST_F(ReferenceTest, CallbackReportsAfterCountingUpAndBeforeCountingDown)
{
    std::string prefix = "p";
    Probe* probe = NewProbe(7);
    probe->SetCallback(&RecordChangeWithLiveProbes, &prefix);
    probe->AddRef();
    probe->AddRef();
    probe->Release();
    EXPECT_EQ(Events(), (Log{"p7+1@1/1", "p7+1@2/1", "p7-1@2/1"}));
    Events().clear();
    probe->Release();  // the last release reports while the object is whole
    // The live count is still 1 in the callback, and the destructor's "~7" follows it, which fixes
    // the order as report first, delete second.
    EXPECT_EQ(Events(), (Log{"p7-1@1/1", "~7"}));

    Probe* quiet = NewProbe(8);
    quiet->SetCallback(&RecordChangeWithLiveProbes, &prefix);
    // A null callback switches reporting off, so the add and release below leave just the
    // destructor's entry.
    quiet->SetCallback(nullptr, nullptr);
    Events().clear();
    quiet->AddRef();
    quiet->Release();
    EXPECT_EQ(Events(), (Log{"~8"}));
}

// Two adds and two Disowns bring the count from 2 to 0 with the object still allocated. A later
// holder can then take it over as if it were freshly created.
TEST_F(ReferenceTest, DisownCountsDownAndReportsButNeverDeletes)
{
    std::string prefix = "d";
    Probe* probe = NewProbe(5);
    probe->SetCallback(&RecordChangeWithLiveProbes, &prefix);
    probe->AddRef();
    probe->AddRef();
    probe->Disown();
    probe->Disown();  // at 0 now, still whole
    EXPECT_EQ(probe->GetCount(), 0);
    EXPECT_EQ(Events(), (Log{"d5+1@1/1", "d5+1@2/1", "d5-1@2/1", "d5-1@1/1"}));
    Events().clear();
    // With the callback removed, the empty log checked below shows that no destructor ran. The
    // count check separately shows that 0 did not become -1.
    probe->SetCallback(nullptr, nullptr);
    probe->Disown();  // never below 0
    EXPECT_EQ(probe->GetCount(), 0);
    EXPECT_TRUE(Events().empty());
    // Taken again by a holder, it goes with that holder's last release.
    probe->AddRef();
    probe->Release();
    EXPECT_EQ(Events(), (Log{"~5"}));
}

// Only the row with both arguments succeeds. The log is cleared per row, so one failed call must
// produce exactly one error line and the successful one none.
TEST_F(ReferenceTest, CopyItNeedsASourceAndAContext)
{
    qztPtr<qzcClonage> clonage;
    ASSERT_NE(clonage.New(), nullptr);
    qztPtr<qzcReference> object(qzCreate(0));
    qztPtr<qzcReference> source(qzCreate(0));
    struct Case {
        qzcReference* source;
        qzcClonage* clonage;
        qzEcode result;
    };
    const Case cases[] = {
        {nullptr, nullptr, qzFAIL},
        {source, nullptr, qzFAIL},
        {nullptr, clonage, qzFAIL},
        {source, clonage, qzOK},
    };
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_EQ(object->CopyIt(c.source, c.clonage), c.result);
        if (c.result == qzOK) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].kind, LogLine::Error);
            EXPECT_EQ(log.lines[0].text, "Error: qzcReference::CopyIt -> invalid parameters\n");
        }
    }
}

TEST_F(ReferenceTest, WithoutARendererInitGfxAnswersThreeAndNothingRuns)
{
    ASSERT_EQ(qzGetGfxHandle(), nullptr);
    qztPtr<Probe> probe(NewProbe(1));
    int calls = 0;
    // Both hooks increment the same counter, so a final 0 proves that neither ran. The status code
    // alone could not show that for ReleaseGfx, which returns nothing.
    probe->onInitGfx = [&](uint32_t, void*) { ++calls; return qzOK; };
    probe->onReleaseGfx = [&](uint32_t, void*) { ++calls; };
    EXPECT_EQ(probe->InitGfx(5, nullptr), qzNO_RENDERER);
    probe->ReleaseGfx(5, nullptr);
    EXPECT_EQ(calls, 0);
}

// The opening flag is sampled inside the hooks, around the nested calls and after the outermost
// call returns. It has to read 1 throughout the outer call and 0 afterwards; a nested call that
// dropped it would show up as "nested 42 opening 0".
TEST_F(ReferenceTest, InitGfxAndReleaseGfxRunUnderTheOpeningFlag)
{
    qztPtr<ProbeGfx> gfx(NewRenderer());
    qztPtr<Probe> outer(NewProbe(1));
    qztPtr<Probe> inner(NewProbe(2));
    int context = 0;
    inner->onInitGfx = [&](uint32_t flags, void* ctx) {
        Events().push_back("inner init " + std::to_string(flags) + " opening " + std::to_string(gfx->GetLock().load()));
        // The hooks return 42 and 7, two values unlike each other and unlike success, so that a
        // result passed through InitGfx cannot be mistaken for a fixed answer.
        return qzEcode(42);
    };
    outer->onInitGfx = [&](uint32_t flags, void* ctx) {
        EXPECT_EQ(ctx, &context);
        Events().push_back("outer init " + std::to_string(flags) + " opening " + std::to_string(gfx->GetLock().load()));
        // A nested open runs at once and leaves the outer hold alone.
        const qzEcode nested = inner->InitGfx(9, nullptr);
        Events().push_back("nested " + std::to_string(nested) + " opening " + std::to_string(gfx->GetLock().load()));
        return qzEcode(7);
    };
    outer->onReleaseGfx = [&](uint32_t flags, void* ctx) {
        EXPECT_EQ(ctx, &context);
        Events().push_back("outer release " + std::to_string(flags) + " opening " +
                           std::to_string(gfx->GetLock().load()));
        inner->ReleaseGfx(3, nullptr);
        Events().push_back("after nested release opening " + std::to_string(gfx->GetLock().load()));
    };
    inner->onReleaseGfx = [&](uint32_t flags, void*) {
        Events().push_back("inner release " + std::to_string(flags) + " opening " +
                           std::to_string(gfx->GetLock().load()));
    };

    EXPECT_EQ(outer->InitGfx(5, &context), 7);
    EXPECT_EQ(gfx->GetLock().load(), 0);
    outer->ReleaseGfx(6, &context);
    EXPECT_EQ(gfx->GetLock().load(), 0);
    EXPECT_EQ(Events(), (Log{"outer init 5 opening 1", "inner init 9 opening 1", "nested 42 opening 1",
                             "outer release 6 opening 1", "inner release 3 opening 1",
                             "after nested release opening 1"}));
    // ReleaseGfx reaches the renderer's Close with the caller's flags.
    ASSERT_GE(ProbeGfx::closes.size(), 2u);
    // The outer close is recorded first, although the inner one is made from within the outer
    // hook. The renderer thus logs a close before the object's release hook runs.
    EXPECT_EQ(ProbeGfx::closes[0].object, outer.get());
    EXPECT_EQ(ProbeGfx::closes[0].flags, 6u);
    EXPECT_EQ(ProbeGfx::closes[0].context, &context);
    EXPECT_EQ(ProbeGfx::closes[1].object, inner.get());
    EXPECT_EQ(ProbeGfx::closes[1].flags, 3u);
    // The hooks must go before the locals do. Locals die in reverse order, so inner is gone when
    // outer is released, yet outer's hook calls inner->ReleaseGfx. The closing before deletion
    // also passes a null context, which would fail the hook's check against &context.
    outer->onReleaseGfx = nullptr;  // the final releases close the twins again
    inner->onReleaseGfx = nullptr;
}

// Opening, closing and copying wait until the frame being drawn is done.
TEST_F(ReferenceTest, HandOverWaitsForTheFrameInFlight)
{
    qztPtr<ProbeGfx> gfx(NewRenderer());
    qztPtr<Probe> probe(NewProbe(1));
    // The hooks write the rendering flag as they find it. A hand-over that did not wait would log
    // 1 here, since the frame keeps the flag up for about 50 milliseconds.
    probe->onInitGfx = [&](uint32_t, void*) {
        Events().push_back("init rendering " + std::to_string(gfx->RenderingFlag().load()));
        return qzOK;
    };
    probe->onReleaseGfx = [&](uint32_t, void*) {
        Events().push_back("release rendering " + std::to_string(gfx->RenderingFlag().load()));
    };
    qztPtr<CopyNode> node(static_cast<CopyNode*>(qzCreate(CopyNode::kId)));
    CopyNode::onCopy = [&](CopyNode*, CopyNode*) {
        Events().push_back("copy rendering " + std::to_string(gfx->RenderingFlag().load()));
    };
    {
        // Each frame lives in its own block, so its thread is joined before the next call is
        // tried.
        FrameInFlight frame(gfx);
        EXPECT_EQ(probe->InitGfx(0, nullptr), qzOK);
    }
    {
        FrameInFlight frame(gfx);
        probe->ReleaseGfx(0, nullptr);
    }
    // Declared outside the block so that the copied object survives past the comparison of events.
    qztPtr<qzcReference> copy;
    {
        FrameInFlight frame(gfx);
        copy = node->Copy();
    }
    {
        FrameInFlight frame(gfx);
        probe = nullptr;  // the twin close before deletion waits too
    }
    EXPECT_EQ(Events(), (Log{"init rendering 0", "release rendering 0", "copy rendering 0", "release rendering 0",
                             "~1"}));
}

// Samples the opening flag from within the copy hook in three settings: no renderer, a renderer at
// rest, and a copy nested in an InitGfx that already holds the flag.
TEST_F(ReferenceTest, CopyHoldsTheOpeningFlagUnlessAlreadyHeld)
{
    qztPtr<CopyNode> node(static_cast<CopyNode*>(qzCreate(CopyNode::kId)));
    ASSERT_NE(node.get(), nullptr);
    std::vector<int> seen;

    // Without a renderer the copy runs all the same.
    CopyNode::onCopy = [&](CopyNode*, CopyNode*) { seen.push_back(-1); };
    qztPtr<qzcReference> plain(node->Copy());
    ASSERT_NE(plain.get(), nullptr);
    EXPECT_EQ(seen, (std::vector<int>{-1}));

    qztPtr<ProbeGfx> gfx(NewRenderer());
    CopyNode::onCopy = [&](CopyNode*, CopyNode*) { seen.push_back(gfx->GetLock().load()); };
    seen.clear();
    qzcReference* copy = node->Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCount(), 0);
    EXPECT_EQ(copy->Class(), CopyNode::StaticClass());
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(gfx->GetLock().load(), 0);
    // Copy returns an object with count 0 that the caller owns. Adding and releasing one reference
    // deletes it, which the block check at teardown depends on.
    copy->AddRef();
    copy->Release();

    // A copy made inside an InitGfxRT leaves the outer hold in place.
    qztPtr<Probe> probe(NewProbe(1));
    qztPtr<qzcReference> nested;
    probe->onInitGfx = [&](uint32_t, void*) {
        nested = node->Copy();
        // Adding 100 separates this sample from the hook's own. The hook pushes 1, then this line
        // pushes 101; a Copy that cleared the outer hold would make it 100.
        seen.push_back(100 + gfx->GetLock().load());
        return qzOK;
    };
    seen.clear();
    EXPECT_EQ(probe->InitGfx(0, nullptr), qzOK);
    EXPECT_EQ(seen, (std::vector<int>{1, 101}));
    EXPECT_EQ(gfx->GetLock().load(), 0);
    EXPECT_NE(nested.get(), nullptr);
    // onCopy is static while its lambda refers to this test's locals, so it is cleared while they
    // still exist.
    CopyNode::onCopy = nullptr;
}

TEST_F(ReferenceTest, NamesAreOwnedCopies)
{
    qztPtr<qzcNamable> named(static_cast<qzcNamable*>(qzCreate(2)));
    ASSERT_NE(named.get(), nullptr);
    EXPECT_STREQ(named->Class()->name, "Namable");
    EXPECT_EQ(named->GetName(), nullptr);
    // Baseline taken while the name is null. From here a set name accounts for exactly one more
    // block.
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    char text[] = "Level 1";
    named->SetName(text);
    text[0] = 'X';
    EXPECT_STREQ(named->GetName(), "Level 1");
    EXPECT_NE(named->GetName(), text);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);
    named->SetName("other");
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);  // the old name is freed
    // The argument points into the block that is about to be replaced, so SetName has to cope with
    // a source that is its own old text.
    named->SetName(named->GetName());                    // its own name
    EXPECT_STREQ(named->GetName(), "other");
    named->SetName(nullptr);
    EXPECT_EQ(named->GetName(), nullptr);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    named->SetName("kept until the end");  // freed by the destructor (checked at teardown)

    const qzsChunk other = {qzFourCC("posi"), 0};
    // The warning carries qzcReference's name, which shows that a chunk the namable does not know
    // is passed on to its base class.
    EXPECT_EQ(named->LoadChunk(other, nullptr), qzFAIL);
    EXPECT_TRUE(log.Has(LogLine::Warning, "Warning: qzcReference::LoadChunk -> chunk \"posi\" not found\n"));
}

// A "name" chunk whose body lost its terminating zero still loads as a
// terminated name of exactly the body's bytes.
TEST_F(ReferenceTest, NameChunkWithoutItsZeroStillGivesATerminatedName)
{
    qztPtr<qzcNamable> named(static_cast<qzcNamable*>(qzCreate(2)));
    named->SetName("abcd");
    std::string file = SaveToBytes(named, 0);
    // The explicit length 5 keeps the zero byte in the string; built from the literal alone it
    // would stop at "abcd". The whole pattern is 4 tag bytes, 4 size bytes and 5 body bytes.
    const std::string chunk = Bytes().tag("name").u32(5).raw(std::string("abcd\0", 5)).s;
    const size_t at = file.find(chunk);
    ASSERT_NE(at, std::string::npos);
    // Searching backwards from the chunk finds the nearest record header before it, the one whose
    // size covers the name chunk.
    const size_t record = file.rfind("QZTG", at);
    ASSERT_NE(record, std::string::npos);

    // The untouched bytes are loaded first, so a failure further down can be put down to the edit
    // and not to saving or loading as such.
    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_STREQ(static_cast<qzcNamable*>(loaded.get())->GetName(), "abcd");

    // The chunk shrinks from 13 to 12 bytes. The enclosing record's size, 4 bytes after its tag,
    // must drop by 1 as well, or it would reach a byte too far.
    file.replace(at, chunk.size(), Bytes().tag("name").u32(4).raw("abcd").s);
    uint32_t size;
    // Copied with memcpy because the offset inside the string need not be aligned for a uint32_t.
    std::memcpy(&size, &file[record + 4], 4);
    size -= 1;
    std::memcpy(&file[record + 4], &size, 4);
    loaded = LoadFromBytes(file);
    ASSERT_NE(loaded.get(), nullptr);
    const char* name = static_cast<qzcNamable*>(loaded.get())->GetName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), "abcd");
}

TEST_F(ReferenceTest, NamableCopyItTakesTheSourcesName)
{
    qztPtr<qzcClonage> clonage;
    ASSERT_NE(clonage.New(), nullptr);
    struct Case {
        const char* source;
        const char* target;
        const char* result;
    };
    // The third row sets the rule that is easy to miss: a source without a name leaves the
    // target's name alone instead of clearing it.
    const Case cases[] = {
        {"src", nullptr, "src"},
        {"src", "old", "src"},
        {nullptr, "old", "old"},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.source ? c.source : "-") << " over " << (c.target ? c.target : "-"));
        qztPtr<qzcNamable> source(static_cast<qzcNamable*>(qzCreate(2)));
        qztPtr<qzcNamable> target(static_cast<qzcNamable*>(qzCreate(2)));
        source->SetName(c.source);
        target->SetName(c.target);
        EXPECT_EQ(target->CopyIt(source, clonage), qzOK);
        if (c.result) {
            EXPECT_STREQ(target->GetName(), c.result);
            if (c.source) {
                // Equal text in different storage. Both objects free their names, so a shared
                // pointer would be freed twice.
                EXPECT_NE(target->GetName(), source->GetName());
            }
        } else {
            EXPECT_EQ(target->GetName(), nullptr);
        }
    }
    log.Clear();
    qztPtr<qzcNamable> target(static_cast<qzcNamable*>(qzCreate(2)));
    target->SetName("stays");
    // One call lacks the source and the other the clonage. Each logs an error, hence the count of
    // 2, and neither touches the existing name.
    EXPECT_EQ(target->CopyIt(nullptr, clonage), qzFAIL);
    EXPECT_EQ(target->CopyIt(target, nullptr), qzFAIL);
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcReference::CopyIt -> invalid parameters\n"), 2);
    EXPECT_STREQ(target->GetName(), "stays");
}

TEST_F(ReferenceTest, PlainTwinsAndTheBaseRenderersCreate)
{
    qztPtr<qzcRenderable> twin(static_cast<qzcRenderable*>(qzCreate(1)));
    ASSERT_NE(twin.get(), nullptr);
    EXPECT_STREQ(twin->Class()->name, "Renderable");
    EXPECT_EQ(twin->GetOwner(), nullptr);
    // The cast selects the one-argument InitGfx, which succeeds without a renderer. The
    // two-argument call below goes through the renderer hand-over and so gives a different answer.
    EXPECT_EQ(twin->InitGfx(static_cast<void*>(nullptr)), qzOK);
    EXPECT_EQ(twin->Do(0, 1, 2), nullptr);
    // A renderable is still a reference: without a renderer InitGfx answers 3.
    EXPECT_EQ(twin->InitGfx(0u, nullptr), qzNO_RENDERER);

    qztPtr<ProbeGfx> gfx(NewRenderer());
    // The ids range from 0 to 0xFFFFFFFF and include 12, a core class. Whichever is asked for, the
    // answer is a plain renderable of class 1 with count 0.
    for (uint32_t id : {0u, 12u, 0x02000010u, 0xFFFFFFFFu}) {
        qzcRenderable* made = gfx->Create(id);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Class()->id, 1u);
        EXPECT_EQ(made->GetCount(), 0);
        made->Release();
    }
}

} // namespace
