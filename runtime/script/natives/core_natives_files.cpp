// Core natives over files and folders: listing with wildcards, drives, the
// base and pictures folders, the current folder, creating, testing,
// deleting, copying and moving, and file times.
//
// What always holds: every path reaches the file system through the
// platform's path layer ("\" or "/", 8-bit names, the case-insensitive
// fallback); a path text holding characters an 8-bit path cannot hold
// names nothing. The operations whose outcome scripts never had keep the
// call successful and answer a boolean, printing a line when they fail.
#include "platform/files.h"
#include "runtime/base/files/io_file.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/natives/core_settings.h"
#include "runtime/script/natives/file_finder.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

namespace {

// The answer of an operation that prints a line when it fails.
void Report(NATIVE_OBJECT* self, VM_THREAD* thread, bool done, const char* native, const std::string& path)
{
    if (!done)
        PrintFormatFor(self, "%s: failed on \"%s\"\n", native, path.c_str());
    SetResultBoolean(thread, done);
}

// A native that applies an operation to one path: the call fails when the
// argument is no text; otherwise the outcome is reported.
bool OnePath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, const char* native,
             bool (*operation)(const char*))
{
    std::string path;
    bool usable;
    if (!PathArgument(arguments[0], path, usable))
        return false;
    Report(self, thread, usable && operation(path.c_str()), native, path);
    return true;
}

// The same for an operation from the first path to the second.
bool TwoPaths(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, const char* native,
              bool (*operation)(const char*, const char*))
{
    std::string from;
    std::string to;
    bool fromUsable;
    bool toUsable;
    if (!PathArgument(arguments[0], from, fromUsable) || !PathArgument(arguments[1], to, toUsable))
        return false;
    const bool done = fromUsable && toUsable && operation(from.c_str(), to.c_str());
    Report(self, thread, done, native, from + " -> " + to);
    return true;
}

} // namespace

bool ListFiles(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* folder = TextArgument(arguments[0]);
    const STRING* pattern = TextArgument(arguments[1]);
    if (!folder || !pattern)
        return false;
    LIST& result = NewResultList(thread);
    LIST& folders = AppendList(result);
    LIST& files = AppendList(result);
    FILE_FINDER finder;
    const std::string folderText = Latin1Of(*folder);
    const std::string patternText = Latin1Of(*pattern);
    if (!IsPathText(*folder) || !IsPathText(*pattern) || !finder.Open(folderText, patternText)) {
        PrintFormatFor(self, "File not found: %s - %s\n", folderText.c_str(), patternText.c_str());
        return true;
    }
    do
        AppendText(finder.IsDirectory() ? folders : files, finder.GetName());
    while (finder.Next());
    finder.Close();
    return true;
}

bool ListDisk(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    // One file system, one root: it stands where the drives stood.
    AppendText(NewResultList(thread), "/");
    return true;
}

bool GetBaseDirectory(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    NewResultText(thread).AppendUtf8(RecordedBaseDirectory().c_str());
    return true;
}

bool GetImageDirectory(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    NewResultText(thread).AppendUtf8(platform::PicturesFolder().c_str());
    return true;
}

bool ChangeDirectory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnePath(arguments, thread, self, "_ChangeDirectory", platform::ChangeDirectory);
}

bool CreateDirectory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnePath(arguments, thread, self, "_CreateDirectory", platform::MakeDirectory);
}

bool IsFileExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string path;
    bool usable;
    if (!PathArgument(arguments[0], path, usable))
        return false;
    bool opens = false;
    if (usable) {
        IO_FILE file(path.c_str(), false);
        opens = file.IsOpen();
    }
    SetResultBoolean(thread, opens);
    return true;
}

bool DeleteFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnePath(arguments, thread, self, "_DeleteFile", platform::RemoveFile);
}

bool CopyFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return TwoPaths(arguments, thread, self, "_CopyFile", platform::CopyFileReplacing);
}

bool MoveFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return TwoPaths(arguments, thread, self, "_MoveFile", platform::MoveEntry);
}

bool GetFileTimeCreation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string path;
    bool usable;
    if (!PathArgument(arguments[0], path, usable))
        return false;
    platform::FileTime time;
    if (!usable || !platform::GetFileLastWriteTime(path.c_str(), time))
        return false;
    LIST& out = NewResultList(thread);
    for (int32_t field : {time.year, time.month, time.day, time.hour, time.minute, time.second, time.milliseconds})
        AppendInteger(out, field);
    return true;
}

} // namespace core_natives
