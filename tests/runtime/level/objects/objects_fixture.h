// The fixture of the emitter and dynamic-object tests: the value-class
// fixture (natives called as the machine calls them, held objects, in a
// stress twin a collection on every allocation), scripts
// whose programs see "ParticleEmitter", "DynamicMesh" and "DynamicTexture"
// besides the value classes, and an optional test renderer whose dynamic
// mesh and texture twins answer Lock with buffers of their own while a
// fill runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/level/objects/dynamic_texture.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/script/objects/scriptable.h"
#include "tests/support/capture_log.h"
#include "tests/runtime/level/objects/mesh_twin.h"
#include "tests/runtime/services/values/value_fixture.h"

// A dynamic texture twin: Lock hands out 32-bit pixels of the texture's
// size.
class TestTextureTwin : public qzcRenderable {
    QZ_CLASS(TestTextureTwin)
public:
    static constexpr uint32_t kId = 0xFF000B02u;
    void* Do(int32_t command, ...) override;

    std::vector<uint32_t> pixels;
    int32_t locks = 0;

protected:
    TestTextureTwin() = default;
};

// The renderer: the base renderer with the two twins above.
class TestObjectsGfx : public qzcGfx {
    QZ_CLASS(TestObjectsGfx)
public:
    static constexpr uint32_t kId = 0xFF000B03u;
    qzcRenderable* Create(uint32_t classId) override;

protected:
    TestObjectsGfx() = default;
};

class ObjectsTest : public ValueTest {
protected:
    // The engine library runs for each test, its log kept in `engineLog`.
    void SetUp() override;
    void TearDown() override;

    // Runs a script whose programs see the value classes and the classes of
    // this folder; what it printed and any report. The object stays until
    // the test ends, so its functions stay callable.
    std::string RunObjects(const std::string& source);
    // What the last script run printed so far (its fills print there too).
    const std::string& Printed() const { return *m_printed.back(); }
    // A global of the last script run (null when missing).
    SCRIPT_VALUE* Global(const char* name);
    // Holds the object of the last script's global.
    size_t HoldGlobal(const char* name);

    // Classes the next scripts see after those of this folder.
    std::vector<NATIVE_FUNCTION*> extraClasses;

    // Starts and stops the test renderer (stopped after the script objects
    // and before the engine library goes; a fixture drawing through
    // another renderer stops that one here).
    void StartRenderer();
    virtual void StopRenderer();
    qzcGfx* gfx = nullptr;
    CaptureLog engineLog;

private:
    std::vector<std::unique_ptr<SCRIPTABLE>> m_scripts;
    std::vector<std::unique_ptr<std::string>> m_printed;
};

// The twins of engine objects made while the test renderer ran.
inline TestMeshTwin* TwinOf(qzcMeshDynamic* mesh) { return static_cast<TestMeshTwin*>(mesh->GetRender()); }
inline TestTextureTwin* TwinOf(qzcTextureDynamic* texture)
{
    return static_cast<TestTextureTwin*>(texture->GetRender());
}
