// The "Character" table's registration.
#include "runtime/scene/character/character_table.h"

// The table is laid out by the natives.
void RegisterCharacterTable(NATIVE_FUNCTION_ARRAY&, PLAYER&) {}
