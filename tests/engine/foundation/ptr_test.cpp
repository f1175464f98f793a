// qztPtr: the new object is referenced before the old one is released, so
// assigning what is already held never deletes it; New() holds a fresh object
// with count 1.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/ptr.h"
#include "tests/engine/foundation/probe_classes.h"

namespace {

// Writes "<tag><delta>@<count>" for every change of count.
int32_t RecordCountChange(void*, qzcReference* object, int32_t delta)
{
    Events().push_back(std::to_string(static_cast<Probe*>(object)->tag) + (delta > 0 ? "+1" : "-1") + "@" +
                       std::to_string(object->GetCount()));
    return 0;
}

class PtrTest : public ObjectTest {
protected:
    Probe* Watched(int tag)
    {
        Probe* probe = NewProbe(tag);
        probe->SetCallback(&RecordCountChange, nullptr);
        return probe;
    }
};

typedef std::vector<std::string> Log;

TEST_F(PtrTest, AssignmentReferencesTheNewObjectBeforeReleasingTheOld)
{
    Probe* a = Watched(1);
    Probe* b = Watched(2);
    {
        qztPtr<Probe> p(a);
        EXPECT_EQ(Events(), (Log{"1+1@1"}));
        Events().clear();
        p = b;
        EXPECT_EQ(Events(), (Log{"2+1@1", "1-1@1", "~1"}));
        EXPECT_EQ(p.get(), b);
        Events().clear();

        // The held object assigned again survives: +1 comes first.
        p = p.get();
        EXPECT_EQ(Events(), (Log{"2+1@2", "2-1@2"}));
        qztPtr<Probe>& same = p;
        p = same;
        EXPECT_EQ(b->GetCount(), 1);
        Events().clear();

        // Copies add a reference; their end releases it.
        {
            qztPtr<Probe> copy(p);
            EXPECT_EQ(b->GetCount(), 2);
            qztPtr<Probe> other;
            other = copy;
            EXPECT_EQ(b->GetCount(), 3);
        }
        EXPECT_EQ(b->GetCount(), 1);
        Events().clear();

        p = nullptr;
        EXPECT_EQ(Events(), (Log{"2-1@1", "~2"}));
        EXPECT_EQ(p.get(), nullptr);
    }
    EXPECT_EQ(Probe::live, 0);
}

TEST_F(PtrTest, NewHoldsAFreshObjectWithCountOneAndReleasesTheOld)
{
    qztPtr<Probe> p;
    Probe* first = p.New();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p.get(), first);
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_EQ(first->Class(), Probe::StaticClass());
    EXPECT_EQ(first->privateCreates, 1);
    first->tag = 1;
    first->SetCallback(&RecordCountChange, nullptr);

    Probe* second = p.New();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetCount(), 1);
    EXPECT_EQ(Events(), (Log{"1-1@1", "~1"}));
    EXPECT_EQ(Probe::live, 1);

    // qzCreate leaves the first reference to the caller.
    Probe* loose = NewProbe(3);
    EXPECT_EQ(loose->GetCount(), 0);
    EXPECT_EQ(loose->privateCreates, 1);
    loose->Release();
    EXPECT_EQ(Probe::live, 1);
}

} // namespace
