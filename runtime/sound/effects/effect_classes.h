// The effect classes as scripts and saves see them: their native
// descriptors (one per class, shared: the object comes from the call), their
// class registrations (what a save names and a load makes), the list a
// scene appends so that its scripts can make effects by class name, and the
// test a sound's effect slot applies.
//
// What always holds: descriptors are made on first use and released with
// the script classes; registrations are static records with a create
// function, so a load re-creates every effect class; only the "Delay"
// descriptor has none (scripts cannot make a delay by class name).
#pragma once

#include <new>

#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_row.h"

// A registration of an effect class under its save name.
template <class CLASS>
CLASS_REGISTRATION MakeEffectRegistration()
{
    return {[](void* memory) {
                if (memory)
                    new (memory) CLASS();
            },
            CLASS::kRegistryName, CLASS::Create};
}

// The class's descriptor in `slot`, made on first use.
NATIVE_FUNCTION& EffectDescriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table, const char* className,
                                  NATIVE_OBJECT* (*create)());
void ReleaseEffectDescriptors();

// Appends the descriptors of "Delay", "Reverb", "TriPassFilter",
// "VowelRecognizer", "Mix", "Mix3D", "Fader" and "QReducer" (the scene's
// native registration calls it; "Delay" has no create function).
void RegisterEffectClasses(NATIVE_FUNCTION_ARRAY& natives);
// Whether the object may go into a sound's effect slot: its class
// registration is that of "Delay", "Reverb", "TriPassFilter",
// "VowelRecognizer", "Mix", "Mix3D" or "Fader" (a "QReducer" is not taken; nor is an object of a
// script class, whatever its name).
bool IsEffect(const NATIVE_OBJECT* object);

namespace effect_natives {
// A group name argument: false for a non-text and for a name that is no group.
bool GroupArgument(const SCRIPT_VALUE& value, uint8_t& group);
} // namespace effect_natives

// The class registrations, in the system's class table.
extern CLASS_REGISTRATION DelayRegistration;
extern CLASS_REGISTRATION FaderRegistration;
extern CLASS_REGISTRATION MixRegistration;
extern CLASS_REGISTRATION Mix3DRegistration;
extern CLASS_REGISTRATION QReducerRegistration;
extern CLASS_REGISTRATION ReverbRegistration;
extern CLASS_REGISTRATION TriPassFilterRegistration;
extern CLASS_REGISTRATION VowelRecognizerRegistration;
