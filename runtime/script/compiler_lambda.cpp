// The lambda compiler that compiled programs use at run time: a text that
// begins with "lambda" is compiled, in two passes, by a temporary COMPILER
// that knows the program's functions, string constants, globals and native
// classes, so the code it appends to the program's code addresses them by
// their indexes in the program.
//
// What always holds: the temporary compiler's tables begin with copies of
// the program's, in the program's order, so every index it writes is an
// index of the program once the new entries are appended; only the new
// strings and functions are described.
#include <cstring>

#include "runtime/app/io.h"
#include "runtime/script/compiler.h"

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
