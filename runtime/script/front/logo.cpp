// LOGO: the instruction table, symbol tables, lookups at the source
// position, declarations with their name-clash messages, and the two
// instructions the front end compiles itself (model, include).
//
// What always holds: a refused declaration leaves every table unchanged
// and the position where it was; the messages are the language's own
// 8-bit texts, printed through the program's print callback.
#include "runtime/script/front/logo.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "runtime/base/files/io_file.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/program_format.h"

namespace {

// The place of a row is the instruction index that FindInstruction hands out, so inserting or
// moving a row renumbers those after it. Every row needs a keyword, because KeywordIndex measures
// and files each one.
constexpr INSTRUCTION_ENTRY kLogoInstructions[kInstructionCount] = {
    {"let", TYPE_NONE}, {"set", TYPE_NONE}, {"repeat", TYPE_NONE}, {"return", TYPE_NONE},
    {"exit", TYPE_NONE}, {"if", TYPE_NONE}, {"sum", TYPE_NUMERIC}, {"sub", TYPE_NUMERIC},
    {"mul", TYPE_NUMERIC}, {"div", TYPE_NUMERIC}, {"integer", TYPE_NUMERIC}, {"mod", TYPE_NUMERIC},
    {"cos", TYPE_NUMERIC}, {"sin", TYPE_NUMERIC}, {"tan", TYPE_NUMERIC}, {"acos", TYPE_NUMERIC},
    {"asin", TYPE_NUMERIC}, {"atan", TYPE_NUMERIC}, {"squareroot", TYPE_NUMERIC}, {"power", TYPE_NUMERIC},
    {"e", TYPE_NUMERIC}, {"log", TYPE_NUMERIC}, {"random", TYPE_NUMERIC}, {"abs", TYPE_NUMERIC},
    {"item", TYPE_UNKNOWN}, {"count", TYPE_NUMERIC}, {"lastput", TYPE_LIST}, {"firstput", TYPE_LIST},
    {"butlast", TYPE_LIST}, {"butfirst", TYPE_LIST}, {"isstring", TYPE_BOOLEAN}, {"isboolean", TYPE_BOOLEAN},
    {"ischar", TYPE_BOOLEAN}, {"system", TYPE_UNKNOWN}, {"while", TYPE_NONE}, {"less", TYPE_BOOLEAN},
    {"greater", TYPE_BOOLEAN}, {"equal", TYPE_BOOLEAN}, {"different", TYPE_BOOLEAN}, {"isempty", TYPE_BOOLEAN},
    {"isnumber", TYPE_BOOLEAN}, {"isword", TYPE_BOOLEAN}, {"islist", TYPE_BOOLEAN}, {"isfunction", TYPE_BOOLEAN},
    {"and", TYPE_BOOLEAN}, {"not", TYPE_BOOLEAN}, {"or", TYPE_BOOLEAN}, {"eor", TYPE_BOOLEAN},
    {"true", TYPE_BOOLEAN}, {"false", TYPE_BOOLEAN}, {"nil", TYPE_NIL}, {"to", TYPE_NONE},
    {"declare", TYPE_NONE}, {"end", TYPE_NONE}, {"greaterequal", TYPE_BOOLEAN}, {"lessequal", TYPE_BOOLEAN},
    {"processid", TYPE_PROCESSID}, {"removeitem", TYPE_LIST}, {"breakpoint", TYPE_NONE}, {"call", TYPE_UNKNOWN},
    {"tostring", TYPE_STRING}, {"toseparatedstring", TYPE_STRING}, {"persistent", TYPE_NONE}, {"sort", TYPE_LIST},
    {"setitem", TYPE_LIST}, {"isprocessid", TYPE_BOOLEAN}, {"is", TYPE_BOOLEAN}, {"model", TYPE_NONE},
    {"modelsize", TYPE_NUMERIC}, {"using", TYPE_NONE}, {"lambda", TYPE_FUNCTION}, {"cases", TYPE_NONE},
    {"new", TYPE_OBJECT}, {"include", TYPE_NONE}, {"class", TYPE_NONE}, {"inherit", TYPE_NONE},
    {"else", TYPE_NONE}, {"elseif", TYPE_NONE}, {"foreach", TYPE_NONE}, {"in", TYPE_NONE},
    {"ifdeclared", TYPE_NONE}, {"ifnotdeclared", TYPE_NONE}, {"settracerfunction", TYPE_NONE},
    {"isobject", TYPE_BOOLEAN}, {"forcelisttovector", TYPE_NONE}, {"isiterator", TYPE_BOOLEAN},
};

// Keywords by first letter and length: a word is compared with at most the
// few keywords that share both, without building a string.
struct KEYWORD_INDEX {
    // The first keyword for a letter and a length, or -1. Indexes are stored in 8 signed bits, so
    // they can go no higher than 127, and keywords have to be shorter than 32 characters.
    int8_t first[128][32];
    // The next keyword with the same letter and length, or -1 at the end of the chain.
    int8_t next[kInstructionCount];
};

const KEYWORD_INDEX& KeywordIndex()
{
    static const KEYWORD_INDEX index = [] {
        KEYWORD_INDEX table;
        std::memset(table.first, -1, sizeof table.first);
        // Each keyword is put at the head of its chain, so going backwards leaves the chains in
        // table order. For s and length 3 the chain is set, sum, sub, sin, that is 1, 6, 7, 13.
        for (int32_t i = kInstructionCount - 1; i >= 0; --i) {
            const char* word = kLogoInstructions[i].keyword;
            const size_t length = std::strlen(word);
            table.next[i] = table.first[uint8_t(word[0])][length];
            table.first[uint8_t(word[0])][length] = int8_t(i);
        }
        return table;
    }();
    return index;
}

}  // namespace

// Cuts the text to what fits and closes it with a NUL: height in a 5-byte target becomes heig.
// size must be at least 1, since size - 1 would wrap around for 0.
void CopyName(char* target, size_t size, const std::string& text)
{
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

const INSTRUCTION_ENTRY* GetInstructionTable() { return kLogoInstructions; }

int32_t FindInstruction(const char* word, uint32_t length)
{
    // These tests keep both table subscripts in range. A word of 32 or more characters cannot be a
    // keyword.
    if (length == 0 || length >= 32 || uint8_t(word[0]) >= 128)
        return -1;
    const KEYWORD_INDEX& index = KeywordIndex();
    // The word needs no NUL at its end: the keywords in this chain have the same length, so
    // comparing length bytes decides it.
    for (int32_t i = index.first[uint8_t(word[0])][length]; i >= 0; i = index.next[i])
        if (std::memcmp(kLogoInstructions[i].keyword, word, length) == 0)
            return i;
    return -1;
}

// Returns the place of the field in the model, which serves as its number, or -1.
int32_t MODEL::FindField(const char* fieldName) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (std::strcmp(fields[i].name, fieldName) == 0)
            return int32_t(i);
    return -1;
}

LOGO::LOGO() : COMPILED(true) {}

LOGO::~LOGO() = default;

// The old declarations go before the new text is set up. Nothing is compiled here, so the answer
// is true whatever the text contains.
bool LOGO::Load(const uint8_t* data, uint32_t size)
{
    ClearDeclarations();
    lexer = std::make_unique<SOURCE_BUFFER>(reinterpret_cast<const char*>(data), size);
    return true;
}

bool LOGO::LoadString(const STRING& text)
{
    ClearDeclarations();
    lexer = std::make_unique<SOURCE_BUFFER>(text);
    return true;
}

void LOGO::ClearDeclarations()
{
    // ResetLocals walks the global records, so it comes before they are cleared.
    ResetLocals();
    globalRecords.clear();
    // The index holds positions in globalRecords, so both have to be emptied together. The same
    // goes for the functions and m_functionIndex.
    globalIndex.clear();
    DeleteFunctions();
    m_functionIndex.clear();
    // The class objects stay and lose only their declarations, whereas the models are removed
    // altogether.
    ResetModelsAndClasses();
    models.clear();
}

// Drops the local variables. The globals stay declared and lose only the mark that says they were
// typed in this pass.
void LOGO::ResetLocals()
{
    locals.clear();
    localsBase = 0;
    for (auto& record : globalRecords)
        record->flags &= uint8_t(~FIELD::kTypedInThisPass);
}

void LOGO::ResetModelsAndClasses()
{
    // All classes are reset before any is rebuilt, so none inherits from a parent that still holds
    // its old declarations.
    for (auto& scriptClass : classes)
        scriptClass->ResetDeclarations();
    NumberClasses();
}

// Rebuilds what classes inherit, parents before children. With an ancestor only the classes below
// it are rebuilt, not the ancestor itself; without one, all are.
void LOGO::NumberClasses(const SCRIPT_CLASS* ancestor)
{
    auto inherits = [ancestor](const SCRIPT_CLASS* scriptClass) {
        for (const SCRIPT_CLASS* up = scriptClass->parent; up; up = up->parent)
            if (up == ancestor)
                return true;
        return false;
    };
    // Maps each class to its place, so that finding the parents takes one pass and not a search
    // per class.
    std::unordered_map<const SCRIPT_CLASS*, int32_t> indexes;
    for (size_t i = 0; i < classes.size(); ++i)
        indexes.emplace(classes[i].get(), int32_t(i));
    // -1 stands for a class without a parent in this table.
    std::vector<int32_t> parents(classes.size(), -1);
    bool any = false;
    for (size_t i = 0; i < classes.size(); ++i) {
        const auto found = indexes.find(classes[i]->parent);
        if (found != indexes.end())
            parents[i] = found->second;
        any = any || !ancestor || inherits(classes[i].get());
    }
    // SetParent refuses cycles, so every chain ends.
    std::vector<uint32_t> order;
    // Take class 0 with parent 1, class 1 with none and class 2 with parent 0: parents is 1, -1, 0
    // and the order has to be 1, 0, 2. With class 1 as the ancestor, 0 and 2 are rebuilt in that
    // order. If no order is found, no class is touched.
    if (any && ParentFirstOrder(parents, order))
        for (const uint32_t i : order)
            if (!ancestor || inherits(classes[i].get()))
                classes[i]->RebuildInherited();
}

void LOGO::ClearDeclaredMarks()
{
    for (auto& function : functions)
        function->SetDeclared(false);
}

// Reads a keyword and passes it. When the word is none, index is left alone and the position has
// moved over the blanks only.
bool LOGO::ReadInstruction(int32_t& index)
{
    lexer->SkipBlanks();
    uint32_t n = 0;
    if (!lexer->IsIdentifierAhead(&n))
        return false;
    char word[32];
    // A name of 32 or more units would not fit into word, and no keyword is that long.
    if (n >= sizeof word)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        word[i] = char(lexer->GetUnits()[lexer->position + i]);
    const int32_t found = FindInstruction(word, n);
    if (found < 0)
        return false;
    index = found;
    lexer->SkipWord();
    return true;
}

// Puts the position back completely, including the blanks that ReadInstruction skipped.
bool LOGO::IsInstructionAhead()
{
    const uint32_t at = lexer->position;
    int32_t index;
    const bool found = ReadInstruction(index);
    lexer->position = at;
    return found;
}

FUNCTION* LOGO::FindFunctionByName(const char* name) const
{
    const int32_t index = FindFunctionIndex(name);
    return index < 0 ? nullptr : functions[size_t(index)].get();
}

int32_t LOGO::FindFunctionIndex(const char* name) const
{
    auto found = m_functionIndex.find(name);
    return found == m_functionIndex.end() ? -1 : found->second;
}

FIELD* LOGO::FindGlobal(const char* name) const
{
    auto found = globalIndex.find(name);
    return found == globalIndex.end() ? nullptr : globalRecords[size_t(found->second)].get();
}

FIELD* LOGO::FindLocal(const char* name) const
{
    // Searches from the newest local down to localsBase and ignores those below. With 5 locals and
    // a base of 3, only 4 and 3 are looked at, in that order.
    for (size_t i = locals.size(); i > localsBase; --i)
        if (std::strcmp(locals[i - 1]->name, name) == 0)
            return locals[i - 1].get();
    return nullptr;
}

FIELD* LOGO::FindVariable(const char* name) const
{
    // A global is found before a local of the same name.
    FIELD* global = FindGlobal(name);
    return global ? global : FindLocal(name);
}

// Skips blanks but leaves the name in place. With declaredMark the function must also have its
// declared mark set; without it, being in the table is enough.
bool LOGO::IsFunctionAhead(bool declaredMark)
{
    const std::string name = lexer->IdentifierAfterBlanks();
    FUNCTION* function = name.empty() ? nullptr : FindFunctionByName(name.c_str());
    if (!function)
        return false;
    return declaredMark ? function->declared != 0 : true;
}

bool LOGO::FindFunctionAhead(int32_t& index)
{
    const std::string name = lexer->IdentifierAfterBlanks();
    const int32_t found = name.empty() ? -1 : FindFunctionIndex(name.c_str());
    if (found < 0)
        return false;
    // Unlike IsFunctionAhead, a match here also passes the name.
    index = found;
    lexer->SkipWord();
    return true;
}

bool LOGO::IsVariableAhead(bool typedFlag)
{
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return false;
    FIELD* record = FindVariable(name.c_str());
    if (!record)
        return false;
    // With typedFlag, a known variable counts only if it carries the mark that ResetLocals clears
    // from the globals.
    return typedFlag ? (record->flags & FIELD::kTypedInThisPass) != 0 : true;
}

bool LOGO::IsNativeClassName(const char* name) const
{
    int32_t index;
    return FindNativeClass(name, index);
}

bool LOGO::FindNativeClass(const char* name, int32_t& index) const
{
    // Entries may be null or have no name and are passed over. The first match wins, and index is
    // written only then.
    for (size_t i = 0; i < natives.size(); ++i)
        if (natives[i] && natives[i]->name && std::strcmp(natives[i]->name, name) == 0) {
            index = int32_t(i);
            return true;
        }
    return false;
}

bool LOGO::IsNativeOrClassAhead()
{
    const std::string name = lexer->IdentifierAfterBlanks();
    return !name.empty() && (IsNativeClassName(name.c_str()) || FindClass(name.c_str()));
}

bool LOGO::FindNativeClassAhead(int32_t& index)
{
    const std::string name = lexer->IdentifierAfterBlanks();
    return !name.empty() && FindNativeClass(name.c_str(), index);
}

SCRIPT_CLASS* LOGO::FindClass(const char* name) const
{
    // Searched from the end, so the class added last is found first.
    for (size_t i = classes.size(); i > 0; --i)
        if (std::strcmp(classes[i - 1]->name, name) == 0)
            return classes[i - 1].get();
    return nullptr;
}

// Compares the object and not the name, and gives -1 for a class that is not in this table.
int32_t LOGO::ClassIndex(const SCRIPT_CLASS* scriptClass) const
{
    for (size_t i = classes.size(); i > 0; --i)
        if (classes[i - 1].get() == scriptClass)
            return int32_t(i - 1);
    return -1;
}

SCRIPT_CLASS* LOGO::FindClassAhead()
{
    const std::string name = lexer->IdentifierAfterBlanks();
    return name.empty() ? nullptr : FindClass(name.c_str());
}

MODEL* LOGO::FindModel(const char* name) const
{
    for (const auto& model : models)
        if (std::strcmp(model->name, name) == 0)
            return model.get();
    return nullptr;
}

bool LOGO::IsModelAhead() { return FindModelAhead() != nullptr; }

MODEL* LOGO::FindModelAhead()
{
    const std::string name = lexer->IdentifierAfterBlanks();
    return name.empty() ? nullptr : FindModel(name.c_str());
}

bool LOGO::IsGlobal(const FIELD* record) const { return GlobalIndex(record) >= 0; }

// The number in the record is only a hint: the slot it points to must hold this very record. A
// local whose number is 2 is therefore not taken for global 2.
int32_t LOGO::GlobalIndex(const FIELD* record) const
{
    if (!record || record->number < 0 || size_t(record->number) >= globalRecords.size())
        return -1;
    return globalRecords[size_t(record->number)].get() == record ? record->number : -1;
}

// Has three outcomes. Without a dot it returns true with -1, meaning the object itself; a known
// field gives true and its number, with the name passed; an unknown one gives false with the
// position back on the dot.
bool LOGO::FindClassFieldAfterDot(SCRIPT_CLASS* scriptClass, int32_t& fieldNumber)
{
    fieldNumber = -1;
    if (lexer->Current() != u'.')
        return true;
    const uint32_t dot = lexer->position;
    lexer->NextChar();
    // Blanks are not skipped, so the field name has to follow the dot directly.
    const std::string name = lexer->IdentifierAhead();
    FIELD* field = name.empty() || !scriptClass ? nullptr : scriptClass->FindField(name.c_str());
    if (!field) {
        lexer->position = dot;
        return false;
    }
    fieldNumber = field->number;
    lexer->SkipWord();
    return true;
}

// Null means either that there is no dot or that the class has no such method. The position is
// unchanged in both cases, so the caller can try another reading of the dot.
FUNCTION* LOGO::FindMethodAfterDot(SCRIPT_CLASS* scriptClass)
{
    if (lexer->Current() != u'.')
        return nullptr;
    const uint32_t dot = lexer->position;
    lexer->NextChar();
    const std::string name = lexer->IdentifierAhead();
    FUNCTION* method = name.empty() || !scriptClass ? nullptr : scriptClass->FindMethod(name.c_str());
    if (!method) {
        lexer->position = dot;
        return nullptr;
    }
    lexer->SkipWord();
    return method;
}

// With a model the member after the dot is a name, without one it is a number such as .3. On
// failure the word after the dot has been passed all the same, so a caller that wants to go back
// must save the position itself.
bool LOGO::FindModelFieldAfterDot(MODEL* model, int32_t& number)
{
    number = -1;
    if (lexer->Current() != u'.')
        return true;
    lexer->NextChar();
    if (!model) {
        uint32_t value;
        if (!lexer->ReadInteger(value)) {
            lexer->SkipWord();
            return false;
        }
        number = int32_t(value);
        lexer->SkipWord();
        return true;
    }
    const std::string name = lexer->IdentifierAhead();
    number = name.empty() ? -1 : model->FindField(name.c_str());
    lexer->SkipWord();
    return number >= 0;
}

bool LOGO::FindModelField(int32_t& number)
{
    const uint32_t at = lexer->position;
    MODEL* model = FindModelAhead();
    if (!model)
        return false;
    lexer->SkipWord();
    // The dot is tested here because FindModelFieldAfterDot accepts a missing one and answers true
    // with -1. On failure the position returns to where it was before the blanks.
    if (lexer->Current() != u'.' || !FindModelFieldAfterDot(model, number)) {
        lexer->position = at;
        return false;
    }
    return true;
}

int32_t LOGO::FindNativeRow(int32_t nativeClass, const char* name) const
{
    if (nativeClass < 0 || size_t(nativeClass) >= natives.size() || !natives[size_t(nativeClass)])
        return -1;
    const NATIVE_ROW* table = natives[size_t(nativeClass)]->table;
    // The table ends with a row that has no name. The first row of that name is returned.
    for (int32_t row = 0; table && table[row].name; ++row)
        if (std::strcmp(table[row].name, name) == 0)
            return row;
    return -1;
}

// Looks a bare name up among the rows of the native classes that have a self, and answers with
// both class and row. The names are kept in a map, so the tables are walked only when the map has
// to be built.
bool LOGO::FindBoundNativeRow(const std::string& name, int32_t& nativeClass, int32_t& row)
{
    // The map is built again whenever the list of native classes differs from the one it was made
    // for. A change inside a descriptor does not show in this comparison.
    if (m_boundRowsFor != natives) {
        m_boundRows.clear();
        for (size_t c = 0; c < natives.size(); ++c) {
            NATIVE_FUNCTION* descriptor = natives[c];
            if (!descriptor || !descriptor->self)
                continue;
            // A later class wins, and within a class the first row of a name.
            for (int32_t r = 0; descriptor->table && descriptor->table[r].name; ++r) {
                auto entry = std::make_pair(int32_t(c), r);
                // If classes 0 and 2 both have a row of the same name, the entry of 0 is replaced
                // by that of 2. A second such row in class 2 finds its own class number and
                // changes nothing.
                auto found = m_boundRows.find(descriptor->table[r].name);
                if (found == m_boundRows.end())
                    m_boundRows.emplace(descriptor->table[r].name, entry);
                else if (found->second.first != int32_t(c))
                    found->second = entry;
            }
        }
        m_boundRowsFor = natives;
    }
    auto found = m_boundRows.find(name);
    if (found == m_boundRows.end())
        return false;
    nativeClass = found->second.first;
    row = found->second.second;
    return true;
}

// Without a dot it returns true with row -1. An unknown name returns false, but the name has been
// passed and the position is not put back.
bool LOGO::FindNativeRowAfterDot(int32_t nativeClass, int32_t& row)
{
    row = -1;
    if (lexer->Current() != u'.')
        return true;
    lexer->NextChar();
    const std::string name = lexer->IdentifierAhead();
    row = name.empty() ? -1 : FindNativeRow(nativeClass, name.c_str());
    lexer->SkipWord();
    return row >= 0;
}

// Collects the row names of all native classes, with or without a self, and does so again when the
// number of classes has changed.
bool LOGO::IsNativeRowName(const std::string& name)
{
    if (m_nativeRowNamesFor != natives.size()) {
        m_nativeRowNames.clear();
        for (NATIVE_FUNCTION* descriptor : natives)
            for (const NATIVE_ROW* row = descriptor ? descriptor->table : nullptr; row && row->name; ++row)
                m_nativeRowNames.emplace(row->name, 0);
        m_nativeRowNamesFor = natives.size();
    }
    return m_nativeRowNames.count(name) != 0;
}

// Prints the message of the first clash and refuses the name; the later checks are then not made.
// It reads no source and changes no declaration, so callers run it before they add anything.
bool LOGO::CheckNewName(NAME_KIND kind, const std::string& name)
{
    // The messages of one kind, in the order of the checks: instruction,
    // variable, function, model, class, native row.
    static const char* const kMessages[4][6] = {
        {kMsgVariableIsInstruction, kMsgVariableIsVariable, kMsgVariableIsFunction, kMsgVariableIsModel,
         kMsgVariableIsClass, kMsgVariableIsNative},
        {kMsgFunctionIsInstruction, kMsgFunctionIsVariable, kMsgFunctionIsFunction, kMsgFunctionIsModel,
         kMsgFunctionIsClass, kMsgFunctionIsNative},
        {kMsgClassIsInstruction, kMsgClassIsVariable, kMsgClassIsFunction, kMsgClassIsModel,
         kMsgClassIsClass, kMsgClassIsNative},
        {kMsgModelIsInstruction, kMsgModelIsVariable, kMsgModelIsFunction, kMsgModelIsModel,
         kMsgModelIsClass, kMsgModelIsNative},
    };
    // kind selects the row directly, so the values of NAME_KIND must follow the order of the rows:
    // variable, function, class, model.
    const char* const* messages = kMessages[kind];
    if (FindInstruction(name.c_str(), uint32_t(name.size())) >= 0) {
        Print(messages[0]);
        return false;
    }
    // FindVariable covers the globals and the visible locals, so even a local name keeps a
    // function, class or model from taking it.
    if (FindVariable(name.c_str())) {
        Print(messages[1]);
        return false;
    }
    if (FindFunctionByName(name.c_str())) {
        Print(messages[2]);
        return false;
    }
    if (FindModel(name.c_str())) {
        Print(messages[3]);
        return false;
    }
    // When a class or model takes the name of a native class, the message is still printed, but
    // the check goes on to the native rows. A name that a script class already has is refused for
    // every kind.
    if (IsNativeClassName(name.c_str()) || FindClass(name.c_str())) {
        Print(messages[4]);
        // A class or model may take the name of a native class.
        if (!((kind == NAME_CLASS || kind == NAME_MODEL) && !FindClass(name.c_str())))
            return false;
    }
    if (IsNativeRowName(name)) {
        Print(messages[5]);
        return false;
    }
    return true;
}

// The clause is optional: without the word using, this succeeds and only blanks are passed. The
// class name is stored as text and not looked up, so the class need not be declared yet.
bool LOGO::ReadUsing(FIELD* record)
{
    lexer->SkipBlanks();
    if (!lexer->MatchWord("using"))
        return true;
    lexer->SkipWord();
    lexer->SkipBlanks();
    uint32_t n = 0;
    // A failure leaves the position behind using; NewVariable puts it back.
    if (!lexer->IsIdentifierAhead(&n) || n > kMaxUsingNameLength)
        return false;
    record->SetClassName(lexer->IdentifierAhead().c_str());
    lexer->SkipWord();
    return true;
}

// Returns a record that is in no table yet. The caller owns it and decides whether it becomes a
// global or a local.
std::unique_ptr<FIELD> LOGO::NewVariable()
{
    lexer->SkipBlanks();
    const uint32_t at = lexer->position;
    const std::string name = lexer->IdentifierAhead();
    if (name.empty() || !CheckNewName(NAME_VARIABLE, name))
        return nullptr;
    auto record = std::make_unique<FIELD>(name.c_str());
    record->value.type = TYPE_NONE;
    lexer->SkipWord();
    if (!ReadUsing(record.get())) {
        // The name was already passed, so the position goes back to its start when the using
        // clause is refused.
        lexer->position = at;
        return nullptr;
    }
    return record;
}

// Adds a function without looking for name clashes, which is left to the caller. It is the common
// end of DeclareFunction and NewLambdaFunction, and the limit on the number of functions is
// enforced here.
FUNCTION* LOGO::AppendFunction(const char* name)
{
    if (functions.size() >= kMaxPlainFunctions) {
        Print(kMsgTooManyFunctions);
        return nullptr;
    }
    auto function = std::make_unique<FUNCTION>();
    function->SetName(name);
    function->index = uint16_t(functions.size());
    function->owner = process;
    function->script = this;
    function->resultType = TYPE_NONE;
    // The whole array is copied, so the program's own sourcePath must be at least as large as the
    // function's.
    std::memcpy(function->sourcePath, sourcePath, sizeof function->sourcePath);
    // The index entry is made before the push, while size() is still the number the new function
    // gets. emplace keeps an existing entry, so for two functions of one name the lookup finds the
    // first.
    m_functionIndex.emplace(name, int32_t(functions.size()));
    functions.push_back(std::move(function));
    // The vector holds owning pointers, so the function stays at its address when later ones are
    // added.
    return functions.back().get();
}

bool LOGO::DeclareFunction(int32_t& index)
{
    lexer->SkipBlanks();
    uint32_t n = 0;
    if (!lexer->IsIdentifierAhead(&n))
        return false;
    const std::string name = lexer->IdentifierAhead();
    if (!CheckNewName(NAME_FUNCTION, name))
        return false;
    // The length is tested after the clashes, so a long name that is also taken gets the clash
    // message.
    if (n > kMaxFunctionNameLength) {
        Print(kMsgFunctionNameTooLong);
        return false;
    }
    if (!AppendFunction(name.c_str()))
        return false;
    // The name is passed only once the function exists, so a refusal leaves the position at the
    // name.
    lexer->SkipWord();
    index = int32_t(functions.size() - 1);
    return true;
}

// The fourth lambda of main, with the counter at 3, is called 3_main; outside a function it is
// just 3. A name that starts with a digit cannot be written as an identifier, so it clashes with
// no declared name.
std::string LOGO::LambdaName() const
{
    char name[160];
    if (currentFunction)
        std::snprintf(name, sizeof name, "%i_%s", int(lambdaCounter), currentFunction->name);
    else
        std::snprintf(name, sizeof name, "%i", int(lambdaCounter));
    return name;
}

bool LOGO::NewLambdaFunction(int32_t& index)
{
    if (!AppendFunction(LambdaName().c_str()))
        return false;
    index = int32_t(functions.size() - 1);
    // The counter moves on only after the function was added, so a refused lambda does not use up
    // a number.
    ++lambdaCounter;
    return true;
}

bool LOGO::FindLambdaFunction(int32_t& index)
{
    const std::string name = LambdaName();
    // The source path is compared as well, because lambdas in two files can get the same name.
    // That is also why this walks the functions and does not ask the name index, which holds one
    // entry per name. The counter is not advanced here.
    for (size_t i = 0; i < functions.size(); ++i)
        if (name == functions[i]->name && std::strcmp(functions[i]->sourcePath, sourcePath) == 0) {
            index = int32_t(i);
            return true;
        }
    return false;
}

bool LOGO::DeclareModel(int32_t& index)
{
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return false;
    // A model that exists is opened again without a message. This comes before the test for
    // inFunction, so inside a function a known model is accepted and only a new one is refused.
    for (size_t i = 0; i < models.size(); ++i)
        if (name == models[i]->name) {
            index = int32_t(i);
            lexer->SkipWord();
            return true;
        }
    if (inFunction) {
        Print(kMsgModelInFunction);
        return false;
    }
    if (!CheckNewName(NAME_MODEL, name))
        return false;
    if (models.size() >= kMaxModels) {
        Print(kMsgTooManyModels);
        return false;
    }
    auto model = std::make_unique<MODEL>();
    CopyName(model->name, sizeof model->name, name);
    // The model enters the table before its fields are read, so CompileModel can find it by name
    // while it is still being filled.
    models.push_back(std::move(model));
    index = int32_t(models.size() - 1);
    lexer->SkipWord();
    return true;
}

SCRIPT_CLASS* LOGO::DeclareClass()
{
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return nullptr;
    // As with models, a known class is returned before the other checks. Without this,
    // CheckNewName would refuse it as a clash with itself.
    if (SCRIPT_CLASS* existing = FindClass(name.c_str())) {
        lexer->SkipWord();
        return existing;
    }
    if (inFunction) {
        Print(kMsgClassInFunction);
        return nullptr;
    }
    if (!CheckNewName(NAME_CLASS, name))
        return nullptr;
    // Allows 65535 classes, so the highest index is 65534 and fits into 16 bits.
    if (classes.size() >= 0xFFFF) {
        Print(kMsgTooManyClasses);
        return nullptr;
    }
    classes.push_back(std::make_unique<SCRIPT_CLASS>(name.c_str(), process, sourcePath));
    lexer->SkipWord();
    return classes.back().get();
}

// Reads field names up to end, each with an optional using and a model. Fields read before an
// error stay in the model.
bool LOGO::CompileModel()
{
    int32_t index;
    if (!DeclareModel(index))
        return false;
    MODEL* model = models[size_t(index)].get();
    for (;;) {
        lexer->SkipBlanks();
        // A text that stops before end is an error. Without this test the missing name would be
        // reported as an invalid one.
        if (lexer->AtEnd())
            return false;
        if (lexer->MatchWord("end"))
            break;
        const std::string name = lexer->IdentifierAhead();
        if (name.empty()) {
            Print(kMsgInvalidName);
            return false;
        }
        lexer->SkipWord();
        // A field that is already there keeps its number, so declaring a model a second time adds
        // no duplicates and leaves existing field numbers valid.
        int32_t field = model->FindField(name.c_str());
        if (field < 0) {
            MODEL::MODEL_FIELD entry;
            CopyName(entry.name, sizeof entry.name, name);
            model->fields.push_back(entry);
            field = int32_t(model->fields.size() - 1);
        }
        lexer->SkipBlanks();
        if (lexer->MatchWord("using")) {
            lexer->SkipWord();
            // The type has to be declared by now, but it may be the model itself: a field next of
            // the model node can say using node.
            MODEL* type = FindModelAhead();
            if (!type) {
                Print(kMsgNoSuchModel);
                return false;
            }
            lexer->SkipWord();
            model->fields[size_t(field)].type = type;
        }
    }
    // Passes the word end, on which the loop stopped.
    lexer->SkipWord();
    return true;
}

namespace {

// Include names stay inside the data root: no absolute path, no "..", no
// drive or backslash tricks.
bool IsSafeIncludeName(const std::string& name)
{
    // A colon is refused anywhere in the name, not just after a drive letter.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        // Both kinds of slash split the name, and each part is compared as a whole: lib/../x is
        // refused for its middle part, while a..b is an ordinary name.
        size_t end = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

}  // namespace

// Compiles another file at this point of the text by exchanging the lexer for one over that file.
// Declarations made there go into the same tables and remain after the return.
bool LOGO::Include()
{
    lexer->SkipBlanks();
    if (!lexer->IsQuotedTextAhead())
        return false;
    std::unique_ptr<STRING> text(lexer->ReadQuotedText());
    char nameBuffer[260];
    text->ToAnsi(nameBuffer, sizeof nameBuffer);
    // The check and the path both use this converted name, so the name that is tested is the one
    // that is opened.
    const std::string name = nameBuffer;
    // The name is taken relative to the folder of the current source. The path is put together
    // before the check because the message prints it, but no file is opened until the name has
    // passed.
    std::string path = sourceFolder;
    if (!path.empty())
        path += '/';
    path += name;
    if (!IsSafeIncludeName(name)) {
        Print(kMsgIncludeOutsideRoot);
        Print(path.c_str());
        Print("\n");
        return false;
    }
    IO_FILE file(path.c_str(), false);
    if (!file.IsOpen()) {
        Print(kMsgNoSuchFile);
        Print(path.c_str());
        Print("\n");
        return false;
    }
    std::vector<char> bytes(file.GetSize());
    // An empty file is not an error; it is compiled as an empty text.
    if (!bytes.empty() && !file.ReadBytes(bytes.data(), uint32_t(bytes.size()))) {
        Print(kMsgNoSuchFile);
        Print(path.c_str());
        Print("\n");
        return false;
    }
    // These are copies, because the setters below overwrite the members they come from.
    const std::string savedFolder = sourceFolder;
    const std::string savedPath = sourcePath;
    // Includes inside the file are resolved from its own folder: from folder data, lib/a gives
    // data/lib/a, and an include of b in there opens data/lib/b.
    const size_t slash = path.find_last_of('/');
    SetSourceFolder(slash == std::string::npos ? "" : path.substr(0, slash).c_str());
    SetSourcePath(path.c_str());
    // The outer lexer is set aside with its position, which ReadQuotedText has already moved
    // behind the file name. Compilation continues from there once it is put back.
    std::unique_ptr<SOURCE_BUFFER> saved = std::move(lexer);
    lexer = std::make_unique<SOURCE_BUFFER>(bytes.data(), uint32_t(bytes.size()));
    const bool good = CompileBlock();
    // Lexer, folder and path are restored whether or not the block compiled, so a failed include
    // leaves the outer source in place for the caller.
    lexer = std::move(saved);
    SetSourceFolder(savedFolder.c_str());
    SetSourcePath(savedPath.c_str());
    return good;
}
