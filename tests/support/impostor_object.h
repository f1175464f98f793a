// An arena object answering another class's name without being of that
// class: code that decides an object's kind by its class name takes it for
// one of that class. Its registration is its own and no class list knows
// it, so a load of its full form answers the live impostor itself; it
// saves and reads nothing.
#pragma once

#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_object.h"

class IMPOSTOR_OBJECT final : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kArenaSize = 40;
    // The class name answered: a text of static storage (set after
    // NewInArena makes the object).
    const char* className = "";

    void RegisterNatives(NATIVE_FUNCTION_ARRAY&) override {}
    const char* GetClassName() const override { return className; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override
    {
        static CLASS_REGISTRATION registration = {nullptr, "IMPOSTOR_OBJECT", nullptr};
        return &registration;
    }
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return true; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return this; }
};
