// The seeds of the save-game fuzz targets (level, character, scene,
// dialogue and object saves): objects built in memory, given processes that run the targets'
// hero program, saved by their own writers and checked to load whole as
// their target reads them. Needs the script system and the engine SDK
// started; sets the script source loader to the targets' one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace save_game_seeds {

using BYTES = std::vector<uint8_t>;

// Each answers its target's seeds; a seed that cannot be made or does not
// load back as its target reads it adds a line to `failures`.
std::vector<BYTES> Levels(std::vector<std::string>& failures);
std::vector<BYTES> Characters(std::vector<std::string>& failures);
std::vector<BYTES> Scenes(std::vector<std::string>& failures);
std::vector<BYTES> Dialogs(std::vector<std::string>& failures);
std::vector<BYTES> Objects(std::vector<std::string>& failures);

} // namespace save_game_seeds
