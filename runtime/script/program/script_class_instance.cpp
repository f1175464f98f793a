// SCRIPTABLE_OBJECT: instances of script classes in the arena (allocation,
// fields with the on-change call, collector operations, saved form) and
// the "ScriptableObject" native table.
//
// An instance may move at any allocation (the on-change call, a value being
// loaded), so code that allocates keeps the object in a root and reaches it
// through that root afterwards, never through a stale `this`.
#include <cstring>
#include <new>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr uint32_t kTagWithClass = MakeTag('Y', 'C', 'L', 'D');
constexpr uint32_t kTagNoClass = MakeTag('N', 'C', 'L', 'D');
constexpr uint32_t kSavedClassNameSize = 256;

PROCESS_PROGRAM_LOOKUP g_processProgram = nullptr;
NATIVE_FUNCTION* g_scriptClassInstanceDescriptor = nullptr;

static_assert(alignof(SCRIPTABLE_OBJECT) >= alignof(SCRIPT_VALUE) &&
                  sizeof(SCRIPTABLE_OBJECT) % alignof(SCRIPT_VALUE) == 0,
              "the values follow the object aligned");
// The arena's physical buffer holds kPhysicalPerLogical bytes per logical
// byte: one value takes sizeof(SCRIPT_VALUE) bytes for its 12 logical ones.
static_assert(sizeof(SCRIPT_VALUE) <= MEMORY_MANAGER::kPhysicalPerLogical * kValueLogicalSize &&
                  MEMORY_MANAGER::PhysicalBlockSize(sizeof(SCRIPTABLE_OBJECT)) <=
                      MEMORY_MANAGER::kPhysicalPerLogical *
                          (SCRIPTABLE_OBJECT::kBaseLogicalSize + MEMORY_MANAGER::kBlockOverhead),
              "an instance fits the physical buffer for its logical size");

bool IsInstanceOf(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_STRING || !arguments[0].GetString() || !AsScriptableObject(self))
        return false;
    const SCRIPT_CLASS* scriptClass = ScriptClassOf(self);
    char wanted[SCRIPT_CLASS::kNameSize + 1];
    const STRING& text = *arguments[0].GetString();
    bool found = false;
    if (text.GetLength() < SCRIPT_CLASS::kNameSize) {
        text.ToAnsi(wanted, sizeof wanted);
        found = scriptClass && text.EqualsText(wanted) && scriptClass->IsOrInherits(wanted);
    }
    thread->result.Clear();
    thread->result.SetBoolean(found ? 1 : 0);
    return true;
}

}  // namespace

const NATIVE_ROW ScriptableObjectNatives[] = {
    {"_IsInstanceOf", 1, {TYPE_STRING, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_BOOLEAN, IsInstanceOf,
     "whether the object's class or one of its ancestors has this name", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION& ScriptableObjectDescriptor()
{
    if (!g_scriptClassInstanceDescriptor)
        g_scriptClassInstanceDescriptor = new NATIVE_FUNCTION(ScriptableObjectNatives, nullptr, "ScriptableObject", nullptr, 0);
    return *g_scriptClassInstanceDescriptor;
}

void ReleaseScriptableObjectDescriptor()
{
    delete g_scriptClassInstanceDescriptor;
    g_scriptClassInstanceDescriptor = nullptr;
}

CLASS_REGISTRATION ScriptableObjectRegistration = {
    [](void* memory) {
        if (memory)
            new (memory) SCRIPTABLE_OBJECT(0);
    },
    "SCRIPTABLE_OBJECT", [] { return static_cast<NATIVE_OBJECT*>(nullptr); }};

void SetProcessProgramLookup(PROCESS_PROGRAM_LOOKUP lookup) { g_processProgram = lookup; }

// Without an installed lookup, a handle of the process list answers its
// own program (any other pointer answers null).
SCRIPT* GetProcessProgram(PROCESS_ID* process)
{
    if (!process)
        return nullptr;
    return g_processProgram ? g_processProgram(process) : ListedProcessProgram(process);
}

SCRIPTABLE_OBJECT* NewScriptableObjectSized(uint32_t logicalSize)
{
    if (logicalSize < SCRIPTABLE_OBJECT::kBaseLogicalSize || logicalSize % kValueLogicalSize != 0)
        return nullptr;
    const uint32_t capacity = logicalSize / kValueLogicalSize - 5;
    if (capacity > 0xFFFFu)
        return nullptr;
    SCRIPT_LOCKED locked;  // no collection between the allocation and the constructor
    MEMORY_MANAGER* manager = GetMemoryManager();
    void* memory = manager ? manager->Allocate(logicalSize, ScriptableObjectBytes(capacity)) : nullptr;
    if (!memory)
        return nullptr;
    auto* object = new (memory) SCRIPTABLE_OBJECT(uint16_t(capacity));
    object->SetId(MEMORY_MANAGER::StampedId(memory));
    return object;
}

SCRIPTABLE_OBJECT* NewScriptableObject(SCRIPT_CLASS* scriptClass)
{
    if (!scriptClass)
        return nullptr;
    SCRIPTABLE_OBJECT* object = NewScriptableObjectSized(scriptClass->GetInstanceSize());
    if (object)
        object->SetClass(scriptClass);
    return object;
}

SCRIPTABLE_OBJECT::SCRIPTABLE_OBJECT(uint16_t fieldCapacity) : m_capacity(fieldCapacity)
{
    SCRIPT_VALUE* values = Values();
    for (uint32_t i = 0; i < m_capacity; ++i)
        new (&values[i]) SCRIPT_VALUE();
}

SCRIPTABLE_OBJECT::~SCRIPTABLE_OBJECT()
{
    SCRIPT_VALUE* values = Values();
    for (uint32_t i = 0; i < m_capacity; ++i)
        values[i].~SCRIPT_VALUE();
    m_fieldCount = 0;
}

void SCRIPTABLE_OBJECT::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&ScriptableObjectDescriptor());
}

const char* SCRIPTABLE_OBJECT::GetClassName() const { return m_class ? m_class->name : "???CLASS???"; }

void SCRIPTABLE_OBJECT::Describe(STRING& out)
{
    if (!m_class)
        return;
    for (uint32_t i = 0; i < m_fieldCount; ++i) {
        const FIELD* field = m_class->FindFieldByNumber(i);
        if (!field)
            continue;
        out.AppendUtf8(field->name);
        out.AppendUtf8(" ");
        if (STRING* described = Values()[i].Describe()) {
            out.Append(*described);
            delete described;
        }
        out.AppendUtf8(" ");
    }
}

bool SCRIPTABLE_OBJECT::IsA(const char* className) const
{
    if (!className)
        return false;
    if (std::strcmp(className, "ScriptableObject") == 0)
        return true;
    return m_class && m_class->IsOrInherits(className);
}

void SCRIPTABLE_OBJECT::Mark()
{
    if (!MarkSelf())
        return;
    SCRIPT_VALUE* values = Values();
    for (uint32_t i = 0; i < m_fieldCount; ++i)
        values[i].Mark();
}

void SCRIPTABLE_OBJECT::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    SCRIPT_VALUE* values = Values();
    for (uint32_t i = 0; i < m_fieldCount; ++i)
        values[i].Relocate(table);
}

void SCRIPTABLE_OBJECT::DropProcess(PROCESS_ID* process)
{
    if (IsInWalk())
        return;
    BeginWalk();
    NATIVE_OBJECT::DropProcess(process);
    SCRIPT_VALUE* values = Values();
    for (uint32_t i = 0; i < m_fieldCount; ++i)
        values[i].DropProcess(process);
    if (m_class && m_class->process == process)
        m_class = nullptr;
    EndWalk();
}

bool SCRIPTABLE_OBJECT::SetClass(SCRIPT_CLASS* scriptClass)
{
    if (m_class || !scriptClass || scriptClass->GetTotalFieldCount() > m_capacity)
        return false;
    m_class = scriptClass;
    m_fieldCount = scriptClass->GetTotalFieldCount();
    SCRIPT_VALUE* values = Values();
    for (uint32_t i = 0; i < m_capacity; ++i)
        values[i].Clear();
    return true;
}

bool SCRIPTABLE_OBJECT::SetFieldMoving(uint16_t index, SCRIPT_VALUE& value, VM_THREAD* thread)
{
    if (index >= m_fieldCount)
        return false;
    SCRIPT_LOCKED locked;  // the object's lock: the script lock is recursive
    SCRIPT_VALUE& field = Values()[index];
    field.Clear();
    // A reference would alias a text or list that its owner may free while
    // the object lives on: the field keeps its own copy.
    if (value.IsReference()) {
        field.AssignCopy(value);
        value.Clear();
    } else {
        field.MoveFrom(value);
    }
    const FUNCTION* onChangeFunction = OnChange().type == TYPE_FUNCTION ? OnChange().GetFunction() : nullptr;
    // One parameter (the object) and self: a function of another count
    // would open its frame over the caller's values.
    if (onChangeFunction && onChangeFunction->parameterCount == 2 && thread) {
        // The call may collect and move this object: everything it needs
        // is taken first, and `this` is not touched after it.
        FIRST_REFERENCE_DATA onChange;
        onChange.value.Assign(OnChange());
        SCRIPT_VALUE self;
        self.SetObject(this);
        if (thread->Push(self)) {
            SCRIPT_VALUE scratch;
            onChange.value.CallOrPop(thread, &scratch, 1);
        }
    }
    return true;
}

bool SCRIPTABLE_OBJECT::SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread)
{
    if (!value || index >= m_fieldCount)
        return false;
    SCRIPT_VALUE copy;
    copy.AssignCopy(*value);
    return SetFieldMoving(index, copy, thread);
}

bool SCRIPTABLE_OBJECT::GetField(uint16_t index, SCRIPT_VALUE* out)
{
    if (!out || index >= m_fieldCount)
        return false;
    out->Clear();
    out->AssignCopy(Values()[index]);
    return true;
}

CLASS_REGISTRATION* SCRIPTABLE_OBJECT::GetClassRegistration() const { return &ScriptableObjectRegistration; }

bool SCRIPTABLE_OBJECT::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    if (m_class) {
        good = io.WriteULong(kTagWithClass) && good;
        good = io.WriteString(m_class->name) && good;
        const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
        good = links.saveProcessID && links.saveProcessID(io, m_class->process, saved) && good;
    } else {
        good = io.WriteULong(kTagNoClass) && good;
    }
    good = io.WriteUShort(m_fieldCount) && good;
    // Saving a value may save the objects it holds, which never allocates
    // in the arena, so the values stay where they are.
    for (uint32_t i = 0; i < m_fieldCount; ++i)
        good = Values()[i].Save(io, saved) && good;
    io.WriteULong(kTagEnd);
    return good;
}

// The field count of a block is checked against the class before anything
// is allocated or written: the size a save stores is only a claim, and a
// count larger than the object's room would write past its block.
bool SCRIPTABLE_OBJECT::LoadBlock(IO& io, VM_THREAD* thread, SCRIPTABLE_OBJECT*& self,
                                  SCRIPTABLE_OBJECT_PLACE place, void* context, uint32_t storedSize)
{
    uint32_t tag = 0;
    if (!io.ReadULong(tag))
        return false;
    SCRIPT_CLASS* scriptClass = nullptr;
    if (tag == kTagWithClass) {
        char className[kSavedClassNameSize];
        const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
        if (!io.ReadString(className, sizeof className) || !links.loadProcessID)
            return false;
        PROCESS_ID* process = links.loadProcessID(io, thread);
        SCRIPT* program = GetProcessProgram(process);
        scriptClass = program ? program->FindClass(className) : nullptr;
        if (!scriptClass)
            return false;
    } else if (tag != kTagNoClass) {
        return false;
    }
    uint16_t count = 0;
    if (!io.ReadUShort(count))
        return false;
    if (scriptClass ? count != scriptClass->GetTotalFieldCount() : count > kMaxSavedFieldCount)
        return false;
    if (!self) {
        if (!place || storedSize != (uint32_t(count) + 5) * kValueLogicalSize)
            return false;
        self = place(count, context);
        if (!self)
            return false;
    }
    if (count > self->m_capacity)
        return false;
    for (uint32_t i = 0; i < self->m_capacity; ++i)
        self->Values()[i].Clear();
    self->m_class = scriptClass;
    self->m_fieldCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Loading a value may allocate and move this object: the value
        // is read into a root and stored through the rebased pointer.
        FIRST_REFERENCE_DATA loaded;
        if (!loaded.value.Load(io, thread))
            return false;
        self->Values()[i].MoveFrom(loaded.value);
    }
    return true;
}

NATIVE_OBJECT* SCRIPTABLE_OBJECT::LoadNew(IO& io, VM_THREAD* thread, uint32_t storedSize,
                                          SCRIPTABLE_OBJECT_PLACE place, void* context)
{
    SCRIPTABLE_OBJECT* self = nullptr;
    LOCAL_ROOT root(thread, &self);
    for (;;) {
        uint32_t tag = 0;
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagEnd)
            return self;  // null when no block placed an instance
        if (tag != kTagData || !LoadBlock(io, thread, self, place, context, storedSize))
            return nullptr;
    }
}

NATIVE_OBJECT* SCRIPTABLE_OBJECT::Load(IO& io, VM_THREAD* thread)
{
    SCRIPTABLE_OBJECT* self = this;
    LOCAL_ROOT root(thread, &self);
    for (;;) {
        uint32_t tag = 0;
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagEnd)
            return self;
        if (tag != kTagData || !LoadBlock(io, thread, self, nullptr, nullptr, 0))
            return nullptr;
    }
}
