// The character's per-frame update.
#include "runtime/scene/character/player.h"

void PLAYER::UpdateFrame() {}
