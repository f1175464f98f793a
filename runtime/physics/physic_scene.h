// PHYSIC_SCENE: the playable scene as the physics floor sees it: the owner
// of one physics world. The playable scene (SCENE, runtime/scene/scene.h)
// implements it, and only it, so a scripted object that answers this
// interface is a playable scene.
//
// What always holds: the world exists from the scene's construction to its
// destruction (null only when none could be loaded). Main thread only.
#pragma once

class PHYSIC;

class PHYSIC_SCENE {
public:
    virtual PHYSIC* GetPhysic() const = 0;

protected:
    ~PHYSIC_SCENE() = default;
};
