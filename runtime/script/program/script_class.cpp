// FIELD and SCRIPT_CLASS: building classes (fields, methods, inheritance
// and overrides), their queries and their compiled-form record.
#include "runtime/script/program/script_class.h"

#include <cstdio>
#include <cstring>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"

namespace {

// A null text gives an empty string and a longer one is cut to size - 1 characters, so the result
// is terminated whenever size is at least 1. The move tolerates a source that lies in the target
// buffer itself.
void CopyText(char* target, const char* text, size_t size)
{
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length)
        std::memmove(target, text, length);
    target[length] = 0;
}

// Method numbers are 15 bits; with the explicit-class bit only 14 remain,
// so an own-method table past this count could never be called.
constexpr uint32_t kMaxMethodNumber = 0x4000;
// This is 65530, below the 0xFFFF at which GetTotalFieldCount saturates, so a saturated total
// still compares as over the limit.
constexpr uint32_t kMaxChainFields = 0xFFFFu - 5;

}  // namespace

// ---- FIELD

FIELD::FIELD(const char* text) { SetName(text); }

// Units of 256 and above are dropped rather than replaced, so the name can be shorter than count
// even when it fits. Null units give an empty name.
FIELD::FIELD(const char16_t* units, uint32_t count)
{
    uint32_t n = 0;
    for (uint32_t i = 0; units && i < count && n < kNameSize - 1; ++i)
        if (units[i] < 256)
            name[n++] = char(units[i]);
    name[n] = 0;
}

void FIELD::SetClassName(const char* text) { CopyText(className, text, kNameSize); }
void FIELD::SetName(const char* text) { CopyText(name, text, kNameSize); }

// ---- SCRIPT_CLASS

SCRIPT_CLASS::SCRIPT_CLASS(const char* className, PROCESS_ID* owner, const char* path) : process(owner)
{
    CopyText(name, className, kNameSize);
    CopyText(sourcePath, path, sizeof sourcePath);
}

SCRIPT_CLASS::~SCRIPT_CLASS() { Clear(); }

void SCRIPT_CLASS::SetName(const char* text) { CopyText(name, text, kNameSize); }

// A parent can be set once: another one, or null after one was set, is refused. Passing the same
// parent again is allowed and renumbers the class against the parent's present methods and fields.
// A refusal changes nothing.
bool SCRIPT_CLASS::SetParent(SCRIPT_CLASS* newParent)
{
    if (parent && parent != newParent)
        return false;
    // A class that would inherit from itself (directly or through its
    // chain) would make every chain walk endless.
    for (const SCRIPT_CLASS* up = newParent; up; up = up->parent)
        if (up == this)
            return false;
    // The chain must stay within the field and method numbers.
    if (newParent && (newParent->GetTotalFieldCount() + fields.size() > kMaxChainFields ||
                      newParent->GetInheritedCount() + newParent->ownMethods.size() + ownMethods.size() >
                          kMaxMethodNumber))
        return false;
    parent = newParent;
    RebuildInherited();
    return true;
}

// The inherited table is the parent's table followed by the parent's own methods, so ancestors
// must be up to date first and descendants rebuilt after them. The pointers in it are borrowed;
// each method stays owned by the class that declared it.
void SCRIPT_CLASS::RebuildInherited()
{
    inheritedMethods.clear();
    if (parent) {
        inheritedMethods = parent->inheritedMethods;
        for (const auto& method : parent->ownMethods)
            inheritedMethods.push_back(method.get());
    }
    // Own numbers begin where the finished table ends: with 5 inherited methods the first own
    // method gets kMethodBit | 5 and the second kMethodBit | 6.
    const uint32_t inherited = GetInheritedCount();
    for (size_t i = 0; i < ownMethods.size(); ++i) {
        ownMethods[i]->index = uint16_t(kMethodBit | ((inherited + i) & 0x7FFF));
        Override(ownMethods[i].get());
    }
    // Own fields are numbered after the parent's chain.
    const uint32_t above = parent ? parent->GetTotalFieldCount() : 0;
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i]->number = int32_t(above + i);
}

// An override takes over the inherited slot and keeps its own number too. If slot 1 holds a method
// matched by own method 5, numbers 1 and 5 both reach the new one, so code that calls by the
// parent's number gets the override. Name and parameter count must both match.
void SCRIPT_CLASS::Override(FUNCTION* method)
{
    for (FUNCTION*& entry : inheritedMethods)
        if (entry->parameterCount == method->parameterCount && std::strcmp(entry->name, method->name) == 0)
            entry = method;
}

// Fields and methods share one set of names along the chain, so a name held by a parent's field or
// by a method of any parameter count is refused with null. Repeating an own field returns the
// existing one.
FIELD* SCRIPT_CLASS::AddField(const char* fieldName)
{
    if (!fieldName || !*fieldName)
        return nullptr;
    if ((parent && parent->FindField(fieldName)) || FindMethod(fieldName))
        return nullptr;
    for (const auto& field : fields) {
        if (std::strcmp(field->name, fieldName) == 0) {
            // A repeated declaration drops the earlier class name but keeps the field's number and
            // value.
            field->className[0] = 0;
            return field.get();
        }
    }
    if (GetTotalFieldCount() >= kMaxChainFields)
        return nullptr;
    fields.push_back(std::make_unique<FIELD>(fieldName));
    // The total already counts the new field, hence the minus one: with 3 fields above, the first
    // own field makes the total 4 and gets number 3.
    fields.back()->number = int32_t(GetTotalFieldCount()) - 1;
    return fields.back().get();
}

// Such fields can be reached by number only, since FindField refuses an empty name. Adding stops
// silently at the chain limit, so a caller that needs the full count must check it first, as Load
// does.
void SCRIPT_CLASS::AddUnnamedFields(uint32_t count)
{
    for (uint32_t i = 0; i < count && GetTotalFieldCount() < kMaxChainFields; ++i) {
        fields.push_back(std::make_unique<FIELD>(""));
        fields.back()->number = int32_t(GetTotalFieldCount()) - 1;
    }
}

// Appends without looking for a duplicate or touching the inherited slots; that is left to the
// callers. The returned pointer survives later growth of ownMethods, because the vector moves only
// the owning pointers.
FUNCTION* SCRIPT_CLASS::AppendOwnMethod(const char* methodName, uint8_t parameterCount, PROCESS_ID* owner)
{
    const uint32_t inherited = GetInheritedCount();
    if (inherited + ownMethods.size() >= kMaxMethodNumber)
        return nullptr;
    auto fresh = std::make_unique<FUNCTION>();
    fresh->SetName(methodName);
    fresh->owner = owner;
    CopyText(fresh->sourcePath, sourcePath, sizeof fresh->sourcePath);
    // Called by number like every method, so it carries the method bit.
    fresh->index = uint16_t(kMethodBit | (inherited + ownMethods.size()));
    fresh->parameterCount = parameterCount;
    ownMethods.push_back(std::move(fresh));
    return ownMethods.back().get();
}

// Methods are told apart by name and parameter count, so the same name with another count adds a
// separate method. An existing own method is returned with its number and override slots
// refreshed, its other contents untouched.
FUNCTION* SCRIPT_CLASS::AddMethod(const char* methodName, uint8_t parameterCount, PROCESS_ID* owner)
{
    if (!methodName || !*methodName || FindField(methodName))
        return nullptr;
    const uint32_t inherited = GetInheritedCount();
    for (size_t position = 0; position < ownMethods.size(); ++position) {
        FUNCTION* own = ownMethods[position].get();
        if (own->parameterCount == parameterCount && std::strcmp(own->name, methodName) == 0) {
            own->index = uint16_t(kMethodBit | (inherited + position));
            Override(own);
            return own;
        }
    }
    FUNCTION* method = AppendOwnMethod(methodName, parameterCount, owner);
    if (method)
        Override(method);
    return method;
}

// The generated name is the key by which a lambda is found again: counter 2 inside "run" gives
// "2_run", and without an enclosing function "2". The counter advances on reuse as well, so
// repeating the same sequence from the same start yields the same names.
FUNCTION* SCRIPT_CLASS::AddLambdaMethod(const FUNCTION* enclosing, int32_t& counter, uint8_t parameterCount,
                                        PROCESS_ID* owner)
{
    // Longer than a name can be; SetName and the comparisons use the first
    // 127 characters.
    char lambdaName[FUNCTION::kNameSize + 16];
    if (enclosing)
        std::snprintf(lambdaName, sizeof lambdaName, "%i_%s", int(counter), enclosing->name);
    else
        std::snprintf(lambdaName, sizeof lambdaName, "%i", int(counter));
    ++counter;
    const uint32_t inherited = GetInheritedCount();
    for (size_t i = 0; i < ownMethods.size(); ++i) {
        FUNCTION* own = ownMethods[i].get();
        if (std::strncmp(own->name, lambdaName, FUNCTION::kNameSize - 1) == 0 &&
            std::strcmp(own->sourcePath, sourcePath) == 0) {
            own->index = uint16_t(kMethodBit | (inherited + i));
            return own;
        }
    }
    return AppendOwnMethod(lambdaName, parameterCount, owner);
}

// Takes ownership but neither assigns a number nor checks the method limit. Load checks the limit
// beforehand, and RebuildInherited derives the number from the position.
void SCRIPT_CLASS::AdoptMethod(std::unique_ptr<FUNCTION> method)
{
    if (!method)
        return;
    FUNCTION* adopted = method.get();
    ownMethods.push_back(std::move(method));
    Override(adopted);
}

// Only the marks are cleared. Fields and methods stay in place, so declaring them again finds the
// same objects at the same positions.
void SCRIPT_CLASS::ResetDeclarations()
{
    declared = 0;
    for (const auto& field : fields)
        field->flags &= uint8_t(~FIELD::kTypedInThisPass);
    for (const auto& method : ownMethods)
        method->SetDeclared(false);
}

// Inherited methods are left alone, as they belong to the ancestors, which are bound on their own.
void SCRIPT_CLASS::BindProcess(PROCESS_ID* owner)
{
    process = owner;
    for (const auto& method : ownMethods)
        method->owner = owner;
}

void SCRIPT_CLASS::BindProgram(SCRIPT* program)
{
    for (const auto& method : ownMethods)
        method->script = program;
}

// Only the number of fields is written, not their names or values, and the parent is not recorded.
// Each write comes before "&& good", so the later ones are still attempted after a failure.
bool SCRIPT_CLASS::Save(IO& io) const
{
    bool good = io.WriteString(name);
    good = io.WriteULong(reserved) && good;
    good = io.WriteULong(uint32_t(fields.size())) && good;
    good = io.WriteULong(uint32_t(ownMethods.size())) && good;
    for (const auto& method : ownMethods)
        good = method->Save(io) && good;
    return good;
}

// Reads in the order Save writes. A failure can leave the new name and some adopted methods
// behind, so a class that failed to load must not be used as if complete.
bool SCRIPT_CLASS::Load(IO& io, uint32_t maxFields)
{
    uint32_t fieldCount = 0;
    uint32_t methodCount = 0;
    if (!io.ReadString(name, kNameSize) || !io.ReadULong(reserved) || !io.ReadULong(fieldCount) ||
        !io.ReadULong(methodCount))
        return false;
    // The limits cover the whole chain and whatever the class already holds: a total of 65530
    // fields passes and 65531 is refused.
    if (fieldCount > maxFields || uint32_t(GetTotalFieldCount()) + fieldCount > kMaxChainFields ||
        GetInheritedCount() + ownMethods.size() + methodCount > kMaxMethodNumber)
        return false;
    // Methods are read one by one: a count the data cannot hold fails at
    // its first missing record, before anything large is made.
    for (uint32_t i = 0; i < methodCount; ++i) {
        auto method = std::make_unique<FUNCTION>();
        if (!method->Load(io))
            return false;
        // The order of the records becomes the order of ownMethods, on which the method numbers
        // rest.
        AdoptMethod(std::move(method));
    }
    AddUnnamedFields(fieldCount);
    return true;
}

// The name and the parent link remain while the inherited table is emptied, so the table must be
// rebuilt before inherited methods can be found again.
void SCRIPT_CLASS::Clear()
{
    ownMethods.clear();
    inheritedMethods.clear();
    ClearFields();
}

// Every value is cleared while all the field objects still exist; only then are the fields
// destroyed.
void SCRIPT_CLASS::ClearFields()
{
    for (const auto& field : fields)
        field->value.Clear();
    fields.clear();
    fields.shrink_to_fit();
}

// Own methods come first, then the inherited table from its oldest ancestor on. The parameter
// count is ignored, so among methods sharing a name the first in that order is returned.
FUNCTION* SCRIPT_CLASS::FindMethod(const char* methodName) const
{
    if (!methodName)
        return nullptr;
    for (const auto& method : ownMethods)
        if (std::strcmp(method->name, methodName) == 0)
            return method.get();
    for (FUNCTION* method : inheritedMethods)
        if (std::strcmp(method->name, methodName) == 0)
            return method;
    return nullptr;
}

FUNCTION* SCRIPT_CLASS::FindMethod(const STRING& methodName) const
{
    for (const auto& method : ownMethods)
        if (methodName.EqualsText(method->name))
            return method.get();
    for (FUNCTION* method : inheritedMethods)
        if (methodName.EqualsText(method->name))
            return method;
    return nullptr;
}

// Matches on the same pair as Override, so it picks out one method among several of the same name.
FUNCTION* SCRIPT_CLASS::FindMethod(const char* methodName, uint8_t parameterCount) const
{
    if (!methodName)
        return nullptr;
    for (const auto& method : ownMethods)
        if (method->parameterCount == parameterCount && std::strcmp(method->name, methodName) == 0)
            return method.get();
    for (FUNCTION* method : inheritedMethods)
        if (method->parameterCount == parameterCount && std::strcmp(method->name, methodName) == 0)
            return method;
    return nullptr;
}

// The walk goes from this class upwards and returns the nearest match. Empty names are refused
// because they would match the unnamed fields of a loaded class.
FIELD* SCRIPT_CLASS::FindField(const char* fieldName) const
{
    if (!fieldName || !*fieldName)
        return nullptr;
    for (const SCRIPT_CLASS* up = this; up; up = up->parent)
        for (const auto& field : up->fields)
            if (std::strcmp(field->name, fieldName) == 0)
                return field.get();
    return nullptr;
}

// Only the low 16 bits count. The search compares stored numbers, topmost ancestor first: with 3
// fields above, number 2 is found in the parent's chain and 4 is the second own field.
FIELD* SCRIPT_CLASS::FindFieldByNumber(uint32_t fieldNumber) const
{
    const int32_t wanted = int32_t(fieldNumber & 0xFFFFu);
    if (parent)
        if (FIELD* found = parent->FindFieldByNumber(uint32_t(wanted)))
            return found;
    for (const auto& field : fields)
        if (field->number == wanted)
            return field.get();
    return nullptr;
}

// Undoes the numbering of RebuildInherited: with 5 inherited methods, number 2 reads the inherited
// slot, which may hold an override, and number 6 gives own method 1. A number past the own methods
// gives null.
FUNCTION* SCRIPT_CLASS::GetMethod(uint32_t methodNumber) const
{
    const uint32_t number = methodNumber & 0x7FFFu;
    const uint32_t inherited = GetInheritedCount();
    if (number < inherited)
        return inheritedMethods[number];
    const uint32_t own = (number - inherited) & 0xFFFFu;
    return own < ownMethods.size() ? ownMethods[own].get() : nullptr;
}

// Saturates instead of wrapping, since a total of 65536 cut to 16 bits would read as 0 and pass
// the limit checks.
uint16_t SCRIPT_CLASS::GetTotalFieldCount() const
{
    uint32_t total = 0;
    for (const SCRIPT_CLASS* up = this; up; up = up->parent)
        total += uint32_t(up->fields.size());
    return uint16_t(total > 0xFFFFu ? 0xFFFFu : total);
}

// Compares names rather than class pointers, so a different class object with the same name also
// counts. The class itself is included.
bool SCRIPT_CLASS::IsOrInherits(const char* className) const
{
    if (!className)
        return false;
    for (const SCRIPT_CLASS* up = this; up; up = up->parent)
        if (std::strcmp(up->name, className) == 0)
            return true;
    return false;
}
