// SCRIPT_VALUE saved form: a code byte (the type, 0x11 for an integer), then
// the data of that code. Loading checks every read; values nested deeper
// than kMaxLoadDepth (lists in lists, objects holding values) fail instead
// of exhausting the stack on a hostile stream.
#include <cstring>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/script_value.h"

namespace {

// An integer shares TYPE_NUMERIC with floats, so its saved code has to differ from each TYPE_ code
// in the switches below.
constexpr uint8_t kCodeInteger = 0x11;
// A function name is read into this many bytes, its NUL included.
constexpr uint32_t kMaxFunctionName = 128;
// Deepest nesting of lists in one loaded value.
constexpr uint32_t kMaxLoadDepth = 256;

// Counts the LoadData calls open on this thread, so loads on other threads do not use up its
// depth; it is back at 0 once the outermost call returns.
thread_local uint32_t t_loadDepth = 0;

// Takes the count back on every return path of LoadData, failed reads included.
struct DEPTH_GUARD {
    DEPTH_GUARD() { ++t_loadDepth; }
    ~DEPTH_GUARD() { --t_loadDepth; }
};

} // namespace

// Save and SaveData both ask here, so the code byte and the data after it agree. The integer test
// comes first because the type alone would give the float code.
uint8_t SCRIPT_VALUE::GetSaveCode() const
{
    if (IsInteger())
        return kCodeInteger;
    // An OBJECT value with no object is saved as NIL.
    if (type == TYPE_OBJECT && !GetObject())
        return TYPE_NIL;
    return uint8_t(type);
}

bool SCRIPT_VALUE::Save(IO& io, FIRST_REFERENCE_LIST* saved) const
{
    const bool wrote = io.WriteUChar(GetSaveCode());
    // The data is written even when the code byte failed; the failure only shows in the result.
    return SaveData(io, saved) && wrote;
}

bool SCRIPT_VALUE::SaveData(IO& io, FIRST_REFERENCE_LIST* saved) const
{
    const SCRIPT_VALUE_LINKS& links = Links();
    switch (GetSaveCode()) {
    case TYPE_NIL:
    case TYPE_NONE: return true;
    case TYPE_NUMERIC: return io.WriteFloat(GetFloat());
    // The bits are stored unsigned and cast back on loading: -1 goes out as 0xFFFFFFFF and returns
    // as -1.
    case kCodeInteger: return io.WriteULong(uint32_t(b));
    case TYPE_BOOLEAN: return io.WriteBool(GetBoolean());
    case TYPE_STRING: return GetString() && GetString()->Save(io);
    case TYPE_LIST: return GetList() && GetList()->Save(io, saved);
    case TYPE_FUNCTION: {
        // Tested before any of the function's data is written. A function is saved by name and
        // owning process, since its address means nothing in a later run.
        if (!GetFunction() || !links.functionName || !links.functionOwner || !links.saveProcessID)
            return false;
        bool good = io.WriteString(links.functionName(GetFunction()));
        // The call stands left of `&& good`, so the fields after a failed one are still written.
        good = links.saveProcessID(io, links.functionOwner(GetFunction()), saved) && good;
        if (GetBoundObject()) {
            good = io.WriteULong(kTagObject) && good;
            good = links.saveObject && links.saveObject(io, GetBoundObject(), saved) && good;
        } else {
            good = io.WriteULong(kTagNil) && good;
        }
        return good;
    }
    case TYPE_PROCESSID:
        return links.saveProcessID && links.saveProcessID(io, GetProcessID(), saved);
    case TYPE_OBJECT: return links.saveObject && links.saveObject(io, GetObject(), saved);
    default: return false;
    }
}

bool SCRIPT_VALUE::Load(IO& io, VM_THREAD* thread)
{
    Clear();
    uint8_t code;
    if (!io.ReadUChar(code))
        return false;
    return LoadData(io, code, thread);
}

bool SCRIPT_VALUE::LoadData(IO& io, uint8_t code, VM_THREAD* thread)
{
    Clear();
    // Lists, objects, functions and processes may hold further values.
    if (t_loadDepth >= kMaxLoadDepth)
        return false;
    // Made after the check, so a refused load leaves the count alone. The outermost value sees 0
    // and the 256th nested one 255; the next is refused, even a plain number.
    DEPTH_GUARD depth;
    const SCRIPT_VALUE_LINKS& links = Links();
    switch (code) {
    case TYPE_NIL:
    case TYPE_NONE: return true;
    case TYPE_NUMERIC: {
        float value;
        return io.ReadFloat(value) && SetFloat(value);
    }
    case kCodeInteger: {
        uint32_t bits;
        return io.ReadULong(bits) && SetInteger(int32_t(bits));
    }
    case TYPE_BOOLEAN: {
        bool value;
        return io.ReadBool(value) && SetBoolean(value ? 1 : 0);
    }
    case TYPE_STRING:
        Reset(TYPE_STRING);
        if (GetString()->Load(io))
            return true;
        // A string that failed halfway must not stay behind in the value.
        Clear();
        return false;
    case TYPE_LIST: {
        Reset(TYPE_LIST);
        if (GetList()->Load(io, thread))
            return true;
        Clear();
        return false;
    }
    case TYPE_FUNCTION: {
        char name[kMaxFunctionName];
        if (!io.ReadString(name, kMaxFunctionName) || !links.loadProcessID)
            return false;
        // Read for a bound method too, though only the unbound lookup uses it: the tag lies behind
        // it in the stream.
        PROCESS_ID* process = links.loadProcessID(io, thread);
        uint32_t tag;
        if (!process || !io.ReadULong(tag))
            return false;
        NATIVE_OBJECT* bound = nullptr;
        FUNCTION* function = nullptr;
        if (tag == kTagNil) {
            if (links.findFunction)
                function = links.findFunction(process, name);
        } else if (tag == kTagObject) {
            bound = links.loadObject ? links.loadObject(io, thread) : nullptr;
            if (!bound || !bound->IsScripted() || !links.findMethod)
                return false;
            function = links.findMethod(bound, name);
        }
        // Any other tag leaves `function` null and fails here, as does a name that the lookup no
        // longer finds.
        return function && SetFunction(bound, function);
    }
    case TYPE_PROCESSID: {
        PROCESS_ID* process = links.loadProcessID ? links.loadProcessID(io, thread) : nullptr;
        return process && SetProcessID(process);
    }
    case TYPE_OBJECT: {
        NATIVE_OBJECT* object = links.loadObject ? links.loadObject(io, thread) : nullptr;
        // Null is a failure here, because a value without an object was saved as NIL.
        return object && SetObject(object);
    }
    default: return false;
    }
}
