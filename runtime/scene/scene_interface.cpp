/*
 * Holds the installed interface kind by pointer, not as a copy, so the kind must stay alive until
 * another or null replaces it.
 */
#include "runtime/scene/scene_interface.h"

namespace {
const SCENE_INTERFACE_KIND* g_interfaceKind = nullptr;
}

void SetSceneInterfaceKind(const SCENE_INTERFACE_KIND* kind) { g_interfaceKind = kind; }

SCENE_INTERFACE* MakeSceneInterface(ABSTRACT_SCENE* owner)
{
    return g_interfaceKind ? g_interfaceKind->make(owner) : nullptr;
}

const CLASS_REGISTRATION* SceneInterfaceRegistration()
{
    return g_interfaceKind ? g_interfaceKind->registration : nullptr;
}
