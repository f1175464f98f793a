// Which kinds of script reach a native of a given name, for the compiler's
// "unknown word" message: a native of another kind of script is the usual
// reason a word is unknown. The index is made from the tables themselves
// (as `_ListFunctionOf` lists them), once, the first time a script uses a
// word no table of its own holds; the tables never change while the
// program runs.
#include <map>
#include <string>
#include <vector>

#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"

namespace {

// The kinds in the order the natives page lists them.
const char* const kScriptKinds[] = {"GameEngine", "Game",   "Level",  "SFX",      "Interface",
                              "Character",  "Object", "Dialog", "Cinematic"};

using KIND_INDEX = std::map<std::string, std::vector<std::string>>;

KIND_INDEX MakeIndex(GAME_ENGINE& engine)
{
    KIND_INDEX index;
    for (const char* kind : kScriptKinds)
        // The compiler that asks is running: the temporary objects go at the
        // end of the frame, not under its feet.
        VisitNativesOfKind(
            engine, kind,
            [&](const NATIVE_FUNCTION&, const NATIVE_ROW& row) {
                std::vector<std::string>& kinds = index[row.name];
                if (kinds.empty() || kinds.back() != kind)
                    kinds.push_back(kind);
            },
            false);
    return index;
}

} // namespace

std::string KindsHavingNative(const std::string& word)
{
    GAME_ENGINE* engine = GetExistingGameEngine();
    if (!engine || word.empty() || word[0] != '_')
        return std::string();
    static const KIND_INDEX index = MakeIndex(*engine);
    const auto found = index.find(word);
    if (found == index.end())
        return std::string();
    std::string kinds;
    for (const std::string& kind : found->second)
        kinds += (kinds.empty() ? "" : ", ") + kind;
    return "\"" + word + "\" is a native of these kinds of script only: " + kinds;
}
