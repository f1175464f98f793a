// Characters whose pads hold a button down, for the rows that read a
// character's pad from another object's script: the character's own script
// gives it a script-driven pad (`_SetVirtualPad`) whose function for the
// button answers 1 and every other 0, and may make its control private.
#pragma once

#include <string>

#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"

// The character's script: the button held full, the control private or not.
inline std::string PressingPadScript(int button, bool privateControl)
{
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += i == button ? "@full " : "@zero ";
    return "to zero [ return 0 ]\nto full [ return 1 ]\n_SetVirtualPad [ " + sixteen + "]\n" +
           (privateControl ? "_ControlIsPrivate true\n" : "");
}

// A new character of the scene running the script file already written;
// null when it does not run.
inline PLAYER* StartCharacter(SCENE* scene, const char* file)
{
    auto* character = new PLAYER(scene, true);
    if (!scene->AddPlayer(character)) {
        character->DeleteLater();
        return nullptr;
    }
    SCRIPT* program = character->Restart(STRING(file));
    return program && program->Run(MainVMThread) ? character : nullptr;
}
