// The frame the saved-object fuzz targets share around their own reader:
// the script system started once (stress mode, the programs' links, every
// message box answered without a screen), the input's size bounds, and
// after each input the game engine a record named released and everything
// the input made gone, the arena empty. Also the one program every
// process of a save target runs, whatever its name, and the sound
// channels freed after the inputs of the sound targets.
//
// What always holds: a target's reader runs only on inputs within its
// bounds; after every input the arena is empty, else the target traps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/fuzz/script_fuzz_support.h"
#include "tests/support/silent_log.h"

// The most bytes a save target reads by default (8 KiB).
constexpr size_t kSaveInputMost = 8192;

// The sizes of the inputs a target reads: at least `least` bytes (1 when
// the first byte chooses a record), at most `most`.
struct SAVE_INPUT_SIZES {
    size_t least = 1;
    size_t most = kSaveInputMost;
};

// Every script a process of a save input names: kFuzzHeroSource compiled,
// so member references written in full make their owners with a program.
inline SCRIPT* LoadHeroForAnyName(const STRING&, PROCESS_ID* process)
{
    static const std::vector<uint8_t> form = CompiledFuzzHero();
    return CreateScriptFromData(form.data(), uint32_t(form.size()), process);
}

// The script system as the save targets run it, started at the first call
// only; `more` (when given) then runs once too.
inline void StartSaveTarget(void (*more)() = nullptr)
{
    static const bool started = [more] {
        StartStressedPrograms();
        if (more)
            more();
        return true;
    }();
    (void)started;
}

// For the targets of scenes and their members: StartSaveTarget with the
// engine SDK started (silent), as in the program, so scenes have their
// engine scene and cameras; every process loads the hero program.
inline void StartSaveTargetWithHero()
{
    StartSaveTarget([] {
        static SilentLog silent;
        qzInitSDK(&silent);
        SetScriptSourceLoader(LoadHeroForAnyName);
    });
}

// Sounds a record left playing stopped, and every channel freed with its
// effects.
inline void FreeSoundChannels()
{
    StopAllChannels();
    CHANNEL_LOCKED hold;
    for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index) {
        for (uint32_t slot = 0; slot < SOUND_CHANNEL::kEffectSlots; ++slot)
            GetChannelAt(index).SetEffect(nullptr, slot);
        GetChannelAt(index).Free();
    }
}

// The owners that process references written in full made (scenes,
// characters, levels...: without a game running nothing else holds them)
// queued for deletion.
inline void DeleteLoadedOwners()
{
    const std::vector<PROCESS_ID*> processes = ProcessList();
    for (PROCESS_ID* process : processes)
        if (SCRIPTABLE* owner = ScriptableOwner(process->GetOwner()))
            owner->DeleteLater();
}

// One input of a save target: `read` (called with the bytes) runs when the
// size is within the bounds; then the owners the input's processes made
// and the game engine a record named go, and events, deleted objects,
// processes, descriptors and remap tables are released; the arena must be
// empty. The entry point's answer.
template <typename READ>
inline int RunSaveInput(const uint8_t* data, size_t size, READ read, SAVE_INPUT_SIZES sizes = {})
{
    if (size < sizes.least || size > sizes.most)
        return 0;
    read(data, size);
    DeleteLoadedOwners();
    ReleaseTheInputsEngine();
    EndSavedObjectInput();
    return 0;
}
