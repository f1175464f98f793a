// Core natives of the language code: one two-letter code for every process
// ("EN" at start), read as an integer (first letter x 256 + second) or as
// its two letters.
#include <memory>

#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/natives/core_settings.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

bool SetLanguage(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    const STRING* text = TextArgument(arguments[0]);
    if (!text)
        return false;
    const std::unique_ptr<char[]> utf8 = text->ToUtf8();
    const uint8_t first = uint8_t(utf8[0]);
    const uint8_t second = first ? uint8_t(utf8[1]) : 0;
    ::SetLanguage(first, second);
    return true;
}

bool GetLanguage(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    SetResultInteger(thread, int32_t(::GetLanguage()));
    return true;
}

bool GetLanguageString(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const uint16_t code = ::GetLanguage();
    const char letters[3] = {char(code >> 8), char(code & 0xFF), 0};
    NewResultText(thread).AppendUtf8(letters);
    return true;
}

} // namespace core_natives
