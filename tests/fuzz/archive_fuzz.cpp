// Mounts arbitrary bytes as a packed-file archive, keyed or not: the first
// byte gives the key length (0 to 7), the key follows, the rest is the
// archive as stored (every byte XORed with the key). A mount that succeeds must
// serve every member it lists, whole and inside the file, through IO_FILE;
// the tail of the input is also looked up as a requested path, which runs the
// name normalisation over arbitrary bytes. Every input must end without a
// crash, a hang or an out-of-bounds access.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "runtime/base/files/big_file.h"
#include "runtime/base/files/io_file.h"
#include "fuzz_files.h"

namespace {

std::string g_folder;
std::string g_archive;

void ReadMember(const std::string& path, uint32_t size)
{
    IO_FILE stream(path.c_str(), false);
    if (!stream.IsOpen() || stream.GetSize() != size)
        __builtin_trap();
    static uint8_t buffer[4096];
    uint32_t total = 0;
    while (stream.Tell() < size) {
        const uint32_t before = stream.Tell();
        if (!stream.ReadBlock(buffer, sizeof buffer))
            __builtin_trap();  // the file did not change: every byte is there
        total += stream.Tell() - before;
    }
    uint32_t word;
    if (total != size || stream.ReadULong(word))
        __builtin_trap();
    if (size >= 4 && (!stream.SeekFromEnd(4) || !stream.ReadULong(word)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = MakeFuzzFolder("archive-fuzz");
    g_archive = g_folder + "/fuzz.zkp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t keyLength = data[0] % 8;
    if (size < 1 + keyLength)
        return 0;
    const uint8_t* key = data + 1;
    data += 1 + keyLength;
    size -= 1 + keyLength;
    WriteFuzzFile(g_archive, data, size);

    if (BIG_FILE::Mount(g_archive.c_str(), keyLength, key)) {
        const BIG_FILE* archive = BIG_FILE::GetMounted(0);
        if (!archive)
            __builtin_trap();
        for (uint32_t i = 0; i < archive->GetMemberCount(); ++i) {
            // Names the normalisation leaves alone are served as stored.
            const std::string name = archive->GetMemberName(i);
            if (name.empty() || name[0] != '/' || name.find_first_of(".\\") != std::string::npos ||
                name.find("//") != std::string::npos || name.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
                continue;
            const std::string path = g_folder + name;
            if (path.size() > BIG_FILE::kMaxPath)
                continue;
            // With several members of one name, the search finds one of them.
            IO_FILE probe(path.c_str(), false);
            if (!probe.IsOpen())
                __builtin_trap();
            ReadMember(path, probe.GetSize());
        }
        // The input's tail as a requested path.
        const size_t tail = size < 64 ? size : 64;
        std::string request(reinterpret_cast<const char*>(data + size - tail), tail);
        request = g_folder + "/" + request.substr(0, request.find('\0'));
        IO_FILE stream(request.c_str(), false);
        uint8_t byte;
        while (stream.ReadUChar(byte)) {
        }
    }
    BIG_FILE::CloseAll();
    return 0;
}
