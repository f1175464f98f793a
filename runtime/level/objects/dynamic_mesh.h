// DYNAMIC_MESH ("DynamicMesh") and, in dynamic_texture.h, DYNAMIC_TEXTURE
// ("DynamicTexture"): script classes owning an engine dynamic mesh or
// texture whose data their script functions produce when the renderer twin
// asks (the engine calls Fill). Scripts set the functions as fields: a
// mesh's fill, vertex-count, index-count and test functions (fields 0 to
// 3); a texture's name, fill function, width, height, format and test
// function (fields 0 to 5).
//
// What always holds:
// - the objects live in the collected arena and are moved by copying their
//   bytes; their engine object's user pointer names the object, and
//   Relocate writes it again after every move; the destructor takes the
//   callback and user pointer off the engine object, so an engine object
//   that outlives its script object no longer fills;
// - `buffers` is non-null only while the fill function runs, and points
//   at the fill's own request (on the filling thread's stack), never into
//   the object, which a collection may move during the fill;
// - `currentObject` is non-null only during a fill; `oldObject` is the
//   last filled object, compared only: its name is copied at the fill
//   (`oldName`), since the object may be gone when a script asks;
// - fills run on the engine's thread under the script lock, scripts on
//   CallbackVMThread (fill_support.h); the natives on the calling thread
//   under the same lock; the objects are never saved (Save false, Load
//   null).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/physics/dynamic_mesh_fill.h"
#include "runtime/script/objects/native_row.h"

class DYNAMIC_MESH : public NATIVE_OBJECT, public DYNAMIC_MESH_FILL {
public:
    static constexpr uint32_t kArenaSize = 180;
    static constexpr const char* kClassName = "DynamicMesh";
    static constexpr uint16_t kFieldCount = 4;

    DYNAMIC_MESH();
    ~DYNAMIC_MESH() override;
    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();
    // "DynamicMesh", then the terrain's classes that fill dynamic meshes.
    static void AppendDescriptors(NATIVE_FUNCTION_ARRAY& natives);
    // The engine's callback: fills the mesh for the drawable object. While
    // the scripts are out of its reach (their holder waits for this very
    // drawing, as a picture is taken) it runs nothing and keeps the last
    // fill's frame (qzcMeshDynamic::KeepLastFill).
    static bool Fill(qzcObject* object);

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING&) override {}
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    bool SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread) override;
    uint16_t GetFieldCount() const override { return kFieldCount; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return nullptr; }

    // DYNAMIC_MESH_FILL
    qzcMeshDynamic* Mesh() const override { return mesh; }
    qzsMeshDynamicVB* GetFillBuffers() const override { return buffers; }
    qzcObject* GetFillObject() const override { return currentObject; }
    qzcObject* GetLastFilledObject() const override { return oldObject; }
    bool IsDirty() const override { return dirty != 0; }

    qztPtr<qzcMeshDynamic> mesh;
    qzsMeshDynamicVB* buffers = nullptr;
    qzcObject* currentObject = nullptr;
    qzcObject* oldObject = nullptr;
    SCRIPT_VALUE fillFunction;
    SCRIPT_VALUE vertexCountFunction;
    SCRIPT_VALUE indexCountFunction;
    SCRIPT_VALUE testFunction;
    SCRIPT_VALUE userData;
    uint8_t dirty = 1;
    // The name of `oldObject` when it was filled ("" for none).
    static constexpr size_t kNameBytes = 256;
    char oldName[kNameBytes] = {};
};

extern CLASS_REGISTRATION DynamicMeshRegistration;
// The "DynamicMesh" table (10 rows).
extern const NATIVE_ROW DynamicMeshNatives[];
