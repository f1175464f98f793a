// DIALOG ("Dialog"): a scripted object of a scene that speaks voice lines
// with lip sync. It plays one sound file of the data root's sound folder
// at a time on a mixer channel whose slots hold its own vowel recogniser
// (slot 0), an effect its script chose (slot 1, optional) and its own mix
// in the "Dialog" volume group (slot 6). Every frame it moves the
// recogniser's window on by the frame time, so that its script can ask
// for the vowel being spoken and move a face to match.
//
// Line states: no line (no buffer, no channel); playing (a buffer and a
// channel); ended or stopped (the buffer and the handle stay; the mixer
// frees the channel, and a later user of it makes the handle stale, which
// then reaches nothing); a buffer without a channel (all 16 were busy:
// handle kNoChannel), which nothing plays and no native touches.
//
// What always holds:
// - the dialogue lives on the heap and is a collector root: it marks and
//   rebases its recogniser, its mix, its user effect and its user data,
//   which the arena holds; the owner scene outlives it (scenes end and
//   queue their dialogues);
// - a line starts whole through StartChannel (slots and speed configured
//   under the channel lock, the playing flag last); the recogniser's
//   counters restart at 0 under the same lock, before any block of the new
//   line is mixed;
// - a new line first stops the previous channel and releases its buffer;
//   the buffer is held until the next line, DeleteLater or the destructor;
// - names of lines, from scripts or saves, pass the one path rule (inside
//   the data root's sound folder) or are refused with a message;
// - main thread only; the mixing thread sees the dialogue only through its
//   channel's effects.
#pragma once

#include <cstdint>

#include "runtime/script/objects/native_row.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/sound/channels/sound_channel.h"

class EFFECT;
class MIX;
class SOUND_BUFFER;
class VOWEL_RECOGNIZER;

class DIALOG final : public SCRIPTABLE {
public:
    static constexpr const char* kClassName = "Dialog";
    static constexpr const char* kRegistryName = "DIALOG";
    static constexpr uint32_t kRecognizerSlot = 0;
    static constexpr uint32_t kUserEffectSlot = 1;
    static constexpr uint32_t kMixSlot = 6;
    static constexpr uint8_t kDialogGroup = 2;

    // Owned by the scene whose save is being read, else the game engine's
    // active scene when it is a playable scene; else no owner
    // (services/game/ownerless_scene.h).
    DIALOG();
    // The owner is a scene (null: none).
    explicit DIALOG(SCRIPTABLE* ownerScene);
    ~DIALOG() override;

    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();
    // The "Dialog" table (9 rows).
    static const NATIVE_ROW* NativeTable();

    // The scripted-object tables (into an empty list), the owner scene's
    // natives, then "Dialog", "VowelRecognizer" and "Mix", each bound to
    // its object.
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    // Its script uses its scene's tables too.
    SCRIPTABLE* TablesOwner() const override;
    const char* GetClassName() const override { return kClassName; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    SCRIPT* LoadScript(const STRING& name) override;
    // While its process is alive and not ended: the scripted frame, then
    // the recogniser's window moves by the global frame time.
    void UpdateFrame() override;
    // The scripted part, then the line stops and its buffer is released.
    void DeleteLater() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // Stops the previous line and releases its buffer, then plays the
    // named file of the sound folder. A missing, unreadable or refused
    // file answers true with nothing playing; false when all 16 channels
    // are busy (the buffer is kept, without a channel).
    bool PlayLine(const char* name) { return StartLine(name, false, nullptr); }
    // Stops the line's channel, if any; the handle and the buffer stay.
    void StopLine();
    // Sets the user effect (null empties it) and puts it in slot 1 of the
    // line's channel, if any.
    void SetUserEffect(EFFECT* effect);
    // The mix's volume, under the mixer lock.
    void SetVolume(float volume);

    // The line's current channel (never the spare channel), or null.
    SOUND_CHANNEL* GetLineChannel() const;
    uint32_t GetHandle() const { return m_handle; }
    SOUND_BUFFER* GetBuffer() const { return m_buffer; }
    VOWEL_RECOGNIZER* GetRecognizer() const { return m_recognizer; }
    MIX* GetMix() const { return m_mix; }
    EFFECT* GetUserEffect() const { return m_userEffect; }
    SCRIPTABLE* GetOwner() const { return m_owner; }
    SCRIPT_VALUE& UserData() { return m_userData; }

private:
    // Where a loaded line resumes: playing at a position, paused or not,
    // or stopped.
    struct RESUME {
        bool playing = false;
        bool paused = false;
        uint32_t position = 0;
    };
    // PlayLine's work; a loaded line's channel takes its position and
    // pause state (or stops) before the mixer sees it.
    bool StartLine(const char* name, bool fromSave, const RESUME* resume);
    void ReleaseLine();
    // The recogniser, the mix and the user effect, those that exist.
    template <class VISIT>
    void ForEachPart(VISIT&& visit) const;
    // The record's 'DAT_' part (dialog_save.cpp).
    bool LoadData(IO& io, VM_THREAD* thread);

    VOWEL_RECOGNIZER* m_recognizer = nullptr;
    MIX* m_mix = nullptr;
    EFFECT* m_userEffect = nullptr;
    SCRIPT_VALUE m_userData;
    SCRIPTABLE* m_owner = nullptr;
    uint32_t m_handle = kNoChannel;
    SOUND_BUFFER* m_buffer = nullptr;
};

extern CLASS_REGISTRATION DialogRegistration;
