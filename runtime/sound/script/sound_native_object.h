// SOUND_NATIVE_OBJECT ("SoundNativeObject"): the sounds a level, a
// character, a cinematic scene or an interface owns, addressed by the ids
// their scripts give them. Its 22 natives load, set up, play, place, pause
// and stop the sounds, hand out their mixes and fader, and list the sounds
// of a volume group. Owners make one (Create), register its table bound to
// it (RegisterInstance) and clear it when they are reset or cleaned up
// (ClearSounds); scripts may also make their own.
//
// What always holds: the holder lives in the object arena and keeps its
// sounds in an array on the heap (the arena moves the holder by copying
// its bytes; the sounds stay where they are); each sound is a collector
// root of its own, so the holder has nothing further to mark or rebase;
// deleting the holder deletes its sounds, which stop their channels and
// release their buffers. Main thread only.
#pragma once

#include "runtime/script/objects/native_row.h"

class SOUND_CHANEL;

class SOUND_NATIVE_OBJECT final : public NATIVE_OBJECT {
public:
    static constexpr const char* kClassName = "SoundNativeObject";
    static constexpr const char* kRegistryName = "SOUND_NATIVE_OBJECT";
    static constexpr uint32_t kArenaSize = 48;

    SOUND_NATIVE_OBJECT() = default;
    ~SOUND_NATIVE_OBJECT() override;

    static NATIVE_OBJECT* Create();
    static SOUND_NATIVE_OBJECT* New();
    static NATIVE_FUNCTION& Descriptor();
    static CLASS_REGISTRATION* Registration();

    // The class descriptor (the object comes from the call).
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    // Appends a descriptor of the table bound to this holder and answers
    // it; it belongs to the program whose list received it (deleted with
    // that program, like a scripted object's own descriptors).
    NATIVE_FUNCTION* RegisterInstance(NATIVE_FUNCTION_ARRAY& natives);
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING& out) override;
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // Deletes every sound and frees the array.
    void ClearSounds();
    // The first sound with the id, or null.
    SOUND_CHANEL* Find(uint32_t id) const;
    // Index of the first sound with the id, or -1.
    int32_t IndexOf(uint32_t id) const;
    uint32_t GetCount() const { return m_count; }
    SOUND_CHANEL* GetAt(uint32_t index) const { return index < m_count ? m_sounds[index] : nullptr; }
    // Appends a sound (the array grows to the larger of count + 1 and
    // twice its capacity); false when memory is short.
    bool Append(SOUND_CHANEL* sound);
    // Puts a new sound in place of the one at the index (deleting it).
    void Replace(uint32_t index, SOUND_CHANEL* sound);

private:
    SOUND_CHANEL** m_sounds = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
};

extern CLASS_REGISTRATION SoundNativeObjectRegistration;
// The class descriptor, for the system's class table.
NATIVE_FUNCTION& SoundNativeObjectDescriptor();
