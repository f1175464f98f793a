// Arbitrary text through the direct interpreter's data evaluation and
// through the native "_StringToData". Every input must end without a crash,
// a hang or an out-of-bounds access: the text either becomes a value or is
// refused; nothing it says can run code, call a native or loop.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/base/text/string16.h"
#include "runtime/script/front/interpreter.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// A native the data text may name but must never reach.
bool Forbidden(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    __builtin_trap();
}

const NATIVE_ROW kRows[] = {
    {"_Forbidden", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_UNKNOWN, Forbidden, "Test.", ""},
    {"_Print", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, Forbidden, "Test.", ""},
    NATIVE_ROW_END,
};

// A bound object for the descriptor (never called on).
class BOUND : public NATIVE_OBJECT {
public:
    void RegisterNatives(NATIVE_FUNCTION_ARRAY&) override {}
    const char* GetClassName() const override { return "Bound"; }
    uint32_t GetSize() const override { return 0; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override { return nullptr; }
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return nullptr; }
};

void CheckOutcome(int32_t consumed, uint32_t length, const SCRIPT_VALUE& value, const INTERPRETER& interpreter)
{
    if (consumed > int32_t(length) || consumed < -1)
        __builtin_trap();
    if ((consumed >= 0) != (value.type != TYPE_NONE))
        __builtin_trap();
    if (interpreter.GetStackDepth() != 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BOUND* boundObject = nullptr;
    static NATIVE_FUNCTION* bound = nullptr;
    static const bool started = [] {
        StartScriptSystem(1u << 16);
        boundObject = new BOUND();
        bound = new NATIVE_FUNCTION(kRows, nullptr, "Fuzz", nullptr, 0);
        bound->self = boundObject;
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;

    // The bytes as 8-bit text (up to the first NUL, as Execute reads it).
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        INTERPRETER interpreter(INTERPRETER::MODE_DATA, MainVMThread);
        interpreter.natives.push_back(bound);
        FIRST_REFERENCE_DATA value;
        const int32_t consumed = interpreter.Execute(text.c_str(), &value.value);
        CheckOutcome(consumed, uint32_t(size), value.value, interpreter);
        interpreter.natives.clear();
    }

    // The bytes as 16-bit units through the native, as a script's text
    // would arrive (any unit, NUL included).
    {
        SCRIPT_LOCKED locked;
        FIRST_REFERENCE_DATA argument;
        argument.value.Reset(TYPE_STRING);
        std::u16string units;
        for (size_t i = 0; i + 1 < size; i += 2)
            units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
        argument.value.GetString()->AppendUnits(units.data(), uint32_t(units.size()));
        MainVMThread->result.Clear();
        const bool good = core_natives::StringToData(&argument.value, MainVMThread, boundObject);
        if (good == (MainVMThread->result.type == TYPE_NONE))
            __builtin_trap();
        MainVMThread->result.Clear();
    }
    return 0;
}
