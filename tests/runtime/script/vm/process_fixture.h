// The fixture of the process-handle and object-graph tests: scripted
// owners (PROC_OWNER, registered as "PROC_OWNER") running named scripts
// from a small table, the same table behind the script-source loader that
// process loads use, and a builder of expected save bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/script/script_fixture.h"

// "Hero": a global a, a class C with one field and a method m, a function f.
extern const char* const kHeroSource;

class PROC_OWNER : public SCRIPTABLE {
public:
    PROC_OWNER();
    ~PROC_OWNER() override;
    SCRIPT* LoadScript(const STRING& name) override;
    const char* GetClassName() const override { return "ProcOwner"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;

    static std::vector<PROC_OWNER*>& Live();
};

// Expected bytes of a save, written the way the stream stores them.
class BYTES {
public:
    // A tag: its four characters in reverse ('END_' is "_DNE").
    BYTES& Tag(const char (&text)[5]);
    BYTES& U8(uint8_t value);
    BYTES& U16(uint16_t value);
    BYTES& U32(uint32_t value);
    BYTES& F32(float value);
    // 8-bit text and its NUL.
    BYTES& Text(const char* text);
    // A 16-bit text: u32 length, then the units.
    BYTES& Units(const char* text);
    // A saved integer value: 0x11 and the integer.
    BYTES& Int(int32_t value);
    BYTES& Add(const BYTES& other);
    // The per-save header.
    BYTES& Header(uint64_t nextId, uint32_t nextNumber);
    // An object's id, high word first.
    BYTES& Id(const NATIVE_OBJECT* object);

    std::vector<uint8_t> data;
};

class ProcessTest : public ScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new owner named `name` running the table's script of that name to
    // the end of its top level; null when it does not compile or run.
    PROC_OWNER* Start(const char* name);
    // The global of a program, or null.
    static SCRIPT_VALUE* Global(SCRIPT* program, const char* name);
    // The saved form of an owner started from kHeroSource and left as
    // Start leaves it: its process reference (already in the save) and its
    // data, then the program's globals.
    static BYTES HeroOwnerRecord(uint32_t number);
    // The full form of a process reference of a "Hero" owner.
    static BYTES HeroProcess(uint32_t number);

    // The loader over the script table (SetUp installs it).
    static void UseTestLoader();
    static std::vector<uint8_t> Saved(const IO_MEM& io) { return Bytes(io); }

public:
    static int loaderCalls;
    static std::string lastLoaderName;
    static std::string output;
};
