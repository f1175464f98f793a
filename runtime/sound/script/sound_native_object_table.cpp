// The 22 natives of "SoundNativeObject" (help texts "Sound."): each takes
// the id of a sound of the holder as its first argument (an integer, floats
// truncated). Rows that find no sound of that id say "Sound doesn't exist"
// and fail, or succeed doing nothing, as each row's comment says.
#include <cstring>
#include <string>

#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/base/text/string16.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/mixer_lock.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/fader.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/script/sound.h"
#include "runtime/sound/script/sound_native_object.h"

namespace {

// Connects script calls to the sounds of one holder. A call arrives with its arguments, the thread
// that receives the result and the holder as self; the row's function finds the sound by id,
// checks the remaining arguments and passes them to the sound's own methods. Simple setters share
// one template, built from a reader for the value's type and a function that applies it. Functions
// with a result write it to the thread once their checks have passed, and the returned bool tells
// whether the call succeeded. The table near the end ties script names to these functions.
constexpr const char* kNoSound = "Sound doesn't exist";

// The cast is unchecked: self must be a SOUND_NATIVE_OBJECT, so these functions belong in this
// class's table alone.
SOUND_NATIVE_OBJECT* Holder(NATIVE_OBJECT* self) { return static_cast<SOUND_NATIVE_OBJECT*>(self); }

// The sound of the first argument's id, or null (a non-number finds none).
SOUND_CHANEL* Sound(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    int32_t id;
    if (!GetNumberArgument(arguments[0], id))
        return nullptr;
    // Ids are compared as unsigned 32-bit numbers: -1 is looked up as 4294967295, and the
    // functions that hand ids back cast to int32_t, which gives -1 again.
    return Holder(self)->Find(uint32_t(id));
}

// Not found: a message and failure.
SOUND_CHANEL* SoundOrSay(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    SOUND_CHANEL* sound = Sound(arguments, self);
    if (!sound)
        SoundPrint(kNoSound);
    return sound;
}

// Strict on the type, with no conversion from text or boolean; out is left unset on false.
bool Number(const SCRIPT_VALUE& value, float& out)
{
    if (value.type != TYPE_NUMERIC)
        return false;
    out = value.AsFloat();
    return true;
}

// Loads a sound file under an id, replacing the first sound that has this id or adding a new one.
// Types and name are checked before anything is made, so a refused call leaves the holder as it
// was.
bool SetSound(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t id;
    if (!GetNumberArgument(arguments[2], id) || arguments[0].type != TYPE_STRING || arguments[1].type != TYPE_BOOLEAN)
        return false;
    // A file of the sound folder, named inside it, its path fitting a
    // sound's name; a name refused is said and the holder keeps its sounds.
    std::string name;
    if (DataNameArgument(arguments[0], "_SetSound", std::strlen(SoundDataRoot()) + std::strlen(kSoundFolder),
                         SOUND_BUFFER::kMaxName, name) != NAME_ARGUMENT::kGood)
        return false;
    // Making the sound's effects may move the holder: it is rooted.
    NATIVE_OBJECT* holder = self;
    LOCAL_ROOT root(thread, &holder);
    // From here on self may point to the holder's old place; the rooted pointer is the one to use.
    auto* sound = new SOUND_CHANEL();
    // The answer is not needed: the types were checked above, and a missing file still leaves a
    // sound without a buffer, which takes the id and can be set up but not played.
    sound->Load(arguments);
    const int32_t index = Holder(holder)->IndexOf(uint32_t(id));
    if (index >= 0) {
        // The old sound is deleted here, which stops its channel, so a script that sets a playing
        // id again cuts it off. Its settings are not carried over to the new sound.
        Holder(holder)->Replace(uint32_t(index), sound);
    } else if (!Holder(holder)->Append(sound)) {
        // Append did not take the sound, so it is still owned here.
        delete sound;
        return false;
    }
    return true;
}

bool Integer(const SCRIPT_VALUE& value, int32_t& out) { return GetNumberArgument(value, out); }
bool Boolean(const SCRIPT_VALUE& value, bool& out)
{
    if (value.type != TYPE_BOOLEAN)
        return false;
    out = value.GetBoolean();
    return true;
}

void ApplyMinDistance(SOUND_CHANEL& sound, float distance) { sound.SetMinDistance(distance); }
void ApplyMaxDistance(SOUND_CHANEL& sound, float distance) { sound.SetMaxDistance(distance); }
void ApplyLevel(SOUND_CHANEL& sound, int32_t level) { sound.SetLevel(level); }
// Writes the field directly, where the neighbouring functions go through a method of the sound.
void ApplyLoop(SOUND_CHANEL& sound, bool loop) { sound.loop = loop ? 1 : 0; }
void ApplyPitch(SOUND_CHANEL& sound, float pitch) { sound.SetPitch(pitch); }
void ApplyPaused(SOUND_CHANEL& sound, bool paused) { sound.SetPaused(paused); }

// The rows that set one value of a sound: false for a value of the wrong
// type; true, doing nothing, when no sound has the id.
template <class T, bool (*kRead)(const SCRIPT_VALUE&, T&), void (*kApply)(SOUND_CHANEL&, T)>
bool SetOnSound(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    T value;
    if (!kRead(arguments[1], value))
        return false;
    if (SOUND_CHANEL* sound = Sound(arguments, self))
        kApply(*sound, value);
    return true;
}

// The sound (not found: a message) and a position and a velocity from two
// lists of three numbers; null when either fails.
SOUND_CHANEL* SoundAndPlace(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, float position[3], float velocity[3])
{
    SOUND_CHANEL* sound = SoundOrSay(arguments, self);
    if (!sound || !ListToPoint3(arguments[1], position, 0) || !ListToPoint3(arguments[2], velocity, 0))
        return nullptr;
    return sound;
}

bool PlayObjectSound(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float position[3], velocity[3];
    SOUND_CHANEL* sound = SoundAndPlace(arguments, self, position, velocity);
    if (!sound)
        return false;
    // Restart reports nothing, so the script gets success even when no channel was free. A sound
    // already playing is stopped and started again rather than layered.
    sound->Restart(position, velocity);
    return true;
}

bool SetSoundPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float position[3], velocity[3];
    SOUND_CHANEL* sound = SoundAndPlace(arguments, self, position, velocity);
    // The place is stored in the MIX_3D whether or not the sound is playing.
    if (!sound || !sound->GetMix3D())
        return false;
    // Both copies are made under one lock, so the mixer cannot pair a new position with an old
    // velocity. The lists were read before it to keep the locked stretch short.
    MIXER_LOCKED mixer;  // the mixer reads the 3D mix inside it
    std::memcpy(sound->GetMix3D()->position, position, sizeof position);
    std::memcpy(sound->GetMix3D()->velocity, velocity, sizeof velocity);
    return true;
}

bool SetSoundTime(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float seconds;
    SOUND_CHANEL* sound = Sound(arguments, self);
    if (!sound || !Number(arguments[1], seconds))
        return false;
    sound->SetTime(seconds);
    return true;
}

bool StopObjectSound(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SOUND_CHANEL* sound = SoundOrSay(arguments, self);
    if (!sound)
        return false;
    // A sound that has already ended also answers true: its stale handle reaches no channel.
    sound->StopChannel();
    return true;
}

// `_GetSoundTime` and `_GetSoundLength`: a number of seconds.
template <float (SOUND::*kSeconds)() const>
bool GetSoundSeconds(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SOUND_CHANEL* sound = SoundOrSay(arguments, self);
    if (!sound)
        return false;
    thread->result.Clear();
    thread->result.SetFloat((sound->*kSeconds)());
    return true;
}

bool GetSoundName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SOUND_CHANEL* sound = SoundOrSay(arguments, self);
    if (!sound)
        return false;
    const STRING name(sound->GetName());
    thread->result.Clear();
    if (name.GetLength() == 0)
        thread->result.Reset(TYPE_STRING);  // an empty text
    else
        thread->result.SetStringCopy(&name);
    return true;
}

// Picks the effect at compile time: 0 the MIX, 1 the MIX_3D, 2 the FADER. The script receives the
// sound's own object, so changes made through it act on this sound. The casts give the three
// unrelated pointer types one common type, which the conditional operator needs.
template <int kWhich>
bool GetSoundEffect(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SOUND_CHANEL* sound = SoundOrSay(arguments, self);
    if (!sound)
        return false;
    NATIVE_OBJECT* effect = kWhich == 0 ? static_cast<NATIVE_OBJECT*>(sound->GetMix())
                            : kWhich == 1 ? static_cast<NATIVE_OBJECT*>(sound->GetMix3D())
                                          : static_cast<NATIVE_OBJECT*>(sound->GetFader());
    thread->result.Clear();
    thread->result.SetObject(effect);
    return true;
}

bool SetSoundFaderActive(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SOUND_CHANEL* sound = SoundOrSay(arguments, self);
    if (!sound || arguments[1].type != TYPE_BOOLEAN)
        return false;
    sound->SetFaderActive(arguments[1].GetBoolean());
    return true;
}

// Puts an effect into one of the sound's further slots, or empties the slot for nil: (7, nil, 2)
// empties slot 2 of sound 7. The slot's range is checked by SetEffectSlot, whose answer is passed
// on.
bool SetObjectSoundEffect(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SOUND_CHANEL* sound = SoundOrSay(arguments, self);
    if (!sound)
        return false;
    int32_t slot;
    if (!GetNumberArgument(arguments[2], slot))
        return false;
    NATIVE_OBJECT* effect = nullptr;
    if (arguments[1].type == TYPE_OBJECT) {
        effect = arguments[1].GetObject();
        // The mixer runs what is in a slot as an effect, so an object of another class must not
        // get in.
        if (!IsEffect(effect)) {
            SoundPrint("Object doesn't an effect");
            return false;
        }
    } else if (arguments[1].type != TYPE_NIL) {
        return false;
    }
    return sound->SetEffectSlot(effect, slot);
}

// Answers the id of the first sound with the given name, in holder order, or nil with success when
// none has it. The names compared are those inside the sound folder, not full paths.
bool GetSoundByName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_STRING || !arguments[0].GetString())
        return false;
    thread->result.Clear();
    const STRING& wanted = *arguments[0].GetString();
    SOUND_NATIVE_OBJECT* holder = Holder(self);
    for (uint32_t i = 0; i < holder->GetCount(); ++i) {
        STRING name;
        name.AppendUtf8(holder->GetAt(i)->GetName());
        // An exact comparison of UTF-16 units, so upper and lower case differ. Lengths are
        // compared first, which keeps memcmp inside both texts.
        if (name.GetLength() == wanted.GetLength() &&
            std::memcmp(name.GetUnits(), wanted.GetUnits(), sizeof(char16_t) * name.GetLength()) == 0) {
            thread->result.SetInteger(int32_t(holder->GetAt(i)->id));
            return true;
        }
    }
    thread->result.Reset(TYPE_NIL);
    return true;
}

// A missing sound fails here without the message.
bool SetSound3D(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SOUND_CHANEL* sound = Sound(arguments, self);
    if (!sound || arguments[1].type != TYPE_BOOLEAN)
        return false;
    sound->Set3D(arguments[1].GetBoolean());
    return true;
}

// Lists the ids of the sounds whose MIX is in the named group, in holder order. An unknown group
// name gives an empty list and success; an argument that is not text fails.
bool GetSoundsInMixGroup(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_STRING || !arguments[0].GetString())
        return false;
    uint8_t group = 0;
    const bool known = effect_natives::GroupArgument(arguments[0], group);
    LIST ids;
    SOUND_NATIVE_OBJECT* holder = Holder(self);
    for (uint32_t i = 0; known && i < holder->GetCount(); ++i)
        if (holder->GetAt(i)->GetMix() && holder->GetAt(i)->GetMix()->group == group) {
            SCRIPT_VALUE id;
            id.SetInteger(int32_t(holder->GetAt(i)->id));
            ids.AddLast(id);
        }
    thread->result.Clear();
    thread->result.SetListCopy(&ids);
    return true;
}

using namespace native_types;

// Each row gives the script name, the argument count, up to four argument types, the result type
// and the function. The functions index their arguments without checking how many came, so the
// count must cover the highest index read. New rows go before the end row.
const NATIVE_ROW kSoundNativeObjectNatives[] = {
    {"_SetSound", 3, {STR, BOO, NUM, BOO}, NUM, SetSound, "Sound.", ""},
    {"_SetSoundMinDist", 2, {NUM, NUM, NON, NON}, NON, SetOnSound<float, Number, ApplyMinDistance>, "Sound.", ""},
    {"_SetSoundMaxDist", 2, {NUM, NUM, NON, NON}, NON, SetOnSound<float, Number, ApplyMaxDistance>, "Sound.", ""},
    {"_SetSoundVolume", 2, {NUM, NUM, NON, NON}, NON, SetOnSound<int32_t, Integer, ApplyLevel>, "Sound.", ""},
    {"_SetSoundLoop", 2, {NUM, BOO, NON, NON}, NON, SetOnSound<bool, Boolean, ApplyLoop>, "Sound.", ""},
    {"_SetSoundPitch", 2, {NUM, NUM, NON, NON}, NON, SetOnSound<float, Number, ApplyPitch>, "Sound.", ""},
    {"_PlaySound", 3, {NUM, LST, LST, NON}, NON, PlayObjectSound, "Sound.", ""},
    {"_SetSoundPaused", 2, {NUM, BOO, NON, NON}, NUM, SetOnSound<bool, Boolean, ApplyPaused>, "Sound.", ""},
    {"_SetSoundPosition", 3, {NUM, LST, LST, NON}, NON, SetSoundPosition, "Sound.", ""},
    {"_SetSoundTime", 2, {NUM, NUM, NON, NON}, NON, SetSoundTime, "Sound.", ""},
    {"_StopSound", 1, {NUM, NON, NON, NON}, NON, StopObjectSound, "Sound.", ""},
    {"_GetSoundTime", 1, {NUM, NON, NON, NON}, NUM, GetSoundSeconds<&SOUND::GetTime>, "Sound.", ""},
    {"_GetSoundLength", 1, {NUM, NON, NON, NON}, NUM, GetSoundSeconds<&SOUND::GetLength>, "Sound.", ""},
    {"_GetSoundName", 1, {NUM, NON, NON, NON}, STR, GetSoundName, "Sound.", ""},
    {"_GetSoundMix", 1, {NUM, NON, NON, NON}, OBJ, GetSoundEffect<0>, "Sound.", "Mix"},
    {"_GetSoundMix3D", 1, {NUM, NON, NON, NON}, OBJ, GetSoundEffect<1>, "Sound.", "Mix3D"},
    {"_GetSoundFader", 1, {NUM, NON, NON, NON}, OBJ, GetSoundEffect<2>, "Sound.", "Fader"},
    {"_SetSoundFaderActive", 2, {NUM, BOO, NON, NON}, NON, SetSoundFaderActive, "Sound.", ""},
    {"_SetSoundEffect", 3, {NUM, OBJ, NUM, NON}, NON, SetObjectSoundEffect, "Sound.", ""},
    {"_GetSoundByName", 1, {STR, NON, NON, NON}, NUM, GetSoundByName, "Sound.", ""},
    {"_SetSound3D", 2, {NUM, BOO, NON, NON}, NON, SetSound3D, "Sound.", ""},
    {"_GetSoundsInMixGroup", 1, {STR, NON, NON, NON}, LST, GetSoundsInMixGroup, "Sound.", ""},
    NATIVE_ROW_END,
};

// The class's one descriptor pointer, given to EffectDescriptor at each request.
NATIVE_FUNCTION* g_soundNativeObjectTableDescriptor = nullptr;

} // namespace

NATIVE_FUNCTION& SOUND_NATIVE_OBJECT::Descriptor()
{
    return EffectDescriptor(g_soundNativeObjectTableDescriptor, kSoundNativeObjectNatives, kClassName, Create);
}

NATIVE_FUNCTION& SoundNativeObjectDescriptor() { return SOUND_NATIVE_OBJECT::Descriptor(); }
