// Objects in saved script values, linked by their class registration name:
// the name is written before the object, and loading makes a new object of
// the registered class of that name and loads it. Test programs and fuzz
// targets that save values holding objects link them this way.
//
// What always holds: a name longer than the buffer, an unknown name, a
// class without a maker or a scripted class loads no object.
#pragma once

#include <cstdint>

#include "runtime/base/files/io.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/values/script_value.h"

inline bool SaveObjectByRegistration(IO& io, NATIVE_OBJECT* object, FIRST_REFERENCE_LIST* saved)
{
    return object && io.WriteString(object->GetClassRegistration()->name) && object->Save(io, saved);
}

inline NATIVE_OBJECT* LoadObjectByRegistration(IO& io, VM_THREAD* thread)
{
    constexpr uint32_t kMaxClassName = 64;
    char name[kMaxClassName];
    if (!io.ReadString(name, kMaxClassName))
        return nullptr;
    const CLASS_REGISTRATION* registration = FindClassRegistration(name);
    NATIVE_OBJECT* object = registration && registration->create ? registration->create() : nullptr;
    // A scripted object is a root of its own until it is deleted, and comes
    // to life only with its process, which this form does not carry: it is
    // queued for deletion (FlushDeletedObjects) and loads nothing.
    if (object && object->IsScripted()) {
        if (auto* scripted = dynamic_cast<SCRIPTABLE*>(object))
            scripted->DeleteLater();
        return nullptr;
    }
    return object ? object->Load(io, thread) : nullptr;
}

// Links that save and load only objects, by registration name.
inline const SCRIPT_VALUE_LINKS& ObjectLinksByRegistration()
{
    static const SCRIPT_VALUE_LINKS links = [] {
        SCRIPT_VALUE_LINKS made;
        made.saveObject = SaveObjectByRegistration;
        made.loadObject = LoadObjectByRegistration;
        return made;
    }();
    return links;
}
