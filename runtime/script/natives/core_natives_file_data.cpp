// Core natives that write and read script data in files: lists ("_Save",
// "_Load"), texts in three encodings ("_SaveString", "_LoadString",
// "_LoadStringASCII", "_LoadStringUNICODE") and whole values with the event
// objects ("_SaveData", "_LoadData").
//
// What always holds: a save replaces its file whole, so a failed save
// leaves the previous file as it was; reads go through IO_FILE (mounted
// archives first, then the disk); a load builds its value in the thread's
// result, a collector root, so objects it creates survive and follow
// collections; a file that cannot be read gives an empty text or list,
// and a save "_LoadData" refuses leaves one line naming the file and why.
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/files/io_file.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/natives/text_file_codec.h"
#include "runtime/script/saves/save_failure.h"
#include "runtime/script/saves/saved_data.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    IO_FILE file(path.c_str(), false);
    if (!file.IsOpen())
        return false;
    bytes.resize(file.GetSize());
    return ReadExactly(file, bytes.data(), uint32_t(bytes.size()));
}

using DECODER = void (*)(const uint8_t* data, size_t size, STRING& out);

bool LoadText(SCRIPT_VALUE* arguments, VM_THREAD* thread, DECODER decode)
{
    std::string path;
    bool usable;
    if (!PathArgument(arguments[0], path, usable))
        return false;
    std::vector<uint8_t> bytes;
    STRING& out = NewResultText(thread);
    if (usable && ReadWholeFile(path, bytes))
        decode(bytes.data(), bytes.size(), out);
    return true;
}

} // namespace

bool Save(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string path;
    bool usable;
    if (!PathArgument(arguments[0], path, usable) || arguments[1].type != TYPE_LIST || !arguments[1].GetList())
        return false;
    const LIST& list = *arguments[1].GetList();
    const bool written = SaveReplacing(self, "_Save", path, usable, [&list](IO_FILE& file) {
        FIRST_REFERENCE_LIST saved;
        return list.Save(file, &saved);
    });
    SetResultBoolean(thread, written);
    return true;
}

bool Load(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string path;
    bool usable;
    if (!PathArgument(arguments[0], path, usable))
        return false;
    LIST& out = NewResultList(thread);
    if (usable) {
        IO_FILE file(path.c_str(), false);
        // A list that stops halfway is no list the file held.
        if (file.IsOpen() && !out.Load(file, thread))
            out.Clear();
    }
    return true;
}

bool SaveString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string path;
    bool usable;
    const STRING* text = TextArgument(arguments[1]);
    if (!PathArgument(arguments[0], path, usable) || !text)
        return false;
    const bool written = SaveReplacing(self, "_SaveString", path, usable, [text](IO_FILE& file) {
        const std::vector<uint8_t> bytes = EncodeUtf8Text(*text);
        return bytes.empty() || file.WriteBlock(bytes.data(), uint32_t(bytes.size()));
    });
    SetResultBoolean(thread, written);
    return true;
}

bool LoadString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    return LoadText(arguments, thread, DecodeUtf8Text);
}

bool LoadStringASCII(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    return LoadText(arguments, thread, DecodeByteText);
}

bool LoadStringUNICODE(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    return LoadText(arguments, thread, DecodeUnicodeText);
}

bool SaveData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string path;
    bool usable;
    if (!PathArgument(arguments[0], path, usable))
        return false;
    const SCRIPT_VALUE& value = arguments[1];
    const bool written = SaveReplacing(self, "_SaveData", path, usable,
                                       [&value](IO_FILE& file) { return WriteSavedData(file, value); });
    SetResultBoolean(thread, written);
    return true;
}

bool LoadData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string path;
    bool usable;
    if (!PathArgument(arguments[0], path, usable))
        return false;
    // The native succeeds either way; a failed read leaves the result unset
    // and says which file it refused and why.
    std::unique_ptr<IO_FILE> file;
    if (usable)
        file = std::make_unique<IO_FILE>(path.c_str(), false);
    IO_FILE* opened = file && file->IsOpen() ? file.get() : nullptr;
    TakeSaveFailure();  // a reason of an earlier save or load is not this one's
    if (ReadSavedData(opened, thread, thread->result))
        return true;
    std::string reason = TakeSaveFailure();
    if (!usable)
        reason = "the name cannot be a file's";
    else if (!opened)
        reason = "it cannot be opened";
    else if (opened->GetSize() == 0)
        reason = "it is empty";
    else if (opened->ReadPastTheEnd())
        reason = "it ends early";
    else if (reason.empty())
        reason = "damaged data, the read stopped at byte " + std::to_string(opened->Tell());
    PrintFormatFor(self, "_LoadData: cannot read \"%s\" (%s)\n", path.c_str(), reason.c_str());
    return true;
}

} // namespace core_natives
