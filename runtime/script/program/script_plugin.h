// Script plug-ins: libraries a script loads into its scripted object and
// whose numbered functions it calls with booleans, integers, floats and
// texts. The binary interface every plug-in implements is the C table in
// zant_plugin.h.
//
// What always holds: a plug-in belongs to the object whose table holds its
// entry, and its id is the entry's index; every entry holds a loaded
// library and an interface whose 13 operations are all set; releasing the
// table calls each library's "ReleaseInterface" (when it exports one) and
// unloads it, in table order, and leaves the table empty, so ids start
// again at 0.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/script/program/zant_plugin.h"

namespace platform {
struct Library;
}
class LIST;
class STRING;
struct SCRIPT_VALUE;

struct PLUGIN_ENTRY {
    ZANT_PLUGIN_GET_INTERFACE getInterface = nullptr;
    // Null when the library does not export "ReleaseInterface".
    ZANT_PLUGIN_RELEASE_INTERFACE releaseInterface = nullptr;
    platform::Library* module = nullptr;
    ZANT_PLUGIN_INTERFACE* pluginInterface = nullptr;
};

using PLUGIN_TABLE = std::vector<PLUGIN_ENTRY>;

// Where the plug-in messages go: the print callback of the calling
// object's script, as 8-bit text.
using PLUGIN_PRINT = std::function<void(const char* text)>;

// Loads the library at the path (a path of the system: "\" or "/"
// separators, relative to the current directory, which is never changed)
// and appends its entry. The result is the new id, or -1. Answers whether
// the native succeeds: a library that does not load answers true (with
// -1), a library that is not a plug-in answers false.
bool LoadPlugin(PLUGIN_TABLE& plugins, const STRING& path, const PLUGIN_PRINT& print, SCRIPT_VALUE& result);

// Calls function `function` of plug-in `plugin` with the parameters; the
// result (cleared first) is what the function answers, or stays unset for
// a function without a result. False, with a message, for an unknown
// plug-in or function, a parameter count that differs or a parameter of
// the wrong type.
bool CallPlugin(PLUGIN_TABLE& plugins, int32_t plugin, int32_t function, const LIST& parameters,
                const PLUGIN_PRINT& print, SCRIPT_VALUE& result);

// Releases and unloads every plug-in of the table, then empties it.
void ReleasePlugins(PLUGIN_TABLE& plugins);
