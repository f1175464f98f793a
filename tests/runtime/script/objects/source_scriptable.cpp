// The scripted object of the frame harnesses (see source_scriptable.h).
#include "tests/runtime/script/objects/source_scriptable.h"

#include <cstring>

#include "runtime/script/program/program.h"

// Compiles the object's own text into a script whose output lands in one string, and looks a
// global up by name in a compiled program, giving the address of the value itself.
SCRIPT* SOURCE_SCRIPTABLE::LoadScript(const STRING&)
{
    SCRIPT* script = CreateScriptFromData(reinterpret_cast<const uint8_t*>(source.data()), uint32_t(source.size()),
                                          keepProcess ? m_process : nullptr);
    if (script) {
        // Copied to a local so that the callback holds the string's address and not this object.
        std::string* printed = m_printed;
        script->printCallback = [printed](const char* text) { *printed += text; };
    }
    return script;
}

SCRIPT_VALUE* ScriptGlobal(SCRIPTABLE* object, const char* name)
{
    // A null object, an object without a script and a script that is not COMPILED all end here as
    // null.
    auto* program = dynamic_cast<COMPILED*>(object ? object->GetScript() : nullptr);
    if (!program || !program->globals)
        return nullptr;
    for (uint32_t i = 0; i < program->globalCount; ++i)
        if (std::strcmp(program->globals[i].name, name) == 0)
            return &program->globals[i].value;
    return nullptr;
}
