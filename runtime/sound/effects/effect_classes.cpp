// Descriptors, registrations, the scene's list of effect classes and the
// effect-slot test (see effect_classes.h).
#include "runtime/sound/effects/effect_classes.h"


#include "runtime/base/text/string16.h"
#include "runtime/sound/effects/delay.h"
#include "runtime/sound/effects/fader.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/effects/qreducer.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/effects/tri_pass_filter.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/effects/volume_groups.h"

namespace {

// Every descriptor made through EffectDescriptor goes through this one object, which lets
// ReleaseEffectDescriptors release them with a single call.
DESCRIPTOR_SLOTS g_effectDescriptors;

} // namespace

// IsEffect compares the addresses of these records, so each class must have exactly one, returned
// by its Registration(). The registry name inside is what saves refer to; renaming it would cut
// existing saves off from their class.
CLASS_REGISTRATION DelayRegistration = MakeEffectRegistration<DELAY>();
CLASS_REGISTRATION FaderRegistration = MakeEffectRegistration<FADER>();
CLASS_REGISTRATION MixRegistration = MakeEffectRegistration<MIX>();
CLASS_REGISTRATION Mix3DRegistration = MakeEffectRegistration<MIX_3D>();
CLASS_REGISTRATION QReducerRegistration = MakeEffectRegistration<QREDUCER>();
CLASS_REGISTRATION ReverbRegistration = MakeEffectRegistration<REVERB>();
CLASS_REGISTRATION TriPassFilterRegistration = MakeEffectRegistration<TRI_PASS_FILTER>();

// The slot is taken by reference because the first call has to store the new descriptor in the
// class's own pointer.
NATIVE_FUNCTION& EffectDescriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table, const char* className,
                                  NATIVE_OBJECT* (*create)())
{
    return g_effectDescriptors.Descriptor(slot, table, nullptr, className, create);
}

void ReleaseEffectDescriptors()
{
    g_effectDescriptors.Release();
}

// Appends pointers to the shared descriptors, not copies. A new effect class has to be added here
// for scenes to see it, and separately to the list in IsEffect if sounds may hold it in a slot.
void RegisterEffectClasses(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&DELAY::Descriptor());
    natives.push_back(&REVERB::Descriptor());
    natives.push_back(&TRI_PASS_FILTER::Descriptor());
    natives.push_back(&VOWEL_RECOGNIZER::Descriptor());
    natives.push_back(&MIX::Descriptor());
    natives.push_back(&MIX_3D::Descriptor());
    natives.push_back(&FADER::Descriptor());
    natives.push_back(&QREDUCER::Descriptor());
}

bool IsEffect(const NATIVE_OBJECT* object)
{
    if (!object)
        return false;
    // By registration, as the value classes are known: an object of a
    // script class with one of these names is no effect.
    static const CLASS_REGISTRATION* const kEffects[] = {&DelayRegistration, &ReverbRegistration,
                                                         &TriPassFilterRegistration, &VowelRecognizerRegistration,
                                                         &MixRegistration, &Mix3DRegistration, &FaderRegistration};
    const CLASS_REGISTRATION* registration = object->GetClassRegistration();
    // Identity of the record decides, not its name. A QREDUCER matches no entry and falls through
    // to false.
    for (const CLASS_REGISTRATION* effect : kEffects)
        if (registration == effect)
            return true;
    return false;
}

namespace effect_natives {

bool FiniteArgument(const SCRIPT_VALUE& value, float& out)
{
    if (value.type != TYPE_NUMERIC)
        return false;
    // The value is stored before it is tested, so on false out may hold an infinity or NaN and
    // must not be used.
    out = value.AsFloat();
    return std::isfinite(out);
}

bool GroupArgument(const SCRIPT_VALUE& value, uint8_t& group)
{
    if (value.type != TYPE_STRING || !value.GetString())
        return false;
    // Exact comparison of the whole text (a text with a zero inside names no group).
    for (const char* name : {"Music", "Ambient", "Dialog", "Sfx", "Video"})
        if (value.GetString()->EqualsText(name)) {
            // The lookup gets the matched literal rather than the script's text, so it only ever
            // sees one of the five names. On false the group is left unchanged.
            group = uint8_t(MixGroupFromName(name));
            return true;
        }
    return false;
}

} // namespace effect_natives
