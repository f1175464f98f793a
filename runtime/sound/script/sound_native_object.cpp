// SOUND_NATIVE_OBJECT: the array of sounds, its registration and its save
// record: 'DAT_', the count, each sound's SOUND_CHANEL record; 'END_' (see
// sound_native_object.h). The natives are in sound_native_object_table.cpp.
#include "runtime/sound/script/sound_native_object.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/sound.h"

// Keeps sounds in a growing heap array of pointers, searched by id from the front, and writes them
// to and reads them from saves. Objects are made in the arena, but the array comes from realloc
// and goes back through free, and each sound in it belongs to the holder until it is replaced or
// cleared. A load gathers its sounds in a separate list first and hands them over once the end tag
// is read, so a broken record adds none.
CLASS_REGISTRATION SoundNativeObjectRegistration = {[](void* memory) {
                                                        // Builds the object in memory the caller already
                                                        // has; null memory builds nothing.
                                                        if (memory)
                                                            new (memory) SOUND_NATIVE_OBJECT();
                                                    },
                                                    SOUND_NATIVE_OBJECT::kRegistryName, SOUND_NATIVE_OBJECT::Create};

SOUND_NATIVE_OBJECT::~SOUND_NATIVE_OBJECT() { ClearSounds(); }

NATIVE_OBJECT* SOUND_NATIVE_OBJECT::Create() { return NewInArena<SOUND_NATIVE_OBJECT>(); }
SOUND_NATIVE_OBJECT* SOUND_NATIVE_OBJECT::New() { return NewInArena<SOUND_NATIVE_OBJECT>(); }
CLASS_REGISTRATION* SOUND_NATIVE_OBJECT::Registration() { return &SoundNativeObjectRegistration; }

void SOUND_NATIVE_OBJECT::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&Descriptor()); }

NATIVE_FUNCTION* SOUND_NATIVE_OBJECT::RegisterInstance(NATIVE_FUNCTION_ARRAY& natives)
{
    return AddOwnedDescriptor(this, natives, Descriptor().table, kClassName, Create);
}

void SOUND_NATIVE_OBJECT::Describe(STRING& out)
{
    out.AppendUtf8("sounds ");
    out.AppendInteger(int32_t(m_count));
}

// The fields are emptied before the first delete, so code reached from a sound's destructor finds
// an empty holder rather than half-deleted entries. Clearing an empty holder is harmless, and the
// holder can be filled again afterwards.
void SOUND_NATIVE_OBJECT::ClearSounds()
{
    SOUND_CHANEL** sounds = m_sounds;
    const uint32_t count = m_count;
    m_sounds = nullptr;
    m_count = 0;
    m_capacity = 0;
    for (uint32_t i = 0; i < count; ++i)
        delete sounds[i];
    std::free(sounds);
}

int32_t SOUND_NATIVE_OBJECT::IndexOf(uint32_t id) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_sounds[i]->id == id)
            return int32_t(i);
    return -1;
}

SOUND_CHANEL* SOUND_NATIVE_OBJECT::Find(uint32_t id) const
{
    const int32_t index = IndexOf(id);
    return index >= 0 ? m_sounds[index] : nullptr;
}

bool SOUND_NATIVE_OBJECT::Append(SOUND_CHANEL* sound)
{
    if (m_count == m_capacity) {
        // The capacity runs 0, 1, 2, 4, 8; the count + 1 matters for the first sound, where
        // doubling 0 would give no room.
        const uint32_t capacity = std::max(m_count + 1, m_capacity * 2);
        auto* grown = static_cast<SOUND_CHANEL**>(std::realloc(m_sounds, sizeof(SOUND_CHANEL*) * capacity));
        // A failed realloc leaves the old block valid, so the holder is unchanged and the caller
        // still owns the sound.
        if (!grown)
            return false;
        m_sounds = grown;
        m_capacity = capacity;
    }
    m_sounds[m_count++] = sound;
    return true;
}

// An index past the end changes nothing and leaves the new sound with the caller. The new sound
// must not be the one already there, which is deleted.
void SOUND_NATIVE_OBJECT::Replace(uint32_t index, SOUND_CHANEL* sound)
{
    if (index >= m_count)
        return;
    SOUND_CHANEL* old = m_sounds[index];
    m_sounds[index] = sound;
    delete old;
}

bool SOUND_NATIVE_OBJECT::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    // Each write stands before the && so that it runs even after an earlier one failed.
    good = io.WriteULong(m_count) && good;
    for (uint32_t i = 0; i < m_count; ++i)
        good = m_sounds[i]->Save(io, saved) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* SOUND_NATIVE_OBJECT::Load(IO& io, VM_THREAD* thread)
{
    // Loading the sounds makes their effects in the arena, which may move
    // this holder: it is reached through a rooted pointer after that, and
    // the sounds join it once the record is read.
    NATIVE_OBJECT* self = this;
    LOCAL_ROOT root(thread, &self);
    std::vector<SOUND_CHANEL*> loaded;
    bool good = false;
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            break;
        if (tag == kTagEnd) {
            good = true;
            break;
        }
        uint32_t count;
        if (tag != kTagData || !io.ReadULong(count))
            break;
        bool read = true;
        for (uint32_t i = 0; i < count && read; ++i) {
            auto* sound = new SOUND_CHANEL();
            // Listed before it is read, so a sound whose record breaks off is deleted below with
            // the others.
            loaded.push_back(sound);
            read = sound->Load(io, thread);
        }
        if (!read)
            break;
    }
    auto* holder = static_cast<SOUND_NATIVE_OBJECT*>(self);
    size_t joined = 0;
    if (good)
        while (joined < loaded.size() && holder->Append(loaded[joined]))
            ++joined;
    // Deletes what the holder did not take: all of them after a bad record, or the rest when
    // Append ran out of memory.
    for (size_t i = joined; i < loaded.size(); ++i)
        delete loaded[i];
    return good && joined == loaded.size() ? holder : nullptr;
}
