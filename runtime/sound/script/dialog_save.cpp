// DIALOG's save record: 'SUPE' and the scripted object's record; 'DAT_',
// the recogniser and the mix (object references), the user data value,
// then 'YSOU' with the line's name inside the sound folder, whether its
// channel plays and, only then, whether it is paused and its position in
// whole frames, or 'NSOU' without a line; 'END_'. The user effect is not
// saved.
//
// What always holds: a load fails at the first failed read or unknown tag
// and keeps what it read before; the recogniser and the mix must be of
// their own classes; a saved name passes the one path rule before its
// file is opened; a loaded line's channel takes its position and pause
// state (or stops) before the mixer sees it, and a line that found no
// free channel keeps its buffer without one.
#include "runtime/base/files/io.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/script/dialog.h"
#include "runtime/sound/script/sound.h"

namespace {

constexpr uint32_t kTagLine = MakeTag('Y', 'S', 'O', 'U');
constexpr uint32_t kTagNoLine = MakeTag('N', 'S', 'O', 'U');
// A saved name with its terminating zero.
constexpr uint32_t kNameBytes = 260;

} // namespace

bool DIALOG::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSuper);
    good = SCRIPTABLE::Save(io, saved) && good;
    good = io.WriteULong(kTagData) && good;
    good = SaveObject(m_recognizer, &io, saved) && good;
    good = SaveObject(m_mix, &io, saved) && good;
    good = m_userData.Save(io, saved) && good;
    if (m_buffer) {
        good = io.WriteULong(kTagLine) && good;
        good = io.WriteString(SoundNameInFolder(m_buffer)) && good;
        // A line without a channel (all were busy) is saved as not playing.
        const SOUND_CHANNEL* channel = m_handle != kNoChannel ? GetChannel(m_handle) : nullptr;
        const bool playing = channel && channel->IsPlaying();
        good = io.WriteBool(playing) && good;
        if (playing) {
            good = io.WriteBool(channel->IsPaused()) && good;
            good = io.WriteLong(int32_t(channel->GetPosition())) && good;
        }
    } else {
        good = io.WriteULong(kTagNoLine) && good;
    }
    return io.WriteULong(kTagEnd) && good;
}

bool DIALOG::LoadData(IO& io, VM_THREAD* thread)
{
    // Each part is held by the dialogue (a root) as soon as it is read.
    NATIVE_OBJECT* recognizer = LoadObject(&io, thread);
    if (!recognizer || recognizer->GetClassRegistration() != &VowelRecognizerRegistration)
        return false;
    m_recognizer = static_cast<VOWEL_RECOGNIZER*>(recognizer);
    NATIVE_OBJECT* mix = LoadObject(&io, thread);
    if (!mix || mix->GetClassRegistration() != &MixRegistration)
        return false;
    m_mix = static_cast<MIX*>(mix);
    m_userData.Clear();
    uint32_t tag;
    if (!m_userData.Load(io, thread) || !io.ReadULong(tag))
        return false;
    if (tag == kTagNoLine)
        return true;
    if (tag != kTagLine)
        return false;
    char name[kNameBytes];
    RESUME resume;
    int32_t position = 0;
    if (!io.ReadString(name, kNameBytes) || !io.ReadBool(resume.playing))
        return false;
    if (resume.playing && (!io.ReadBool(resume.paused) || !io.ReadLong(position)))
        return false;
    resume.position = uint32_t(position);
    StartLine(name, true, &resume);  // all channels busy: the buffer is kept without one
    return true;
}

NATIVE_OBJECT* DIALOG::Load(IO& io, VM_THREAD* thread)
{
    return LoadParts(io, thread, kTagSuper, [this](IO& in, VM_THREAD* reader) { return LoadData(in, reader); });
}
