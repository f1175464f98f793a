/*
 * Keeps a services pointer it does not own and its own copy of the data root, where null becomes
 * empty.
 */
#include "runtime/services/game/game_services.h"

#include <string>

namespace {
GAME_SERVICES* g_services = nullptr;
std::string g_dataRoot;
}

GAME_SERVICES* GetGameServices() { return g_services; }

void SetGameServices(GAME_SERVICES* services) { g_services = services; }

const char* GetDataRoot() { return g_dataRoot.c_str(); }

void SetDataRoot(const char* path) { g_dataRoot = path ? path : ""; }
