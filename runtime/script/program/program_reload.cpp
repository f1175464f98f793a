// COMPILED::Reload: the compiled file at the source path is read again and
// merged into the running program.
//
// What the merge keeps: every STRING, FUNCTION and SCRIPT_CLASS object the
// program had stays alive as long as the program (values, function values
// and instances point at them); objects the file no longer names move to
// the end of their table (functions, classes) or to the retired strings.
// What it guarantees: afterwards every table is in the file's order, so the
// file's code finds what its operands name; a file that does not read and
// verify changes nothing.
#include <cstring>
#include <unordered_map>

#include "runtime/base/files/io_file.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/program_verifier.h"
#include "runtime/script/vm/vm.h"

namespace {

// Puts `fresh` in the file's order, each entry replaced by the old object it
// matches (updated from the file's), then the old objects left over.
template <class T, class MATCH, class UPDATE>
void Merge(std::vector<std::unique_ptr<T>>& table, std::vector<std::unique_ptr<T>>& fresh, MATCH match,
           UPDATE update, std::vector<std::unique_ptr<T>>* leftOver)
{
    std::vector<std::unique_ptr<T>> merged;
    for (auto& entry : fresh) {
        std::unique_ptr<T> kept;
        for (auto& old : table) {
            if (old && match(*old, *entry)) {
                kept = std::move(old);
                break;
            }
        }
        if (kept) {
            update(*kept, *entry);
            merged.push_back(std::move(kept));
        } else {
            merged.push_back(std::move(entry));
        }
    }
    for (auto& old : table)
        if (old)
            (leftOver ? *leftOver : merged).push_back(std::move(old));
    table = std::move(merged);
}

}  // namespace

void COMPILED::Reload()
{
    IO_FILE file(sourcePath, false);
    if (!file.IsOpen() || file.GetSize() < 4)
        return;
    std::vector<uint8_t> bytes(file.GetSize());
    if (!file.ReadBytes(bytes.data(), uint32_t(bytes.size())))
        return;
    const uint32_t magic = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                           (uint32_t(bytes[3]) << 24);
    if (magic != kMagicCompiled && magic != kMagicCompiledClasses)
        return;
    // The file's own magic says whether it has a class section.
    const bool withClasses = magic == kMagicCompiledClasses;
    ReportLoadProgress(0.0f);
    PROGRAM_IMAGE image;
    std::string error;
    if (!ReadProgramImage(bytes.data() + 4, uint32_t(bytes.size() - 4), withClasses, image, error,
                          &SCRIPT::ReportLoadProgress) ||
        !VerifyProgramImage(image, error)) {
        Print(error.c_str());
        Print("\n");
        return;
    }

    Merge(strings, image.strings, [](const STRING& old, const STRING& text) { return old.Equals(text); },
          [](STRING&, const STRING&) {}, &m_retiredStrings);

    for (const auto& function : image.functions) {
        function->owner = process;
        function->script = this;
    }
    Merge(functions, image.functions,
          [](const FUNCTION& old, const FUNCTION& function) { return std::strcmp(old.name, function.name) == 0; },
          [](FUNCTION& old, const FUNCTION& function) { old.CopyFrom(function); },
          static_cast<std::vector<std::unique_ptr<FUNCTION>>*>(nullptr));
    for (size_t i = 0; i < functions.size(); ++i)
        functions[i]->index = uint16_t(i);
    DropNameIndex();

    // Classes are merged parents first, so each parent is already the
    // program's own object when a subclass links; the table keeps the
    // file's order.
    std::unordered_map<const SCRIPT_CLASS*, int32_t> fileIndex;
    for (size_t i = 0; i < image.classes.size(); ++i)
        fileIndex.emplace(image.classes[i].get(), int32_t(i));
    std::vector<int32_t> fileParents(image.classes.size(), -1);
    for (size_t i = 0; i < image.classes.size(); ++i)
        if (const SCRIPT_CLASS* fileParent = image.classes[i]->GetParent())
            fileParents[i] = fileIndex.at(fileParent);
    std::vector<uint32_t> order;
    ParentFirstOrder(fileParents, order);
    std::vector<std::unique_ptr<SCRIPT_CLASS>> mergedClasses(image.classes.size());
    for (const uint32_t at : order) {
        std::unique_ptr<SCRIPT_CLASS>& fresh = image.classes[at];
        SCRIPT_CLASS* parent = fileParents[at] >= 0 ? mergedClasses[size_t(fileParents[at])].get() : nullptr;
        std::unique_ptr<SCRIPT_CLASS> kept;
        for (auto& old : classes) {
            if (old && std::strcmp(old->name, fresh->name) == 0) {
                kept = std::move(old);
                break;
            }
        }
        if (!kept) {
            kept = std::move(fresh);
        } else {
            kept->reserved = fresh->reserved;
            kept->ClearFields();
            kept->AddUnnamedFields(uint32_t(fresh->fields.size()));
            for (const auto& method : fresh->ownMethods) {
                method->owner = process;
                method->script = this;
            }
            Merge(kept->ownMethods, fresh->ownMethods,
                  [](const FUNCTION& old, const FUNCTION& method) {
                      return old.parameterCount == method.parameterCount && std::strcmp(old.name, method.name) == 0;
                  },
                  [](FUNCTION& old, const FUNCTION& method) { old.CopyFrom(method); },
                  static_cast<std::vector<std::unique_ptr<FUNCTION>>*>(nullptr));
        }
        kept->parent = parent;
        kept->BindProcess(process);
        kept->BindProgram(this);
        // Methods and fields are numbered after the (possibly changed) parent's.
        kept->RebuildInherited();
        mergedClasses[at] = std::move(kept);
    }
    for (auto& old : classes)
        if (old)
            mergedClasses.push_back(std::move(old));
    classes = std::move(mergedClasses);

    code = std::move(image.code);
    hasClasses = withClasses ? 1 : 0;

    auto fresh = std::make_unique<GLOBAL[]>(image.globalCount);
    for (uint32_t i = 0; i < image.globalCount; ++i) {
        std::strncpy(fresh[i].name, image.globalNames[i].c_str(), kGlobalNameSize - 1);
        fresh[i].name[kGlobalNameSize - 1] = 0;
        if (!fresh[i].name[0])
            continue;
        for (uint32_t k = 0; k < globalCount; ++k) {
            if (std::strcmp(globals[k].name, fresh[i].name) == 0) {
                fresh[i].value.AssignCopy(globals[k].value);
                fresh[i].flags = globals[k].flags;
                break;
            }
        }
    }
    // The VM clears the old globals as it goes, so it goes first.
    m_vm.reset();
    globals = std::move(fresh);
    globalCount = image.globalCount;
    ReportLoadProgress(80.0f);
    Prepare();
}
