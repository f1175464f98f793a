// Reads arbitrary bytes as the files of the core natives: the first byte
// chooses the text decoders of "_LoadString" (UTF-8), "_LoadStringASCII"
// (8-bit) and "_LoadStringUNICODE" (16-bit units), or the saved-data form
// of "_LoadData" (a value, then the event objects), with the arena in its
// stress mode so that every allocation collects and moves every object.
// Every input must end without a crash, a hang or an out-of-bounds access;
// a decoded UTF-8 text must survive "_SaveString"'s encoding unchanged; a
// value that loads must save again; afterwards nothing is left in the arena.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/natives/text_file_codec.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/script/saves/saved_data.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

bool Start()
{
    StartStressedPrograms();
    return true;
}

void Decode(uint8_t kind, const uint8_t* data, size_t size)
{
    STRING text;
    if (kind == 0) {
        DecodeUtf8Text(data, size, text);
        const std::vector<uint8_t> bytes = EncodeUtf8Text(text);
        STRING again;
        DecodeUtf8Text(bytes.data(), bytes.size(), again);
        if (!text.Equals(again))
            __builtin_trap();
    } else if (kind == 1) {
        DecodeByteText(data, size, text);
        if (text.GetLength() > size)
            __builtin_trap();
    } else {
        DecodeUnicodeText(data, size, text);
        if (text.GetLength() != size / 2)
            __builtin_trap();
    }
}

void ReadData(const uint8_t* data, size_t size)
{
    FIRST_REFERENCE_DATA held;
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    if (ReadSavedData(&in, MainVMThread, held.value)) {
        IO_MEM out;
        WriteSavedData(out, held.value);
    } else if (held.value.type != TYPE_NONE) {
        __builtin_trap();  // a failed read leaves nothing behind
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    (void)started;
    if (size == 0 || size > (1u << 16))
        return 0;
    const uint8_t kind = data[0] % 4;
    if (kind < 3)
        Decode(kind, data + 1, size - 1);
    else
        ReadData(data + 1, size - 1);
    FlushDeletedObjects();
    ReleaseProcessList();
    ReleaseEvents();
    TrapUnlessArenaEmpty();
    return 0;
}
