// What the Character natives share: reading number, name and object
// arguments, writing a float result.
//
// What always holds: see character_natives.h.
#include "runtime/scene/character/character_natives.h"

#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace character_natives {

bool FloatArgument(const SCRIPT_VALUE& value, float& out)
{
    if (!value.IsNumber())
        return false;
    out = value.AsFloat();
    return true;
}

bool NameArgument(const SCRIPT_VALUE& value, std::string& out)
{
    const STRING* text = core_natives::TextArgument(value);
    if (!text)
        return false;
    out = core_natives::Latin1Of(*text);
    return true;
}

NATIVE_OBJECT* ObjectArgument(const SCRIPT_VALUE& value, CLASS_REGISTRATION* registration)
{
    if (value.type != TYPE_OBJECT)
        return nullptr;
    NATIVE_OBJECT* object = value.GetObject();
    return object && object->GetClassRegistration() == registration ? object : nullptr;
}


} // namespace character_natives
