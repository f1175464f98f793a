// Level items made directly in the test's arena: paths of given corners,
// with the level item classes released after each test.
#pragma once

#include <vector>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "tests/runtime/level/objects/objects_fixture.h"

class ItemObjectsTest : public ObjectsTest {
protected:
    void TearDown() override
    {
        ObjectsTest::TearDown();
        ReleaseLevelItemClasses();
    }
    // A held path of those corners; its slot.
    size_t MakePath(const std::vector<qzsPoint3f>& corners)
    {
        const size_t slot = Hold(PATH::Create());
        for (const qzsPoint3f& c : corners)
            At<PATH>(slot).AddPoint(PLACEMENT_POINT::Create(c));
        return slot;
    }
};
