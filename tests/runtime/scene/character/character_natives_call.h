// Calling a "Character" row directly, as the machine does: by name, on the
// main script thread, with the character as its object and its native-call
// mark set. Arguments are built with SCENE_ARGS.
#pragma once

#include <cstring>

#include "runtime/scene/character/character_table.h"
#include "runtime/scene/character/player.h"
#include "tests/runtime/scene/scene_natives_call.h"

inline bool CallCharacter(PLAYER* character, const char* name, SCRIPT_VALUE* arguments)
{
    for (const NATIVE_ROW* row = CharacterNatives; row->name; ++row)
        if (std::strcmp(row->name, name) == 0) {
            NATIVE_CALL_MARK mark(*character);
            return row->function(arguments, MainVMThread, character);
        }
    ADD_FAILURE() << "no row " << name;
    return false;
}
