// Calling a "Level" row directly, as the machine does: by name, on the main
// script thread, with the level as its object; and reading the list result.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "runtime/level/level.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/result_numbers.h"

inline bool CallLevel(LEVEL* level, const char* name, SCRIPT_VALUE* arguments)
{
    for (const NATIVE_ROW* row = LevelNatives; row->name; ++row)
        if (std::strcmp(row->name, name) == 0) {
            NATIVE_CALL_MARK mark(*level);
            return row->function(arguments, MainVMThread, level);
        }
    ADD_FAILURE() << "no row " << name;
    return false;
}

// Text, number and boolean arguments.
struct LEVEL_ARGS {
    SCRIPT_VALUE values[5];  // the most any row takes
    LEVEL_ARGS& Text(int i, const char* text)
    {
        SetText(values[i], text);
        return *this;
    }
    LEVEL_ARGS& Number(int i, float number)
    {
        values[i].SetFloat(number);
        return *this;
    }
    LEVEL_ARGS& Boolean(int i, bool on)
    {
        values[i].SetBoolean(on ? 1 : 0);
        return *this;
    }
    ~LEVEL_ARGS()
    {
        for (SCRIPT_VALUE& value : values)
            value.Clear();
    }
};

inline std::vector<std::string> ResultTexts()
{
    std::vector<std::string> texts;
    const SCRIPT_VALUE& result = MainVMThread->result;
    if (result.type != TYPE_LIST)
        return {"<not a list>"};
    LIST* list = result.GetList();
    for (uint32_t i = 0; i < list->Count(); ++i) {
        const SCRIPT_VALUE& item = list->Items()[i];
        texts.push_back(item.type == TYPE_STRING ? std::string(item.GetString()->ToUtf8().get()) : "<?>");
    }
    return texts;
}

