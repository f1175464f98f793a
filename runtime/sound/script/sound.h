// SOUND: one playable sound of the scripts: a shared sound buffer, the id
// scripts address it by, its playing settings (loop, pitch, level 0 to 255,
// 3D flag and range), its own MIX, MIX_3D and FADER, and six slots for
// further effects. SOUND_CHANEL is the sound that plays on a mixer channel
// and keeps the channel's handle; a plain SOUND (the one a "Sfx" object
// embeds) never plays.
//
// What always holds:
// - a sound is a collector root: it marks and rebases its three effects
//   and its six effect slots, so they live as long as the sound; its
//   effects are made in the object arena by the constructor, before any
//   play;
// - a play configures its channel whole before the mixer sees it (speed,
//   effect slots 0 to 7, 3D flag, through StartChannel's setup): slots 0 to
//   5 the sound's effects, 6 the MIX_3D for a 3D sound else the MIX, 7 the
//   FADER when the fader is active;
// - later changes to a playing channel are made under the channel lock;
//   effect settings are written with the script lock held, which the mixer
//   holds while it runs effects; everything runs on the main thread;
// - the pitch is clamped as channel speeds are ([0, 65536], NaN 0);
// - a stale handle (the channel ended and was reused) reaches no channel.
#pragma once

#include <cstdint>

#include "runtime/script/objects/native_object.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"

class FADER;
class MIX;
class MIX_3D;

// Save-record tags of the sounds (with 'DAT_', 'DAT2' and 'END_').
constexpr uint32_t kTagHasBuffer = MakeTag('Y', 'S', 'B', '_');
constexpr uint32_t kTagNoBuffer = MakeTag('N', 'S', 'B', '_');
constexpr uint32_t kTagSuper = MakeTag('S', 'U', 'P', 'E');

class SOUND : public FIRST_REFERENCE {
public:
    static constexpr uint32_t kEffectSlots = 6;

    SOUND();
    ~SOUND() override;
    SOUND(const SOUND&) = delete;
    SOUND& operator=(const SOUND&) = delete;

    virtual void ReleaseBuffer();
    virtual void Set3D(bool on);

    // (text name, boolean 3D, number id): the 3D flag is taken first, then
    // the types are checked (false when they are not text, boolean,
    // number); the id is the number as an integer; the buffer is the file
    // of that name in the data root's sound folder, or none (a missing or
    // refused file still answers true; a refused name prints why).
    bool Load(const SCRIPT_VALUE* arguments);
    bool LoadNamed(const char* name, bool is3D, uint32_t newId);
    // Starts a channel with the sound's settings; its handle, or kNoChannel
    // (no buffer, or all channels busy).
    uint32_t Play(const float position[3], const float velocity[3]);
    void SetPitch(float pitch);
    void SetTime(float seconds);
    // Seconds played, or -1 without a playing channel.
    float GetTime() const;
    // Seconds of the buffer, or -1 without one.
    float GetLength() const;
    void SetLevel(int32_t level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    // Slots 0 to 5 (null empties one); other slots print "No slot at this
    // pos\n" and fail.
    bool SetEffectSlot(NATIVE_OBJECT* effect, int32_t slot);
    NATIVE_OBJECT* GetEffectSlot(uint32_t slot) const { return slot < kEffectSlots ? m_effects[slot] : nullptr; }
    void SetFaderActive(bool active);
    void SetPaused(bool paused);
    // True without a channel.
    bool IsPaused() const;
    // The buffer's name inside the data root's sound folder ("" without one).
    const char* GetName() const;

    // The playing channel, null when none (never the spare channel).
    virtual SOUND_CHANNEL* GetPlayingChannel() const { return nullptr; }

    bool Save(IO& io, FIRST_REFERENCE_LIST* saved);
    bool Load(IO& io, VM_THREAD* thread);

    // The collector root.
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID*) override {}

    MIX* GetMix() const { return m_mix; }
    MIX_3D* GetMix3D() const { return m_mix3d; }
    FADER* GetFader() const { return m_fader; }
    SOUND_BUFFER* GetBuffer() const { return m_buffer; }

    uint8_t loop = 0;
    float pitch = 1.0f;
    uint32_t reservedWord = 0;
    uint32_t level = 255;
    uint8_t faderActive = 0;
    float minDistance = 0.0f;
    float maxDistance = 1000.0f;
    uint32_t id = 0;
    uint8_t is3D = 0;
    uint8_t reservedFlag = 0;

protected:
    void SetBuffer(SOUND_BUFFER* buffer) { m_buffer = buffer; }

private:
    SOUND_BUFFER* m_buffer = nullptr;
    NATIVE_OBJECT* m_effects[kEffectSlots] = {};
    MIX* m_mix = nullptr;
    MIX_3D* m_mix3d = nullptr;
    FADER* m_fader = nullptr;
};

class SOUND_CHANEL final : public SOUND {
public:
    SOUND_CHANEL() = default;
    ~SOUND_CHANEL() override;

    void ReleaseBuffer() override;
    void Set3D(bool on) override;
    SOUND_CHANNEL* GetPlayingChannel() const override;

    // Stops the channel of the last play, then plays and keeps the handle.
    void Restart(const float position[3], const float velocity[3]);
    void StopChannel();
    uint32_t GetHandle() const { return m_handle; }

    // 'SUPE' and the sound's record, then 'DAT_', the time (-1 when not
    // playing) and the paused flag, 'END_'. Loading restarts a sound that
    // was playing at its place and time.
    using SOUND::Load;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved);
    bool Load(IO& io, VM_THREAD* thread);

private:
    uint32_t m_handle = kNoChannel;
};

// The data root the sound folder is in (the editor link's project path).
const char* SoundDataRoot();
// The full path of a sound named by a script (`fromSave` false) or read
// from a save: false, after the message "Sound name refused: <name> (...)",
// for a name that is not a plain name inside the sound folder.
bool SoundPathOrSay(const char* name, bool fromSave, char (&path)[SOUND_BUFFER::kMaxName + 1]);
// The buffer's name inside the data root's sound folder.
const char* SoundNameInFolder(const SOUND_BUFFER* buffer);
// The channel speed of a pitch: [0, 65536], NaN 0.
float ClampSoundPitch(float pitch);
