// Reads arbitrary bytes as a saved character: the character's stream read
// by a new character of no scene (no body), then the rest of the input as
// the stream of the level animations it plays, against a level list of two
// names. Process references may be written in full: every process name
// loads the one small hero program. No game engine runs, so skin and
// animation names load nothing; names outside the data folders are
// refused. Every input must end without a crash, a hang, a leak or an
// out-of-bounds access; a character that loads is saved again. The arena
// runs in its stress mode; after each input every arena object is gone
// again.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

void ReadCharacter(const uint8_t* data, size_t size)
{
    auto* player = new PLAYER(nullptr, true);
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    if (player->Load(in, MainVMThread)) {
        FIRST_REFERENCE_LIST saved;
        IO_MEM out;
        player->Save(out, &saved);
    }
    const std::vector<std::string> level = {"walk.qzs", "run.qzs"};
    player->LoadExternalAnimations(in, level, MainVMThread);
    player->DeleteLater();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTargetWithHero();
    return RunSaveInput(data, size, ReadCharacter);
}
