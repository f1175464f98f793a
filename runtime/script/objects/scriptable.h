// SCRIPTABLE: the base of every game object that runs a script process of
// its own (the game engine, levels, characters, interactive objects,
// scenes, interfaces, dialogues, sound effects). It holds the link to its
// script through its PROCESS_ID, its name and time ratio, the functions its
// script asks to be called every frame, once at the next frame, at the end
// or when a timer runs out, its plug-ins and its profiler.
//
// What always holds: a scriptable object lives on the heap and is a
// collector root; it is never deleted while a script may run on it
// (DeleteLater queues it, FlushDeletedObjects deletes it between frames);
// the on-frame function list, the on-frame parameter list and the on-frame
// entry table always have the same length; the collector marks, rebases and
// drops every value the object holds (the on-end and on-frame functions,
// the three lists, every timer's function and parameter and the on-change
// value); everything here runs on the main thread, and the fields the
// collector reads are changed with the script lock held.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_plugin.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/profiler.h"

class SCRIPT;
struct NATIVE_ROW;

struct SCRIPT_TIMER {
    uint8_t active = 0;
    uint32_t id = 0;  // saved and loaded, not otherwise used
    uint8_t fireCount = 0;
    float remaining = 0.0f;
    float period = 0.0f;
    SCRIPT_VALUE parameter;
    SCRIPT_VALUE function;
};

struct ON_FRAME_ENTRY {
    static constexpr uint32_t kPaused = 1u << 0;
    static constexpr uint32_t kRemovalPending = 1u << 1;
    uint32_t id = 0;
    uint32_t flags = 0;
};

// Save-stream tags of a scriptable object and its timers.
constexpr uint32_t kTagProcessRef = MakeTag('P', '_', 'I', 'D');
constexpr uint32_t kTagScriptableData = MakeTag('D', 'A', 'T', 'A');
constexpr uint32_t kTagScriptableFlags = MakeTag('D', 'A', 'T', '2');
constexpr uint32_t kTagTimer = MakeTag('T', 'D', 'A', 'T');

class SCRIPTABLE : public NATIVE_OBJECT, public FIRST_REFERENCE {
public:
    SCRIPTABLE();
    ~SCRIPTABLE() override;

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    uint32_t GetSize() const override { return 4; }
    void Describe(STRING& out) override {}
    bool IsScripted() const override { return true; }
    // One override serves both bases: the collector reaches the object as a
    // root, values reach it as an object.
    void Relocate(const RELOCATION_TABLE& table) override { RelocateRoots(table); }
    void Mark() override { MarkRoots(); }
    void DropProcess(PROCESS_ID* process) override { DropProcessRefs(process); }
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    // A subclass's record: parts up to 'END_', the scripted base's (its
    // `superTag`, read by SCRIPTABLE::Load) and the class's own ('DAT_', read
    // by loadData(io, thread)); null when a part fails or another tag comes.
    template <class STREAM, class LOAD_DATA>
    NATIVE_OBJECT* LoadParts(STREAM& io, VM_THREAD* thread, uint32_t superTag, LOAD_DATA loadData)
    {
        for (;;) {
            uint32_t tag;
            if (!io.ReadULong(tag))
                return nullptr;
            if (tag == kTagEnd)
                return this;
            bool read = false;
            if (tag == superTag)
                read = SCRIPTABLE::Load(io, thread) != nullptr;
            else if (tag == kTagData)
                read = loadData(io, thread);
            if (!read)
                return nullptr;
        }
    }

    virtual void DeleteLater();
    virtual void DumpProfile(IO* io);
    virtual void ResetProfile();
    virtual void UpdateFrame();
    virtual void End();
    // Subclasses load the script named like the object.
    virtual SCRIPT* LoadScript(const STRING& name) = 0;
    virtual void Reset();
    virtual void SetTimeRatio(float ratio) { m_timeRatio = ratio; }
    virtual STRING& GetName() { return m_name; }
    // The name of the script the object runs, which a save writes in its
    // process reference so that a load finds the script again: a scene is
    // named apart from its script. The object's name when it runs none.
    const STRING& GetScriptName() const { return m_scriptName.GetLength() ? m_scriptName : m_name; }
    void SetScriptName(const STRING& name) { m_scriptName.Assign(name); }
    virtual float GetFrameTime();
    virtual float GetTimeRatio() { return m_timeRatio; }
    // The object whose native tables this object's script uses beside its
    // own (a member's scene), which a load must have made before it; null
    // when the script uses only tables every load has.
    virtual SCRIPTABLE* TablesOwner() const { return nullptr; }

    SCRIPT* AttachScript();
    SCRIPT* LoadScriptFile(const char* path, SCRIPT::PRINT_CALLBACK print);
    SCRIPT* Restart(const STRING& name);
    void Print(const char* text);

    // Mark and Relocate never recurse: a value that leads back to this
    // object while it is being walked stops at the walk guard.
    void RelocateRoots(const RELOCATION_TABLE& table);
    void MarkRoots();
    void DropProcessRefs(PROCESS_ID* process);

    PROCESS_ID* GetProcess() const { return m_process; }
    // The process's program, or null.
    SCRIPT* GetScript() const;
    bool IsInInitialisation() const { return m_inInitialisation != 0; }
    bool HasEnded() const { return m_ended != 0; }

    // The timer of a script-supplied id, or null when the id is outside the
    // timer table.
    SCRIPT_TIMER* GetTimer(int32_t id);
    // Appends an on-frame function with the next id; answers the id.
    uint32_t AddOnFrameFunction(const SCRIPT_VALUE& function);
    // Removes the function, the parameter and the entry at one index.
    void RemoveOnFrameAt(uint32_t index);
    // Removes at once in schedule mode 0, else flags paused and pending.
    void RemoveOrFlagOnFrameAt(uint32_t index);
    void RemoveAllOnFrameFunctions();

    // The fields the "Scriptable" natives and the game engine work on.
    PROCESS_ID* m_process = nullptr;
    float m_timeRatio = 1.0f;
    STRING m_name;
    STRING m_scriptName;
    SCRIPT_VALUE m_onEnd;
    SCRIPT_VALUE m_onFrame;
    LIST m_onFrameFunctions;
    LIST m_nextFunctions;
    LIST m_onFrameParameters;
    PROFILER m_profiler;
    std::vector<SCRIPT_TIMER*> m_timers;
    PLUGIN_TABLE m_plugins;
    std::vector<ON_FRAME_ENTRY> m_onFrameEntries;
    uint8_t m_inInitialisation = 1;
    uint8_t m_ended = 0;
    uint8_t m_inUpdate = 0;
    uint32_t m_nextOnFrameId = 0;

private:
    // Guards the three root walks against values that lead back here; a
    // flag of its own, so subclasses keep the object's walk bit for theirs.
    uint8_t m_inRootWalk = 0;

    void ReleaseFrameValues();
    // Registers this object's natives into a program just loaded for it.
    // A compiled program whose code does not fit them (program_verifier.h)
    // is refused with one line naming its file and deleted, the process
    // given back its earlier program `old`: false, and the object goes on
    // as for a missing script.
    bool RegisterNativesOf(SCRIPT* script, SCRIPT* old);
    void RunNextFunctions();
    void RunOnFrameList(uint32_t mode);
    void UpdateTimers();
    bool SaveTimer(IO& io, SCRIPT_TIMER& timer, FIRST_REFERENCE_LIST* saved);
    bool LoadTimer(IO& io, VM_THREAD* thread);
    bool LoadData(IO& io, VM_THREAD* thread);
};

// 1 ("after", the default) or 0; selects how on-frame functions run and
// are removed and which event system the event natives use.
uint32_t GetScheduleMode();
void SetScheduleMode(uint32_t mode);

// The frame time of the current frame, set by the game engine each frame.
float GetGlobalFrameTime();
void SetGlobalFrameTime(float seconds);

// Calls a script function value on the main script thread with its bound
// object as self, after pushing `parameter` for its first declared
// parameter and nil for every further one (so the call's frame never
// reaches into values below it); an unset or null parameter pushes nil.
// Whatever the call leaves on the stack is popped. False when the value is
// not a function of a program or the call fails.
bool CallScriptFunction(const SCRIPT_VALUE& function, const SCRIPT_VALUE* parameter, SCRIPT_VALUE* result);
// The same with the first `count` declared parameters taken from
// `parameters` in order (unset ones and every further one nil).
bool CallScriptFunctionWith(const SCRIPT_VALUE& function, const SCRIPT_VALUE* parameters, uint32_t count,
                            SCRIPT_VALUE* result);
// Declared parameters of a function value (its parameter count without
// self); -1 for a value that is not a compiled function.
int32_t DeclaredParameterCount(const SCRIPT_VALUE& function);

// The "Scriptable" descriptors a registration made belong to the program
// whose list received them (bound or, after their object died, unbound):
// the program's destructor releases those of its own list (a copy of the
// list, as a compiler of lambdas holds, owns none). The stop of the script
// system deletes the ones left.
bool IsScriptableDescriptor(const NATIVE_FUNCTION* descriptor);
// Appends a descriptor of the table, under the class name, bound to the
// object and owned like the "Scriptable" one (a game object's own table,
// or the table of an arena object it holds, which the descriptor marks and
// rebases).
void AddBoundDescriptor(NATIVE_OBJECT* object, NATIVE_FUNCTION_ARRAY& natives, const NATIVE_ROW* table,
                        const char* className);
// The same for an object in the arena that a game object holds for its
// script (its sound holder, its path finder): the descriptor keeps the
// object alive while the program lives; it carries the class's create
// function. Answers the descriptor.
NATIVE_FUNCTION* AddOwnedDescriptor(NATIVE_OBJECT* object, NATIVE_FUNCTION_ARRAY& natives, const NATIVE_ROW* table,
                                    const char* className, NATIVE_OBJECT* (*create)());
void ReleaseScriptableDescriptorsOf(const NATIVE_FUNCTION_ARRAY& natives);
void ReleaseScriptableDescriptors();

// Deletes every queued object (and those their destructors queue), then
// every process handle whose ended flag is set. Re-entry does nothing.
void FlushDeletedObjects();
std::vector<SCRIPTABLE*>& DeletionQueue();
