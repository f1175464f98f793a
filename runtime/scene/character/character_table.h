// The "Character" native table: the natives bound to one character, laid
// out whole in their fixed row order (compiled programs name a native by
// its row).
#pragma once

#include "runtime/script/objects/native_object.h"

class PLAYER;

// Appends the "Character" table bound to the character.
void RegisterCharacterTable(NATIVE_FUNCTION_ARRAY& natives, PLAYER& player);
