// PHYSIC_OBJECT_WRAPPER: the script-visible handle of a physics body,
// script class "PhysicObject". The character that owns the body creates
// the handle with it and hands it to scripts; its natives set the mass and
// the gravity flag, turn a local point into world space and pass back-end
// commands to the body and its shape.
//
// What always holds: the handle never owns or deletes its body; it is null
// at creation and after a load (the owner sets it again), and every native
// that needs it succeeds without effect while it is null. The handle lives
// in the script arena and holds nothing the collector must follow.
#pragma once

#include "runtime/script/objects/native_object.h"

class PHYSIC_OBJECT;

class PHYSIC_OBJECT_WRAPPER : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kArenaSize = 32;

    // A new handle in the arena without a body; null when the arena is full.
    static PHYSIC_OBJECT_WRAPPER* Create();

    PHYSIC_OBJECT* GetBody() const { return m_body; }
    void SetBody(PHYSIC_OBJECT* body) { m_body = body; }

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return "PhysicObject"; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override;
    // Nothing is saved; a loaded handle has no body until its owner sets one.
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return true; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return this; }

private:
    PHYSIC_OBJECT* m_body = nullptr;
};

extern CLASS_REGISTRATION PhysicObjectWrapperRegistration;
// The "PhysicObject" native table's descriptor, made on first use.
NATIVE_FUNCTION& PhysicObjectDescriptor();
void ReleasePhysicObjectDescriptor();
