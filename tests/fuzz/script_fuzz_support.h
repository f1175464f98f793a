// The set-up and the final check that the script fuzz targets share: the
// script system started once with a small arena in its stress mode (every
// allocation collects and moves every object), and the check that an input
// left nothing behind in the arena.
//
// What always holds: a target that finds objects left after an input stops
// at once (a trap), so the fuzzer reports the input.
#pragma once

#include "runtime/script/arena.h"
#include "runtime/script/program.h"
#include "runtime/script/script_message_box.h"
#include "runtime/script/script_system.h"
#include "runtime/script/script_value.h"
#include "tests/support/object_links.h"

// The arena of every script fuzz target: small, so collections come early.
constexpr uint32_t kFuzzArenaSize = 1u << 16;

inline void StartStressedScripts(const SCRIPT_VALUE_LINKS& links)
{
    StartScriptSystem(kFuzzArenaSize);
    GetMemoryManager()->SetStress(true);
    SCRIPT_VALUE::SetLinks(&links);
}

// For targets that run programs: the programs' own links, every message box
// answered "cancel" without a screen and run errors that never stop.
inline void StartStressedPrograms()
{
    StartStressedScripts(GetProgramValueLinks());
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
    SCRIPT::SetWhatOnError(2);
}

inline void TrapUnlessArenaEmpty()
{
    GetMemoryManager()->Collect();
    if (GetMemoryManager()->GetObjectCount() != 0)
        __builtin_trap();
}
