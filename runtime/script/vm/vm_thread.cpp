// VM_THREAD: stack operations, frames, extra roots, dumps and the collector
// operations; the global thread list.
#include "runtime/script/vm/vm_thread.h"

#include <algorithm>
#include <type_traits>

#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"

// Each thread enters the list when constructed and leaves it when destroyed, so an owner about to
// give up a text or list can search every listed stack for a reference to it. Values are stacked
// with Push and PushReference, OpenFrame makes the upper ones locals, and KillLocals unsets them
// and lowers the stack again. The collector reaches a thread through Mark and Relocate, which walk
// the same places: values below sp, functions below depth, the result and the extra roots.
VM_THREAD* MainVMThread = nullptr;
VM_THREAD* CallbackVMThread = nullptr;
VM_THREAD* SoundVMThread = nullptr;

namespace {

// Built at the first call, so a thread constructed during static initialization finds the list
// ready.
std::vector<VM_THREAD*>& ThreadList()
{
    static std::vector<VM_THREAD*> threads;
    return threads;
}

// A described value is cut to this many units in a stack dump.
constexpr uint32_t kDumpValueUnits = 256;

} // namespace

const std::vector<VM_THREAD*>& GetThreadList() { return ThreadList(); }

namespace {

// The lowest stack value of any thread that refers to what `owner` owns,
// or null; threads found referring to nothing forget their references.
SCRIPT_VALUE* FindReferrer(const SCRIPT_VALUE& owner)
{
    if (VM_THREAD::s_threadsWithReferences == 0)
        return nullptr;
    for (VM_THREAD* thread : ThreadList()) {
        if (thread->referenceFloor == VM_THREAD::kStackSize)
            continue;
        bool referring = false;
        // The scan runs to the higher of sp and the ceiling: with floor 3, sp 5 and ceiling 9 it
        // reads slots 3 to 8.
        const int32_t top = std::min(std::max(thread->sp, thread->referenceCeiling), int32_t(VM_THREAD::kStackSize));
        for (int32_t i = thread->referenceFloor; i < top; ++i) {
            SCRIPT_VALUE& v = thread->values[i];
            if (!v.IsReference() || (v.type != TYPE_STRING && v.type != TYPE_LIST))
                continue;
            // The match is by address and type, so an equal text stored elsewhere does not count.
            if (v.a == owner.a && v.type == owner.type)
                return &v;
            referring = true;
        }
        // Reached only after a whole scan without a match; a reference to some other owner's text
        // or list keeps the thread's range.
        if (!referring)
            thread->ForgetReferences();
    }
    return nullptr;
}

}  // namespace

// Clearing the flag makes the referrer the owner without copying. After true the old owner must
// not delete the payload; further references stay references.
bool HandOverToReference(const SCRIPT_VALUE& owner)
{
    SCRIPT_VALUE* referrer = FindReferrer(owner);
    if (!referrer)
        return false;
    referrer->flags &= uint8_t(~SCRIPT_VALUE::kReference);
    return true;
}

// Not a pure query: the search may make threads forget their references.
bool IsReferred(const SCRIPT_VALUE& owner) { return FindReferrer(owner) != nullptr; }

VM_THREAD::VM_THREAD()
{
    SCRIPT_LOCKED locked;
    ThreadList().push_back(this);
}

VM_THREAD::~VM_THREAD()
{
    SCRIPT_LOCKED locked;
    auto& threads = ThreadList();
    // Done before the values are cleared, so FindReferrer can no longer choose a slot of the dying
    // thread as a new owner.
    threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
    m_extraRoots.clear();
    ForgetReferences();
    for (SCRIPT_VALUE& value : values)
        value.Clear();
    for (SCRIPT_VALUE& value : functions)
        value.Clear();
    result.Clear();
}

bool VM_THREAD::Push(const SCRIPT_VALUE& value)
{
    SCRIPT_LOCKED locked;
    if (sp >= kStackSize)
        return false;
    values[sp].Clear();
    values[sp].Assign(value);
    ++sp;
    return true;
}

void VM_THREAD::PushReference(const SCRIPT_VALUE& value)
{
    SCRIPT_LOCKED locked;
    if (sp >= kStackSize)
        return;  // callers guarantee room; a full stack takes nothing
    values[sp].AssignReference(value);
    // FindReferrer scans only the noted range, so an unnoted reference could be missed when its
    // owner goes. sp is still the slot's index here.
    NoteReference(sp);
    ++sp;
}

bool VM_THREAD::Pop(uint32_t count)
{
    SCRIPT_LOCKED locked;
    // All or nothing: popping 3 with sp at 2 leaves the stack as it was.
    if (count > uint32_t(sp))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        values[--sp].Clear();
    return true;
}

// The base may lie below sp to take in stacked arguments: with sp 12, a base of 9 makes the last
// three values locals 0, 1 and 2.
bool VM_THREAD::OpenFrame(uint32_t base)
{
    SCRIPT_LOCKED locked;
    if (frameCount >= kFrameCount)
        return false;
    frames[frameCount++] = base;
    return true;
}

// The index wraps at 16 bits, as in LocalAt: base 10 with n 65535 gives slot 9.
SCRIPT_VALUE& VM_THREAD::Local(uint32_t n)
{
    // Indices past the stack end (possible only with hostile code) read the
    // shared unset value rather than outside the stack.
    const uint32_t index = (GetFrameBase() + n) & 0xFFFFu;
    return index < uint32_t(kStackSize) ? values[index] : *SCRIPT_VALUE::SharedUnset();
}

void VM_THREAD::KillLocals()
{
    SCRIPT_LOCKED locked;
    if (frameCount <= 0)
        return;
    // Read before frameCount drops, while the frame being closed is still the innermost. With base
    // 9 and sp 12, slots 9 to 11 are cleared and sp becomes 9.
    const int32_t base = int32_t(std::min<uint32_t>(GetFrameBase(), uint32_t(kStackSize)));
    --frameCount;
    // Values at sp and above are unset already: only the frame's own
    // values up to the top are cleared, not the whole stack above the base
    // (a host call would otherwise pay for 1024 slots however few it used).
    for (int32_t i = base; i < sp; ++i)
        values[i].Clear();
    sp = base;
}

// After false nothing was pushed, so a matching PopFunction would remove the caller's entry.
bool VM_THREAD::PushFunction(NATIVE_OBJECT* bound, FUNCTION* function)
{
    SCRIPT_LOCKED locked;
    if (depth >= kFunctionStackSize)
        return false;
    functions[depth].Clear();
    functions[depth].SetFunction(bound, function);
    ++depth;
    return true;
}

void VM_THREAD::PopFunction()
{
    SCRIPT_LOCKED locked;
    if (depth > 0)
        functions[--depth].Clear();
}

// The variable's address is kept, not the object's, so that Relocate can update the variable. It
// must be removed before the variable goes out of scope.
void VM_THREAD::AddRoot(NATIVE_OBJECT** address)
{
    SCRIPT_LOCKED locked;
    AddRootHeld(address);
}

void VM_THREAD::RemoveRoot(NATIVE_OBJECT** address)
{
    SCRIPT_LOCKED locked;
    RemoveRootHeld(address);
}

// Cuts back to an earlier count: with five roots, a count of 3 drops the last two.
void VM_THREAD::DropExtraRootsFrom(size_t count)
{
    SCRIPT_LOCKED locked;
    if (count < m_extraRoots.size())
        m_extraRoots.resize(count);
}

bool VM_THREAD::HasExtraRoot(NATIVE_OBJECT** address) const
{
    return std::find(m_extraRoots.begin(), m_extraRoots.end(), address) != m_extraRoots.end();
}

void VM_THREAD::DumpCallStack(STRING& out)
{
    SCRIPT_LOCKED locked;
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    out.AppendUtf8("CALLSTACK \\*");
    for (int32_t i = 0; i < depth; ++i) {
        if (functions[i].GetFunction() && links.functionName)
            out.AppendUtf8(links.functionName(functions[i].GetFunction()));
        // Written even for a function without a name, so the dump has one line per stacked
        // function, outermost first.
        out.AppendUtf8("\n");
    }
    out.AppendUtf8("*\\");
}

void VM_THREAD::DumpStack(STRING& out)
{
    SCRIPT_LOCKED locked;
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    out.AppendUtf8("STACK \\*");
    // Only the innermost frame is described, its slots named by the function on top of the
    // function stack.
    FUNCTION* function = depth > 0 ? functions[depth - 1].GetFunction() : nullptr;
    if (function && links.localName) {
        const uint32_t base = GetFrameBase();
        for (uint32_t i = base; i < uint32_t(sp); ++i) {
            const char* name = links.localName(function, i - base);
            if (!name)
                continue;
            out.AppendUtf8(name);
            out.AppendUtf8(" \"");
            STRING* text = values[i].Describe();
            out.AppendUnits(text->GetUnits(), std::min(text->GetLength(), kDumpValueUnits));
            // Describe hands over a text that this loop must delete.
            delete text;
            out.AppendUtf8("\" ");
        }
    }
    out.AppendUtf8("*\\");
}

void VM_THREAD::Relocate(const RELOCATION_TABLE& table)
{
    for (int32_t i = 0; i < sp; ++i)
        values[i].Relocate(table);
    for (int32_t i = 0; i < depth; ++i)
        functions[i].Relocate(table);
    result.Relocate(table);
    // Writes the new address into the registered variable itself, so a handler's local pointer
    // follows its object when it moves.
    for (NATIVE_OBJECT** address : m_extraRoots)
        if (*address)
            *address = table.Rebase(*address);
}

void VM_THREAD::Mark()
{
    for (int32_t i = 0; i < sp; ++i)
        values[i].Mark();
    for (int32_t i = 0; i < depth; ++i)
        functions[i].Mark();
    result.Mark();
    for (NATIVE_OBJECT** address : m_extraRoots)
        if (*address)
            (*address)->Mark();
}

// Covers the values, functions and result, but not the extra roots, which are plain object
// pointers.
void VM_THREAD::DropProcess(PROCESS_ID* process)
{
    SCRIPT_LOCKED locked;
    for (int32_t i = 0; i < sp; ++i)
        values[i].DropProcess(process);
    for (int32_t i = 0; i < depth; ++i)
        functions[i].DropProcess(process);
    result.DropProcess(process);
}

void LOCAL_ROOT::Add()
{
    if (m_thread)
        m_thread->AddRoot(m_address);
    else if (MEMORY_MANAGER* manager = GetMemoryManager())
        manager->AddLocalRoot(m_address);
}

// Repeats the choice made in Add, so m_thread must not change in between, or the root would stay
// registered where it was added.
void LOCAL_ROOT::Remove()
{
    if (m_thread)
        m_thread->RemoveRoot(m_address);
    else if (MEMORY_MANAGER* manager = GetMemoryManager())
        manager->RemoveLocalRoot(m_address);
}
