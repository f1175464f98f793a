// The game engine's side of the pads, installed by the game engine.
#include "runtime/services/input/input_links.h"

namespace {

INPUT_LINKS g_links;

} // namespace

void SetInputLinks(const INPUT_LINKS* links) { g_links = links ? *links : INPUT_LINKS(); }

const INPUT_LINKS& InputLinks() { return g_links; }

void InputDebugPrint(const char* text)
{
    if (g_links.debugPrint && text)
        g_links.debugPrint(text);
}
