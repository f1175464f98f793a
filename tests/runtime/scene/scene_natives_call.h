// Calling a "Scene" row (or a row of another table) directly, as the
// machine does: by name, on the main script thread, with the scene as its
// object and its native-call mark set;
// arguments built in place and released after.
#pragma once

#include <cstring>
#include <string>

#include "runtime/scene/scene.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

// A row of any table, on the object the table is bound to.
inline bool CallTableRow(const NATIVE_ROW* table, NATIVE_OBJECT* object, const char* name, SCRIPT_VALUE* arguments)
{
    for (const NATIVE_ROW* row = table; row->name; ++row)
        if (std::strcmp(row->name, name) == 0) {
            NATIVE_CALL_MARK mark(*object);
            return row->function(arguments, MainVMThread, object);
        }
    ADD_FAILURE() << "no row " << name;
    return false;
}

inline bool CallScene(SCENE* scene, const char* name, SCRIPT_VALUE* arguments)
{
    return CallTableRow(SceneNatives, scene, name, arguments);
}

// Each setter replaces what the argument held.
struct SCENE_ARGS {
    SCRIPT_VALUE values[4];
    SCENE_ARGS& Text(int i, const char* text)
    {
        values[i].Clear();
        SetText(values[i], text);
        return *this;
    }
    SCENE_ARGS& Number(int i, float number)
    {
        values[i].Clear();
        values[i].SetFloat(number);
        return *this;
    }
    SCENE_ARGS& Integer(int i, int32_t number)
    {
        values[i].Clear();
        values[i].SetInteger(number);
        return *this;
    }
    SCENE_ARGS& Boolean(int i, bool on)
    {
        values[i].Clear();
        values[i].SetBoolean(on ? 1 : 0);
        return *this;
    }
    SCENE_ARGS& Object(int i, NATIVE_OBJECT* object)
    {
        values[i].Clear();
        values[i].SetObject(object);
        return *this;
    }
    SCENE_ARGS& Process(int i, PROCESS_ID* process)
    {
        values[i].Clear();
        values[i].SetProcessID(process);
        return *this;
    }
    ~SCENE_ARGS()
    {
        for (SCRIPT_VALUE& value : values)
            value.Clear();
    }
};
