// The process-handle test fixture: scripted owners, the script-source
// loader over a table of named scripts, and the byte builder.
#include "tests/runtime/script/vm/process_fixture.h"

#include <algorithm>
#include <cstring>

#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/vm.h"

// Runs scripted owners from a two-name script table and builds by hand the bytes their saves
// should equal. ScriptNamed compiles a table entry both for an owner's own LoadScript and for the
// installed loader, and sends what the program prints to ProcessTest::output. Owners enter a
// shared live list when constructed and leave it when destroyed, which lets TearDown delete those
// a test left behind. The byte builder appends little-endian values and returns itself, so whole
// records are written as one chain.
const char* const kHeroSource =
    "set a 7\n"
    "class C set x 0 to m : return 1 end end\n"
    "to f [ return 2 ]\n";

int ProcessTest::loaderCalls = 0;
std::string ProcessTest::lastLoaderName;
std::string ProcessTest::output;

namespace {

struct NAMED_SCRIPT {
    const char* name;
    const char* source;
};
const NAMED_SCRIPT kScripts[] = {
    {"Hero", kHeroSource},
    {"Levels/Hero", kHeroSource},
};

SCRIPT* ScriptNamed(const std::string& name, PROCESS_ID* process)
{
    // Names must match exactly; an unlisted one, such as "Nobody", gives null.
    for (const NAMED_SCRIPT& script : kScripts)
        if (name == script.name) {
            SCRIPT* program = CreateScriptFromData(reinterpret_cast<const uint8_t*>(script.source),
                                                   uint32_t(std::strlen(script.source)), process);
            if (program)
                program->printCallback = [](const char* text) { ProcessTest::output += text; };
            return program;
        }
    return nullptr;
}

SCRIPT* LoadTestScript(const STRING& name, PROCESS_ID* process)
{
    // Counted before the lookup, so a name that finds no script still counts.
    // PROC_OWNER::LoadScript goes straight to the table and leaves both records alone.
    ++ProcessTest::loaderCalls;
    ProcessTest::lastLoaderName = Utf8(name);
    return ScriptNamed(ProcessTest::lastLoaderName, process);
}

CLASS_REGISTRATION g_ownerRegistration = {nullptr, "PROC_OWNER",
                                          [] { return static_cast<NATIVE_OBJECT*>(new PROC_OWNER()); }};

}  // namespace

PROC_OWNER::PROC_OWNER() { Live().push_back(this); }

PROC_OWNER::~PROC_OWNER() { Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end()); }

std::vector<PROC_OWNER*>& PROC_OWNER::Live()
{
    static std::vector<PROC_OWNER*> live;
    return live;
}

SCRIPT* PROC_OWNER::LoadScript(const STRING& name) { return ScriptNamed(Utf8(name), nullptr); }

CLASS_REGISTRATION* PROC_OWNER::GetClassRegistration() const { return &g_ownerRegistration; }

// The parameter type admits only four characters and a NUL; starting at index 3 skips the NUL.
BYTES& BYTES::Tag(const char (&text)[5])
{
    for (int i = 3; i >= 0; --i)
        data.push_back(uint8_t(text[i]));
    return *this;
}

BYTES& BYTES::U8(uint8_t value)
{
    data.push_back(value);
    return *this;
}

BYTES& BYTES::U16(uint16_t value) { return U8(uint8_t(value)).U8(uint8_t(value >> 8)); }

// Low half first: 0x00010002 becomes 02 00 01 00.
BYTES& BYTES::U32(uint32_t value) { return U16(uint16_t(value)).U16(uint16_t(value >> 16)); }

BYTES& BYTES::F32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

BYTES& BYTES::Text(const char* text)
{
    for (const char* c = text; *c; ++c)
        U8(uint8_t(*c));
    return U8(0);
}

BYTES& BYTES::Units(const char* text)
{
    U32(uint32_t(std::strlen(text)));
    // The cast to uint8_t keeps a character above 0x7F from being sign-extended: 0xE9 gives E9 00,
    // not E9 FF. No terminator follows.
    for (const char* c = text; *c; ++c)
        U16(uint8_t(*c));
    return *this;
}

BYTES& BYTES::Int(int32_t value) { return U8(0x11).U32(uint32_t(value)); }

BYTES& BYTES::Add(const BYTES& other)
{
    data.insert(data.end(), other.data.begin(), other.data.end());
    return *this;
}

BYTES& BYTES::Header(uint64_t nextId, uint32_t nextNumber)
{
    // The id goes high word first although each word is little-endian: id 1 is 00 00 00 00 01 00
    // 00 00.
    return Tag("MMAL").U32(uint32_t(nextId >> 32)).U32(uint32_t(nextId)).Tag("PIAL").U32(nextNumber);
}

BYTES& BYTES::Id(const NATIVE_OBJECT* object) { return U32(object->GetIdHigh()).U32(object->GetIdLow()); }

void ProcessTest::UseTestLoader() { SetScriptSourceLoader(LoadTestScript); }

void ProcessTest::SetUp()
{
    ScriptTest::SetUp();
    SetUpForPrograms();
    RegisterClass(&g_ownerRegistration);
    SetScriptSourceLoader(LoadTestScript);
    // These are static and outlive a test, so each test must start them afresh.
    loaderCalls = 0;
    lastLoaderName.clear();
    output.clear();
}

void ProcessTest::TearDown()
{
    while (!PROC_OWNER::Live().empty())
        delete PROC_OWNER::Live().back();  // leaves the list itself
    FlushDeletedObjects();
    ReleaseProcessList();
    ReleaseScriptableDescriptors();
    SetScriptSourceLoader(nullptr);
    ScriptTest::TearDown();
}

PROC_OWNER* ProcessTest::Start(const char* name)
{
    auto* owner = new PROC_OWNER();
    // Set before AttachScript, which is given no name of its own.
    owner->m_name = STRING(name);
    SCRIPT* program = owner->AttachScript();
    if (!program || !program->Run(&Main())) {
        // The destructor also takes the owner off the live list, so TearDown won't delete it
        // again.
        delete owner;
        return nullptr;
    }
    owner->m_inInitialisation = 0;
    return owner;
}

SCRIPT_VALUE* ProcessTest::Global(SCRIPT* program, const char* name)
{
    // A null program also ends here, since the cast of null is null.
    auto* compiled = dynamic_cast<COMPILED*>(program);
    if (!compiled)
        return nullptr;
    for (uint32_t i = 0; i < compiled->globalCount; ++i)
        if (std::strcmp(compiled->globals[i].name, name) == 0)
            return &compiled->globals[i].value;
    return nullptr;
}

// The owner's data as a scripted object writes it: its process (short, the
// reference being written already), 'DATA' with time ratio 1, the name,
// no on-frame or on-end function, empty on-frame and parameter lists, no
// timer, no on-frame entry, initialisation over, 'DAT2' (no entry flags),
// 'END_'; then the globals, here the one global a = 7.
BYTES ProcessTest::HeroOwnerRecord(uint32_t number)
{
    BYTES record;
    record.Text("PROC_OWNER");
    record.Tag("P_ID").Tag("O_ID").U32(number).Tag("END_");
    record.Tag("DATA").F32(1.0f).Units("Hero").U8(TYPE_NONE).U8(TYPE_NONE).U32(0).U32(0).U32(0).U32(0).U8(0);
    record.Tag("DAT2").Tag("END_");
    // Mirrors "set a 7" in kHeroSource, so the two must change together.
    record.Tag("GBL_").Text("a").Int(7).Tag("END_");
    return record;
}

BYTES ProcessTest::HeroProcess(uint32_t number)
{
    BYTES full;
    // The number appears twice, here and in the short reference inside the record. The last END_
    // closes O_DA; the record has closed its own sections.
    full.Tag("O_DA").U32(number).Units("Hero").Add(HeroOwnerRecord(number)).Tag("END_");
    return full;
}
