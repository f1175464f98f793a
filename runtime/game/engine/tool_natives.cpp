// The developer tool natives of the "GameEngine" table: compiled programs
// written from scripts, code added to running scripts, font files made from
// system fonts, the active scene's engine scene saved to a file, TGA
// pictures converted to DXT1 DDS textures, and PFF videos encoded.
//
// What always holds: every native checks its arguments, then every name it
// was given (inside the data folder, within the buffer the name goes to),
// before it writes or runs anything; temporary objects are queued for
// deletion and deleted before the native answers.
// Every tool runs to its end on the calling thread.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/game/engine/scene_kind_objects.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/natives/file_finder.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/text_format.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/media/pictures/dxt1_encoder.h"
#include "runtime/media/pictures/tga_reader.h"

namespace {

// Paths of the compiler's files and of the TGA conversions are kept in buffers
// of 256 bytes; those of fonts and scene snapshots go to the file system
// whole, within its usual 259 characters.
constexpr size_t kCompilePathLimit = 255;
constexpr size_t kFilePathLimit = 259;
// The class names `_Compile` compiles for, besides "GameEngine": objects
// the scene kinds make.
const char* const kSceneClasses[] = {"Character", "Game", "Level", "Object", "Interface", "SFX", "Dialog", "Cinematic"};

bool IsSceneClass(const std::string& name)
{
    for (const char* known : kSceneClasses)
        if (name == known)
            return true;
    return false;
}

// The process whose code called the native: the owner of the function on
// top of the thread's function stack, else (a call from the host) the
// engine's own.
PROCESS_ID* CallingProcess(VM_THREAD* thread, GAME_ENGINE* engine)
{
    for (int32_t i = thread->depth - 1; i >= 0; --i) {
        const SCRIPT_VALUE& entry = thread->functions[i];
        if (entry.type == TYPE_FUNCTION && entry.GetFunction())
            return entry.GetFunction()->owner;
    }
    return engine ? engine->GetProcess() : nullptr;
}

// The letters A-Z and the Latin-1 capitals in lower case.
std::string LowerCase(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
            c = char(u + 32);
    }
    return lower;
}

// The whole file, with a 0 byte after it; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    IO_FILE file(path.c_str(), false);
    if (!file.IsOpen())
        return false;
    bytes.assign(size_t(file.GetSize()) + 1, 0);
    return ReadExactly(file, bytes.data(), file.GetSize());
}

// "GameEngine": the source file compiled against the engine's natives and
// written; the result is whether the program was written. False when the
// source cannot be read.
bool CompileForEngine(GAME_ENGINE& engine, const std::string& source, IO& output, bool strip, bool& written)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(source, bytes))
        return false;
    SCRIPT* program = CreateScriptFromData(bytes.data(), uint32_t(bytes.size() - 1), nullptr);
    if (!program)
        return false;
    const size_t slash = source.find_last_of("/\\");
    program->SetSourceFolder(slash == std::string::npos ? "" : source.substr(0, slash).c_str());
    program->SetSourcePath(source.c_str());
    program->owner = &engine;
    engine.RegisterNatives(program->natives);
    written = program->SaveCompiledProgram(output, strip);
    delete program;
    return true;
}

// Another class: the script named like the argument, restarted on an
// object of that class that the scene kinds make (`made`, else the
// developer tools' maker), and written. False when the class or the script
// is missing.
// `sayMissing`: whether a script that cannot be attached is said to be
// missing (not on a first try that a second one follows).
bool CompileForSceneClass(const std::string& className, const STRING& script, IO& output, bool strip, bool& written,
                          NATIVE_OBJECT* (*maker)(SCRIPTABLE**) = nullptr, bool sayMissing = true)
{
    SCRIPTABLE* temporaryScene = nullptr;
    NATIVE_OBJECT* made = maker ? maker(&temporaryScene) : MakeNativeListObject(className, &temporaryScene);
    SCRIPTABLE* object = made ? ScriptableOwner(made) : nullptr;
    bool good = false;
    if (object) {
        if (SCRIPT* program = object->Restart(script)) {
            written = program->SaveCompiledProgram(output, strip);
            good = true;
        } else if (sayMissing) {
            DebugPrint("Script doesn't exist");
        }
    }
    if (object && object != temporaryScene)
        object->DeleteLater();
    if (temporaryScene)
        temporaryScene->DeleteLater();
    FlushDeletedObjects();
    return good;
}

// A file name inside a folder: the folder's own trailing separator is
// kept, else a "/" joins them (a folder named without one finds its files
// all the same).
std::string InFolder(const std::string& folder, const char* name)
{
    const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return folder + (separated || folder.empty() ? "" : "/") + name;
}

// "<native>: cannot write "<path>" (<the system's reason>)" of a
// replacing stream that could not be opened or committed.
void SayNotWritten(const char* native, const std::string& path, const IO_FILE& file)
{
    std::string why = file.GetFailureReason();
    if (why.empty())
        why = "the data could not be written";
    DebugPrint(text_format::Format("%s: cannot write \"%s\" (%s)\n", native, path.c_str(), why.c_str()).c_str());
}

enum class CONVERSION { kWritten, kNoInput, kUnreadable, kNoOutput, kNotWritten };

// A TGA picture written as a DXT1 DDS file. A file that cannot be opened
// or created prints "Invalid file!" with its path (an output also the
// system's reason); a picture that cannot be read or has no pixels, and a
// file that cannot be written, print a line of the native naming the file
// and why. The output replaces an earlier file only once it is whole: a
// picture refused by the encoder (not whole blocks) or a failed write
// leaves nothing behind.
CONVERSION ConvertTgaToDds(const char* native, const std::string& input, const std::string& output)
{
    std::vector<uint8_t> pixels;
    uint16_t width = 0, height = 0;
    {
        IO_FILE file(input.c_str(), false);
        if (!file.IsOpen()) {
            DebugPrint(("Invalid file!\n" + input + "\n").c_str());
            return CONVERSION::kNoInput;
        }
        if (!TGA_READER().Read(&file, pixels, &width, &height)) {
            DebugPrint(text_format::Format("%s: cannot read the picture \"%s\"\n", native, input.c_str()).c_str());
            return CONVERSION::kUnreadable;
        }
        if (width == 0 || height == 0) {
            DebugPrint(text_format::Format("%s: cannot read the picture \"%s\" (it is %i x %i pixels)\n", native, input.c_str(),
                              int32_t(width), int32_t(height))
                           .c_str());
            return CONVERSION::kUnreadable;
        }
    }
    std::unique_ptr<IO_FILE> file = IO_FILE::CreateReplacing(output.c_str(), 0, nullptr);
    if (!file->IsOpen()) {
        DebugPrint(("Invalid file!\n" + output + "\n").c_str());
        SayNotWritten(native, output, *file);
        return CONVERSION::kNoOutput;
    }
    const bool encoded = DXT1_ENCODER().WriteDds(file.get(), pixels.data(), width, height);
    if (file->Finish(encoded))
        return CONVERSION::kWritten;
    std::string why = file->GetFailureReason();
    if (why.empty())
        why = width % 4 || height % 4 ? text_format::Format("it is %i x %i pixels, not whole blocks of 4 x 4", int32_t(width),
                                               int32_t(height))
                                      : std::string("the data could not be written");
    DebugPrint(text_format::Format("%s: cannot write \"%s\" (%s)\n", native, output.c_str(), why.c_str()).c_str());
    return CONVERSION::kNotWritten;
}

} // namespace

namespace game_natives {

bool Compile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* className = core_natives::TextArgument(arguments[0]);
    const STRING* script = core_natives::TextArgument(arguments[1]);
    GAME_ENGINE* engine = NativeEngine(self);
    if (!className || !script || arguments[2].type != TYPE_STRING || arguments[3].type != TYPE_BOOLEAN || !engine)
        return false;
    const std::string name = core_natives::Latin1Of(*className);
    const bool strip = arguments[3].GetBoolean() != 0;
    std::string source;
    std::string outputPath;
    if (DataNameArgument(arguments[2], "_Compile", 0, kCompilePathLimit, outputPath) != NAME_ARGUMENT::kGood ||
        (name == "GameEngine" &&
         DataNameArgument(arguments[1], "_Compile", 0, kCompilePathLimit, source) != NAME_ARGUMENT::kGood))
        return false;
    const STRING scriptName(*script);
    thread->result.Clear();
    if (name != "GameEngine" && !IsSceneClass(name)) {
        DebugPrint(("_Compile : no class " + name + "\n").c_str());
        return false;
    }
    // The program goes to a temporary that takes the output's place only
    // once it is whole: a compile that fails, or a write the disk refuses,
    // leaves a program compiled earlier under that name as it was.
    std::unique_ptr<IO_FILE> output = IO_FILE::CreateReplacing(outputPath.c_str(), 0, nullptr);
    if (!output->IsOpen()) {
        SayNotWritten("_Compile", outputPath, *output);
        return false;
    }
    bool written = false;
    // An interface is tried twice (below): only the second try says the
    // script is missing.
    const bool found = name == "GameEngine"
                           ? CompileForEngine(*engine, source, *output, strip, written)
                           : CompileForSceneClass(name, scriptName, *output, strip, written, nullptr, name != "Interface");
    if (!written && name == "Interface") {
        // An interface script may call the natives of a cinematic scene,
        // which do not compile on a playable scene's interface: a second
        // try on an interface of a cinematic scene, into the output made
        // afresh.
        output = IO_FILE::CreateReplacing(outputPath.c_str(), 0, nullptr);
        if (!output->IsOpen()) {
            SayNotWritten("_Compile", outputPath, *output);
            return false;
        }
        if (!CompileForSceneClass(name, scriptName, *output, strip, written, MakeCinematicInterface))
            return false;
    } else if (!found) {
        return false;
    }
    written = output->Finish(written);
    // (A program in compiled form is not written again: no reason to say.)
    if (!written && *output->GetFailureReason())
        SayNotWritten("_Compile", outputPath, *output);
    core_natives::SetResultBoolean(thread, written);
    return true;
}

bool ScriptAddAndRun(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* targetText = core_natives::TextArgument(arguments[0]);
    std::string file;
    bool usable = false;
    if (!targetText || !core_natives::PathArgument(arguments[1], file, usable) || arguments[2].type != TYPE_BOOLEAN)
        return false;
    // The file follows the project path directly: its name starts with its
    // own separator.
    const std::string project = EDITOR_LINK::Get()->GetProjectPath();
    const std::string relative = !file.empty() && (file[0] == '/' || file[0] == '\\') ? file.substr(1) : file;
    if (!usable || !IsAcceptedDataName(relative, "_ScriptAddAndRun", project.size() + 1, kFilePathLimit))
        return false;
    const std::string path = project + "/" + relative;
    std::string target = core_natives::Latin1Of(*targetText);
    if (target == "Character")
        target = "Player";
    const bool byClass = arguments[2].GetBoolean() != 0;
    if (!byClass) {
        if (target.size() > kCompilePathLimit) {
            DebugPrint(("_ScriptAddAndRun : target name longer than 255 characters : " + target + "\n").c_str());
            return false;
        }
        target = LowerCase(target);
    }
    thread->result.Clear();
    PROCESS_ID* caller = CallingProcess(thread, NativeEngine(self));
    // Added code may start or end processes: walk a copy, and skip those
    // gone meanwhile.
    std::vector<PROCESS_ID*> processes;
    {
        SCRIPT_LOCKED locked;
        processes = ProcessList();
    }
    for (PROCESS_ID* process : processes) {
        if (!IsListedProcess(process) || !process->program || process->HasEnded())
            continue;
        bool chosen = false;
        if (byClass)
            chosen = process != caller && (target == "all" || target == process->GetClassName());
        else
            chosen = target == LowerCase(core_natives::Latin1Of(process->GetName()));
        if (!chosen)
            continue;
        DebugPrint(("Script add and run : " + target + "\n").c_str());
        process->program->RunFile(path.c_str(), thread);
    }
    return true;
}

bool CreateFont(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    const LIST& items = *arguments[0].GetList();
    const uint32_t count = items.Count();
    if (count < 6 || items.At(0).type != TYPE_STRING || items.At(1).type != TYPE_STRING ||
        items.At(2).type != TYPE_NUMERIC || items.At(3).type != TYPE_NUMERIC || items.At(4).type != TYPE_BOOLEAN ||
        items.At(5).type != TYPE_BOOLEAN || (count > 6 && items.At(6).type != TYPE_NUMERIC))
        return false;
    std::string fileName;
    const std::string folder = std::string(GetDataRoot()) + "/EXTDatasFont/";
    if (DataNameArgument(items.At(0), "_CreateFont", folder.size(), kFilePathLimit, fileName) != NAME_ARGUMENT::kGood)
        return false;
    const std::string face = core_natives::Latin1Of(*items.At(1).GetString());
    const int32_t size = items.At(2).AsInteger();
    const int32_t baseCode = items.At(3).AsInteger();
    // The upper half takes 128 codes from the base: all must be 16-bit.
    if (baseCode < 0 || baseCode > 0xFFFF - 127) {
        DebugPrint(("_CreateFont : base code " + std::to_string(baseCode) + " out of range (0 to 65408)\n").c_str());
        return false;
    }
    thread->result.Clear();
    DebugPrint(("Create font " + face + "\n").c_str());
    qzsCreateFontParam param;
    param.faceName = face.c_str();
    param.size = size;
    param.margin = 0;
    param.weight = items.At(4).GetBoolean() ? 700 : 400;
    param.italic = items.At(5).GetBoolean() ? 1 : 0;
    param.characters.clear();
    for (int32_t code = 0; code < 128; ++code)
        param.characters.add(uint16_t(code));
    for (int32_t code = 0; code < 128; ++code)
        param.characters.add(uint16_t(baseCode + code));
    qzcTextureFont* font = qzCreateFont(param, 1);
    if (!font) {
        DebugPrint("Can't create font");
        return false;
    }
    DebugPrint("Save font\n");
    const std::string path = folder + fileName;
    const bool saved = qzSave(path.c_str(), font, 3) == qzOK;
    DebugPrint("End create font\n");
    if (!saved)
        DebugPrint(("_CreateFont : cannot write " + path + "\n").c_str());
    return saved;
}

bool SnapActiveScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = NativeEngine(self);
    if (arguments[0].type != TYPE_STRING || !engine)
        return false;
    ABSTRACT_SCENE* scene = engine->GetActiveScene();
    if (!scene || !scene->GetEngineScene())
        return false;
    std::string path;
    if (DataNameArgument(arguments[0], "_SnapActiveScene", 0, kFilePathLimit, path) != NAME_ARGUMENT::kGood)
        return false;
    thread->result.Clear();
    if (qzSave(path.c_str(), scene->GetEngineScene(), 3) != qzOK) {
        DebugPrint(("_SnapActiveScene : cannot write " + path + "\n").c_str());
        return false;
    }
    return true;
}

bool TGADirToDDS(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    std::string folder, outputFolder;
    if (DataNameArgument(arguments[0], "_TGADirToDDS", 0, kCompilePathLimit, folder) != NAME_ARGUMENT::kGood ||
        DataNameArgument(arguments[1], "_TGADirToDDS", 0, kCompilePathLimit, outputFolder) != NAME_ARGUMENT::kGood)
        return false;
    // A folder without pictures converts nothing; one that is not there
    // fails.
    if (!platform::IsDirectory(folder.c_str())) {
        const int error = platform::FileExists(folder.c_str()) ? ENOTDIR : ENOENT;
        DebugPrint(text_format::Format("_TGADirToDDS: cannot read the folder \"%s\" (%s)\n", folder.c_str(),
                                       std::strerror(error))
                       .c_str());
        return false;
    }
    FILE_FINDER finder;
    if (!finder.Open(folder, "*.tga"))
        return true;
    do {
        if (finder.IsDirectory())
            continue;
        const std::string input = InFolder(folder, finder.GetName());
        const std::string output = InFolder(outputFolder, finder.GetName()) + ".dds";
        if (!IsAcceptedDataName(input, "_TGADirToDDS", 0, kCompilePathLimit) ||
            !IsAcceptedDataName(output, "_TGADirToDDS", 0, kCompilePathLimit))
            return true;
        switch (ConvertTgaToDds("_TGADirToDDS", input, output)) {
        case CONVERSION::kNoInput:
        case CONVERSION::kNoOutput:
            return false;
        case CONVERSION::kWritten:
            DebugPrint(("Encode:" + output + "\n").c_str());
            break;
        case CONVERSION::kUnreadable:  // said, and the next picture's turn
        case CONVERSION::kNotWritten:
            break;
        }
    } while (finder.Next());
    return true;
}

bool TGAFileToDDS(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    std::string input, output;
    if (DataNameArgument(arguments[0], "_TGAFileToDDS", 0, kCompilePathLimit, input) != NAME_ARGUMENT::kGood ||
        DataNameArgument(arguments[1], "_TGAFileToDDS", 0, kCompilePathLimit, output) != NAME_ARGUMENT::kGood)
        return false;
    switch (ConvertTgaToDds("_TGAFileToDDS", input, output)) {
    case CONVERSION::kWritten:
        DebugPrint((output + " encod\xE9 correctement\n").c_str());
        return true;
    case CONVERSION::kNoInput:
    case CONVERSION::kNoOutput:
    case CONVERSION::kUnreadable:
    case CONVERSION::kNotWritten:
        return false;
    }
    return false;
}

} // namespace game_natives
