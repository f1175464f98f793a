// Script-defined classes: FIELD (the record of a class field, and of every
// script variable the compiler keeps), SCRIPT_CLASS (a class declared in a
// script: single inheritance, fields, methods) and SCRIPTABLE_OBJECT (an
// instance, living in the collected arena).
//
// What always holds:
// - method numbers: the inherited methods are 0 .. i-1 (the parent's
//   inherited methods, then the parent's own ones), the own methods i ..
//   i+o-1; an override takes the inherited slot of the method it replaces,
//   so a call compiled against a parent's method number runs the override
//   on an instance of the subclass; a method's FUNCTION index is its number
//   with bit 15 set;
// - lookup by name finds an own method first, then an inherited one;
// - field numbers run through the whole chain, root ancestor first: a
//   class's own fields are numbered from its parent's total field count up;
// - a class owns its own methods' FUNCTIONs and its FIELDs; the inherited
//   table only points at FUNCTIONs of ancestors (which live as long as the
//   program that holds every class);
// - an instance's values follow the object in its arena block, one per
//   field of its class's chain, all unset at first; the instance holds no
//   operating-system lock (the collector moves it by copying its bytes):
//   field writes are serialised by the recursive script lock instead.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/script/objects/native_object.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/script_value.h"

class IO;
class SCRIPT;
struct CLASS_REGISTRATION;

class FIELD {
public:
    static constexpr uint32_t kNameSize = 128;
    static constexpr uint8_t kConstant = 1;
    static constexpr uint8_t kTypedInThisPass = 4;
    static constexpr uint8_t kParentVariable = 8;

    explicit FIELD(const char* text = "");
    FIELD(const char16_t* units, uint32_t count);
    FIELD(const FIELD&) = delete;
    FIELD& operator=(const FIELD&) = delete;

    // Copies at most 127 characters of a class or model name.
    void SetClassName(const char* text);
    void SetName(const char* text);

    SCRIPT_VALUE value;
    char className[kNameSize] = {};
    char name[kNameSize] = {};
    int32_t number = -1;
    uint8_t flags = 0;
    uint8_t assigned = 0;
};

class SCRIPT_CLASS {
public:
    static constexpr uint32_t kNameSize = 128;
    static constexpr uint16_t kMethodBit = 0x8000;

    SCRIPT_CLASS(const char* className = "", PROCESS_ID* owner = nullptr, const char* path = "");
    ~SCRIPT_CLASS();
    SCRIPT_CLASS(const SCRIPT_CLASS&) = delete;
    SCRIPT_CLASS& operator=(const SCRIPT_CLASS&) = delete;

    const char* GetName() const { return name; }
    void SetName(const char* text);
    SCRIPT_CLASS* GetParent() const { return parent; }

    // A class that has another parent refuses, and so does a parent that
    // would make a cycle or a chain past the field or method numbers; with
    // the same parent the inherited table is rebuilt. The inherited table
    // becomes the parent's inherited methods followed by its own methods.
    bool SetParent(SCRIPT_CLASS* newParent);
    // Rebuilds the inherited table from the parent, applies every own
    // method as an override again and numbers the own fields after the
    // parent's (after the parent changed).
    void RebuildInherited();

    // Declares an own field. Null when the name is a field of an ancestor
    // or a method of the class; an own field of that name is returned again
    // (both compiler passes see one field) with its class name cleared.
    FIELD* AddField(const char* fieldName);
    // Declares an own method with that parameter count (self included).
    // Null when the name is a field of the class or an ancestor. An own
    // method of that name and count is reused; every inherited method of
    // that name and count is replaced by it.
    FUNCTION* AddMethod(const char* methodName, uint8_t parameterCount, PROCESS_ID* owner);
    // A lambda inside a method: named "%i_%s" (counter, enclosing
    // function's name) or "%i" (counter); reused when an own method of that
    // name and this class's source path exists. The counter is incremented.
    FUNCTION* AddLambdaMethod(const FUNCTION* enclosing, int32_t& counter, uint8_t parameterCount,
                              PROCESS_ID* owner);
    // Appends an already built method read from a compiled program (its
    // index and parameter count as read) and applies it as an override.
    void AdoptMethod(std::unique_ptr<FUNCTION> method);
    // Appends count unnamed fields (a compiled program stores no names).
    void AddUnnamedFields(uint32_t count);

    void ResetDeclarations();
    void BindProcess(PROCESS_ID* owner);
    // Also records the program of every own method (FUNCTION::script).
    void BindProgram(SCRIPT* program);

    // The class record of the compiled form, from the name on (the
    // has-parent byte and the parent name are read and written by the
    // program reader, which resolves the parent first). Load appends the
    // record's empty fields and its methods (each an override of inherited
    // methods of its name and count); false on a short record, more than
    // maxFields fields or more methods than a method number can reach.
    bool Save(IO& io) const;
    bool Load(IO& io, uint32_t maxFields = 65530);

    void Clear();
    void ClearFields();

    // Own methods first, then inherited; null when none.
    FUNCTION* FindMethod(const char* methodName) const;
    FUNCTION* FindMethod(const STRING& methodName) const;
    // The own or inherited method with that name and parameter count.
    FUNCTION* FindMethod(const char* methodName, uint8_t parameterCount) const;
    // The field of that name in this class, else up the chain.
    FIELD* FindField(const char* fieldName) const;
    // Searched in the ancestors first (root first), then the own fields,
    // by the low 16 bits of the number.
    FIELD* FindFieldByNumber(uint32_t fieldNumber) const;
    // Method number (the low 15 bits): below the inherited count an
    // inherited method, else an own one; null past both.
    FUNCTION* GetMethod(uint32_t methodNumber) const;

    uint16_t GetTotalFieldCount() const;
    uint32_t GetInstanceSize() const { return (uint32_t(GetTotalFieldCount()) + 5) * kValueLogicalSize; }
    uint32_t GetMethodCount() const { return uint32_t(inheritedMethods.size() + ownMethods.size()); }
    uint32_t GetInheritedCount() const { return uint32_t(inheritedMethods.size()); }
    // True when this class or one of its ancestors has exactly that name.
    bool IsOrInherits(const char* className) const;

    uint32_t reserved = 0;
    char name[kNameSize] = {};
    std::vector<FUNCTION*> inheritedMethods;
    std::vector<std::unique_ptr<FUNCTION>> ownMethods;
    SCRIPT_CLASS* parent = nullptr;
    uint8_t declared = 0;
    PROCESS_ID* process = nullptr;
    std::vector<std::unique_ptr<FIELD>> fields;
    char sourcePath[260] = {};

private:
    // Replaces every inherited entry of the method's name and count.
    void Override(FUNCTION* method);
    // A new own method, after the others; null when the class has as many
    // methods as a method number can reach.
    FUNCTION* AppendOwnMethod(const char* methodName, uint8_t parameterCount, PROCESS_ID* owner);
};

// Answers the instance a saved instance is read into, once its field
// count is known (null fails the load); see SCRIPTABLE_OBJECT::LoadNew.
class SCRIPTABLE_OBJECT;
using SCRIPTABLE_OBJECT_PLACE = SCRIPTABLE_OBJECT* (*)(uint16_t fieldCount, void* context);

class SCRIPTABLE_OBJECT : public NATIVE_OBJECT {
public:
    // The object part before the values, in logical bytes (five values).
    static constexpr uint32_t kBaseLogicalSize = 5 * kValueLogicalSize;
    // The most values a saved instance without a class may bring (as many
    // as a class of a compiled program may have).
    static constexpr uint16_t kMaxSavedFieldCount = 65530;

    // An instance of fieldCapacity values; SetClass binds it.
    explicit SCRIPTABLE_OBJECT(uint16_t fieldCapacity = 0);
    ~SCRIPTABLE_OBJECT() override;

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override;
    uint32_t GetSize() const override { return (uint32_t(m_fieldCount) + 5) * kValueLogicalSize; }
    void Describe(STRING& out) override;
    bool IsScripted() const override { return true; }
    bool IsA(const char* className) const override;
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    bool SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread) override;
    bool GetField(uint16_t index, SCRIPT_VALUE* out) override;
    uint16_t GetFieldCount() const override { return m_fieldCount; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    // Every data block must bring the class's own field count (or at most
    // kMaxSavedFieldCount without a class), and no more than the object
    // has room for.
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    // The saved data of an instance not made yet (an object graph names it
    // "ScriptableObject" with the size it had): the class and the field
    // count are read first and checked as in Load, and the size must be
    // the one of that count; `place` then answers the instance to read
    // into, with room for that count, before any value is read (so that
    // references back to it resolve); then its values are read. Null on
    // any failure.
    static NATIVE_OBJECT* LoadNew(IO& io, VM_THREAD* thread, uint32_t storedSize, SCRIPTABLE_OBJECT_PLACE place,
                                  void* context);

    // Only once: stores the class, sets the field count to the class's
    // total field count and unsets every value. False when the object has
    // a class already or its block is too small for the class.
    bool SetClass(SCRIPT_CLASS* scriptClass);
    SCRIPT_CLASS* GetScriptClass() const { return m_class; }
    // The class is going away (its program is destroyed): the instance
    // keeps its values, as when the class's process ends.
    void DropClass() { m_class = nullptr; }
    SCRIPT_VALUE* Values() { return reinterpret_cast<SCRIPT_VALUE*>(this + 1); }
    // Stores the value (moved: the caller's value becomes unset), then
    // calls the on-change function with the object when there is one.
    bool SetFieldMoving(uint16_t index, SCRIPT_VALUE& value, VM_THREAD* thread);

private:
    // One data block after its 'DAT_' tag: the class and the field count,
    // then the values into the rooted object.
    static bool LoadBlock(IO& io, VM_THREAD* thread, SCRIPTABLE_OBJECT*& self, SCRIPTABLE_OBJECT_PLACE place,
                          void* context, uint32_t storedSize);

    uint16_t m_capacity;
    uint16_t m_fieldCount = 0;
    SCRIPT_CLASS* m_class = nullptr;
};

// The instance of a script class that the object is, or null: scripted
// objects of other kinds (game objects) answer IsScripted too.
inline SCRIPTABLE_OBJECT* AsScriptableObject(NATIVE_OBJECT* object)
{
    return object && object->IsScripted() ? dynamic_cast<SCRIPTABLE_OBJECT*>(object) : nullptr;
}
// The script class of an instance, or null.
inline SCRIPT_CLASS* ScriptClassOf(NATIVE_OBJECT* object)
{
    SCRIPTABLE_OBJECT* instance = AsScriptableObject(object);
    return instance ? instance->GetScriptClass() : nullptr;
}

// Physical bytes of an instance with that many values.
constexpr size_t ScriptableObjectBytes(uint32_t fieldCount)
{
    return sizeof(SCRIPTABLE_OBJECT) + size_t(fieldCount) * sizeof(SCRIPT_VALUE);
}

// A new instance of the class in the arena, bound to it with every field
// unset; null when the arena is full.
SCRIPTABLE_OBJECT* NewScriptableObject(SCRIPT_CLASS* scriptClass);
// A new instance without a class that occupies logicalSize bytes in the
// arena (room for logicalSize / 12 - 5 values), as a saved object graph
// gives it; null when the size is impossible or the arena is full.
SCRIPTABLE_OBJECT* NewScriptableObjectSized(uint32_t logicalSize);

// The "SCRIPTABLE_OBJECT" class registration: its construct function builds
// an instance without values in place, its create function answers null.
extern CLASS_REGISTRATION ScriptableObjectRegistration;
// The "ScriptableObject" native descriptor (one row, _IsInstanceOf).
NATIVE_FUNCTION& ScriptableObjectDescriptor();
void ReleaseScriptableObjectDescriptor();
extern const struct NATIVE_ROW ScriptableObjectNatives[];

// How an instance being loaded finds the program of a process (to look up
// its class by name); installed by whoever binds programs to processes.
using PROCESS_PROGRAM_LOOKUP = SCRIPT* (*)(PROCESS_ID* process);
void SetProcessProgramLookup(PROCESS_PROGRAM_LOOKUP lookup);
SCRIPT* GetProcessProgram(PROCESS_ID* process);
