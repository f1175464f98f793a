// Lambdas compiled at run time. A program compiled from source compiles the
// text in place, in two passes over its own symbol tables (its classes,
// models, functions and typed globals in scope), appending to its code. A
// compiled program has no symbol tables: a temporary COMPILER that knows its
// functions, string constants, globals and native classes compiles the text
// so that the code it appends addresses them by their indexes in the
// program.
//
// What always holds: the code of a lambda is appended after the program's,
// so every code offset already handed out stays valid; the program's lexer
// is restored whatever happens. The temporary compiler's tables begin with
// copies of the program's, in the program's order, so every index it
// writes is an index of the program once the new entries are appended;
// only the new strings and functions are described.
#include <cstring>
#include <string>

#include "runtime/base/files/io.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/vm/vm.h"

bool COMPILER::CompileLambda(const char* text, SCRIPT_VALUE* out)
{
    VM* vm = GetVM();
    if (!vm || !text || !out || m_code.empty())
        return false;
    std::unique_ptr<SOURCE_BUFFER> saved = std::move(lexer);
    lexer = std::make_unique<SOURCE_BUFFER>(text, uint32_t(std::strlen(text)));
    const size_t knownFunctions = functions.size();
    const uint32_t start = Here();
    const uint8_t savedNoSourceMap = noSourceMap;
    // The text is no part of the program's source files.
    noSourceMap = 1;
    while (FindFunctionByName(std::to_string(lambdaCounter).c_str()))
        ++lambdaCounter;
    const bool compiled = CompileAll(true, true);
    noSourceMap = savedNoSourceMap;
    lexer = std::move(saved);
    if (!compiled || functions.size() == knownFunctions) {
        // Nothing of a failed lambda stays: not its code, its locals nor
        // the functions its first pass made.
        m_code.resize(start);
        ResetLocals();
        functions.resize(knownFunctions);
        DropNameIndex();
        return false;
    }
    for (size_t i = knownFunctions; i < functions.size(); ++i) {
        functions[i]->owner = process;
        functions[i]->script = this;
    }
    DropNameIndex();
    PublishCode(*vm);
    out->Clear();
    out->SetFunction(nullptr, functions[knownFunctions].get());
    return true;
}

bool COMPILER::CompileLambdaInto(SCRIPT& program, const char* text, std::vector<uint8_t>& code, IO& description)
{
    natives = program.natives;
    process = program.process;
    SetSourcePath(program.sourcePath);
    for (const auto& known : program.strings)
        strings.push_back(std::make_unique<STRING>(*known));
    for (const auto& known : program.functions) {
        FUNCTION* copy = AppendFunction(known->name);
        if (!copy)
            return false;
        copy->CopyFrom(*known);
        copy->index = uint16_t(functions.size() - 1);
    }
    if (auto* compiled = dynamic_cast<COMPILED*>(&program)) {
        for (uint32_t i = 0; i < compiled->globalCount && i < kMaxLanguageGlobals; ++i) {
            auto record = std::make_unique<FIELD>(compiled->globals[i].name);
            record->value.type = TYPE_UNKNOWN;
            record->assigned = 1;
            record->number = int32_t(i);
            if (record->name[0])
                globalIndex.emplace(record->name, record->number);
            globalRecords.push_back(std::move(record));
        }
    }
    const size_t knownStrings = strings.size();
    const size_t knownFunctions = functions.size();
    // Lambdas at the top level are named by a counter: start past the names
    // the program's own lambdas took.
    int32_t firstLambda = 0;
    while (FindFunctionByName(std::to_string(firstLambda).c_str()))
        ++firstLambda;
    lexer = std::make_unique<SOURCE_BUFFER>(text, uint32_t(std::strlen(text)));
    noSourceMap = 1;
    for (emit = 0; emit <= 1; ++emit) {
        if (emit)
            m_code = code;
        PassSetup();
        ResetLocals();
        lambdaCounter = firstLambda;
        lexer->SkipBlanks();
        if (!lexer->MatchWord("lambda")) {
            emit = 0;
            return false;
        }
        lexer->SkipWord();
        const uint8_t pass = emit;
        if (!CompileLambdaValue()) {
            emit = 0;
            return false;
        }
        emit = pass;
    }
    emit = 0;
    if (functions.size() == knownFunctions)
        return false;
    code = m_code;
    bool good = description.WriteULong(uint32_t(strings.size() - knownStrings));
    for (size_t i = knownStrings; i < strings.size(); ++i)
        good = good && strings[i]->Save(description);
    good = good && description.WriteULong(uint32_t(functions.size() - knownFunctions));
    for (size_t i = knownFunctions; i < functions.size(); ++i)
        good = good && functions[i]->Save(description);
    return good;
}

bool CompileLambdaForProgram(SCRIPT& program, const char* text, std::vector<uint8_t>& code, IO& description)
{
    COMPILER compiler;
    return compiler.CompileLambdaInto(program, text, code, description);
}
