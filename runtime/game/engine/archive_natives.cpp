// The archive natives of the "GameEngine" table: packed archives written
// from files of the project folder, with or without a key, and mounted so
// that every later read looks in them first; `_CloseABigFile` unmounts the
// archive mounted under the name it is given, and all archives close when
// the program ends.
//
// What always holds: every name is checked before anything is written or
// mounted (a "Vector" of texts for the members, a "Vector" of numbers 0 to
// 255 for the key, names inside the data folder that fit the archive's
// fields); the key bytes are never printed. Main thread only.
#include <string>
#include <vector>

#include "runtime/base/files/big_file.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The vector an OBJECT argument holds, or null for anything else (a
// script class may carry the name "Vector": the class itself is checked).
VECTOR* VectorArgument(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_OBJECT || !value.GetObject() ||
        value.GetObject()->GetClassRegistration() != &VectorRegistration)
        return nullptr;
    return static_cast<VECTOR*>(value.GetObject());
}

// The key bytes of a vector of numbers 0 to 255; false, with the message,
// for any other item.
bool ReadKey(VECTOR& vector, std::vector<uint8_t>& key)
{
    const uint32_t count = vector.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        bool outOfRange = false;
        const SCRIPT_VALUE* item = vector.GetItem(i, outOfRange);
        int32_t number = 0;
        if (outOfRange || !item || !GetNumberArgument(*item, number) || uint32_t(number) > 255) {
            DebugPrint("key values only between 0 and 256\n");
            return false;
        }
        key.push_back(uint8_t(number));
    }
    return true;
}

// The member names of a vector of texts; false for any other item, or a
// name refused (outside the project folder, longer than an archive entry).
bool ReadNames(VECTOR& vector, const char* native, std::vector<std::string>& names)
{
    const uint32_t count = vector.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        bool outOfRange = false;
        const SCRIPT_VALUE* item = vector.GetItem(i, outOfRange);
        std::string name;
        if (outOfRange || !item ||
            DataNameArgument(*item, native, 0, BIG_FILE::kMaxPath, name) != NAME_ARGUMENT::kGood)
            return false;
        names.push_back(name);
    }
    return true;
}

bool ArchivePath(const SCRIPT_VALUE& value, const char* native, std::string& path)
{
    return DataNameArgument(value, native, 0, BIG_FILE::kMaxPath, path) == NAME_ARGUMENT::kGood;
}

// Writes the archive of the names, read from the project folder; a failed
// write is said, and the native succeeds all the same.
void WriteArchive(const char* native, const std::vector<std::string>& names, const std::string& archive,
                  const std::vector<uint8_t>& key)
{
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    const std::string folder = std::string(EDITOR_LINK::Get()->GetProjectPath()) + "/";
    if (!BIG_FILE::Create(uint32_t(pointers.size()), pointers.data(), archive.c_str(), folder.c_str(),
                          uint32_t(key.size()), key.empty() ? nullptr : key.data()))
        DebugPrint((std::string(native) + " : the archive was not written : " + archive + "\n").c_str());
}

bool Mount(const std::string& archive, const std::vector<uint8_t>& key, VM_THREAD* thread)
{
    thread->result.Clear();
    return BIG_FILE::Mount(archive.c_str(), uint32_t(key.size()), key.empty() ? nullptr : key.data());
}

} // namespace

namespace game_natives {

bool CreateABigFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    VECTOR* files = VectorArgument(arguments[0]);
    std::vector<std::string> names;
    std::string archive;
    if (!files || arguments[1].type != TYPE_STRING || !ReadNames(*files, "_CreateABigFile", names) ||
        !ArchivePath(arguments[1], "_CreateABigFile", archive))
        return false;
    thread->result.Clear();
    WriteArchive("_CreateABigFile", names, archive, {});
    return true;
}

bool OpenABigFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string archive;
    return ArchivePath(arguments[0], "_OpenABigFile", archive) && Mount(archive, {}, thread);
}

bool CloseABigFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string archive;
    if (!ArchivePath(arguments[0], "_CloseABigFile", archive))
        return false;
    thread->result.Clear();
    return BIG_FILE::Unmount(archive.c_str());
}

bool CreateABigFileWithKey(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    VECTOR* files = VectorArgument(arguments[0]);
    VECTOR* keyItems = VectorArgument(arguments[2]);
    if (!files || arguments[1].type != TYPE_STRING || !keyItems)
        return false;
    std::vector<uint8_t> key;
    std::vector<std::string> names;
    std::string archive;
    if (!ReadKey(*keyItems, key) || !ReadNames(*files, "_CreateABigFileWithKey", names) ||
        !ArchivePath(arguments[1], "_CreateABigFileWithKey", archive))
        return false;
    thread->result.Clear();
    WriteArchive("_CreateABigFileWithKey", names, archive, key);
    return true;
}

bool OpenABigFileWithKey(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    VECTOR* keyItems = VectorArgument(arguments[1]);
    if (arguments[0].type != TYPE_STRING || !keyItems)
        return false;
    std::vector<uint8_t> key;
    std::string archive;
    return ReadKey(*keyItems, key) && ArchivePath(arguments[0], "_OpenABigFileWithKey", archive) &&
           Mount(archive, key, thread);
}

} // namespace game_natives
