// A scene kind that answers the playable scene's class name "Scene"
// without being one. Its registration is its own; a test that registers it
// (RegisterClass) has a load of an impostor's process make a new impostor.
// Code deciding on a scene's kind by the class name would take one for a
// playable scene.
#pragma once

#include "runtime/script/objects/class_registration.h"
#include "tests/runtime/game/engine/test_scene.h"

class IMPOSTOR_SCENE : public TEST_SCENE {
public:
    // The last impostor the registration made.
    static inline IMPOSTOR_SCENE* lastMade = nullptr;

    static CLASS_REGISTRATION* Registration()
    {
        static CLASS_REGISTRATION registration = {
            nullptr, "IMPOSTOR_SCENE", [] { return static_cast<NATIVE_OBJECT*>(lastMade = new IMPOSTOR_SCENE()); }};
        return &registration;
    }

    const char* GetClassName() const override { return "Scene"; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
};
