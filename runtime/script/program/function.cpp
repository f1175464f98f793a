// FUNCTION: the saved description, local names, profile and copying.
#include "runtime/script/program/function.h"

#include <cstring>

#include "runtime/base/files/io.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/script_value.h"

// Keeps a function's description and passes calls on to the program that holds it. Load and Save
// go through the same fields in the same order, so a change to one needs the same change in the
// other. Local names sit in a list searched by slot.
FUNCTION::FUNCTION() : resultType(uint8_t(TYPE_NONE)) {}

namespace {

void CopyName(char* target, const char* text)
{
    std::strncpy(target, text ? text : "", FUNCTION::kNameSize - 1);
    // strncpy adds no NUL when the text fills the count: a 200-character name keeps 127 characters
    // and gets its end here.
    target[FUNCTION::kNameSize - 1] = 0;
}

}  // namespace

void FUNCTION::SetName(const char* text) { CopyName(name, text); }
void FUNCTION::SetResultClassName(const char* text) { CopyName(resultClassName, text); }

bool FUNCTION::Load(IO& io)
{
    // A failed read leaves an empty name, and the chain stops at the first failure, so later
    // fields keep their former values.
    bool good = io.ReadString(name, kNameSize);
    name[kNameSize - 1] = 0;
    if (!good)
        name[0] = 0;
    good = good && io.ReadUChar(resultType);
    good = good && io.ReadULong(codeStart);
    good = good && io.ReadULong(codeEnd);
    good = good && io.ReadUShort(index);
    good = good && io.ReadUChar(parameterCount);
    return good;
}

bool FUNCTION::Save(IO& io) const
{
    bool good = io.WriteString(name);
    // The write stands before "&& good", so the later fields are still written after a failure.
    good = io.WriteUChar(resultType) && good;
    good = io.WriteULong(codeStart) && good;
    good = io.WriteULong(codeEnd) && good;
    good = io.WriteUShort(index) && good;
    good = io.WriteUChar(parameterCount) && good;
    return good;
}

void FUNCTION::SetDeclared(bool value)
{
    declared = value ? 1 : 0;
    if (!value)
        localNames.clear();
}

void FUNCTION::AddLocalName(const STRING& text, uint32_t slot) { localNames.push_back({slot, text}); }

const char* FUNCTION::GetLocalName(uint32_t slot) const
{
    // The first entry added for a slot wins. The text lies in this function's single buffer, which
    // the next name found overwrites.
    for (const LOCAL_NAME& local : localNames) {
        if (local.slot == slot) {
            auto* self = const_cast<FUNCTION*>(this);
            local.name.ToAnsi(self->m_localNameBuffer, sizeof m_localNameBuffer);
            return m_localNameBuffer;
        }
    }
    return nullptr;
}

void FUNCTION::CopyFrom(const FUNCTION& other)
{
    // Functions of different owners are left unchanged without notice. The target keeps its own
    // script, declared flag and profile.
    if (other.owner != owner || &other == this)
        return;
    localNames = other.localNames;
    resultType = other.resultType;
    std::memcpy(resultClassName, other.resultClassName, kNameSize);
    std::memcpy(name, other.name, kNameSize);
    codeStart = other.codeStart;
    codeEnd = other.codeEnd;
    std::memcpy(sourcePath, other.sourcePath, sizeof sourcePath);
    index = other.index;
    parameterCount = other.parameterCount;
}

bool FUNCTION::Call(FUNCTION* function, VM_THREAD* thread, const SCRIPT_VALUE& value,
                    SCRIPT_VALUE* result, bool pushSelf)
{
    if (!function || !function->script)
        return false;
    return function->script->CallFunctionResult(thread, value, result, pushSelf);
}
