// SCRIPT_VALUE: stores, copies, comparisons, the collector and process hooks.
// Printing is in script_value_print.cpp, saving in script_value_save.cpp.
#include "runtime/script/values/script_value.h"

#include <cmath>
#include <cstring>

#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Stores values into two-word slots and settles, for each text or list, whether the slot owns a
// copy or only points at one held elsewhere. AssignOther and AssignCopy fix the reference flag
// first and then call the typed setters, and SetString and SetList choose between sharing and
// copying by that flag. A release runs from Clear into DeleteOwned. Mark, Relocate and the two
// drop methods hand lists on to the LIST code. Calls into functions and their owners go through
// one process-wide table of callbacks, which starts out empty.
const SCRIPT_VALUE_LINKS g_noLinks;
const SCRIPT_VALUE_LINKS* g_links = &g_noLinks;

bool IsNilOrNone(int8_t type) { return type == TYPE_NIL || type == TYPE_NONE; }

bool StringsEqual(const STRING* x, const STRING* y)
{
    // Two null texts are equal, but a null text differs from an empty one.
    if (!x || !y)
        return x == y;
    // The lengths must match first, so the compare stays inside both buffers; units are two bytes,
    // so three units compare 6 bytes.
    return x->GetLength() == y->GetLength() &&
           std::memcmp(x->GetUnits(), y->GetUnits(), size_t(x->GetLength()) * 2) == 0;
}

// Null means no known owner: another type, no function, or no callback installed. Callers must
// therefore rule out a null process before comparing with it.
PROCESS_ID* OwnerOf(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_FUNCTION || !value.GetFunction() || !g_links->functionOwner)
        return nullptr;
    return g_links->functionOwner(value.GetFunction());
}

} // namespace

const char* GetTypeName(int32_t type)
{
    switch (type) {
    case TYPE_NIL: return "NIL";
    case TYPE_NUMERIC: return "NUMERIC";
    case TYPE_BOOLEAN: return "BOOLEAN";
    case TYPE_STRING: return "STRING";
    case TYPE_LIST: return "LIST";
    case TYPE_FUNCTION: return "FUNCTION";
    case TYPE_PROCESSID: return "PROCESSID";
    case TYPE_UNKNOWN: return "UNKNOWN";
    case TYPE_OBJECT: return "OBJECT";
    case TYPE_NONE: return "NONE";
    default: return "INVALID_TYPE";
    }
}

// The table is kept by pointer, not copied, so it must outlive its use; null goes back to the
// empty table, which keeps g_links from ever being null.
void SCRIPT_VALUE::SetLinks(const SCRIPT_VALUE_LINKS* links) { g_links = links ? links : &g_noLinks; }

const SCRIPT_VALUE_LINKS& SCRIPT_VALUE::Links() { return *g_links; }

SCRIPT_VALUE* SCRIPT_VALUE::SharedUnset()
{
    // Readers may write into what they get back; it is reset on every call.
    static SCRIPT_VALUE shared;
    shared.Clear();
    // Clear drops only the reference flag, so a leftover visit guard has to be wiped here.
    shared.flags = 0;
    return &shared;
}

void SCRIPT_VALUE::DeleteOwned()
{
    // A stack value that still refers to this text or list has become its owner, so deleting it
    // here would leave that value dangling.
    if (HandOverToReference(*this))
        return;
    if (type == TYPE_STRING)
        delete GetString();
    else
        delete GetList();
}

bool SCRIPT_VALUE::Reset(int32_t newType)
{
    // Unsetting is Clear's work, so TYPE_NONE is refused too; a refused type leaves the value as
    // it was.
    if (newType == TYPE_NONE || newType < TYPE_NIL || newType > TYPE_NONE)
        return false;
    // Unlike the typed setters, this replaces a value of whatever type it held.
    Clear();
    a = 0;
    b = 0;
    // The type is set while the word is still 0: should the allocation below throw, the value is a
    // text or list with a null pointer, which Clear skips.
    type = int8_t(newType);
    if (newType == TYPE_STRING)
        a = reinterpret_cast<uintptr_t>(new STRING());
    else if (newType == TYPE_LIST)
        a = reinterpret_cast<uintptr_t>(LIST::NewValueList());
    return true;
}

bool SCRIPT_VALUE::SetProcessID(PROCESS_ID* process)
{
    if (type != TYPE_NONE)
        return false;
    type = TYPE_PROCESSID;
    a = reinterpret_cast<uintptr_t>(process);
    return true;
}

bool SCRIPT_VALUE::SetObjectPointer(NATIVE_OBJECT* object)
{
    // SetObject turns a null object into NIL; here the type stays TYPE_OBJECT with a null pointer.
    if (type != TYPE_NONE && type != TYPE_OBJECT)
        return false;
    type = TYPE_OBJECT;
    a = reinterpret_cast<uintptr_t>(object);
    return true;
}

bool SCRIPT_VALUE::SetStringCopy(const STRING* text)
{
    if (!text || !text->GetUnits())
        return false;
    if (type == TYPE_NONE) {
        // A new text is always owned, whatever flag the unset value carried.
        flags &= ~kReference;
        // The copy is made before the type changes, so a throw leaves the value unset.
        a = reinterpret_cast<uintptr_t>(new STRING(*text));
        type = TYPE_STRING;
        return true;
    }
    if (type != TYPE_STRING || !GetString())
        return false;
    // An existing text is overwritten in place, so through a reference the owner's text changes.
    // Assigning a text to itself is skipped.
    if (GetString() != text)
        GetString()->Assign(*text);
    return true;
}

bool SCRIPT_VALUE::SetListCopy(const LIST* list)
{
    if (!list)
        return false;
    if (type == TYPE_NONE) {
        flags &= ~kReference;
        // The new list is owned before it is filled, so if CopyFrom throws, Clear can still delete
        // it.
        a = reinterpret_cast<uintptr_t>(LIST::NewValueList());
        type = TYPE_LIST;
    } else if (type != TYPE_LIST || !GetList()) {
        return false;
    }
    if (GetList() != list)
        GetList()->CopyFrom(*list);
    return true;
}

bool SCRIPT_VALUE::SetString(STRING* text)
{
    // With the flag clear the text is copied; with it set the pointer itself is stored, and only
    // into an unset value.
    if (!(flags & kReference))
        return SetStringCopy(text);
    if (type != TYPE_NONE || !text)
        return false;
    type = TYPE_STRING;
    a = reinterpret_cast<uintptr_t>(text);
    return true;
}

bool SCRIPT_VALUE::SetList(LIST* list)
{
    if (!(flags & kReference))
        return SetListCopy(list);
    if (type != TYPE_NONE || !list)
        return false;
    type = TYPE_LIST;
    a = reinterpret_cast<uintptr_t>(list);
    return true;
}

bool SCRIPT_VALUE::AssignOther(const SCRIPT_VALUE& source)
{
    // The source's flag is taken over before the switch because SetString and SetList read it: a
    // source that refers to a text yields a second reference to it, an owning source yields a new
    // copy.
    flags = uint8_t((flags & ~kReference) | (source.flags & kReference));
    bool done = false;
    switch (source.type) {
    case TYPE_NIL: done = Reset(TYPE_NIL); break;
    case TYPE_NUMERIC: flags &= ~kReference; done = SetNumber(source); break;
    case TYPE_BOOLEAN: flags &= ~kReference; done = SetBoolean(uint8_t(source.a)); break;
    case TYPE_STRING: done = SetString(source.GetString()); break;
    case TYPE_LIST: done = SetList(source.GetList()); break;
    case TYPE_FUNCTION: done = SetFunction(source.GetBoundObject(), source.GetFunction()); break;
    case TYPE_PROCESSID: done = SetProcessID(source.GetProcessID()); break;
    case TYPE_OBJECT: done = SetObject(source.GetObject()); break;
    default: break;
    }
    if (!done)
        flags &= ~kReference;  // an unset value stays an owner of nothing
    return done;
}

bool SCRIPT_VALUE::AssignCopy(const SCRIPT_VALUE& source)
{
    if (type != TYPE_NONE || &source == this)
        return false;
    // With the flag dropped, a text or list is copied even when the source only refers to it;
    // objects, functions and processes still share their pointer.
    flags &= ~kReference;
    switch (source.type) {
    case TYPE_NIL: return Reset(TYPE_NIL);
    case TYPE_NUMERIC: return SetNumber(source);
    case TYPE_BOOLEAN: return SetBoolean(uint8_t(source.a));
    case TYPE_STRING: return SetStringCopy(source.GetString());
    case TYPE_LIST: return SetListCopy(source.GetList());
    case TYPE_FUNCTION: return SetFunction(source.GetBoundObject(), source.GetFunction());
    case TYPE_PROCESSID: return SetProcessID(source.GetProcessID());
    case TYPE_OBJECT: return SetObject(source.GetObject());
    default: return false;
    }
}

void SCRIPT_VALUE::AssignReference(const SCRIPT_VALUE& source)
{
    if (&source == this)
        return;
    Clear();
    switch (source.type) {
    case TYPE_NIL: Reset(TYPE_NIL); break;
    case TYPE_NUMERIC: SetNumber(source); break;
    case TYPE_BOOLEAN: SetBoolean(uint8_t(source.a)); break;
    case TYPE_STRING:
    case TYPE_LIST:
        // A null text or list leaves the target unset rather than a reference to nothing.
        if (source.a) {
            flags |= kReference;
            type = source.type;
            a = source.a;
        }
        break;
    case TYPE_FUNCTION:
        flags |= kReference;
        SetFunction(source.GetBoundObject(), source.GetFunction());
        break;
    case TYPE_PROCESSID: SetProcessID(source.GetProcessID()); break;
    case TYPE_OBJECT: SetObject(source.GetObject()); break;
    default: break;
    }
}

int32_t SCRIPT_VALUE::FloatAsInteger() const
{
    const float value = GetFloat();
    // Truncation toward zero; NaN gives 0 and the out-of-range saturate, so
    // no conversion is undefined.
    if (!(value == value))
        return 0;
    // The bound is 2^31, since INT32_MAX has no exact float; the next float below it, 2147483520,
    // still fits the cast.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// The iterator is the held text or list itself, not a copy, so it is valid only as long as that
// lives.
ITERATOR* SCRIPT_VALUE::GetIterator() const
{
    switch (type) {
    case TYPE_STRING: return GetString();
    case TYPE_LIST: return GetList();
    case TYPE_OBJECT: return GetObject() ? GetObject()->GetIterator() : nullptr;
    default: return nullptr;
    }
}

int SCRIPT_VALUE::CompareInteger(int32_t value) const
{
    if (!IsInteger())
        return CompareFloat(float(value));
    const int32_t mine = GetInteger();
    // The answers are 1 for equal, 2 for greater and 3 for less: 5 against 7 gives 3.
    return mine == value ? 1 : (mine > value ? 2 : 3);
}

int SCRIPT_VALUE::CompareFloat(float value) const
{
    // Once either side is a float, the integer is rounded to float, so 16777217 equals 16777216.0.
    // Two integers are compared exactly in CompareInteger.
    const float mine = IsInteger() ? float(GetInteger()) : GetFloat();
    if (mine < value)
        return 3;
    if (mine > value)
        return 2;
    return 1;  // equal, or a NaN on either side
}

// Both values must be numbers, as the types are not checked here; Equals calls it only after
// finding both numeric.
int SCRIPT_VALUE::CompareNumber(const SCRIPT_VALUE& other) const
{
    return other.IsInteger() ? CompareInteger(other.GetInteger()) : CompareFloat(other.GetFloat());
}

bool SCRIPT_VALUE::Equals(const SCRIPT_VALUE& other) const
{
    // Unset and NIL count as equal; other mixed types never do, so the number 1 differs from true.
    if (type != other.type)
        return IsNilOrNone(type) && IsNilOrNone(other.type);
    switch (type) {
    case TYPE_NIL:
    case TYPE_NONE: return true;
    case TYPE_NUMERIC: return CompareNumber(other) == 1;
    case TYPE_BOOLEAN: return uint8_t(a) == uint8_t(other.a);
    case TYPE_STRING: return StringsEqual(GetString(), other.GetString());
    case TYPE_LIST:
        if (!GetList() || !other.GetList())
            return GetList() == other.GetList();
        return GetList()->Equals(*other.GetList());
    // Only the function is compared, so the same method bound to two objects is equal.
    case TYPE_FUNCTION: return b == other.b;
    case TYPE_PROCESSID:
    case TYPE_OBJECT: return a == other.a;
    default: return false;
    }
}

bool SCRIPT_VALUE::CallOrPop(VM_THREAD* thread, SCRIPT_VALUE* result, uint32_t count)
{
    if (type == TYPE_FUNCTION && GetFunction() && g_links->callFunction)
        return g_links->callFunction(GetFunction(), thread, *this, result);
    // When no call is made, the arguments are popped here so that they do not stay on the stack.
    if (thread)
        thread->Pop(count);
    return false;
}

void SCRIPT_VALUE::Mark()
{
    switch (type) {
    case TYPE_LIST:
        if (GetList())
            MarkListLater(GetList());
        break;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
        // Every Mark returns at once on a marked object, so a function bound
        // to the object that holds it does not recurse for ever; whether it
        // is marked is asked by MarkObjectLater or the collector, which
        // reads the object when it comes to it, not here.
        if (GetObject())
            MarkObjectLater(GetObject());
        break;
    default: break;
    }
}

void SCRIPT_VALUE::Relocate(const RELOCATION_TABLE& table)
{
    switch (type) {
    case TYPE_LIST:
        // A list held by reference is rebased through the variable that
        // owns it: rebased twice, a pointer already moved would be taken
        // for the old place of another object and moved again.
        if (GetList() && !(flags & kReference))
            GetList()->Relocate(table);
        break;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
        // For both types this word holds the object, bound or plain; the function pointer in the
        // other word is left alone.
        if (a)
            a = table.RebaseWord(a);
        break;
    default: break;
    }
}

void SCRIPT_VALUE::DropProcess(PROCESS_ID* process)
{
    if (flags & kVisitGuard)
        return;
    // The guard stops a visit that comes back to this value while its list is being walked. Clear
    // leaves this bit alone, so it holds until the end.
    flags |= kVisitGuard;
    if ((type == TYPE_PROCESSID && GetProcessID() == process) ||
        (type == TYPE_FUNCTION && process && OwnerOf(*this) == process))
        Clear();
    else if (type == TYPE_LIST && GetList())
        GetList()->DropProcess(process);
    flags &= ~kVisitGuard;
}

// Process handles are kept here; only functions the process owns are cleared, in nested lists too.
void SCRIPT_VALUE::DropFunctionsOf(PROCESS_ID* process)
{
    if (type == TYPE_FUNCTION && process && OwnerOf(*this) == process)
        Clear();
    else if (type == TYPE_LIST && GetList())
        GetList()->DropFunctionsOf(process);
}
