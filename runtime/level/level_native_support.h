// Small helpers shared by the files of "Level" natives: the level and its
// scene behind a native's object, named messages, and the argument and
// result shapes the rows have in common.
//
// What always holds: a native's object is the LEVEL itself; the helpers
// keep no state and run on the calling VM thread.
#pragma once

#include <vector>

#include "runtime/level/level.h"
#include "runtime/script/natives/core_natives_support.h"

class LEVEL_SCENE;
class LIST;
class qzcBaseTexture;
class STRING;
struct SCRIPT_VALUE;

namespace level_natives {

inline LEVEL* LevelOf(NATIVE_OBJECT* self) { return static_cast<LEVEL*>(self); }

// Whether the object is of the class or of one derived from it; false for
// null.
inline bool IsKind(const qzcReference* object, uint32_t id) { return object && qzIsKindOf(object->Class(), id); }

// The level's scene, or null after printing "Scene doesn't exist\n".
LEVEL_SCENE* SceneOf(LEVEL* level);

// `_GetPlayerControlValue` (character process, button) of the level's and
// the interactive objects' tables, in the scene: the value of that button
// on the character's pad as a float, or the integer 0 when the character
// is missing or its control is private; false for arguments of other types
// or without a scene.
bool AnswerPlayerControlValue(LEVEL_SCENE* scene, const SCRIPT_VALUE* arguments, VM_THREAD* thread);

// Prints the text, the name (8-bit) and a line break, three entries.
void PrintNamed(const char* text, const STRING& name);

// A boolean argument's stored byte; false for another type.
bool GetBoolean(const SCRIPT_VALUE& value, bool& out);
// A number argument as a 32-bit float; false for another type.
bool GetFloat(const SCRIPT_VALUE& value, float& out);
// A number argument as a 32-bit integer (a float truncated toward zero).
bool GetInteger(const SCRIPT_VALUE& value, int32_t& out);

void AppendFloat(LIST& list, float value);

// Four number arguments read as a colour in the order (a, r, g, b); false
// when any is not a number.
bool GetArgbColor(const SCRIPT_VALUE* arguments, qzsColor32& out);
// The result becomes a new list [x y z] of the point.
void SetResultPoint(VM_THREAD* thread, const qzsPoint3f& point);

// The renderer's managed texture named by the text taken as 8-bit text of
// at most that many bytes; null without a renderer or such a texture.
qzcBaseTexture* ManagedTexture(const STRING& name, uint32_t maxBytes);

// Level items by name (level_item_natives.h): whether the name begins with
// the prefix, unit by unit (letter case counts).
bool HasPrefix(const STRING& name, const STRING& prefix);

// The result becomes the list of the names of the items that begin with
// the text argument, in list order; false for another type.
template <class ITEM>
bool ResultNamesWithPrefix(const SCRIPT_VALUE& prefix, VM_THREAD* thread, const std::vector<ITEM*>& items)
{
    const STRING* text = core_natives::TextArgument(prefix);
    if (!text)
        return false;
    LIST& list = core_natives::NewResultList(thread);
    for (size_t i = 0; i < items.size(); ++i)
        if (HasPrefix(items[i]->name, *text))
            core_natives::AppendText(list, items[i]->name);
    return true;
}

// The result becomes the item itself; false without an item.
bool ResultItem(VM_THREAD* thread, NATIVE_OBJECT* item);

} // namespace level_natives
