// A level item's record names its scene by the scene's process: only an
// owner made by the playable scene's own registration is taken, not
// another scene kind that answers the class name "Scene".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/impostor_scene.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_item_records.h"

using namespace level_item_records;

namespace {

// A displayable's record holding only the scene tag with the process.
BYTES SceneTagRecord(PROCESS_ID* process)
{
    IO_MEM io;
    FIRST_REFERENCE_LIST saved;
    EXPECT_TRUE(io.WriteULong(kTagScene));
    EXPECT_TRUE(SaveProcessID(process, &io, &saved));
    EXPECT_TRUE(io.WriteULong(kTagEnd));
    return BYTES(io.GetData(), io.GetData() + io.GetSize());
}

class DisplayableSceneTest : public LevelTest {};

} // namespace

TEST_F(DisplayableSceneTest, TheSceneTagTakesOnlyAPlayableScene)
{
    WriteScript("I.logo", "");
    // A loaded process finds its script by its owner's name, and the
    // impostor's registration makes its owner again.
    WriteScript("I", "");
    RegisterClass(IMPOSTOR_SCENE::Registration());
    auto* impostor = new IMPOSTOR_SCENE();
    ASSERT_TRUE(ListScene(impostor, "I", "I.logo")) << RawOutput();
    IMPOSTOR_SCENE::lastMade = nullptr;
    const BYTES record = SceneTagRecord(impostor->GetProcess());
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(0.0f, 0.0f, 0.0f)));
    IO_MEM_EXTERNAL in(record.data(), uint32_t(record.size()), false);
    const size_t before = Output().size();
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(0)->DISPLAYABLE::Load(in, MainVMThread), nullptr);
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(0)->GetScene(), nullptr);
    const std::vector<std::string> said = OutputSince(before);
    EXPECT_NE(std::find(said.begin(), said.end(), "Level item refused: its scene is not a scene of this save"),
              said.end())
        << RawOutput();
    // The load made an impostor of its own, which nothing holds.
    ASSERT_NE(IMPOSTOR_SCENE::lastMade, nullptr);
    IMPOSTOR_SCENE::lastMade->DeleteLater();
    FlushDeletedObjects();
}
