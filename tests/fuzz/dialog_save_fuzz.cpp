// Reads arbitrary bytes as a saved dialogue, read by a new dialogue without
// an owner scene: its scripted part, its recogniser and mix (object-graph
// references), its user data and its line. Names of saved lines are looked
// up in the sound folder of the current directory (refused when they would
// leave it). Every input must end without a crash, a hang, a leak or an
// out-of-bounds access; whatever loads is saved again, its recogniser
// analyses its window and its window moves. A game engine that a record
// named and the event objects a record made are released after the input.
// The arena runs in its stress mode; after each input every channel is free
// and every arena object gone.
#include <cstdint>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/script/dialog.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

void Quiet(const char*) {}

void ReadDialog(const uint8_t* data, size_t size)
{
    auto* dialog = new DIALOG(nullptr);
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    if (dialog->Load(in, MainVMThread)) {
        if (VOWEL_RECOGNIZER* recognizer = dialog->GetRecognizer()) {
            recognizer->Advance(1.0f / 30.0f);
            recognizer->Analyse();
        }
        FIRST_REFERENCE_LIST saved;
        IO_MEM out;
        dialog->Save(out, &saved);
    }
    dialog->DeleteLater();
    FreeSoundChannels();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTarget([] { SetSoundPrintCallback(Quiet); });
    return RunSaveInput(data, size, ReadDialog, {0, kSaveInputMost});
}
