// qztPtrArray: one reference per non-null slot through every operation, the
// release order of clear, and null slots beyond the count.
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/ptr_array.h"
#include "tests/engine/foundation/probe_classes.h"

namespace {

class PtrArrayTest : public ObjectTest {
protected:
    void TearDown() override
    {
        keep.free();
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "a block leaked";
        ObjectTest::TearDown();
    }

    // Probes 1..n held by `keep` (one reference each) so that counts can be
    // read after the array drops them.
    std::vector<Probe*> MakeProbes(int n)
    {
        std::vector<Probe*> probes;
        for (int i = 1; i <= n; ++i) {
            probes.push_back(NewProbe(i));
            keep.add(probes.back());
        }
        return probes;
    }

    static std::vector<int32_t> Counts(const std::vector<Probe*>& probes)
    {
        std::vector<int32_t> counts;
        for (Probe* p : probes)
            counts.push_back(p->GetCount());
        return counts;
    }

    qztPtrArray<Probe> keep;
};

TEST_F(PtrArrayTest, EverySlotHoldsOneReference)
{
    std::vector<Probe*> p = MakeProbes(3);
    {
        qztPtrArray<Probe> array;
        Probe* const items[] = {p[0], nullptr, p[1], p[0]};
        EXPECT_EQ(array.add(items, 4), 0);  // index of the first new slot
        EXPECT_EQ(array.size(), 4);
        EXPECT_EQ(Counts(p), (std::vector<int32_t>{3, 2, 1}));
        EXPECT_EQ(array.add(p[2]), 4);
        EXPECT_EQ(Counts(p), (std::vector<int32_t>{3, 2, 2}));
        EXPECT_EQ(array.get(1), nullptr);
        EXPECT_EQ(array.get(3), p[0]);
        EXPECT_EQ(array.find(p[0]), 3);  // last occurrence
        EXPECT_EQ(array.find(nullptr), 1);

        // addOnce: the held object's last index, no new reference.
        EXPECT_EQ(array.addOnce(p[0]), 3);
        EXPECT_EQ(array.addOnce(p[2]), 4);
        EXPECT_EQ(Counts(p), (std::vector<int32_t>{3, 2, 2}));

        // set: the new object gains one, the old one loses one.
        array.set(1, p[1]);
        EXPECT_EQ(Counts(p), (std::vector<int32_t>{3, 3, 2}));
        array.set(0, nullptr);
        EXPECT_EQ(Counts(p), (std::vector<int32_t>{2, 3, 2}));
        array.set(3, p[0]);  // the same object into its own slot
        EXPECT_EQ(Counts(p), (std::vector<int32_t>{2, 3, 2}));

        // Copy construction: each held object gets one more reference.
        qztPtrArray<Probe> copy(array);
        EXPECT_EQ(copy.size(), 5);
        EXPECT_EQ(Counts(p), (std::vector<int32_t>{3, 5, 3}));
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(copy[i], array[i]) << i;
    }
    // Both arrays gone: only `keep` holds the probes.
    EXPECT_EQ(Counts(p), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(Probe::live, 3);
}

TEST_F(PtrArrayTest, RemovalReleasesAndLeavesNullSlotsBehind)
{
    std::vector<Probe*> p = MakeProbes(3);
    qztPtrArray<Probe> array;
    Probe* const items[] = {p[0], p[1], p[2], p[1]};
    array.add(items, 4);
    EXPECT_EQ(Counts(p), (std::vector<int32_t>{2, 3, 2}));

    array.removeAt(0);
    EXPECT_EQ(array.size(), 3);
    EXPECT_EQ(array[0], p[1]);
    EXPECT_EQ(array[2], p[1]);
    EXPECT_EQ(array.data()[3], nullptr);
    EXPECT_EQ(Counts(p), (std::vector<int32_t>{1, 3, 2}));

    EXPECT_EQ(array.remove(p[1]), 2);  // the last occurrence
    EXPECT_EQ(array.size(), 2);
    EXPECT_EQ(array.data()[2], nullptr);
    EXPECT_EQ(Counts(p), (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(array.remove(p[0]), -1);
    EXPECT_EQ(array.size(), 2);

    const Probe* const* storage = array.data();
    array.clear();
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.data(), storage);  // storage kept
    EXPECT_EQ(array.data()[0], nullptr);
    EXPECT_EQ(array.data()[1], nullptr);
    EXPECT_EQ(Counts(p), (std::vector<int32_t>{1, 1, 1}));

    array.add(p[2]);
    array.free();
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(Counts(p), (std::vector<int32_t>{1, 1, 1}));
}

// The array's reference is the last one: each removal deletes its object.
TEST_F(PtrArrayTest, DroppingTheLastReferenceDeletes)
{
    qztPtrArray<Probe> array;
    for (int tag = 1; tag <= 5; ++tag)
        array.add(NewProbe(tag));
    EXPECT_EQ(Probe::live, 5);
    array.removeAt(1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"~2"}));
    array.remove(array[3]);
    EXPECT_EQ(Events(), (std::vector<std::string>{"~2", "~5"}));
    array.set(0, NewProbe(6));
    EXPECT_EQ(Events(), (std::vector<std::string>{"~2", "~5", "~1"}));
    Events().clear();
    array.clear();  // from the last slot to the first
    EXPECT_EQ(Events(), (std::vector<std::string>{"~4", "~3", "~6"}));
    EXPECT_EQ(Probe::live, 0);

    array.add(NewProbe(7));
    array.add(NewProbe(8));
    Events().clear();
    array.free();
    EXPECT_EQ(Probe::live, 0);
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(PtrArrayTest, NewSlotsAreNull)
{
    std::vector<Probe*> p = MakeProbes(1);
    qztPtrArray<Probe> array;
    array.add(p[0]);
    EXPECT_EQ(array.prepare(6), 1);
    EXPECT_EQ(array.size(), 1);
    for (int32_t i = 1; i < 7; ++i)
        EXPECT_EQ(array.data()[i], nullptr) << i;
    EXPECT_EQ(array.prepareCount(4), 4);  // drops what it held
    EXPECT_EQ(array.size(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(array[i], nullptr) << i;
    EXPECT_EQ(p[0]->GetCount(), 1);
}

// The array's own slots can be appended while its storage moves.
TEST_F(PtrArrayTest, ItsOwnSlotsCanBeAppended)
{
    std::vector<Probe*> p = MakeProbes(2);
    qztPtrArray<Probe> array;
    Probe* const items[] = {p[0], nullptr, p[1]};
    array.add(items, 3);
    EXPECT_EQ(array.add(array.data(), 3), 3);
    ASSERT_EQ(array.size(), 6);
    const Probe* const expected[] = {p[0], nullptr, p[1], p[0], nullptr, p[1]};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(array[i], expected[i]) << i;
    EXPECT_EQ(Counts(p), (std::vector<int32_t>{3, 3}));
}

// A copy assigned over an array holding the same objects keeps them alive.
TEST_F(PtrArrayTest, AssignmentOverSharedObjectsKeepsThemAlive)
{
    qztPtrArray<Probe> array;
    array.add(NewProbe(1));
    array.add(NewProbe(2));
    qztPtrArray<Probe> other(array);
    array.clear();
    array = other;
    EXPECT_EQ(Probe::live, 2);
    EXPECT_EQ(array[0]->GetCount(), 2);
    array = array;
    EXPECT_EQ(array[1]->GetCount(), 2);
    EXPECT_TRUE(Events().empty());
}

} // namespace
