// Calling a "Character" row directly, as the machine does: by name, on the
// main script thread, with the character as its object and its native-call
// mark set. Arguments are built with SCENE_ARGS (lists with ListArgument);
// tables of calls run through RunCallCases.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/scene/character/character_table.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/physics/script_list_text.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/support/result_numbers.h"

inline bool CallCharacter(PLAYER* character, const char* name, SCRIPT_VALUE* arguments)
{
    for (const NATIVE_ROW* row = CharacterNatives; row->name; ++row)
        if (std::strcmp(row->name, name) == 0) {
            NATIVE_CALL_MARK mark(*character);
            return row->function(arguments, MainVMThread, character);
        }
    ADD_FAILURE() << "no row " << name;
    return false;
}

// Argument i becomes a list written as scripts write it
// ("[ 1 2 [ 3 ] \"text\" ]").
inline void ListArgument(SCENE_ARGS& args, int i, const char* text)
{
    args.values[i].Clear();
    const std::unique_ptr<LIST> list = script_list_text::Parse(text);
    args.values[i].SetList(list.get());
}

// One call of a row and what it must give: its answer, its messages in
// order, and what it left, checked on the subject afterwards.
template <class SUBJECT>
struct CALL_CASE {
    const char* row;
    std::function<void(SCENE_ARGS&)> arguments;
    bool answer;
    std::vector<std::string> messages;
    std::function<void(SUBJECT&)> effect;
};

// Runs the cases in order: `call` (row, arguments) makes the call,
// `messagesSince` (count) the output lines since `count`, taken by
// `outputCount` () before the call.
template <class SUBJECT, size_t N, class CALL, class COUNT, class SINCE>
void RunCallCases(const CALL_CASE<SUBJECT> (&cases)[N], SUBJECT& subject, CALL call, COUNT outputCount,
                  SINCE messagesSince)
{
    for (const CALL_CASE<SUBJECT>& c : cases) {
        SCOPED_TRACE(c.row);
        SCENE_ARGS args;
        c.arguments(args);
        const size_t before = outputCount();
        EXPECT_EQ(call(c.row, args), c.answer);
        EXPECT_EQ(messagesSince(before), c.messages);
        if (c.effect)
            c.effect(subject);
    }
}

// The lines without the engine loader's trace ("QZ ...").
inline std::vector<std::string> WithoutEngineTrace(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("QZ ", 0) != 0)
            kept.push_back(line);
    return kept;
}

