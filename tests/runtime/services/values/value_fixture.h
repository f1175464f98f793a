// The fixture of the value-class tests: the script system with the programs'
// own value links, objects held as collector roots by slot, natives called
// the way the virtual machine calls them (arguments on the main thread's
// stack, the object a root of the thread), the natives' messages captured,
// and scripts that see the value classes as the game's programs do.
//
// What always holds: a test reads a held object again after anything that
// may allocate (At), since a collection moves objects; in a stress twin
// (kStress) every allocation collects and moves every object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/services/values/value_classes.h"
#include "runtime/services/values/value_natives.h"
#include "tests/runtime/script/script_fixture.h"

// One argument of a native call.
struct ARG {
    enum KIND { FLOAT, INTEGER, HELD, TEXT, NIL, BOOLEAN, NONE } kind;
    float number = 0.0f;
    int32_t integer = 0;
    size_t slot = 0;

    static ARG Float(float value) { return {FLOAT, value}; }
    static ARG Int(int32_t value) { return {INTEGER, 0.0f, value}; }
    static ARG Held(size_t slot) { return {HELD, 0.0f, 0, slot}; }
    static ARG Text() { return {TEXT}; }
    static ARG Nil() { return {NIL}; }
    static ARG Boolean() { return {BOOLEAN}; }
};

class ValueTest : public ScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Holds the object (null holds NIL) and answers its slot.
    size_t Hold(NATIVE_OBJECT* object);
    NATIVE_OBJECT* HeldObject(size_t slot);
    // Lets every held object go (slots start again at 0).
    void DropHeld();
    template <class T>
    T& At(size_t slot)
    {
        return *static_cast<T*>(HeldObject(slot));
    }
    size_t NewPoint2(float x, float y);
    size_t NewPoint3(float x, float y, float z);
    size_t NewQuaternion(float x, float y, float z, float w);
    size_t NewPlane(float x, float y, float z, float d);
    size_t NewMatrix(const qzsMatrix3x4& m);

    // Calls the row of that name of the descriptor's table on the held
    // object; false when the row is missing or the native fails.
    bool Call(NATIVE_FUNCTION& descriptor, const char* row, size_t self, const std::vector<ARG>& arguments);
    // Holds the object of the result value (which must hold one).
    size_t HoldResult();
    SCRIPT_VALUE& Result() { return Main().result; }
    float ResultFloat();

    // Runs a script whose programs see the value classes; what it printed
    // (with "_Print") and any compile or run report.
    std::string Run(const std::string& source);

public:
    // The natives' messages, in order.
    static std::vector<std::string> messages;

private:
    std::unique_ptr<FIRST_REFERENCE_LIST> m_held;
};

// The floats of a held value object, in field order.
std::vector<float> Fields(NATIVE_OBJECT& object);
