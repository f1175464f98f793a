// Core natives of debugging and tools: printing, the alert box, the free
// arena bytes and the listings of the natives an object offers.
//
// What always holds: the listings register the object's natives into a
// list of their own and delete afterwards the descriptors that such a
// registration makes anew (the "Scriptable" one; the others are static);
// everything printed goes through the print callback of the owner's script.
#include <memory>
#include <string>

#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

namespace {

// The natives of every class the object registers, in registration order;
// deletes the descriptors made for this listing.
class REGISTERED_NATIVES {
public:
    explicit REGISTERED_NATIVES(NATIVE_OBJECT* self)
    {
        if (self)
            self->RegisterNatives(m_natives);
    }
    ~REGISTERED_NATIVES()
    {
        for (NATIVE_FUNCTION* descriptor : m_natives)
            if (IsScriptableDescriptor(descriptor))
                delete descriptor;
    }
    REGISTERED_NATIVES(const REGISTERED_NATIVES&) = delete;
    REGISTERED_NATIVES& operator=(const REGISTERED_NATIVES&) = delete;
    const NATIVE_FUNCTION_ARRAY& Get() const { return m_natives; }

private:
    NATIVE_FUNCTION_ARRAY m_natives;
};

} // namespace

bool Print(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::unique_ptr<STRING> text(arguments[0].ToString());
    std::string line = text ? std::string(text->ToUtf8().get()) : std::string();
    line += "\n";
    PrintFor(self, line.c_str());
    return true;
}

bool Alert(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const STRING* text = TextArgument(arguments[0]);
    const STRING* title = TextArgument(arguments[1]);
    if (!text || !title)
        return false;
    // Either button answers false; only a box that cannot be shown answers
    // true, and the box here is always shown (by the display hook or in the
    // log).
    ShowScriptMessageBox(Latin1Of(*text).c_str(), Latin1Of(*title).c_str(), SCRIPT_BOX_OK_CANCEL);
    SetResultBoolean(thread, false);
    return true;
}

bool GetFreeMemory(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    SetResultInteger(thread, manager ? int32_t(manager->GetFree()) : 0);
    return true;
}

bool PrintListFunction(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    const REGISTERED_NATIVES natives(self);
    for (const NATIVE_FUNCTION* descriptor : natives.Get()) {
        PrintFor(self, "\n\n****************** FUNCTION LIST *************\n\n");
        if (!descriptor || !descriptor->table)
            continue;
        for (const NATIVE_ROW* row = descriptor->table; row->name; ++row) {
            std::string line = row->name;
            line += " ";
            for (uint32_t i = 0; i < row->required && i < 4; ++i) {
                line += GetTypeName(int32_t(row->types[i]));
                line += " ";
            }
            line += "  ->  ";
            line += GetTypeName(int32_t(row->result));
            line += "\n";
            line += row->help ? row->help : "";
            line += "\n\n";
            PrintFor(self, line.c_str());
        }
    }
    return true;
}

bool GetNativeFunctionList(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const REGISTERED_NATIVES natives(self);
    LIST& out = NewResultList(thread);
    for (const NATIVE_FUNCTION* descriptor : natives.Get()) {
        LIST& entry = AppendList(out);
        AppendText(entry, descriptor && descriptor->name ? descriptor->name : "");
        LIST& rows = AppendList(entry);
        if (!descriptor || !descriptor->table)
            continue;
        for (const NATIVE_ROW* row = descriptor->table; row->name; ++row) {
            LIST& item = AppendList(rows);
            AppendText(item, row->name);
            LIST& types = AppendList(item);
            for (uint32_t i = 0; i < row->required && i < 4; ++i)
                AppendText(types, GetTypeName(int32_t(row->types[i])));
            AppendText(item, GetTypeName(int32_t(row->result)));
            const std::string help = row->help ? row->help : "";
            const size_t dot = help.find('.');
            if (dot == std::string::npos || dot == 0)
                AppendBoolean(item, true);
            else
                AppendText(item, help.substr(0, dot).c_str());
        }
    }
    return true;
}

} // namespace core_natives
