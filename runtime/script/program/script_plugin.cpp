// Script plug-ins: loading a library into a plug-in table, calling its
// numbered functions through its interface table, and releasing the table.
//
// What always holds: an entry enters the table only with a loaded library
// and an interface whose 13 operations are all set, so a call never goes
// through a null slot; the messages are the 8-bit texts scripts see, byte
// for byte; a call's text result is read from a buffer the plug-in cannot
// leave unterminated.
#include "runtime/script/program/script_plugin.h"

#include <memory>
#include <string>

#include "platform/library.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/script_value.h"

namespace {

constexpr const char* kMsgCannotLoad = "attention : je ne peux loader le plug-in\n";
constexpr const char* kMsgNotAPlugin = "il ne s'agit pas d'un plug-in!!!!!\n";
constexpr const char* kMsgNoInterface = "un plug-in sans interface???\n";
constexpr const char* kMsgNoSuchPlugin = "ce plug-in n'existe pas!!!!!\n";
constexpr const char* kMsgNoSuchFunction = "ERROR :  plug in function doesn't exist!!!!!\n";
constexpr const char* kMsgParameterCount =
    "trop de param\xE8tre par rapport \xE0 la fonctionnalit\xE9 du plug-in!!!!!\n";
constexpr const char* kMsgParameterType =
    "fonctionnalit\xE9 du plug-in -> le param\xE8tre n'est pas du bon type!!!!!\n";

// The path as the system's 8-bit text, without the characters that have
// no 8-bit form; false when there were any (or a 0 unit), since no path
// of the system can hold them.
bool ToSystemPath(const STRING& path, std::string& out)
{
    out.clear();
    bool representable = true;
    const char16_t* units = path.GetUnits();
    for (uint32_t i = 0; i < path.GetLength(); ++i) {
        if (units[i] == 0 || units[i] > 0xFF)
            representable = false;
        else
            out += char(units[i]);
    }
    return representable;
}

// Every operation a call may use is set.
bool IsComplete(const ZANT_PLUGIN_OPERATIONS* operations)
{
    return operations && operations->GetParamCount && operations->GetParamType && operations->GetResultType &&
           operations->Begin && operations->PushBool && operations->PushText && operations->PushInt &&
           operations->PushFloat && operations->Call && operations->GetText && operations->GetBool &&
           operations->GetInt && operations->GetFloat;
}

void Release(const PLUGIN_ENTRY& entry)
{
    if (entry.releaseInterface)
        entry.releaseInterface(entry.pluginInterface);
    platform::UnloadLibrary(entry.module);
}

// Pushes one parameter as the plug-in's type code asks; false when the
// value is not of that type.
bool PushParameter(ZANT_PLUGIN_INTERFACE* plugin, int32_t type, const SCRIPT_VALUE& value)
{
    const ZANT_PLUGIN_OPERATIONS& operations = *plugin->operations;
    if (value.type == TYPE_NUMERIC && type == ZANT_PLUGIN_TYPE_INTEGER) {
        operations.PushInt(plugin, value.AsInteger());
        return true;
    }
    if (value.type == TYPE_NUMERIC && type == ZANT_PLUGIN_TYPE_FLOAT) {
        operations.PushFloat(plugin, value.AsFloat());
        return true;
    }
    if (value.type == TYPE_BOOLEAN && type == ZANT_PLUGIN_TYPE_BOOLEAN) {
        operations.PushBool(plugin, value.GetBoolean() ? 1 : 0);
        return true;
    }
    if (value.type == TYPE_STRING && type == ZANT_PLUGIN_TYPE_TEXT) {
        if (const STRING* text = value.GetString()) {
            const std::unique_ptr<char[]> utf8 = text->ToUtf8();
            operations.PushText(plugin, utf8.get());
        } else {
            operations.PushText(plugin, "");
        }
        return true;
    }
    return false;
}

void ReadResult(ZANT_PLUGIN_INTERFACE* plugin, int32_t function, SCRIPT_VALUE& result)
{
    const ZANT_PLUGIN_OPERATIONS& operations = *plugin->operations;
    switch (operations.GetResultType(plugin, function)) {
    case ZANT_PLUGIN_TYPE_BOOLEAN: {
        uint32_t slot = 0;
        operations.GetBool(plugin, &slot);
        result.SetBoolean((slot & 0xFF) != 0 ? 1 : 0);
        break;
    }
    case ZANT_PLUGIN_TYPE_INTEGER: {
        int32_t value = 0;
        operations.GetInt(plugin, &value);
        result.SetInteger(value);
        break;
    }
    case ZANT_PLUGIN_TYPE_FLOAT: {
        float value = 0.0f;
        operations.GetFloat(plugin, &value);
        result.SetFloat(value);
        break;
    }
    case ZANT_PLUGIN_TYPE_TEXT: {
        char buffer[ZANT_PLUGIN_TEXT_SIZE] = {};
        operations.GetText(plugin, buffer, ZANT_PLUGIN_TEXT_SIZE);
        buffer[ZANT_PLUGIN_TEXT_SIZE - 1] = 0;
        STRING text;
        text.AppendUtf8(buffer);
        result.SetStringCopy(&text);
        break;
    }
    default:
        break;  // a function without a result leaves it unset
    }
}

}  // namespace

bool LoadPlugin(PLUGIN_TABLE& plugins, const STRING& path, const PLUGIN_PRINT& print, SCRIPT_VALUE& result)
{
    result.Clear();
    result.SetInteger(-1);
    std::string systemPath;
    const bool representable = ToSystemPath(path, systemPath);
    print((systemPath + "\n\n").c_str());

    PLUGIN_ENTRY entry;
    entry.module = representable ? platform::LoadLibraryAt(systemPath.c_str()) : nullptr;
    if (!entry.module) {
        print(kMsgCannotLoad);
        return true;
    }
    entry.getInterface =
        reinterpret_cast<ZANT_PLUGIN_GET_INTERFACE>(platform::FindExport(entry.module, "GetInterface"));
    if (!entry.getInterface) {
        print(kMsgNotAPlugin);
        platform::UnloadLibrary(entry.module);
        return false;
    }
    entry.releaseInterface =
        reinterpret_cast<ZANT_PLUGIN_RELEASE_INTERFACE>(platform::FindExport(entry.module, "ReleaseInterface"));
    entry.pluginInterface = entry.getInterface();
    if (!entry.pluginInterface || !IsComplete(entry.pluginInterface->operations)) {
        print(kMsgNoInterface);
        // An interface with a missing operation was still handed out: give
        // it back before the library goes.
        if (entry.pluginInterface)
            Release(entry);
        else
            platform::UnloadLibrary(entry.module);
        return false;
    }
    plugins.push_back(entry);
    result.Clear();
    result.SetInteger(int32_t(plugins.size() - 1));
    return true;
}

bool CallPlugin(PLUGIN_TABLE& plugins, int32_t plugin, int32_t function, const LIST& parameters,
                const PLUGIN_PRINT& print, SCRIPT_VALUE& result)
{
    result.Clear();
    if (plugin < 0 || uint32_t(plugin) >= plugins.size()) {
        print(kMsgNoSuchPlugin);
        return false;
    }
    ZANT_PLUGIN_INTERFACE* const target = plugins[uint32_t(plugin)].pluginInterface;
    const ZANT_PLUGIN_OPERATIONS& operations = *target->operations;
    const int32_t count = operations.GetParamCount(target, function);
    if (count == -1) {
        print(kMsgNoSuchFunction);
        return false;
    }
    if (count < 0 || uint32_t(count) != parameters.Count()) {
        print(kMsgParameterCount);
        return false;
    }
    operations.Begin(target);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = operations.GetParamType(target, function, i);
        if (!PushParameter(target, type, parameters.At(uint32_t(i)))) {
            print(kMsgParameterType);
            return false;
        }
    }
    operations.Call(target, function);
    ReadResult(target, function, result);
    return true;
}

void ReleasePlugins(PLUGIN_TABLE& plugins)
{
    for (const PLUGIN_ENTRY& entry : plugins)
        Release(entry);
    plugins.clear();
    plugins.shrink_to_fit();
}
