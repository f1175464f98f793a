// Decodes arbitrary bytes as a Huffman-coded block (table, then data) into a
// buffer whose capacity the first input byte chooses, and round-trips the
// input through a code built from it. Every input must end without a crash,
// a hang or an out-of-bounds access; a round trip must give the input back.
#include <cstdint>
#include <vector>

#include "runtime/base/files/huffman_coder.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    {
        const uint32_t capacity = uint32_t(data[0]) * 64;
        std::vector<uint8_t> out(capacity + 1);
        IO_MEM_EXTERNAL stream(data + 1, uint32_t(size - 1), false);
        HUFFMAN_CODER decoder;
        if (decoder.ReadTable(stream)) {
            uint32_t length = capacity;
            if (decoder.Decode(stream, out.data(), length) && length > capacity)
                __builtin_trap();
        } else if (!decoder.GetTable().empty()) {
            __builtin_trap();
        }
    }
    {
        HUFFMAN_CODER coder;
        if (!coder.Build(data, uint32_t(size)))
            __builtin_trap();  // a megabyte cannot need codes over 32 bits
        IO_MEM coded;
        if (!coder.WriteTable(coded) || !coder.Encode(data, coded, uint32_t(size)))
            __builtin_trap();
        IO_MEM_EXTERNAL in(coded.GetData(), coded.GetSize(), false);
        HUFFMAN_CODER decoder;
        std::vector<uint8_t> out(size);
        uint32_t length = uint32_t(size);
        if (!decoder.ReadTable(in) || !decoder.Decode(in, out.data(), length) || length != size ||
            std::vector<uint8_t>(data, data + size) != out)
            __builtin_trap();
    }
    return 0;
}
