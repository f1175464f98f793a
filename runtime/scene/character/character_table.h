// The "Character" native table: the natives bound to one character, laid
// out whole in their fixed row order (compiled programs name a native by
// its row).
#pragma once

#include <cstdint>

#include "runtime/script/objects/native_object.h"
#include "runtime/script/objects/native_row.h"

class PLAYER;

// Appends the "Character" table bound to the character.
void RegisterCharacterTable(NATIVE_FUNCTION_ARRAY& natives, PLAYER& player);

// The table's 230 rows, closed by an end row.
extern const NATIVE_ROW CharacterNatives[];
