// Script values (values/): the value type and its rules, printed and saved forms, lists, vectors, dictionaries.
//
// SCRIPT_VALUE: the one value type of the script language (variables, stack
// slots, list items, object fields, native arguments and results).
//
// A value is two words, a type byte and a flags byte. The words hold real
// pointers here, so a value is larger in memory than the 12 bytes every size
// the system reports counts for it (kValueLogicalSize).
//
// What always holds:
// - an unset value (TYPE_NONE) owns nothing;
// - a STRING or LIST value whose reference flag is clear owns its text or
//   list and deletes it when cleared; with the flag set it only refers to one
//   owned elsewhere; objects, process handles and functions are never owned;
// - every store refuses, changing nothing, a value that is neither unset nor
//   of the stored type;
// - a value is plain memory (no pointer into itself), so the arena may move
//   the objects that hold values; the collector rebases the object pointers
//   of a value through Relocate (a list held by reference through its owner).
// Values are never copied by C++ assignment: Assign, AssignCopy,
// AssignReference and MoveFrom say what happens to ownership.
#pragma once

#include <cstdint>
#include <cstring>

class STRING;
class LIST;
class NATIVE_OBJECT;
class FUNCTION;
class PROCESS_ID;
class VM_THREAD;
class IO;
class ITERATOR;
class FIRST_REFERENCE_LIST;
struct RELOCATION_TABLE;

enum SCRIPT_TYPE : int8_t {
    TYPE_NIL = 0,
    TYPE_NUMERIC = 1,
    TYPE_BOOLEAN = 2,
    TYPE_STRING = 3,
    TYPE_LIST = 4,
    TYPE_FUNCTION = 5,
    TYPE_PROCESSID = 6,
    TYPE_UNKNOWN = 7,
    TYPE_OBJECT = 8,
    TYPE_NONE = 9,
};

// Bytes a value counts for in every reported or stored size.
constexpr uint32_t kValueLogicalSize = 12;

// Save-stream tags: the u32 value of the four characters, written
// little-endian ('END_' is stored as the bytes "_DNE").
constexpr uint32_t MakeTag(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
constexpr uint32_t kTagObject = MakeTag('O', 'B', 'J', '_');
constexpr uint32_t kTagNil = MakeTag('N', 'I', 'L', '_');
constexpr uint32_t kTagData = MakeTag('D', 'A', 'T', '_');
constexpr uint32_t kTagEnd = MakeTag('E', 'N', 'D', '_');

const char* GetTypeName(int32_t type);

// What values need of programs, processes and object-graph saving, which
// are built above them; the subsystems that own those install their side.
// A missing entry makes the operation that needs it fail (or print nothing).
struct SCRIPT_VALUE_LINKS {
    const char* (*functionName)(const FUNCTION* function) = nullptr;
    PROCESS_ID* (*functionOwner)(const FUNCTION* function) = nullptr;
    // Name of the named local at a stack index of the function's frame, or null.
    const char* (*localName)(const FUNCTION* function, uint32_t index) = nullptr;
    void (*processName)(PROCESS_ID* process, STRING& out) = nullptr;
    // Calls the function with `self` as the bound-object value.
    bool (*callFunction)(FUNCTION* function, VM_THREAD* thread, const struct SCRIPT_VALUE& self,
                         struct SCRIPT_VALUE* result) = nullptr;
    bool (*saveProcessID)(IO& io, PROCESS_ID* process, FIRST_REFERENCE_LIST* saved) = nullptr;
    PROCESS_ID* (*loadProcessID)(IO& io, VM_THREAD* thread) = nullptr;
    bool (*saveObject)(IO& io, NATIVE_OBJECT* object, FIRST_REFERENCE_LIST* saved) = nullptr;
    NATIVE_OBJECT* (*loadObject)(IO& io, VM_THREAD* thread) = nullptr;
    FUNCTION* (*findFunction)(PROCESS_ID* process, const char* name) = nullptr;
    // The method of that name in a scripted object's script class, or null.
    FUNCTION* (*findMethod)(NATIVE_OBJECT* object, const char* name) = nullptr;
};

struct SCRIPT_VALUE {
    static constexpr uint8_t kReference = 1;
    static constexpr uint8_t kVisitGuard = 2;

    uintptr_t a = 0;
    uintptr_t b = 0;
    int8_t type = TYPE_NONE;
    uint8_t flags = 0;

    SCRIPT_VALUE() = default;
    ~SCRIPT_VALUE() { Clear(); }
    SCRIPT_VALUE(const SCRIPT_VALUE&) = delete;
    SCRIPT_VALUE& operator=(const SCRIPT_VALUE&) = delete;

    static void SetLinks(const SCRIPT_VALUE_LINKS* links);
    static const SCRIPT_VALUE_LINKS& Links();
    // The shared unset value that reads out of range answer.
    static SCRIPT_VALUE* SharedUnset();

    // Construction helpers (the value must be unset).
    void InitInteger(int32_t value) { SetInteger(value); }
    void InitFloat(float value) { SetFloat(value); }
    void InitBoolean(bool value) { SetBoolean(value ? 1 : 0); }
    void InitFunction(FUNCTION* function) { SetFunction(nullptr, function); }
    void InitObject(NATIVE_OBJECT* object) { SetObject(object); }

    // The operations on numbers and booleans, and the release of a value,
    // are defined here so that the run loop and the containers copy plain
    // values without a call; only owned texts and lists leave the line.
    void Clear()
    {
        if (!(flags & kReference) && a != 0 && (type == TYPE_STRING || type == TYPE_LIST))
            DeleteOwned();
        flags &= uint8_t(~kReference);
        a = 0;
        type = TYPE_NONE;
    }
    bool Reset(int32_t newType);

    bool SetInteger(int32_t value)
    {
        if (type != TYPE_NONE && type != TYPE_NUMERIC)
            return false;
        type = TYPE_NUMERIC;
        flags &= uint8_t(~kReference);
        a = 1;
        b = uint32_t(value);
        return true;
    }
    bool SetFloat(float value)
    {
        if (type != TYPE_NONE && type != TYPE_NUMERIC)
            return false;
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        type = TYPE_NUMERIC;
        flags &= uint8_t(~kReference);
        a = 0;
        b = bits;
        return true;
    }
    bool SetNumber(const SCRIPT_VALUE& number)
    {
        if ((type != TYPE_NONE && type != TYPE_NUMERIC) || number.type != TYPE_NUMERIC)
            return false;
        type = TYPE_NUMERIC;
        flags &= uint8_t(~kReference);
        a = number.a;
        b = number.b;
        return true;
    }
    bool SetBoolean(uint8_t value)
    {
        if (type != TYPE_NONE && type != TYPE_BOOLEAN)
            return false;
        type = TYPE_BOOLEAN;
        flags &= uint8_t(~kReference);
        a = (a & ~uintptr_t(0xFF)) | value;
        return true;
    }
    bool SetFunction(NATIVE_OBJECT* bound, FUNCTION* function)
    {
        if (type != TYPE_NONE && type != TYPE_FUNCTION)
            return false;
        type = TYPE_FUNCTION;
        a = reinterpret_cast<uintptr_t>(bound);
        b = reinterpret_cast<uintptr_t>(function);
        return true;
    }
    bool SetProcessID(PROCESS_ID* process);
    bool SetObject(NATIVE_OBJECT* object)
    {
        if (type != TYPE_NONE && type != TYPE_OBJECT)
            return false;
        type = object ? TYPE_OBJECT : TYPE_NIL;
        a = reinterpret_cast<uintptr_t>(object);
        return true;
    }
    bool SetObjectPointer(NATIVE_OBJECT* object);
    bool SetStringCopy(const STRING* text);
    bool SetListCopy(const LIST* list);
    bool SetString(STRING* text);
    bool SetList(LIST* list);

    bool Assign(const SCRIPT_VALUE& source)
    {
        if (type != TYPE_NONE || &source == this)
            return false;
        if (source.type == TYPE_NUMERIC) {
            flags &= uint8_t(~kReference);
            type = TYPE_NUMERIC;
            a = source.a;
            b = source.b;
            return true;
        }
        if (source.type == TYPE_BOOLEAN) {
            flags &= uint8_t(~kReference);
            type = TYPE_BOOLEAN;
            a = (a & ~uintptr_t(0xFF)) | uint8_t(source.a);
            return true;
        }
        if (source.type == TYPE_OBJECT) {
            flags = uint8_t((flags & ~kReference) | (source.flags & kReference));
            return SetObject(source.GetObject());
        }
        return AssignOther(source);
    }
    bool AssignCopy(const SCRIPT_VALUE& source);
    void AssignReference(const SCRIPT_VALUE& source);
    void MoveFrom(SCRIPT_VALUE& source)
    {
        if (&source == this)
            return;
        Clear();
        switch (source.type) {
        case TYPE_NIL:
        case TYPE_NUMERIC:
        case TYPE_BOOLEAN:
            break;
        case TYPE_STRING:
        case TYPE_LIST:
        case TYPE_FUNCTION:
        case TYPE_PROCESSID:
        case TYPE_OBJECT:
            flags = uint8_t(flags | (source.flags & kReference));
            break;
        default:
            return;  // nothing to move from an unset or unknown value
        }
        type = source.type;
        a = source.a;
        b = source.b;
        // The source gives up what it held without deleting it.
        source.flags &= uint8_t(~kReference);
        source.a = 0;
        source.type = TYPE_NONE;
    }

    // Reading the words by type.
    bool IsReference() const { return (flags & kReference) != 0; }
    bool IsNumber() const { return type == TYPE_NUMERIC; }
    bool IsInteger() const { return type == TYPE_NUMERIC && a == 1; }
    int32_t GetInteger() const { return int32_t(uint32_t(b)); }
    float GetFloat() const
    {
        float value;
        const uint32_t bits = uint32_t(b);
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // A number as an integer (floats truncated toward zero, saturated) or as
    // a float (integers converted).
    int32_t AsInteger() const
    {
        if (type != TYPE_NUMERIC)
            return 0;
        return a == 1 ? GetInteger() : FloatAsInteger();
    }
    float AsFloat() const
    {
        if (type != TYPE_NUMERIC)
            return 0.0f;
        return a == 1 ? float(GetInteger()) : GetFloat();
    }
    bool GetBoolean() const { return uint8_t(a) != 0; }
    STRING* GetString() const { return reinterpret_cast<STRING*>(a); }
    LIST* GetList() const { return reinterpret_cast<LIST*>(a); }
    NATIVE_OBJECT* GetObject() const { return reinterpret_cast<NATIVE_OBJECT*>(a); }
    NATIVE_OBJECT* GetBoundObject() const { return reinterpret_cast<NATIVE_OBJECT*>(a); }
    FUNCTION* GetFunction() const { return reinterpret_cast<FUNCTION*>(b); }
    PROCESS_ID* GetProcessID() const { return reinterpret_cast<PROCESS_ID*>(a); }

    ITERATOR* GetIterator() const;
    int CompareInteger(int32_t value) const;
    int CompareFloat(float value) const;
    int CompareNumber(const SCRIPT_VALUE& other) const;
    bool Equals(const SCRIPT_VALUE& other) const;

    // Printed forms: new strings the caller deletes; null for UNKNOWN and
    // invalid types where the form says so.
    STRING* ToString() const;
    // ToString's text appended to `out` (numbers, booleans and texts
    // without a text of their own in between).
    void AppendPrinted(STRING& out) const;
    STRING* Describe() const;
    STRING* ToSeparatedString(const STRING& prefix, const STRING& suffix) const;

    bool CallOrPop(VM_THREAD* thread, SCRIPT_VALUE* result, uint32_t count);

    void Mark();
    void Relocate(const RELOCATION_TABLE& table);
    void DropProcess(PROCESS_ID* process);
    void DropFunctionsOf(PROCESS_ID* process);

    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) const;
    bool SaveData(IO& io, FIRST_REFERENCE_LIST* saved) const;
    bool Load(IO& io, VM_THREAD* thread);
    bool LoadData(IO& io, uint8_t code, VM_THREAD* thread);
    uint8_t GetSaveCode() const;

private:
    void AppendText(STRING& out, bool describe) const;
    // The owned text or list of a value being cleared.
    void DeleteOwned();
    // Assign of every type other than numbers and booleans.
    bool AssignOther(const SCRIPT_VALUE& source);
    int32_t FloatAsInteger() const;
};

// When a thread's stack holds a reference to the text or list that `owner`
// owns (a variable read by reference for an instruction or a native still
// under way), the lowest such stack value takes the ownership over and true
// is answered: the text or list then lives until that value is dropped.
// False when nothing refers to it. (Defined with the threads.)
bool HandOverToReference(const SCRIPT_VALUE& owner);
// Whether a thread's stack holds a reference to what `owner` owns (a
// change made to it in place would be seen there).
bool IsReferred(const SCRIPT_VALUE& owner);

// Integer arithmetic of the language wraps at 32 bits, computed unsigned so
// that an overflow is defined.
inline int32_t ScriptAdd(int32_t x, int32_t y) { return int32_t(uint32_t(x) + uint32_t(y)); }
inline int32_t ScriptSub(int32_t x, int32_t y) { return int32_t(uint32_t(x) - uint32_t(y)); }
inline int32_t ScriptMul(int32_t x, int32_t y) { return int32_t(uint32_t(x) * uint32_t(y)); }
