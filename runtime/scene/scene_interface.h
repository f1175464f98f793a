// SCENE_INTERFACE: a game interface (a layer of panels with its own script,
// script class "Interface") as the scene that lists it sees it: the scene's
// rows place it, fade it, switch its reactions, empty it and ask which of
// its panels lies under a point. The interfaces themselves (runtime/gui)
// derive from it; the class registry installs the kind that makes them,
// with its registration, when the script system starts.
//
// What always holds: a scene's interface list holds only objects of the
// installed kind; without an installed kind no interface is made (the row
// that would make one fails with a line) and none is read from a save.
#pragma once

#include "runtime/script/objects/scriptable.h"

class ABSTRACT_SCENE;
struct CLASS_REGISTRATION;

class SCENE_INTERFACE : public SCRIPTABLE {
public:
    virtual void SetPosition(float newX, float newY) = 0;
    virtual float GetX() const = 0;
    virtual float GetY() const = 0;
    virtual void SetZ(float newZ) = 0;
    virtual void SetAlpha(float newAlpha) = 0;
    virtual void SetReact(bool on) = 0;
    // Empties the interface: panels, pad, sounds and bitmaps go.
    virtual void ResetPanels() = 0;
    // Whether a panel is hit at the point of the interface scene (screen
    // fractions, y down), and the depth of its picture's bounds (z0).
    virtual bool PanelDepthAt(float px, float py, float& depth) const = 0;
};

struct SCENE_INTERFACE_KIND {
    const CLASS_REGISTRATION* registration;
    SCENE_INTERFACE* (*make)(ABSTRACT_SCENE* owner);
};

// Installed by the class registry (null at the script system's stop).
void SetSceneInterfaceKind(const SCENE_INTERFACE_KIND* kind);
// A new interface owned by the scene, null without an installed kind.
SCENE_INTERFACE* MakeSceneInterface(ABSTRACT_SCENE* owner);
// The registration of the interfaces, null without an installed kind.
const CLASS_REGISTRATION* SceneInterfaceRegistration();
