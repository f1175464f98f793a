// The byte-code test fixture: programs built through the writer, loaded,
// prepared and run on the main thread.
#include "byte_code_assembler.h"

#include "runtime/base/files/io_mem.h"
#include "runtime/script/natives/script_message_box.h"

// Turns hand-written code and the lists that go with it into the bytes of a compiled program, and
// gives tests a fixture to load and run them. RunCode passes the bytes of BuildProgram to Load,
// keeps the result in program and runs it on the main thread, while the print callback set by Load
// gathers its text in output. Code offsets in the function and method lists are copied as given,
// so they must already match the code.
std::vector<uint8_t> BuildProgram(const std::vector<uint8_t>& code, uint32_t globals,
                                  const std::vector<std::string>& strings,
                                  const std::vector<FUNCTION_SPEC>& functions,
                                  const std::vector<CLASS_SPEC>& classes)
{
    PROGRAM_IMAGE image;
    image.hasClasses = true;
    image.globalCount = globals;
    for (const std::string& text : strings)
        image.strings.push_back(std::make_unique<STRING>(text.c_str()));
    for (size_t i = 0; i < functions.size(); ++i) {
        auto function = std::make_unique<FUNCTION>();
        function->SetName(functions[i].name);
        function->codeStart = functions[i].start;
        function->codeEnd = functions[i].end;
        // The index is the position in the list, which is how a Jsr operand names the function:
        // the first one is 0.
        function->index = uint16_t(i);
        function->parameterCount = functions[i].parameters;
        function->resultType = TYPE_NUMERIC;
        image.functions.push_back(std::move(function));
    }
    for (const CLASS_SPEC& spec : classes) {
        auto scriptClass = std::make_unique<SCRIPT_CLASS>(spec.name);
        // A parent is looked up among the classes already moved into the image, so it must stand
        // earlier in the list; a negative number means no parent.
        if (spec.parent >= 0) {
            EXPECT_TRUE(scriptClass->SetParent(image.classes[size_t(spec.parent)].get()));
        }
        for (const char* field : spec.fields)
            EXPECT_NE(scriptClass->AddField(field), nullptr);
        for (const FUNCTION_SPEC& method : spec.methods) {
            FUNCTION* function = scriptClass->AddMethod(method.name, method.parameters, nullptr);
            EXPECT_NE(function, nullptr);
            if (function) {
                function->codeStart = method.start;
                function->codeEnd = method.end;
                function->resultType = TYPE_NUMERIC;
            }
        }
        image.classes.push_back(std::move(scriptClass));
    }
    image.code = code;
    // Globals get names from their index, so two globals are g0 and g1.
    for (uint32_t i = 0; i < globals; ++i)
        image.globalNames.push_back("g" + std::to_string(i));
    IO_MEM io;
    EXPECT_TRUE(WriteProgramImage(io, image));
    return Bytes(io);
}

void ProgramTest::SetUp()
{
    ScriptTest::SetUp();
    SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
    SCRIPT::SetWhatOnError(2);
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
}

void ProgramTest::TearDown()
{
    // The program is destroyed while the base fixture is still set up, ahead of its own teardown.
    program.reset();
    ScriptTest::TearDown();
}

std::unique_ptr<COMPILED> ProgramTest::Load(const std::vector<uint8_t>& bytes)
{
    // The cast is unchecked, so the bytes must be those of a compiled program and not source text.
    std::unique_ptr<COMPILED> loaded(
        static_cast<COMPILED*>(CreateScriptFromData(bytes.data(), uint32_t(bytes.size()), nullptr)));
    // The callback keeps this fixture's address, so a loaded program must not print after the
    // fixture is gone.
    if (loaded)
        loaded->printCallback = [this](const char* text) { output += text; };
    return loaded;
}

bool ProgramTest::RunCode(const std::vector<uint8_t>& code, uint32_t globals,
                          const std::vector<std::string>& strings,
                          const std::vector<FUNCTION_SPEC>& functions,
                          const std::vector<CLASS_SPEC>& classes)
{
    program = Load(BuildProgram(code, globals, strings, functions, classes));
    EXPECT_NE(program, nullptr);
    // A refused program is null and answers false without a run.
    return program && program->Run(&Main());
}
