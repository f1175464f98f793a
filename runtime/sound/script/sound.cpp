// SOUND and SOUND_CHANEL: buffers, plays and the settings of a playing
// channel (see sound.h). The save records are in sound_save.cpp.
#include "runtime/sound/script/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/services/editor/editor_link.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/vm/mixer_lock.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/effects/fader.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/output/sound_output.h"

namespace {

// Settings are kept in the sound object and, where a channel is playing, also applied to it at
// once, so that they hold for this play and the next. SOUND owns the buffer and the effects, and
// Play hands them to a new channel and returns its handle. SOUND_CHANEL remembers that handle,
// which lets the setters find the channel through GetPlayingChannel. Where several locks are
// needed, the script lock is taken before the channel lock.
constexpr uint32_t kMixSlot = 6;
constexpr uint32_t kFaderSlot = 7;

} // namespace

const char* SoundDataRoot() { return EDITOR_LINK::Get()->GetProjectPath(); }

// On false the path must not be used. A null name is reported as an empty one.
bool SoundPathOrSay(const char* name, bool fromSave, char (&path)[SOUND_BUFFER::kMaxName + 1])
{
    if (BuildSoundPath(SoundDataRoot(), name, path))
        return true;
    std::string message = "Sound name refused: ";
    message += name ? name : "";
    message += fromSave ? " (a saved sound is named inside the sound folder)\n" : " (not a name inside the sound folder)\n";
    SoundPrint(message.c_str());
    return false;
}

// Written as a negated test so that a pitch that is not a number also gives 0, as -1 does; values
// above kMaxStep come down to it.
float ClampSoundPitch(float pitch)
{
    if (!(pitch >= 0.0f))
        return 0.0f;
    return std::min(pitch, SOUND_CHANNEL::kMaxStep);
}

SOUND::SOUND()
{
    // The root is listed from here on: its effects are marked from the
    // moment they exist.
    m_mix = MIX::New();
    m_mix3d = MIX_3D::New();
    m_fader = FADER::New();
}

// Runs this class's version only; for a SOUND_CHANEL the derived destructor has already stopped
// the channel.
SOUND::~SOUND() { SOUND::ReleaseBuffer(); }

void SOUND::ReleaseBuffer()
{
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
}

void SOUND::Set3D(bool on) { is3D = on ? 1 : 0; }

// A wrong argument type leaves the id and the buffer as they were, although the 3D flag has
// already changed.
bool SOUND::Load(const SCRIPT_VALUE* arguments)
{
    is3D = arguments[1].GetBoolean() ? 1 : 0;  // taken before the types are checked
    if (arguments[0].type != TYPE_STRING || !arguments[0].GetString() || arguments[1].type != TYPE_BOOLEAN ||
        arguments[2].type != TYPE_NUMERIC)
        return false;
    return LoadNamed(arguments[0].GetString()->ToUtf8().get(), is3D != 0, uint32_t(arguments[2].AsInteger()));
}

// Answers true even when the name is refused or no file is found. The old buffer is gone by then,
// so Play answers kNoChannel, GetLength -1 and GetName an empty text.
bool SOUND::LoadNamed(const char* name, bool threeD, uint32_t newId)
{
    is3D = threeD ? 1 : 0;
    id = newId;
    ReleaseBuffer();
    char path[SOUND_BUFFER::kMaxName + 1];
    if (SoundPathOrSay(name, false, path))
        m_buffer = GetSoundBuffer(path);
    return true;
}

// Starts a channel but does not store its handle; the caller has to keep it to reach the play
// again.
uint32_t SOUND::Play(const float position[3], const float velocity[3])
{
    if (!m_buffer || !m_mix || !m_mix3d || !m_fader)
        return kNoChannel;  // no buffer, or effects that could not be made (no arena)
    CHANNEL_SETUP setup;
    {
        MIXER_LOCKED mixer;  // the mixer reads effect settings inside it
        const float volume = float(level) / 255.0f;
        // Both mixes get the volume, whichever is used, so that a later switch between flat and 3D
        // keeps the loudness. A level of 51 gives 0.2.
        m_mix->volume = volume;
        m_mix3d->volume = volume;
        std::copy(position, position + 3, m_mix3d->position);
        std::copy(velocity, velocity + 3, m_mix3d->velocity);
        for (uint32_t slot = 0; slot < kEffectSlots; ++slot)
            setup.effects[slot] = static_cast<EFFECT*>(m_effects[slot]);
        // Set after the loop, so slots 6 and 7 hold the mix and the fader whatever the script's
        // effects are.
        setup.effects[kMixSlot] = is3D ? static_cast<EFFECT*>(m_mix3d) : static_cast<EFFECT*>(m_mix);
        setup.effects[kFaderSlot] = faderActive ? m_fader : nullptr;
    }
    setup.speed = pitch;
    setup.is3D = is3D != 0;
    return StartChannel(m_buffer, loop != 0, &setup);
}

void SOUND::SetPitch(float newPitch)
{
    pitch = ClampSoundPitch(newPitch);
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = GetPlayingChannel())
        channel->SetSpeed(pitch);
}

void SOUND::SetTime(float seconds)
{
    CHANNEL_LOCKED hold;
    SOUND_CHANNEL* channel = GetPlayingChannel();
    if (!channel || !m_buffer)
        return;
    // Computed in double because a float cannot hold every frame number above 16777216: 600
    // seconds at 44100 is frame 26460000. The upper limit keeps the conversion to 32 bits defined
    // for very large times.
    const double frame = double(m_buffer->sampleRate) * seconds;
    // Times before the start (or not numbers) seek to the start.
    channel->SetPosition(frame > 0.0 ? uint32_t(std::min(frame, 4294967295.0)) : 0u);
}

float SOUND::GetTime() const
{
    CHANNEL_LOCKED hold;
    SOUND_CHANNEL* channel = GetPlayingChannel();
    if (!channel || !channel->IsPlaying() || !m_buffer || m_buffer->sampleRate == 0)
        return -1.0f;
    return float(channel->GetPosition()) / float(m_buffer->sampleRate);
}

// The length at normal speed: the pitch is not taken into account.
float SOUND::GetLength() const
{
    if (!m_buffer || m_buffer->sampleRate == 0)
        return -1.0f;
    return float(m_buffer->GetLength()) / float(m_buffer->sampleRate);
}

void SOUND::SetLevel(int32_t newLevel)
{
    // A negative level would turn into a huge volume: it is silence.
    level = uint32_t(std::max(newLevel, 0));
    // The level is already stored, so it is kept even when the mixes could not be made.
    if (!m_mix || !m_mix3d)
        return;
    MIXER_LOCKED mixer;
    const float volume = float(level) / 255.0f;
    m_mix->volume = volume;
    m_mix3d->volume = volume;
}

// While the sound is not 3D the distance is dropped, not remembered for later. Play does not copy
// the distances, so the 3D mix has to receive them here.
void SOUND::SetMinDistance(float distance)
{
    if (!is3D || !m_mix3d)
        return;
    minDistance = distance;
    MIXER_LOCKED mixer;
    m_mix3d->minDistance = minDistance;
    m_mix3d->maxDistance = maxDistance;
}

void SOUND::SetMaxDistance(float distance)
{
    if (!is3D || !m_mix3d)
        return;
    maxDistance = distance;
    MIXER_LOCKED mixer;
    m_mix3d->minDistance = minDistance;
    m_mix3d->maxDistance = maxDistance;
}

// The effect must be null or a real EFFECT, because the casts here and in Play do not check it.
// Null empties the slot.
bool SOUND::SetEffectSlot(NATIVE_OBJECT* effect, int32_t slot)
{
    if (slot < 0 || slot >= int32_t(kEffectSlots)) {
        SoundPrint("No slot at this pos\n");
        return false;
    }
    SCRIPT_LOCKED locked;
    m_effects[slot] = effect;
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = GetPlayingChannel())
        channel->SetEffect(static_cast<EFFECT*>(effect), uint32_t(slot));
    return true;
}

void SOUND::SetFaderActive(bool active)
{
    faderActive = active ? 1 : 0;
    SCRIPT_LOCKED locked;
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = GetPlayingChannel())
        channel->SetEffect(active ? m_fader : nullptr, kFaderSlot);
}

// The pause lives only in the channel: without one, the call changes nothing.
void SOUND::SetPaused(bool paused)
{
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = GetPlayingChannel())
        channel->SetPaused(paused);
}

// A sound without a channel counts as paused.
bool SOUND::IsPaused() const
{
    CHANNEL_LOCKED hold;
    SOUND_CHANNEL* channel = GetPlayingChannel();
    return !channel || channel->IsPaused();
}

const char* SOUND::GetName() const { return m_buffer ? SoundNameInFolder(m_buffer) : ""; }

// The answer points into the buffer's own name, so it is good only while the buffer is held.
const char* SoundNameInFolder(const SOUND_BUFFER* buffer)
{
    const char* name = buffer->GetName();
    const char* root = SoundDataRoot();
    const size_t rootLength = std::strlen(root), folderLength = std::strlen(kSoundFolder);
    if (std::strncmp(name, root, rootLength) == 0 && std::strncmp(name + rootLength, kSoundFolder, folderLength) == 0)
        return name + rootLength + folderLength;
    // A buffer named under another root (the root changed since): the part
    // after the last sound folder.
    const char* last = nullptr;
    // Each search starts one character after the last match, so the final match wins: with a
    // folder text of "/s/", "/old/s/a/s/b.wav" would give "b.wav". A name without the folder is
    // returned whole.
    for (const char* found = std::strstr(name, kSoundFolder); found; found = std::strstr(found + 1, kSoundFolder))
        last = found;
    return last ? last + folderLength : name;
}

// Script effects move like the sound's own; a pointer left out here would keep its old address
// after a collection.
void SOUND::Relocate(const RELOCATION_TABLE& table)
{
    m_mix = table.Rebase(m_mix);
    m_mix3d = table.Rebase(m_mix3d);
    m_fader = table.Rebase(m_fader);
    for (NATIVE_OBJECT*& effect : m_effects)
        effect = table.Rebase(effect);
}

void SOUND::Mark()
{
    for (NATIVE_OBJECT* effect : {static_cast<NATIVE_OBJECT*>(m_mix), static_cast<NATIVE_OBJECT*>(m_mix3d),
                                  static_cast<NATIVE_OBJECT*>(m_fader)})
        if (effect)
            effect->Mark();
    for (NATIVE_OBJECT* effect : m_effects)
        if (effect)
            effect->Mark();
}

// SOUND_CHANEL

SOUND_CHANEL::~SOUND_CHANEL()
{
    // The channel plays from the buffer, so it stops before the buffer is released.
    StopChannel();
    SOUND::ReleaseBuffer();
}

void SOUND_CHANEL::ReleaseBuffer()
{
    StopChannel();
    SOUND::ReleaseBuffer();
}

// The channel's 3D flag and its mix effect have to change together under the lock, so that no
// block is mixed with one new and the other old.
void SOUND_CHANEL::Set3D(bool on)
{
    SOUND::Set3D(on);
    SCRIPT_LOCKED locked;
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = GetPlayingChannel()) {
        channel->Set3D(on);
        channel->SetEffect(on ? static_cast<EFFECT*>(GetMix3D()) : static_cast<EFFECT*>(GetMix()), kMixSlot);
    }
}

SOUND_CHANNEL* SOUND_CHANEL::GetPlayingChannel() const
{
    if (m_handle == kNoChannel)
        return nullptr;
    SOUND_CHANNEL* channel = GetChannel(m_handle);
    return channel == &GetSpareChannel() ? nullptr : channel;
}

// The previous play ends first, so one object has at most one channel. If Play fails, the handle
// is kNoChannel.
void SOUND_CHANEL::Restart(const float position[3], const float velocity[3])
{
    StopChannel();
    m_handle = Play(position, velocity);
}

// The handle is forgotten here, unlike in a dialogue's StopLine, so later settings reach no
// channel until Restart. The leading colons pick the free function, which this method's name
// hides.
void SOUND_CHANEL::StopChannel()
{
    if (m_handle != kNoChannel)
        ::StopChannel(m_handle);
    m_handle = kNoChannel;
}
