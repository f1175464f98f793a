// Why a save failed: writers that give up on something they cannot save
// note it, and the message that reports the failed save names it. Readers
// of a save note what they refused the same way, for the message of the
// failed load.
//
// What always holds: the first note since the reason was last taken is
// the one kept (the innermost failure, met first); main thread only.
#pragma once

#include <string>

void NoteSaveFailure(const std::string& reason);
// The reason noted (empty when none), forgotten.
std::string TakeSaveFailure();
