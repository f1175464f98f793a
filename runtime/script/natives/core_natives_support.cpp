// Shared helpers of the core natives (see core_natives_support.h).
#include "runtime/script/natives/core_natives_support.h"

#include <cstdarg>
#include <memory>

#include "runtime/base/files/io_file.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/saves/save_failure.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/values/text_format.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

SCRIPTABLE* Owner(NATIVE_OBJECT* self) { return ScriptableOwner(self); }

SCRIPT* OwnerScript(NATIVE_OBJECT* self)
{
    SCRIPTABLE* owner = Owner(self);
    return owner ? owner->GetScript() : nullptr;
}

void PrintFor(NATIVE_OBJECT* self, const char* text)
{
    if (SCRIPTABLE* owner = Owner(self))
        owner->Print(text);
    else if (VM::running && VM::running->program)
        VM::running->program->Print(text);
}

void PrintFormatFor(NATIVE_OBJECT* self, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text;
    // The result is held in a local because va_end has to run before the function can return or
    // print, whether the formatting worked or not.
    const bool written = text_format::FormatV(text, format, arguments);
    va_end(arguments);
    if (written)
        PrintFor(self, text.c_str());
}

bool SaveReplacing(NATIVE_OBJECT* self, const char* native, const std::string& path, bool usable,
                   const std::function<bool(IO_FILE& file)>& write)
{
    std::string reason;
    bool written = false;
    TakeSaveFailure();  // a reason of an earlier save is not this one's
    if (usable) {
        std::unique_ptr<IO_FILE> file = IO_FILE::CreateReplacing(path.c_str(), 0, nullptr);
        // The && keeps `write` from running on a stream that did not open. Finish is called either
        // way, with false after a failed open or write, and its answer alone decides whether the
        // save counts as written.
        written = file->Finish(file->IsOpen() && write(*file));
        // Asked only after Finish, so that a failure in that last step can be reported too. The
        // stream's own reason comes first; the one left by the save code fills in only when the
        // stream has none.
        reason = file->GetFailureReason();
        if (reason.empty())
            reason = TakeSaveFailure();
    }
    if (!written) {
        // An unusable path arrives here with no reason, since no file was tried, and gets the
        // short message.
        if (reason.empty())
            PrintFormatFor(self, "%s: cannot write \"%s\"\n", native, path.c_str());
        else
            PrintFormatFor(self, "%s: cannot write \"%s\" (%s)\n", native, path.c_str(), reason.c_str());
    }
    return written;
}

const STRING* TextArgument(const SCRIPT_VALUE& value)
{
    return value.type == TYPE_STRING ? value.GetString() : nullptr;
}

std::string Latin1Of(const STRING& text)
{
    std::string bytes;
    bytes.reserve(text.GetLength());
    const char16_t* units = text.GetUnits();
    // Units from 256 up are dropped, not replaced, so the result can be shorter than the text:
    // 'a', 0x20AC, 'b' gives "ab". A zero unit is kept as a byte, and a reader of c_str() stops
    // there. Both cases are why a path also needs IsPathText.
    for (uint32_t i = 0; i < text.GetLength(); ++i)
        if (units[i] < 256)
            bytes += char(units[i]);
    return bytes;
}

bool IsPathText(const STRING& text)
{
    const char16_t* units = text.GetUnits();
    // An empty text passes, as no unit fails the test.
    for (uint32_t i = 0; i < text.GetLength(); ++i)
        if (units[i] == 0 || units[i] > 255)
            return false;
    return true;
}

bool PathArgument(const SCRIPT_VALUE& value, std::string& path, bool& usable)
{
    const STRING* text = TextArgument(value);
    if (!text)
        return false;
    // From here the answer is true even for a text that cannot be a path; callers must look at
    // `usable` as well. After a false return neither output has been set.
    path = Latin1Of(*text);
    usable = IsPathText(*text);
    return true;
}

STRING& NewResultText(VM_THREAD* thread)
{
    thread->result.Clear();
    thread->result.Reset(TYPE_STRING);
    // The reference leads into the thread's result, so it must not be used once something else
    // sets that result, such as a script call that answers into it.
    return *thread->result.GetString();
}

LIST& NewResultList(VM_THREAD* thread)
{
    thread->result.Clear();
    thread->result.Reset(TYPE_LIST);
    return *thread->result.GetList();
}

void SetResultInteger(VM_THREAD* thread, int32_t value)
{
    thread->result.Clear();
    thread->result.SetInteger(value);
}

void SetResultBoolean(VM_THREAD* thread, bool value)
{
    thread->result.Clear();
    thread->result.SetBoolean(value ? 1 : 0);
}

void SetResultFloat(VM_THREAD* thread, float value)
{
    thread->result.Clear();
    thread->result.SetFloat(value);
}

void AppendText(LIST& list, const char* utf8)
{
    // AddSlot gives an index and At turns it into a reference, which holds only until the list
    // grows again, because growing can move the slots.
    SCRIPT_VALUE& slot = list.At(list.AddSlot());
    slot.Reset(TYPE_STRING);
    slot.GetString()->AppendUtf8(utf8);
}

void AppendText(LIST& list, const STRING& text)
{
    SCRIPT_VALUE& slot = list.At(list.AddSlot());
    slot.Reset(TYPE_STRING);
    slot.GetString()->Assign(text);
}

void AppendInteger(LIST& list, int32_t value) { list.At(list.AddSlot()).SetInteger(value); }

void AppendBoolean(LIST& list, bool value) { list.At(list.AddSlot()).SetBoolean(value ? 1 : 0); }

LIST& AppendList(LIST& list)
{
    SCRIPT_VALUE& slot = list.At(list.AddSlot());
    slot.Reset(TYPE_LIST);
    return *slot.GetList();
}

bool TakesOneParameter(const SCRIPT_VALUE& function)
{
    // The type is tested before GetFunction is used. One declared parameter plus self makes 2; a
    // function that declares none has 1 and is refused.
    return function.type == TYPE_FUNCTION && function.GetFunction() &&
           function.GetFunction()->parameterCount == 2;
}

} // namespace core_natives
