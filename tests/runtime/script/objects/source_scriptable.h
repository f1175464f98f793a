// The scripted object of the frame harnesses: a SCRIPTABLE whose script is
// a source text compiled when it is attached, and reads of a script's
// globals by name.
//
// What always holds: every line a compiled script prints is appended to the
// text named at construction, which outlives the object.
#pragma once

#include <string>

#include "runtime/script/objects/scriptable.h"

class SOURCE_SCRIPTABLE : public SCRIPTABLE {
public:
    explicit SOURCE_SCRIPTABLE(std::string& printed) : m_printed(&printed) {}
    // Compiles `source` (the name is not used), for the object's handle when
    // keepProcess is set (as the game engine and scenes load), else for a new
    // one.
    SCRIPT* LoadScript(const STRING& name) override;

    std::string source;
    bool keepProcess = false;

private:
    std::string* m_printed;
};

// The global of that name of the object's compiled program, or null.
SCRIPT_VALUE* ScriptGlobal(SCRIPTABLE* object, const char* name);
