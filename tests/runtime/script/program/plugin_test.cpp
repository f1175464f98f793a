// Script plug-ins: loading libraries by path, calling the example plug-in
// with every type code, every failure with its exact message, release at
// reset and destruction, and the natives run from scripts.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/library.h"
#include "plugin_profiler_fixture.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/program/script_plugin.h"
#include "runtime/script/values/list.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The paths are macros that must be defined when this file is compiled, as string literals naming
// the built libraries.
const std::string kExample = EXAMPLE_PLUGIN_PATH;
const std::string kNotAPlugin = VARIANT_NOT_A_PLUGIN_PATH;
const std::string kNullInterface = VARIANT_NULL_INTERFACE_PATH;
const std::string kNoRelease = VARIANT_NO_RELEASE_PATH;
const std::string kIncomplete = VARIANT_INCOMPLETE_PATH;

// The texts are compared byte for byte with what the plug-in table prints, so their spelling and
// punctuation are part of what is tested and must not be tidied.
const char* const kMsgCannotLoad = "attention : je ne peux loader le plug-in\n";
const char* const kMsgNotAPlugin = "il ne s'agit pas d'un plug-in!!!!!\n";
const char* const kMsgNoInterface = "un plug-in sans interface???\n";
const char* const kMsgNoSuchPlugin = "ce plug-in n'existe pas!!!!!\n";
const char* const kMsgNoSuchFunction = "ERROR :  plug in function doesn't exist!!!!!\n";
// These letters are single Latin-1 bytes, not UTF-8. A \x escape swallows all hex digits that
// follow it, and here a t or a space ends it in time; a letter from a to f in that place would
// need a split literal.
const char* const kMsgParameterCount = "trop de param\xE8tre par rapport \xE0 la fonctionnalit\xE9 du plug-in!!!!!\n";
const char* const kMsgParameterType = "fonctionnalit\xE9 du plug-in -> le param\xE8tre n'est pas du bon type!!!!!\n";

// The example's function ids.
enum { kAdd = 0, kMultiply = 1, kNot = 2, kGreet = 3, kDescribe = 4, kCount = 5 };

// Keeps a library loaded while a test reads one of its counters, so the
// counter survives the loads and unloads the plug-in table makes.
class Counter {
public:
    Counter(const std::string& path, const char* name) : m_library(platform::LoadLibraryAt(path.c_str()))
    {
        if (m_library)
            m_read = reinterpret_cast<int32_t (*)()>(platform::FindExport(m_library, name));
    }
    ~Counter() { platform::UnloadLibrary(m_library); }
    // Without the library or the export the answer is -1000. A test that expects one more call
    // then compares -1000 with -999 and fails, instead of crashing on a null function.
    int32_t operator()() const { return m_read ? m_read() : -1000; }

private:
    platform::Library* m_library;
    int32_t (*m_read)() = nullptr;
};

// Parameter lists made by code: numbers, booleans and texts.
struct ARG {
    // The kind decides which member counts. A BOOLEAN has none of its own and travels in `integer`
    // as 0 or 1.
    enum KIND { INTEGER, FLOAT, BOOLEAN, TEXT } kind;
    int32_t integer = 0;
    float number = 0.0f;
    const char* text = "";
};
// The four makers fill the members by position, so their order in ARG matters: F(2.9f) has to pass
// a 0 for `integer` to reach `number`, and T passes two fillers to reach `text`.
ARG I(int32_t v) { return {ARG::INTEGER, v}; }
ARG F(float v) { return {ARG::FLOAT, 0, v}; }
ARG B(bool v) { return {ARG::BOOLEAN, v ? 1 : 0}; }
ARG T(const char* v) { return {ARG::TEXT, 0, 0.0f, v}; }

// Builds the parameter list in the order of the arguments, which is the order the plug-in function
// receives them in. An empty vector leaves the list empty, as a function without parameters needs.
void Fill(LIST& list, const std::vector<ARG>& arguments)
{
    for (const ARG& argument : arguments) {
        SCRIPT_VALUE value;
        switch (argument.kind) {
        case ARG::INTEGER: value.SetInteger(argument.integer); break;
        case ARG::FLOAT: value.SetFloat(argument.number); break;
        case ARG::BOOLEAN: value.SetBoolean(uint8_t(argument.integer)); break;
        case ARG::TEXT: {
            STRING text(argument.text);
            value.SetStringCopy(&text);
            break;
        }
        }
        list.AddLast(value);
        value.Clear();
    }
}

class PluginTableTest : public ScriptTest {
protected:
    // GoogleTest runs this after a failed ASSERT too, so a test that stops halfway still gives
    // back the libraries it loaded.
    void TearDown() override
    {
        ReleasePlugins(plugins);
        ScriptTest::TearDown();
    }

    // The answer tells whether a script may go on, not whether the library was loaded. A missing
    // file gives true with -1 in `result`, while a library that is no plug-in gives false with -1.
    // Tests therefore look at `result` as well.
    bool Load(const std::string& path)
    {
        output.clear();
        result.Clear();
        return LoadPlugin(plugins, STRING(path.c_str()), Print(), result);
    }
    // The output is cleared but `result` is deliberately left alone, so that a test can put a
    // value there first and see what the call makes of it.
    bool Call(int32_t plugin, int32_t function, const std::vector<ARG>& arguments)
    {
        output.clear();
        LIST parameters;
        Fill(parameters, arguments);
        return CallPlugin(plugins, plugin, function, parameters, Print(), result);
    }
    // The callback refers to the fixture and appends, so the pieces of one load or call add up to
    // a single text in `output`.
    PLUGIN_PRINT Print()
    {
        return [this](const char* text) { output += text; };
    }

    PLUGIN_TABLE plugins;
    SCRIPT_VALUE result;
    std::string output;
};

}  // namespace

TEST(LoadLibraryAt, OpensTheFileThePathNamesWithEitherSeparator)
{
    std::string backslashed = kExample;
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    // The second path has its slashes turned into backslashes, and both must open the same file.
    for (const std::string& path : {kExample, backslashed}) {
        platform::Library* library = platform::LoadLibraryAt(path.c_str());
        ASSERT_NE(library, nullptr) << path << ": " << platform::LastLibraryError();
        EXPECT_NE(platform::FindExport(library, "GetInterface"), nullptr);
        platform::UnloadLibrary(library);
    }
}

TEST(LoadLibraryAt, NeverSearchesTheLoaderFolders)
{
    // A bare name is a file of the current folder, never one of the
    // loader's search folders, where the C library certainly is.
    EXPECT_EQ(platform::LoadLibraryAt("libc.so.6"), nullptr);
    EXPECT_EQ(platform::LoadLibraryAt("libm.so.6"), nullptr);
    // On Linux, dlopen takes a null path to mean the running program and would answer a handle, so
    // null has to be refused before it gets that far.
    EXPECT_EQ(platform::LoadLibraryAt(""), nullptr);
    EXPECT_EQ(platform::LoadLibraryAt(nullptr), nullptr);
    EXPECT_EQ(platform::LoadLibraryAt(fs::path(kExample).parent_path().c_str()), nullptr);  // a folder
    EXPECT_EQ(platform::LoadLibraryAt((kExample + ".missing").c_str()), nullptr);
}

TEST_F(PluginTableTest, CallsEveryTypeOfTheExample)
{
    ASSERT_TRUE(Load(kExample)) << output;
    // A good load prints the path and two line feeds and nothing more; a failed one adds its
    // message after them.
    EXPECT_EQ(output, kExample + "\n\n");
    ASSERT_TRUE(result.IsInteger());
    // The id is the place in the table, so the first plug-in gets 0.
    EXPECT_EQ(result.GetInteger(), 0);

    struct CASE {
        const char* name;
        int32_t function;
        std::vector<ARG> arguments;
        std::function<void(const SCRIPT_VALUE&)> check;
    };
    // Each case calls one function of the loaded example and hands the result to its own check.
    // Arguments are converted to the type the function declares, so the cases pair numbers of one
    // kind with parameters of the other.
    const CASE cases[] = {
        {"integers", kAdd, {I(2), I(3)}, [](const SCRIPT_VALUE& r) {
             ASSERT_TRUE(r.IsInteger());
             EXPECT_EQ(r.GetInteger(), 5);
         }},
        // 2.9 arrives as 2 and -2.9 as -2: truncated toward zero.
        {"floats as integers", kAdd, {F(2.9f), F(-7.9f)}, [](const SCRIPT_VALUE& r) {
             ASSERT_TRUE(r.IsInteger());
             // 2.9 becomes 2 and -7.9 becomes -7, which add up to -5. Rounding down would give 2 -
             // 8 = -6.
             EXPECT_EQ(r.GetInteger(), -5);
         }},
        // 3 arrives as 3.0.
        {"integer as float", kMultiply, {I(3), F(0.5f)}, [](const SCRIPT_VALUE& r) {
             // A number that is not an integer is a float here; a result of 1 or 2 would mean that
             // 0.5 had lost its fraction.
             ASSERT_TRUE(r.IsNumber() && !r.IsInteger());
             // 3.0, 0.5 and 1.5 are exact in binary, so comparing for equality is sound.
             EXPECT_EQ(r.GetFloat(), 1.5f);
         }},
        {"boolean true", kNot, {B(true)}, [](const SCRIPT_VALUE& r) {
             ASSERT_EQ(r.type, TYPE_BOOLEAN);
             EXPECT_FALSE(r.GetBoolean());
         }},
        {"boolean false", kNot, {B(false)}, [](const SCRIPT_VALUE& r) {
             ASSERT_EQ(r.type, TYPE_BOOLEAN);
             EXPECT_TRUE(r.GetBoolean());
         }},
        // Texts go out and come back as UTF-8.
        {"text", kGreet, {T("\xC3\xA9t\xC3\xA9")}, [](const SCRIPT_VALUE& r) {
             ASSERT_EQ(r.type, TYPE_STRING);
             EXPECT_EQ(Utf8(*r.GetString()), "Bonjour, \xC3\xA9t\xC3\xA9!");
             // "Bonjour, " fills units 0 to 8, so unit 9 is the first accented letter. It is one
             // unit here and two bytes in UTF-8; a text taken over byte by byte would have 0xC3 in
             // this place.
             EXPECT_EQ(r.GetString()->GetUnits()[9], u'\u00E9');
         }},
        {"every type at once", kDescribe, {B(true), F(2.9f), I(3), T("x")}, [](const SCRIPT_VALUE& r) {
             ASSERT_EQ(r.type, TYPE_STRING);
             // The float 2.9 goes to the integer parameter as 2 and the integer 3 to the float
             // parameter as 3.000000, both in one call, which also shows that the parameters keep
             // their order.
             EXPECT_EQ(Utf8(*r.GetString()), "bool=1 int=2 float=3.000000 text=x");
         }},
        // A result type 0: no result.
        {"no result", kCount, {}, [](const SCRIPT_VALUE& r) { EXPECT_EQ(r.type, TYPE_NONE); }},
    };
    Counter calls(kExample, "ExamplePluginCallCount");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The count belongs to the library and runs on through the loop, so only the difference
        // made by this call is compared.
        const int32_t before = calls();
        result.Clear();
        result.SetInteger(99);  // whatever the result held is cleared
        EXPECT_TRUE(Call(0, c.function, c.arguments));
        EXPECT_EQ(output, "");
        EXPECT_EQ(calls(), before + 1);
        c.check(result);
    }
}

TEST_F(PluginTableTest, RefusedCallsPrintTheirTextAndCallNothing)
{
    ASSERT_TRUE(Load(kExample));
    struct CASE {
        int32_t plugin;
        int32_t function;
        std::vector<ARG> arguments;
        const char* message;
    };
    // The cases follow the things a call can get wrong: plug-in id, function id, number of
    // arguments, type of an argument. With one plug-in loaded, 0 is the only valid id and 1 and -1
    // lie just outside; function ids run from 0 to 5, so 6 is the first unknown one. Too few
    // arguments get the same text as too many. Numbers convert into each other, but booleans and
    // texts do not convert to numbers, nor numbers to them.
    const CASE cases[] = {
        {1, kAdd, {I(1), I(2)}, kMsgNoSuchPlugin},
        {-1, kAdd, {I(1), I(2)}, kMsgNoSuchPlugin},
        {0, 6, {}, kMsgNoSuchFunction},
        {0, -1, {}, kMsgNoSuchFunction},
        {0, kAdd, {I(1)}, kMsgParameterCount},
        {0, kAdd, {I(1), I(2), I(3)}, kMsgParameterCount},
        {0, kCount, {I(1)}, kMsgParameterCount},
        // A boolean where an integer is expected, and the other mismatches.
        {0, kAdd, {B(true), I(1)}, kMsgParameterType},
        {0, kAdd, {I(1), T("1")}, kMsgParameterType},
        {0, kMultiply, {B(false), F(1.0f)}, kMsgParameterType},
        {0, kNot, {I(1)}, kMsgParameterType},
        {0, kGreet, {I(5)}, kMsgParameterType},
        {0, kDescribe, {B(true), I(1), F(1.0f), B(true)}, kMsgParameterType},
    };
    Counter calls(kExample, "ExamplePluginCallCount");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.message);
        const int32_t before = calls();
        result.Clear();
        // The 99 stands for the answer of an earlier call. A refused call must wipe it, or a
        // caller could take the old value for a new result.
        result.SetInteger(99);
        EXPECT_FALSE(Call(c.plugin, c.function, c.arguments));
        EXPECT_EQ(output, c.message);
        // The last case goes wrong only at its fourth argument, so this also holds when three
        // arguments have already been accepted.
        EXPECT_EQ(calls(), before);
        EXPECT_EQ(result.type, TYPE_NONE);
    }
}

TEST_F(PluginTableTest, LibrariesThatAreNotPluginsAreRefused)
{
    struct CASE {
        std::string path;
        bool succeeds;
        const char* message;
    };
    // Two kinds of failure are kept apart. A path that cannot be opened, a folder included,
    // answers true so that the script can go on; a library that opens but offers no complete
    // interface answers false. A null interface and one with an empty operation slot get the same
    // text.
    const CASE cases[] = {
        {kExample + ".missing", true, kMsgCannotLoad},
        {fs::path(kExample).parent_path().string(), true, kMsgCannotLoad},
        {kNotAPlugin, false, kMsgNotAPlugin},
        {kNullInterface, false, kMsgNoInterface},
        {kIncomplete, false, kMsgNoInterface},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Load(c.path), c.succeeds);
        EXPECT_EQ(output, c.path + "\n\n" + c.message);
        ASSERT_TRUE(result.IsInteger());
        EXPECT_EQ(result.GetInteger(), -1);
        // A refused library must not take a place in the table, or the next good load would get
        // the wrong id.
        EXPECT_TRUE(plugins.empty());
    }
}

TEST_F(PluginTableTest, AnInterfaceMissingAnOperationIsGivenBack)
{
    Counter releases(kIncomplete, "VariantReleaseCount");
    // The count starts at 0 even if another test has released this variant before, because it is
    // static data of the library and begins afresh when the library is loaded anew.
    ASSERT_EQ(releases(), 0);
    EXPECT_FALSE(Load(kIncomplete));
    // GetInterface did hand out an interface here, so it must go back through ReleaseInterface
    // exactly once although the load is refused.
    EXPECT_EQ(releases(), 1);
}

TEST_F(PluginTableTest, APathWithACharacterOutsideLatin1DoesNotLoad)
{
    output.clear();
    // The path is that of the example plus one character. If the conversion to 8-bit text simply
    // dropped that character, the path would name the real example and the load would succeed.
    STRING path(kExample.c_str());
    path.AppendUtf8("\xE2\x82\xAC");  // the euro sign has no 8-bit form
    EXPECT_TRUE(LoadPlugin(plugins, path, Print(), result));
    // The printed path does lack the character, so the text shows the example's own path although
    // that file was not opened.
    EXPECT_EQ(output, kExample + "\n\n" + kMsgCannotLoad);
    EXPECT_EQ(result.GetInteger(), -1);
    EXPECT_TRUE(plugins.empty());
}

TEST_F(PluginTableTest, LoadsFromAPathLongerThan260Bytes)
{
    TempDir temp;
    // The two folder names take 240 bytes, the file name 13 and the separators 3, which makes 256
    // before the temporary folder's own path is added. The assertion below makes sure that the sum
    // really passes 260.
    fs::path folder = fs::path(temp.path()) / std::string(120, 'a') / std::string(120, 'b');
    fs::create_directories(folder);
    const fs::path copy = folder / "libexample.so";
    fs::copy_file(kExample, copy);
    ASSERT_GT(copy.string().size(), 260u);
    ASSERT_TRUE(Load(copy.string())) << output;
    EXPECT_EQ(output, copy.string() + "\n\n");
    EXPECT_EQ(result.GetInteger(), 0);
    EXPECT_TRUE(Call(0, kAdd, {I(40), I(2)}));
    EXPECT_EQ(result.GetInteger(), 42);
}

TEST_F(PluginTableTest, LoadingLeavesTheCurrentFolderAlone)
{
    // Scripts may use relative paths, so a load that changed the current folder and left it
    // changed would send later ones astray.
    const fs::path before = fs::current_path();
    ASSERT_TRUE(Load(kExample));
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(PluginTableTest, TwoLoadsGiveTwoIdsAndTwoReleasesInOrder)
{
    Counter releases(kExample, "ExamplePluginReleaseCount");
    // Taken after the counter has opened the library, as the base for the two releases expected
    // below.
    const int32_t before = releases();
    ASSERT_TRUE(Load(kExample));
    EXPECT_EQ(result.GetInteger(), 0);
    ASSERT_TRUE(Load(kExample));
    EXPECT_EQ(result.GetInteger(), 1);
    // Each load has its own interface: the second keeps its own parameters.
    EXPECT_NE(plugins[0].pluginInterface, plugins[1].pluginInterface);
    // Calling id 1 shows that the id picks the second entry of the table and not just the latest
    // interface in use.
    EXPECT_TRUE(Call(1, kAdd, {I(1), I(1)}));
    EXPECT_EQ(result.GetInteger(), 2);

    ReleasePlugins(plugins);
    EXPECT_TRUE(plugins.empty());
    EXPECT_EQ(releases(), before + 2);
    ASSERT_TRUE(Load(kExample));
    // Ids are not kept across a release: the emptied table hands out 0 again, so an id held from
    // before would now mean the new plug-in.
    EXPECT_EQ(result.GetInteger(), 0);
}

TEST_F(PluginTableTest, APluginWithoutReleaseInterfaceIsUnloadedWithoutTheCall)
{
    ASSERT_TRUE(Load(kNoRelease)) << output;
    // This export is optional. Null records that it is absent, and ReleasePlugins has to skip the
    // call then but still unload the library.
    EXPECT_EQ(plugins[0].releaseInterface, nullptr);
    EXPECT_TRUE(Call(0, 0, {}));
    // The variant's function 0 declares an integer result, and its GetInt writes 7.
    EXPECT_EQ(result.GetInteger(), 7);
    ReleasePlugins(plugins);
    EXPECT_TRUE(plugins.empty());
}

// The natives on a scripted object, called directly and from scripts.
class PluginNativeTest : public ScriptedObjectTest {
protected:
    // Calls the native as a script would, with the path as its one argument. `object` must have
    // been made before, and the id is left in the result of the main thread.
    bool LoadNative(const std::string& path)
    {
        SCRIPT_VALUE argument;
        STRING text(path.c_str());
        argument.SetStringCopy(&text);
        const bool good = core_natives::LoadPlugin(&argument, &Main(), object);
        argument.Clear();
        return good;
    }
};

TEST_F(PluginNativeTest, ScriptsLoadAndCallTheExample)
{
    const std::string source = "set id _LoadPlugin \"" + kExample +
                               "\"\n"
                               "_Print id\n"
                               "_Print _CallPlugin id 0 [2.9 3]\n"
                               "_Print _CallPlugin id 1 [3 0.5]\n"
                               "_Print _CallPlugin id 2 [true]\n"
                               "_Print _CallPlugin id 3 [\"\xC3\xA9t\xC3\xA9\"]\n"
                               "_Print _CallPlugin id 4 [true 2.9 3 \"x\"]\n";
    ASSERT_TRUE(Run(source)) << output;
    // Line by line: the path and an empty line from the load, the id 0, 2 + 3 = 5 from the
    // truncated 2.9, 3.0 * 0.5 in the printed form with six decimals, the negated boolean, and the
    // two texts.
    EXPECT_EQ(output, kExample + "\n\n0\n5\n1.500000\nfalse\nBonjour, \xC3\xA9t\xC3\xA9!\nbool=1 int=2 float=3.000000 text=x\n");
    // The table belongs to the object that ran the script, not to the script or the fixture.
    EXPECT_EQ(object->m_plugins.size(), 1u);
}

TEST_F(PluginNativeTest, AMissingLibraryAnswersMinusOneAndTheScriptGoesOn)
{
    ASSERT_TRUE(Run("set id _LoadPlugin \"nowhere/none.so\"\n_Print id\n_Print \"goes on\"\n")) << output;
    // The load message ends with its own line feed, so the printed -1 starts a line. Nothing but
    // this id tells the script that the load failed.
    EXPECT_EQ(output, std::string("nowhere/none.so\n\n") + kMsgCannotLoad + "-1\ngoes on\n");
}

TEST_F(PluginNativeTest, AFailedCallStopsTheScript)
{
    ASSERT_FALSE(Run("set id _LoadPlugin \"" + kExample + "\"\n_CallPlugin id 9 []\n_Print \"not reached\"\n"));
    // The output has to begin with this text. It is not compared whole, because a stopped script
    // may print more after it.
    EXPECT_EQ(output.find(kExample + "\n\n" + kMsgNoSuchFunction), 0u) << output;
    EXPECT_EQ(output.find("not reached"), std::string::npos);
}

TEST_F(PluginNativeTest, ArgumentsOfTheWrongTypeFailBeforeAnything)
{
    // An empty source is enough: it gives the object a script and a process without running
    // anything.
    ASSERT_NE(Make(""), nullptr);
    SCRIPT_VALUE arguments[3];
    arguments[0].SetInteger(0);
    EXPECT_FALSE(core_natives::LoadPlugin(arguments, &Main(), object));
    // The third argument should be the parameter list, so an integer there is refused whatever the
    // two ids are.
    arguments[1].SetInteger(0);
    arguments[2].SetInteger(0);
    EXPECT_FALSE(core_natives::CallPlugin(arguments, &Main(), object));
    // Not even the path line appears, so the types are checked before the load begins to print.
    EXPECT_EQ(output, "");
    EXPECT_TRUE(object->m_plugins.empty());
}

TEST_F(PluginNativeTest, ResetReleasesThePluginsAndIdsStartAgainAtZero)
{
    Counter releases(kExample, "ExamplePluginReleaseCount");
    ASSERT_NE(Make(""), nullptr);
    const int32_t before = releases();
    ASSERT_TRUE(LoadNative(kExample));
    EXPECT_EQ(Main().result.GetInteger(), 0);
    ASSERT_TRUE(LoadNative(kExample));
    EXPECT_EQ(Main().result.GetInteger(), 1);

    // Both entries came from the same library file, and still each load is given back separately,
    // hence the two releases.
    object->Reset();
    EXPECT_EQ(releases(), before + 2);
    EXPECT_TRUE(object->m_plugins.empty());

    ASSERT_TRUE(LoadNative(kExample));
    EXPECT_EQ(Main().result.GetInteger(), 0);
}

TEST_F(PluginNativeTest, DestroyingTheObjectReleasesItsPlugins)
{
    Counter releases(kExample, "ExamplePluginReleaseCount");
    ASSERT_NE(Make(""), nullptr);
    const int32_t before = releases();
    ASSERT_TRUE(LoadNative(kExample));
    object->DeleteLater();
    // DeleteLater alone does not destroy the object, so the release can be counted only after the
    // flush.
    FlushDeletedObjects();
    // Without this TearDown would call DeleteLater on an object that is already gone.
    object = nullptr;
    EXPECT_EQ(releases(), before + 1);
}
