// Object-graph saving: the per-save header, the object and process
// references (written in full the first time a save meets them, by id or
// number afterwards) and the remap tables that turn the ids and numbers of
// a save into those of the objects and handles made while reading it.
//
// Stream layout (tags are u32, so 'END_' is stored as the bytes "_DNE"):
//   header, before the first reference of a save:
//     'MMAL' next-object-id-high next-object-id-low 'PIAL' next-process-number
//   object:  'O_DA' id-high id-low class-text data 'END_'  |  'O_ID' id-high id-low 'END_'
//   process: 'O_DA' number owner-name owner-record 'END_'  |  'O_ID' number 'END_'
//
// What always holds:
// - an object or handle is appended to the saved-objects list before its
//   data is written, so every reference back to it from inside its data
//   is short, and a cyclic graph is written once per node;
// - the remap entry of an object or handle is appended before its data is
//   read, so those short references resolve while reading;
// - objects are remembered by id, never by address (a collection during
//   a load may move them), and the object being read is a root of the
//   loading thread;
// - an object whose data is still being read is never handed to a full
//   form again (a hostile stream could name it twice): that load fails;
// - only objects of the arena are read in full: a full form whose class
//   makes its objects elsewhere (game objects) fails, and the object made
//   for it is deleted (queued for deletion when scripted);
// - a process load that fails leaves no handle that values may still
//   reach: its owner is queued for deletion, or the handle's references
//   are dropped everywhere before the handle is deleted.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "runtime/base/files/data_name.h"
#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/saves/save_failure.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr uint32_t kTagArena = MakeTag('M', 'M', 'A', 'L');
constexpr uint32_t kTagProcesses = MakeTag('P', 'I', 'A', 'L');
constexpr uint32_t kTagFull = MakeTag('O', '_', 'D', 'A');
constexpr uint32_t kTagShort = MakeTag('O', '_', 'I', 'D');
// A class text is read into this many bytes, its NUL included.
constexpr uint32_t kClassTextSize = 128;
// Ids with this bit in their high word (objects outside the arena) and
// numbers with it are always written short.
constexpr uint32_t kShortOnlyBit = 0x80000000u;
// Deepest nesting of full forms (an object's data holding an object that
// holds an object ...): a deeper save fails rather than exhaust the stack,
// and so does a deeper load (values nested deeper do not load either).
constexpr uint32_t kMaxReferenceDepth = 256;
constexpr const char* kScriptedClassText = "ScriptableObject";
constexpr const char* kTooDeep = "references nested too deep";
constexpr const char* kEventClassText = "_Event_";

// The remap tables: old id (number) to new, the first entry of an old id
// kept, and the count of entries made (a stream may name one old id twice).
template <typename KEY>
struct REMAP_TABLE {
    std::unordered_map<KEY, KEY> entries;
    size_t count = 0;

    void Add(KEY oldKey, KEY newKey)
    {
        entries.emplace(oldKey, newKey);
        ++count;
    }
    bool Find(KEY oldKey, KEY& newKey) const
    {
        const auto found = entries.find(oldKey);
        if (found == entries.end())
            return false;
        newKey = found->second;
        return true;
    }
    void Clear()
    {
        std::unordered_map<KEY, KEY>().swap(entries);
        count = 0;
    }
};

REMAP_TABLE<uint64_t> g_objectRemap;
REMAP_TABLE<uint32_t> g_processRemap;
// Ids of the objects whose data is being read on this thread, innermost
// last.
thread_local std::vector<uint64_t> g_loading;
SCRIPT_SOURCE_LOADER g_sourceLoader = nullptr;
thread_local uint32_t t_depth = 0;
bool t_writingSaveFile = false;
// The handles whose owner and globals are being read, innermost last.
thread_local std::vector<PROCESS_ID*> g_ownersBeingRead;

// One level of nested references for as long as it lives; Enter is false
// past the deepest level.
class NESTING {
public:
    bool Enter()
    {
        if (t_depth >= kMaxReferenceDepth)
            return false;
        ++t_depth;
        m_entered = true;
        return true;
    }
    ~NESTING()
    {
        if (m_entered)
            --t_depth;
    }

private:
    bool m_entered = false;
};

uint64_t MakeId(uint32_t high, uint32_t low) { return (uint64_t(high) << 32) | low; }

bool WriteHeader(IO& io)
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    const uint64_t nextId = manager ? manager->GetNextId() : 0;
    bool good = io.WriteULong(kTagArena);
    good = io.WriteLong(int32_t(uint32_t(nextId >> 32))) && good;
    good = io.WriteLong(int32_t(uint32_t(nextId))) && good;
    good = io.WriteULong(kTagProcesses) && good;
    return io.WriteULong(GetNextProcessNumber()) && good;
}

// The header fields after 'MMAL' or 'PIAL': skipped, and the table they
// belong to starts again.
bool SkipArenaHeader(IO& io)
{
    uint32_t high, low;
    if (!io.ReadULong(high) || !io.ReadULong(low))
        return false;
    SCRIPT_LOCKED locked;
    g_objectRemap.Clear();
    return true;
}

bool SkipProcessHeader(IO& io)
{
    uint32_t next;
    if (!io.ReadULong(next))
        return false;
    SCRIPT_LOCKED locked;
    g_processRemap.Clear();
    return true;
}

bool FindObjectRemap(uint64_t oldId, uint64_t& newId)
{
    SCRIPT_LOCKED locked;
    return g_objectRemap.Find(oldId, newId);
}

bool FindProcessRemap(uint32_t oldNumber, uint32_t& newNumber)
{
    SCRIPT_LOCKED locked;
    return g_processRemap.Find(oldNumber, newNumber);
}

// A process that saves name by reference only (the game engine's, bit 31
// of its number) is never in a save's remap table: it is the live one of
// that number, else the live one marked so (a new run numbers it anew).
PROCESS_ID* FindShortOnlyProcess(uint32_t number)
{
    if (PROCESS_ID* exact = FindProcess(number))
        return exact;
    SCRIPT_LOCKED locked;
    for (PROCESS_ID* process : ProcessList())
        if (process->number & kShortOnlyBit)
            return process;
    return nullptr;
}

void RemapObject(uint64_t oldId, uint64_t newId)
{
    SCRIPT_LOCKED locked;
    const auto found = g_objectRemap.entries.find(oldId);
    if (found != g_objectRemap.entries.end())
        found->second = newId;
}

bool IsBeingLoaded(uint64_t id) { return std::find(g_loading.begin(), g_loading.end(), id) != g_loading.end(); }

// Marks an object as being read from its remap entry until its data is
// read (or the load failed).
class LOADING {
public:
    bool Begin(uint64_t oldId, NATIVE_OBJECT* object)
    {
        SCRIPT_LOCKED locked;
        if (IsBeingLoaded(object->GetId()))
            return false;
        g_objectRemap.Add(oldId, object->GetId());
        g_loading.push_back(object->GetId());
        m_begun = true;
        return true;
    }
    ~LOADING()
    {
        if (!m_begun)
            return;
        SCRIPT_LOCKED locked;
        g_loading.pop_back();
    }

private:
    bool m_begun = false;
};

// When no object could be made for a full form (no registration of that
// name, a full arena), a live object with the old id takes its place, but
// only one of the class the stream names: reading the data of another
// class into it would misread the stream.
NATIVE_OBJECT* LiveObjectFor(uint64_t oldId, const char* classText)
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    NATIVE_OBJECT* live = manager ? manager->FindObject(oldId) : nullptr;
    if (!live || live->IsScripted())
        return nullptr;
    if (std::strcmp(classText, kEventClassText) == 0)
        return live->GetClassRegistration() == &EventObjectRegistration ? live : nullptr;
    const CLASS_REGISTRATION* registration = live->GetClassRegistration();
    return registration && registration->name && std::strcmp(registration->name, classText) == 0 ? live : nullptr;
}

struct SCRIPTED_PLACE {
    uint64_t oldId;
    LOADING* loading;
};

// The instance a saved "ScriptableObject" is read into, once its field
// count is known.
SCRIPTABLE_OBJECT* PlaceScriptableObject(uint16_t fieldCount, void* context)
{
    auto& place = *static_cast<SCRIPTED_PLACE*>(context);
    SCRIPTABLE_OBJECT* object = NewScriptableObjectSized((uint32_t(fieldCount) + 5) * kValueLogicalSize);
    if (!object) {
        MEMORY_MANAGER* manager = GetMemoryManager();
        SCRIPTABLE_OBJECT* live = AsScriptableObject(manager ? manager->FindObject(place.oldId) : nullptr);
        if (live && live->GetFieldCount() == fieldCount)
            object = live;
    }
    if (!object || !place.loading->Begin(place.oldId, object))
        return nullptr;
    return object;
}

// The object of a full form after its id and class text: made, remapped
// and read into `loaded`, which stays null when nothing could be made (the
// caller goes on reading); false when the load must stop.
bool LoadFullObject(IO& io, VM_THREAD* thread, uint64_t oldId, const char* classText, NATIVE_OBJECT*& loaded)
{
    loaded = nullptr;
    LOADING loading;
    if (std::strcmp(classText, kScriptedClassText) == 0) {
        uint32_t storedSize;
        if (!io.ReadULong(storedSize))
            return false;
        SCRIPTED_PLACE place{oldId, &loading};
        loaded = SCRIPTABLE_OBJECT::LoadNew(io, thread, storedSize, PlaceScriptableObject, &place);
        return loaded != nullptr;
    }
    NATIVE_OBJECT* made = nullptr;
    if (std::strcmp(classText, kEventClassText) == 0) {
        FIRST_REFERENCE_DATA key;
        if (!key.value.Load(io, thread))
            return false;
        made = FindOrCreateEventObject(key.value, thread);
    } else {
        const CLASS_REGISTRATION* registration = FindClassRegistration(classText);
        if (registration && registration->create)
            made = registration->create();
    }
    // Only arena objects are written in full: a registration that makes an
    // object outside the arena (a game object) is not what the stream
    // saved, and the object goes again before anything reads into it.
    if (made && (made->GetIdHigh() & kShortOnlyBit)) {
        if (SCRIPTABLE* scripted = ScriptableOwner(made))
            scripted->DeleteLater();
        else
            delete made;
        return false;
    }
    if (!made)
        made = LiveObjectFor(oldId, classText);
    if (!made)
        return true;
    if (!loading.Begin(oldId, made))
        return false;
    const uint64_t madeId = made->GetId();
    loaded = made->Load(io, thread);
    // A class may answer a live object in place of the one made (a pad
    // re-binds to the game's pad of its controller): later references to
    // the saved object mean the one answered.
    if (loaded && loaded->GetId() != madeId)
        RemapObject(oldId, loaded->GetId());
    return loaded != nullptr;
}

// A handle whose load failed: its owner (a scripted game object) is queued
// for deletion and reset, which ends the handle; a handle without such an
// owner loses every reference to it at once and is deleted.
void DiscardLoadedProcess(PROCESS_ID* process)
{
    SCRIPTABLE* owner = ScriptableOwner(process->GetOwner());
    if (owner) {
        owner->m_process = process;  // made for this handle, whatever its data said
        // Reset first: queuing may delete at once (a scene its load listed
        // leaves the game engine's list, which deletes it).
        owner->Reset();
        owner->DeleteLater();
        return;
    }
    if (MEMORY_MANAGER* manager = GetMemoryManager())
        manager->DropProcess(process);
    delete process;
}

// The name a full process reference holds: the script its owner runs,
// which a load loads again (the owner's own name comes back with its data).
const STRING& ScriptNameOf(const PROCESS_ID& process)
{
    SCRIPTABLE* owner = process.HasEnded() ? nullptr : ScriptableOwner(process.GetOwner());
    return owner ? owner->GetScriptName() : process.GetName();
}

// What a member saved without its scene is, for the message of the
// refused save.
std::string OwnerWithoutItsTables(const PROCESS_ID& process)
{
    const auto script = ScriptNameOf(process).ToUtf8();
    return std::string(process.GetClassName()) + " \"" + script.get() +
           "\" without its scene, whose natives its script uses: save the scene";
}

// What a process whose owner could not be saved is, for the message of
// the failed save: a compiled program without code never compiled.
std::string OwnerFailure(const PROCESS_ID& process)
{
    const auto script = ScriptNameOf(process).ToUtf8();
    std::string what = std::string(process.GetClassName()) + " \"" + script.get() + "\"";
    if (dynamic_cast<const COMPILED*>(process.program) && !process.program->GetVM())
        return what + ", whose script did not compile";
    return what + ", which could not be saved";
}

}  // namespace

void SetScriptSourceLoader(SCRIPT_SOURCE_LOADER loader) { g_sourceLoader = loader; }

void SetWritingSaveFile(bool on) { t_writingSaveFile = on; }

PROCESS_ID* EnclosingLoadedProcess()
{
    const size_t count = g_ownersBeingRead.size();
    return count >= 2 ? g_ownersBeingRead[count - 2] : nullptr;
}

size_t GetObjectRemapCount()
{
    SCRIPT_LOCKED locked;
    return g_objectRemap.count;
}

size_t GetProcessRemapCount()
{
    SCRIPT_LOCKED locked;
    return g_processRemap.count;
}

void ClearRemapTables()
{
    SCRIPT_LOCKED locked;
    g_objectRemap.Clear();
    g_processRemap.Clear();
}

bool SaveObject(NATIVE_OBJECT* object, IO* io, FIRST_REFERENCE_LIST* saved)
{
    if (!object || !io || !saved)
        return false;
    bool good = true;
    if (saved->GetList().Count() == 0)
        good = WriteHeader(*io);
    if (saved->HoldsObject(object) || (object->GetIdHigh() & kShortOnlyBit)) {
        good = io->WriteULong(kTagShort) && good;
        good = io->WriteULong(object->GetIdHigh()) && good;
        good = io->WriteULong(object->GetIdLow()) && good;
        return io->WriteULong(kTagEnd) && good;
    }
    NESTING nesting;
    if (!nesting.Enter()) {
        NoteSaveFailure(kTooDeep);
        return false;
    }
    EVENT_OBJECT* event = nullptr;
    const char* classText = nullptr;
    if (object->IsScripted()) {
        classText = kScriptedClassText;
    } else if (std::strcmp(object->GetClassName(), kEventClassText) == 0 &&
               (event = dynamic_cast<EVENT_OBJECT*>(object)) != nullptr) {
        classText = kEventClassText;
    } else {
        const CLASS_REGISTRATION* registration = object->GetClassRegistration();
        if (!registration || !registration->name) {
            // Nothing could read it back.
            NoteSaveFailure(std::string("an object of the class \"") + object->GetClassName() + "\", which no save holds");
            return false;
        }
        classText = registration->name;
    }
    good = io->WriteULong(kTagFull) && good;
    good = io->WriteULong(object->GetIdHigh()) && good;
    good = io->WriteULong(object->GetIdLow()) && good;
    good = io->WriteString(classText) && good;
    saved->AddObject(object);
    if (classText == kScriptedClassText) {
        good = io->WriteULong(object->GetSize()) && good;
        good = object->Save(*io, saved) && good;
    } else if (event) {
        good = event->GetKey().Save(*io, saved) && good;
    } else {
        good = object->Save(*io, saved) && good;
    }
    return io->WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* LoadObject(IO* io, VM_THREAD* thread)
{
    NESTING nesting;
    if (!io || !nesting.Enter())
        return nullptr;
    NATIVE_OBJECT* result = nullptr;
    LOCAL_ROOT root(thread, &result);
    bool failed = false;
    for (;;) {
        uint32_t tag;
        if (!io->ReadULong(tag))
            return nullptr;
        switch (tag) {
        case kTagEnd:
            return failed ? nullptr : result;
        case kTagArena:
            if (!SkipArenaHeader(*io))
                return nullptr;
            break;
        case kTagProcesses:
            if (!SkipProcessHeader(*io))
                return nullptr;
            break;
        case kTagShort: {
            uint32_t high, low;
            uint64_t newId;
            if (!io->ReadULong(high) || !io->ReadULong(low) || !FindObjectRemap(MakeId(high, low), newId))
                return nullptr;
            MEMORY_MANAGER* manager = GetMemoryManager();
            result = manager ? manager->FindObject(newId) : nullptr;
            break;
        }
        case kTagFull: {
            uint32_t high, low;
            char classText[kClassTextSize];
            if (!io->ReadULong(high) || !io->ReadULong(low) || !io->ReadString(classText, sizeof classText))
                return nullptr;
            NATIVE_OBJECT* loaded = nullptr;
            if (!LoadFullObject(*io, thread, MakeId(high, low), classText, loaded))
                return nullptr;
            if (loaded)
                result = loaded;
            else
                failed = true;  // nothing to read the data into; the tags go on
            break;
        }
        default:
            return nullptr;
        }
    }
}

bool SaveProcessID(PROCESS_ID* process, IO* io, FIRST_REFERENCE_LIST* saved)
{
    // A value may hold a handle that is gone; only listed ones are read.
    if (!process || !io || !saved || !IsListedProcess(process)) {
        if (process && !IsListedProcess(process))
            NoteSaveFailure("a process that has ended");
        return false;
    }
    bool good = true;
    if (saved->GetList().Count() == 0)
        good = WriteHeader(*io);
    if (saved->HoldsProcess(process) || (process->number & kShortOnlyBit)) {
        good = io->WriteULong(kTagShort) && good;
        good = io->WriteULong(process->number) && good;
        return io->WriteULong(kTagEnd) && good;
    }
    NESTING nesting;
    if (!process->program || !process->program->owner) {
        NoteSaveFailure("a process without a program");
        return false;
    }
    if (t_writingSaveFile)
        if (SCRIPTABLE* owner = ScriptableOwner(process->program->owner))
            if (SCRIPTABLE* tables = owner->TablesOwner())
                if (!tables->GetProcess() || !saved->HoldsProcess(tables->GetProcess())) {
                    NoteSaveFailure(OwnerWithoutItsTables(*process));
                    return false;
                }
    if (!nesting.Enter()) {
        NoteSaveFailure(kTooDeep);
        return false;
    }
    good = io->WriteULong(kTagFull) && good;
    good = io->WriteULong(process->number) && good;
    good = ScriptNameOf(*process).Save(*io) && good;
    saved->AddProcess(process);
    const bool ownerSaved = process->program->SaveOwner(*io, saved);
    if (!ownerSaved)
        NoteSaveFailure(OwnerFailure(*process));
    good = ownerSaved && good;
    return io->WriteULong(kTagEnd) && good;
}

PROCESS_ID* LoadProcessID(IO* io, VM_THREAD* thread)
{
    NESTING nesting;
    if (!io || !nesting.Enter())
        return nullptr;
    PROCESS_ID* result = nullptr;
    PROCESS_ID* made = nullptr;  // the handle this reference creates
    bool good = true;
    while (good) {
        uint32_t tag;
        if (!io->ReadULong(tag)) {
            good = false;
            break;
        }
        if (tag == kTagEnd)
            break;
        switch (tag) {
        case kTagProcesses:
            good = SkipProcessHeader(*io);
            break;
        case kTagArena:
            good = SkipArenaHeader(*io);
            break;
        case kTagFull: {
            uint32_t oldNumber;
            // One reference makes one handle.
            if (made || !io->ReadULong(oldNumber)) {
                good = false;
                break;
            }
            made = NewProcessID(nullptr);
            made->flags |= PROCESS_ID::kLoaded;
            {
                SCRIPT_LOCKED locked;
                g_processRemap.Add(oldNumber, made->number);
            }
            STRING name;
            if (!name.Load(*io) || !g_sourceLoader) {
                good = false;
                break;
            }
            if (!IsDataName(name)) {
                // Said as skins and sounds say theirs; the owner that
                // asked for the process names what it was.
                NoteSaveFailure("the script name \"" + ShownName(name.ToUtf8().get()) +
                                "\" is not a name inside the data folder");
                good = false;
                break;
            }
            SCRIPT* program = g_sourceLoader(name, made);
            if (!program) {
                good = false;
                break;
            }
            made->program = program;
            program->process = made;
            g_ownersBeingRead.push_back(made);
            good = program->LoadOwner(*io, thread);
            g_ownersBeingRead.pop_back();
            // The owner's own data names its process: it must be this one,
            // or deleting the owner would end another process.
            if (SCRIPTABLE* owner = ScriptableOwner(program->owner)) {
                owner->SetScriptName(name);
                if (!owner->m_process)
                    owner->m_process = made;
                good = good && owner->m_process == made;
            }
            result = made;
            break;
        }
        case kTagShort: {
            uint32_t oldNumber, newNumber;
            good = io->ReadULong(oldNumber);
            if (good && FindProcessRemap(oldNumber, newNumber))
                result = FindProcess(newNumber);
            else if (good && (oldNumber & kShortOnlyBit))
                result = FindShortOnlyProcess(oldNumber);
            else
                result = nullptr;
            good = good && result;
            break;
        }
        default:
            good = false;
            break;
        }
    }
    if (good)
        return result;
    if (made)
        DiscardLoadedProcess(made);
    return nullptr;
}
