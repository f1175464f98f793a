// The shared frame of the concrete effects: EFFECT_CLASS gives each effect
// class its script name, arena size, native descriptor and class
// registration from the class's own constants, and the helpers below read
// native arguments and save records the same way for every effect.
//
// What always holds: an effect's settings are changed by its natives, saved
// and loaded on a script thread and read by Process on the mixing thread,
// all under the mixer lock (the natives run inside MixerLockedNative; the
// mixer holds it for every block), so the settings are plain fields; a
// native checks every argument before it changes anything.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/vm/mixer_lock.h"
#include "runtime/sound/effects/effect.h"

struct CLASS_REGISTRATION;

// CLASS names kClassName (the script name), kRegistryName (the save name),
// kArenaSize, Descriptor() and Registration().
template <class CLASS>
class EFFECT_CLASS : public EFFECT {
public:
    // A default effect in the object arena (null when it is full).
    static CLASS* New() { return NewInArena<CLASS>(); }
    static NATIVE_OBJECT* Create() { return New(); }

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override { natives.push_back(&CLASS::Descriptor()); }
    const char* GetClassName() const override { return CLASS::kClassName; }
    uint32_t GetSize() const override { return CLASS::kArenaSize; }
    // The printed form of an effect value: its script class name.
    void Describe(STRING& out) override { out.AppendUtf8(CLASS::kClassName); }
    CLASS_REGISTRATION* GetClassRegistration() const override { return CLASS::Registration(); }
};

// A native of an effect, run under the mixer lock: the mixer reads what it
// changes.
template <NATIVE_FN kNative>
bool MixerLockedNative(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MIXER_LOCKED mixer;
    return kNative(arguments, thread, self);
}

namespace effect_natives {

// A number argument as a float (integers converted); false for any other
// type, and for infinities and NaN.
bool FiniteArgument(const SCRIPT_VALUE& value, float& out);
inline bool IsFinite(float value) { return std::isfinite(value); }

} // namespace effect_natives

// The bound of an effect's running state (filter states, feedback rings)
// and output, far above full scale: settings are taken as scripts give
// them, so a filter or a feedback loop may diverge; a block in which a
// value leaves the bound (or is not a number) resets the effect's state
// and is silent.
constexpr float kStateLimit = 65536.0f;
inline bool InStateRange(float value) { return std::fabs(value) <= kStateLimit; }

// Save-record tags of the effects.
constexpr uint32_t kTagData2 = MakeTag('D', 'A', 'T', '2');

// Reads tags until 'END_': `first` reads the fields behind `firstTag`,
// `second` those behind `secondTag` (each false when a field fails); any
// other tag fails the record unless `skipOthers` (then the next tag is
// read). False on a failed read. The sound records share it.
template <class FIRST, class SECOND>
bool ReadTaggedRecord(IO& io, uint32_t firstTag, FIRST&& first, uint32_t secondTag, SECOND&& second, bool skipOthers)
{
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            return false;
        if (tag == kTagEnd)
            return true;
        if (tag == firstTag) {
            if (!first())
                return false;
        } else if (tag == secondTag) {
            if (!second())
                return false;
        } else if (!skipOthers) {
            return false;
        }
    }
}

// An effect's record: 'DAT_' and 'DAT2'.
template <class DATA, class DATA2>
bool ReadEffectRecord(IO& io, DATA&& data, DATA2&& data2, bool skipOthers)
{
    return ReadTaggedRecord(io, kTagData, data, kTagData2, data2, skipOthers);
}
