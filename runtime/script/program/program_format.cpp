// The compiled-program format: reader and writer.
//
// Compiled programs come from files and archives, so every count is checked
// against the bytes that remain before anything is allocated; the verifier
// (program_verifier.h) checks the code before it may run.
#include "runtime/script/program/program_format.h"

#include <cstring>
#include <unordered_map>

#include "runtime/base/files/io.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/program/program_verifier.h"

namespace {

// Smallest encodings, used to refuse counts the remaining bytes cannot hold.
constexpr uint32_t kMinString = 4;
// The sum is 13 bytes, so a program with 1,299 bytes left cannot claim 100 functions: ReadCount
// refuses the count before ReadFunctions reserves room for it.
constexpr uint32_t kMinFunction = 1 + 1 + 4 + 4 + 2 + 1;
constexpr uint32_t kMinClass = 1 + 1 + 4 + 4 + 4;

uint32_t Remaining(IO_MEM& io) { return io.GetSize() - io.GetReadPosition(); }

// Returns false on every call, so a reader can record the reason and give up in a single return
// statement.
bool Fail(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

// Reads a table's count and refuses it when it exceeds `limit`, or when that many entries of at
// least `minEach` bytes could not fit in what remains. A `minEach` of 0 switches the second test
// off and leaves only the limit.
bool ReadCount(IO_MEM& io, uint32_t& count, uint32_t limit, uint32_t minEach, const char* what,
               std::string& error)
{
    if (!io.ReadULong(count))
        return Fail(error, std::string("compiled program cut short before the ") + what + " count");
    // The product is taken in 64 bits because a large count times `minEach` could wrap in 32 bits
    // and look small enough.
    if (count > limit || uint64_t(count) * minEach > Remaining(io))
        return Fail(error, std::string("compiled program has an impossible ") + what +
                               " count " + std::to_string(count));
    return true;
}

// The count must already have passed ReadCount, since it is reserved here in one go. On a bad
// record, the functions read before it stay in `out`.
bool ReadFunctions(IO_MEM& io, uint32_t count, std::vector<std::unique_ptr<FUNCTION>>& out,
                   const char* what, std::string& error)
{
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto function = std::make_unique<FUNCTION>();
        if (!function->Load(io))
            return Fail(error, std::string("compiled program has a bad ") + what + " record " +
                                   std::to_string(i));
        out.push_back(std::move(function));
    }
    return true;
}

// Reads one class record; its parent is linked once every class is read
// (a class may name a later class as its parent).
bool ReadClass(IO_MEM& io, PROGRAM_IMAGE& image, uint32_t index, uint32_t& fieldBudget,
               std::vector<std::string>& parentNames, std::string& error)
{
    auto scriptClass = std::make_unique<SCRIPT_CLASS>();
    uint8_t hasParent = 0;
    if (!io.ReadUChar(hasParent))
        return Fail(error, "compiled program cut short in class " + std::to_string(index));
    // Zero-filled so that a class without a parent adds an empty name to the list, which
    // LinkParents takes as "no parent". That is also why a class that claims a parent but gives an
    // empty name is refused below.
    char parentName[FUNCTION::kNameSize] = {};
    if (hasParent && (!io.ReadString(parentName, sizeof parentName) || !parentName[0]))
        return Fail(error, "compiled program has a bad parent name in class " + std::to_string(index));
    if (!scriptClass->Load(io, fieldBudget))
        return Fail(error, "compiled program has a bad class record " + std::to_string(index));
    // The budget is shared by all classes: starting from 65530, a class with 30 own fields leaves
    // 65500 for those after it. The subtraction is unsigned, so it relies on Load accepting no
    // more fields than the budget it was given.
    fieldBudget -= uint32_t(scriptClass->fields.size());
    image.classes.push_back(std::move(scriptClass));
    // Pushed together with the class, so that entry i of both lists describes the same class.
    parentNames.push_back(parentName);
    return true;
}

// Links every class to the first class of its parent's name, parents
// before their subclasses, so that each class's inherited methods and field
// numbers follow its whole chain.
bool LinkParents(PROGRAM_IMAGE& image, const std::vector<std::string>& parentNames, std::string& error)
{
    // emplace leaves an existing key alone, so among classes named A, B, A the name A stands for
    // index 0.
    std::unordered_map<std::string, uint32_t> byName;
    for (uint32_t i = 0; i < image.classes.size(); ++i)
        byName.emplace(image.classes[i]->name, i);
    std::vector<int32_t> parents(image.classes.size(), -1);
    for (uint32_t i = 0; i < image.classes.size(); ++i) {
        if (parentNames[i].empty())
            continue;
        const auto found = byName.find(parentNames[i]);
        if (found == byName.end())
            return Fail(error, "compiled program names an unknown parent class \"" +
                                   PrintableName(parentNames[i].c_str()) + "\"");
        parents[i] = int32_t(found->second);
    }
    std::vector<uint32_t> order;
    if (!ParentFirstOrder(parents, order))
        return Fail(error, "compiled program has a class that inherits from itself");
    for (const uint32_t i : order) {
        SCRIPT_CLASS& scriptClass = *image.classes[i];
        if (parents[i] >= 0 && !scriptClass.SetParent(image.classes[size_t(parents[i])].get()))
            return Fail(error, "compiled program has too many fields or methods in class " + std::to_string(i));
        // A total of 65530 fields still passes, as 65530 + 5 is 65535; 65531 is refused.
        if (uint32_t(scriptClass.GetTotalFieldCount()) + 5 > 0xFFFFu)
            return Fail(error, "compiled program has too many fields in class " + std::to_string(i));
    }
    return true;
}

}  // namespace

// Walks up from each class in turn and places the chain on the way back. With parents {1, 2, -1}
// the walk from 0 collects 0, 1, 2 and places 2, 1, 0; the walks from 1 and 2 then stop at once.
// The explicit path keeps a long chain from using up the call stack. Each entry must be negative
// or a valid index, because it is used as an index unchecked.
bool ParentFirstOrder(const std::vector<int32_t>& parents, std::vector<uint32_t>& order)
{
    enum : uint8_t { kOpen, kOnPath, kPlaced };
    std::vector<uint8_t> state(parents.size(), kOpen);
    std::vector<uint32_t> path;
    order.clear();
    order.reserve(parents.size());
    for (uint32_t start = 0; start < parents.size(); ++start) {
        // Up the chain to a placed or parentless class, then place the
        // classes walked, from the top down.
        for (int32_t at = int32_t(start); at >= 0 && state[size_t(at)] != kPlaced; at = parents[size_t(at)]) {
            // The path is emptied after each walk, so a class marked kOnPath belongs to this same
            // walk and the chain has closed on itself. Parents {1, 0} get here on the third step,
            // and a class that is its own parent on the second.
            if (state[size_t(at)] == kOnPath)
                return false;
            state[size_t(at)] = kOnPath;
            path.push_back(uint32_t(at));
        }
        for (; !path.empty(); path.pop_back()) {
            state[path.back()] = kPlaced;
            order.push_back(path.back());
        }
    }
    return true;
}

// Reads the sections in the order WriteProgram puts them: global count, strings, functions,
// classes if present, code, global names. A false return can leave the image partly filled, so the
// caller must discard it.
bool ReadProgramImage(const uint8_t* data, uint32_t size, bool hasClasses, PROGRAM_IMAGE& image,
                      std::string& error, void (*progress)(float percent))
{
    auto report = [progress](float percent) {
        if (progress)
            progress(percent);
    };
    image = PROGRAM_IMAGE();
    image.hasClasses = hasClasses;
    IO_MEM io;
    if (size && !io.Append(data, size))
        return Fail(error, "compiled program too large");

    uint32_t count = 0;
    // A global costs no byte (its name is optional), so only the width of
    // the global operand bounds the count.
    if (!ReadCount(io, image.globalCount, kMaxGlobals, 0, "global", error))
        return false;
    if (!ReadCount(io, count, kMaxStrings, kMinString, "string", error))
        return false;
    image.strings.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        // The length counts 16-bit units, two bytes each. In 32 bits a length of 0x80000000 would
        // double to 0 and pass, hence the wider product.
        if (!io.ReadULong(length) || uint64_t(length) * 2 > Remaining(io))
            return Fail(error, "compiled program has a bad string " + std::to_string(i));
        auto text = std::make_unique<STRING>();
        std::vector<char16_t> units(length);
        for (uint32_t k = 0; k < length; ++k) {
            uint16_t unit = 0;
            // The result can go unchecked because the length test above made sure that these bytes
            // are there.
            io.ReadUShort(unit);
            units[k] = char16_t(unit);
        }
        text->AppendUnits(units.data(), length);
        image.strings.push_back(std::move(text));
    }
    if (!ReadCount(io, count, kMaxFunctions, kMinFunction, "function", error) ||
        !ReadFunctions(io, count, image.functions, "function", error))
        return false;
    report(20.0f);
    if (hasClasses) {
        if (!ReadCount(io, count, kMaxClasses, kMinClass, "class", error))
            return false;
        image.classes.reserve(count);
        uint32_t fieldBudget = kMaxProgramFields;
        std::vector<std::string> parentNames;
        for (uint32_t i = 0; i < count; ++i) {
            if (!ReadClass(io, image, i, fieldBudget, parentNames, error))
                return false;
        }
        if (!LinkParents(image, parentNames, error))
            return false;
    }
    // There is no limit but the bytes that remain, so the buffer made for the code is never larger
    // than the data given.
    if (!ReadCount(io, count, 0xFFFFFFFFu, 1, "code size", error))
        return false;
    report(40.0f);
    image.code.resize(count);
    if (count && !io.ReadBytes(image.code.data(), count))
        return Fail(error, "compiled program cut short in its code");
    report(60.0f);

    // The names are optional: a file may end after the code.
    image.globalNames.assign(image.globalCount, std::string());
    for (uint32_t i = 0; i < image.globalCount && Remaining(io) > 0; ++i) {
        char name[kGlobalNameSize];
        // A name that does not read ends the names but not the load; this global and those after
        // it keep empty names.
        if (!io.ReadString(name, sizeof name))
            break;
        image.globalNames[i] = name;
    }
    return true;
}

bool WriteProgramImage(IO& io, const PROGRAM_IMAGE& image)
{
    return WriteProgram(io, image.hasClasses, image.globalCount, image.strings, image.functions, image.classes,
                        image.code, image.globalNames);
}

// Writes the magic too, while ReadProgramImage expects the data after it, so a reader has to skip
// those four bytes. Any change to the layout must be made in both functions.
bool WriteProgram(IO& io, bool hasClasses, uint32_t globalCount,
                  const std::vector<std::unique_ptr<STRING>>& strings,
                  const std::vector<std::unique_ptr<FUNCTION>>& functions,
                  const std::vector<std::unique_ptr<SCRIPT_CLASS>>& classes, const std::vector<uint8_t>& code,
                  const std::vector<std::string>& globalNames)
{
    bool good = io.WriteULong(hasClasses ? kMagicCompiledClasses : kMagicCompiled);
    // The write stands before `&& good` here and below so that it runs even after an earlier
    // failure; the other way round, the first failure would skip the later writes.
    good = io.WriteULong(globalCount) && good;
    good = io.WriteULong(uint32_t(strings.size())) && good;
    for (const auto& text : strings) {
        good = io.WriteULong(text->GetLength()) && good;
        for (uint32_t i = 0; i < text->GetLength(); ++i)
            good = io.WriteUShort(uint16_t(text->GetUnits()[i])) && good;
    }
    good = io.WriteULong(uint32_t(functions.size())) && good;
    for (const auto& function : functions)
        good = function->Save(io) && good;
    // Without the flag the class table is left out, whatever it holds, to match the magic written
    // above.
    if (hasClasses) {
        good = io.WriteULong(uint32_t(classes.size())) && good;
        for (const auto& scriptClass : classes) {
            // The parent is saved by name, not by index, and LinkParents looks it up again on
            // reading.
            const SCRIPT_CLASS* parent = scriptClass->GetParent();
            good = io.WriteUChar(parent ? 1 : 0) && good;
            if (parent)
                good = io.WriteString(parent->name) && good;
            good = scriptClass->Save(io) && good;
        }
    }
    good = io.WriteULong(uint32_t(code.size())) && good;
    if (!code.empty())
        good = io.WriteBlock(code.data(), uint32_t(code.size())) && good;
    // One name is written for each global, empty or not, because the reader matches names to
    // globals by position alone.
    for (uint32_t i = 0; i < globalCount; ++i)
        good = io.WriteString(i < globalNames.size() ? globalNames[i].c_str() : "") && good;
    return good;
}
