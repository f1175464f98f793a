// DIALOG: construction, lines, the frame, the collector hooks and the
// "Dialog" table (see dialog.h). The save record is dialog_save.cpp.
#include "runtime/sound/script/dialog.h"

#include <cmath>

#include "runtime/services/game/ownerless_scene.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/objects/waiting_class.h"
#include "runtime/script/vm/mixer_lock.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/script/sound.h"
#include "runtime/sound/script/sound_scene.h"

// Script calls and the frame work here on one voice line, held as a buffer and a channel handle.
// StartLine replaces both, StopLine silences the channel but keeps both, and ReleaseLine gives
// both up, so a handle other than kNoChannel implies a buffer. The recogniser, the mix and the
// user effect outlast a line and go into the slots of the next channel. Changes to a channel are
// made under the channel lock, the mix's volume under the mixer lock. Relocate, Mark and
// DropProcess carry the arena objects through a collection.
CLASS_REGISTRATION DialogRegistration = {nullptr, DIALOG::kRegistryName, DIALOG::Create};

namespace {

DIALOG* DialogOf(NATIVE_OBJECT* self) { return static_cast<DIALOG*>(self); }

// Fails for an argument that is not text and when no channel is free. A refused or missing file
// succeeds with the result left untouched, since PlayLine then leaves no channel.
bool DialogPlaySound(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    DIALOG* dialog = DialogOf(self);
    if (!dialog->PlayLine(text->ToUtf8().get()))
        return false;
    // The handle is tested first: only a started line has one, and it then has a buffer to read
    // the rate from. The rate test keeps the division from dividing by zero.
    if (dialog->GetHandle() != kNoChannel && dialog->GetBuffer()->sampleRate != 0) {
        thread->result.Clear();
        thread->result.SetFloat(float(GetChannel(dialog->GetHandle())->GetPosition()) /
                                float(dialog->GetBuffer()->sampleRate));
    }
    return true;
}

// Script volumes count in 255ths and lose their fraction first: 127.9 becomes 127 / 255, about
// 0.498, and 255 becomes 1.0.
bool SetSoundVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float value;
    if (!effect_natives::FiniteArgument(arguments[0], value))
        return false;
    DialogOf(self)->SetVolume(std::trunc(value) / 255.0f);
    return true;
}

bool IsSoundPlaying(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const DIALOG* dialog = DialogOf(self);
    const bool playing =
        dialog->GetBuffer() && dialog->GetHandle() != kNoChannel && GetChannel(dialog->GetHandle())->IsPlaying();
    core_natives::SetResultBoolean(thread, playing);
    return true;
}

// Seconds come from the channel's position in frames: 22050 frames at 44100 a second answer 0.5.
// Without a buffer, a channel or a sample rate the answer is the integer -1, and the call still
// succeeds.
bool GetSoundTime(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const DIALOG* dialog = DialogOf(self);
    const SOUND_BUFFER* buffer = dialog->GetBuffer();
    if (!buffer || dialog->GetHandle() == kNoChannel || buffer->sampleRate == 0) {
        core_natives::SetResultInteger(thread, -1);
        return true;
    }
    const uint32_t frame = GetChannel(dialog->GetHandle())->GetPosition();
    thread->result.Clear();
    thread->result.SetFloat(float(frame) / float(buffer->sampleRate));
    return true;
}

// Answers -1 only when no buffer is held. A line that was already stopped still has its buffer, so
// stopping it again succeeds and leaves the result alone.
bool DialogStopSound(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    DIALOG* dialog = DialogOf(self);
    if (!dialog->GetBuffer())
        core_natives::SetResultInteger(thread, -1);
    else
        dialog->StopLine();
    return true;
}

bool SetUserData(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // A copy: the script's own list or text changed later leaves it as set.
    SCRIPT_VALUE& data = DialogOf(self)->UserData();
    data.Clear();
    data.AssignCopy(arguments[0]);
    return true;
}

// Copied out as it was copied in, so a script that edits the answer does not change the kept
// value.
bool GetUserData(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.AssignCopy(DialogOf(self)->UserData());
    return true;
}

bool DialogSetSoundEffect(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type == TYPE_NIL) {
        DialogOf(self)->SetUserEffect(nullptr);
        return true;
    }
    if (arguments[0].type != TYPE_OBJECT)
        return false;
    NATIVE_OBJECT* object = arguments[0].GetObject();
    // The cast below checks nothing itself, so an object of another class has to be turned away
    // here, before the mixer could run it as an effect.
    if (!IsEffect(object)) {
        SoundPrint("Object doesn't an effect");
        return false;
    }
    DialogOf(self)->SetUserEffect(static_cast<EFFECT*>(object));
    return true;
}

// Answers nil when the arena could not make the recogniser.
bool GetVowelReconizer(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    if (VOWEL_RECOGNIZER* recognizer = DialogOf(self)->GetRecognizer())
        thread->result.SetObject(recognizer);
    else
        thread->result.Reset(TYPE_NIL);
    return true;
}

using namespace native_types;

// The number after the name is the argument count; the natives that read arguments[0] are those in
// rows with a count of 1. The table is passed on as a bare pointer without a length, so the end
// row must stay last.
const NATIVE_ROW kDialogNatives[] = {
    {"_PlaySound", 1, {STR, NON, NON, NON}, NON, DialogPlaySound, "Sound. param1:sound file.", ""},
    {"_SetSoundVolume", 1, {NUM, NON, NON, NON}, NON, SetSoundVolume, "Sound. param1:sound volume.", ""},
    {"_IsSoundPlaying", 0, {NUM, NON, NON, NON}, BOO, IsSoundPlaying,
     "Sound. return true if sound is played, false else.", ""},
    {"_GetSoundTime", 0, {NUM, NON, NON, NON}, NON, GetSoundTime, "Sound. .", ""},
    {"_StopSound", 0, {NUM, NON, NON, NON}, NON, DialogStopSound, "Sound. .", ""},
    {"_SetUserData", 1, {UNK, NON, NON, NON}, UNK, SetUserData, "Dialog. param1: user data.", ""},
    {"_GetUserData", 0, {NUM, NON, NON, NON}, BOO, GetUserData, "Dialog. return user data.", ""},
    {"_SetSoundEffect", 1, {OBJ, NON, NON, NON}, NON, DialogSetSoundEffect, "Dialog. .", ""},
    {"_GetVowelReconizer", 0, {OBJ, NON, NON, NON}, OBJ, GetVowelReconizer, "Dialog. .", "VowelRecognizer"},
    NATIVE_ROW_END,
};

// A descriptor bound to an arena object of the dialogue, or the class's
// name alone when the arena could not make the object (its place in the
// list stays).
void AddPartDescriptor(NATIVE_OBJECT* object, NATIVE_FUNCTION_ARRAY& natives, const NATIVE_ROW* table,
                       const char* className)
{
    if (object)
        AddBoundDescriptor(object, natives, table, className);
    else
        natives.push_back(&WaitingClassDescriptor(className));
}

} // namespace

DIALOG::DIALOG() : DIALOG(OwnerlessScene()) {}

DIALOG::DIALOG(SCRIPTABLE* ownerScene) : m_owner(ownerScene)
{
    // The dialogue is a root from here on: what it made is marked and
    // rebased while it makes the rest.
    m_recognizer = VOWEL_RECOGNIZER::New();
    m_mix = MIX::New();
    if (m_mix)
        m_mix->group = kDialogGroup;
}

// The channel has to stop first: its slots hold the recogniser and the mix, which this root no
// longer keeps alive once it is gone.
DIALOG::~DIALOG()
{
    ReleaseLine();
    m_userData.Clear();
}

NATIVE_OBJECT* DIALOG::Create() { return new DIALOG(); }
CLASS_REGISTRATION* DIALOG::Registration() { return &DialogRegistration; }
const NATIVE_ROW* DIALOG::NativeTable() { return kDialogNatives; }

SCRIPTABLE* DIALOG::TablesOwner() const { return m_owner; }

// Whether the list was empty is noted before anything is added, because the first table added
// would change the answer, and it is needed again at the end.
void DIALOG::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // Empty only for the list of this object's own script.
    const bool ownList = natives.empty();
    if (ownList)
        SCRIPTABLE::RegisterNatives(natives);
    if (m_owner)
        m_owner->RegisterNatives(natives);
    AddBoundDescriptor(this, natives, kDialogNatives, kClassName);
    AddPartDescriptor(m_recognizer, natives, VOWEL_RECOGNIZER::NativeTable(), VOWEL_RECOGNIZER::kClassName);
    AddPartDescriptor(m_mix, natives, MIX::Descriptor().table, MIX::kClassName);
    // Only a playable scene's table makes the list one that the dynamic
    // classes close.
    if (ownList)
        if (auto* scene = dynamic_cast<SOUND_SCENE*>(m_owner))
            scene->AppendSceneClasses(natives);
}

SCRIPT* DIALOG::LoadScript(const STRING& name) { return EDITOR_LINK::Get()->LoadScriptSource(name, m_process); }

// Scripts run before the window moves, so they ask about the vowel where the previous frame left
// it. A line started by a script this frame has its counters reset first and then moved on by this
// frame's time.
void DIALOG::UpdateFrame()
{
    if (!m_process || !(m_process->flags & PROCESS_ID::kAlive) || m_process->HasEnded())
        return;
    // Started after the early return, so each start is paired with the stop below.
    m_profiler.Start();
    SCRIPTABLE::UpdateFrame();
    if (m_recognizer)  // read after the scripts: a collection may have moved it
        m_recognizer->Advance(GetGlobalFrameTime());
    m_profiler.Stop();
}

// The object itself lives on for a while, but its sound ends now. The destructor releases the line
// again, which does nothing once handle and buffer are cleared.
void DIALOG::DeleteLater()
{
    SCRIPTABLE::DeleteLater();
    ReleaseLine();
}

// A stale handle leads to the spare channel. Turning that into null keeps callers from changing a
// channel that is not the line's.
SOUND_CHANNEL* DIALOG::GetLineChannel() const
{
    if (m_handle == kNoChannel)
        return nullptr;
    SOUND_CHANNEL* channel = GetChannel(m_handle);
    return channel == &GetSpareChannel() ? nullptr : channel;
}

// The old line goes even when the new name is refused; the dialogue is then silent and the answer
// is still true. False means only that no channel was free, and in that case the recogniser's
// counters are not restarted.
bool DIALOG::StartLine(const char* name, bool fromSave, const RESUME* resume)
{
    char path[SOUND_BUFFER::kMaxName + 1];
    const bool named = SoundPathOrSay(name, fromSave, path);
    ReleaseLine();
    m_buffer = named ? GetSoundBuffer(path) : nullptr;
    CHANNEL_SETUP setup;
    setup.effects[kRecognizerSlot] = m_recognizer;
    setup.effects[kUserEffectSlot] = m_userEffect;
    setup.effects[kMixSlot] = m_mix;
    // No channel's effects run while the lock is held: the new channel and
    // the counters' restart reach the mixer together.
    CHANNEL_LOCKED hold;
    if (m_buffer) {
        // The second argument is the loop flag: a voice line plays once.
        m_handle = StartChannel(m_buffer, false, &setup);
        if (m_handle == kNoChannel)
            return false;  // the buffer stays, without a channel
        if (resume) {
            SOUND_CHANNEL* channel = GetChannel(m_handle);
            if (resume->playing) {
                channel->SetPosition(resume->position);
                channel->SetPaused(resume->paused);
            } else {
                // A line saved as stopped is started and stopped under the one lock, so nothing of
                // it is heard, yet it keeps its handle like a line stopped by a script.
                StopChannel(m_handle);
            }
        }
    }
    if (m_recognizer)
        m_recognizer->ResetCounters();
    return true;
}

void DIALOG::StopLine()
{
    if (m_handle != kNoChannel)
        StopChannel(m_handle);
}

// The channel stops before the buffer it plays from is released. Clearing both members makes a
// second call harmless.
void DIALOG::ReleaseLine()
{
    StopLine();
    m_handle = kNoChannel;
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
}

// The member serves the lines to come, the slot change the line now playing.
void DIALOG::SetUserEffect(EFFECT* effect)
{
    m_userEffect = effect;
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = GetLineChannel())
        channel->SetEffect(effect, kUserEffectSlot);
}

// The mix is shared by successive lines, so a volume set between lines holds for the next one.
void DIALOG::SetVolume(float volume)
{
    if (!m_mix)
        return;
    MIXER_LOCKED mixer;
    m_mix->volume = volume;
}

// Arena pointers must be written back after a move, so this list is kept apart from ForEachPart,
// which passes copies. A new arena member has to be added to both.
void DIALOG::Relocate(const RELOCATION_TABLE& table)
{
    RelocateRoots(table);
    m_recognizer = table.Rebase(m_recognizer);
    m_mix = table.Rebase(m_mix);
    m_userEffect = table.Rebase(m_userEffect);
    m_userData.Relocate(table);
}

template <class VISIT>
void DIALOG::ForEachPart(VISIT&& visit) const
{
    for (NATIVE_OBJECT* part : {static_cast<NATIVE_OBJECT*>(m_recognizer), static_cast<NATIVE_OBJECT*>(m_mix),
                                static_cast<NATIVE_OBJECT*>(m_userEffect)})
        if (part)
            visit(part);
}

void DIALOG::Mark()
{
    MarkRoots();
    ForEachPart([](NATIVE_OBJECT* part) { part->Mark(); });
    m_userData.Mark();
}

void DIALOG::DropProcess(PROCESS_ID* process)
{
    DropProcessRefs(process);
    ForEachPart([&](NATIVE_OBJECT* part) { part->DropProcess(process); });
    m_userData.DropProcess(process);
}
