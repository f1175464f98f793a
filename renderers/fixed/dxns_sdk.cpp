// The fixed-function renderer's class records and its start and release
// (see dxns_sdk.h).
#include "renderers/fixed/dxns_sdk.h"

#include "renderers/d3d9/dx_particle_emitter.h"
#include "renderers/d3d9/dx_pastille.h"
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/fixed/dxns_camera.h"
#include "renderers/fixed/dxns_frame.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_lines.h"
#include "renderers/fixed/dxns_material.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_sector.h"
#include "renderers/fixed/dxns_skin.h"
#include "renderers/fixed/dxns_torvalo_camera.h"
#include "renderers/fixed/dxns_torvalo_scene.h"

// Records of twins this renderer does not build yet: registered so that
// ids and parents resolve; creating them answers null, so the engine object
// has no twin and draws nothing.
#define QZ_DXNS_PENDING_RECORD(Name, classId, parentId)                        \
    static qzsParentInfo qzParents_##Name[] = {{parentId}};                  \
    qzsClassInfo qzClassRecord_##Name = {classId, 1, qzParents_##Name, #Name, \
                                         &qzAbstractCreate, nullptr};

// Registers the renderer's classes with the engine, starts its device and takes both down again.
// The position of a record in kRecords decides its library slot, and the first record must be the
// device's. qzDxnsInitRenderer starts the Direct3D 9 layer, makes room in the library, enters the
// records and then creates the device by its class id; qzDxnsReleaseRenderer lets go of the
// device's record before it releases the layer.
QZ_DXNS_PENDING_RECORD(DxnsFrameBackgroundObject, qzDXNS_FRAME_BACKGROUND_OBJECT_ID, 0x200000A)
QZ_DXNS_PENDING_RECORD(DxnsFrameBackgroundScene, qzDXNS_FRAME_BACKGROUND_SCENE_ID, 0x200000A)
QZ_DXNS_PENDING_RECORD(DxnsFrameScene, qzDXNS_FRAME_SCENE_ID, 0x200000A)

// The layer's pastille and particle emitter twins under this renderer's
// class ids and names.
class qzcDxnsPastille final : public qzcDxPastille {
    // Adds no behaviour to the layer's pastille; the class exists to carry its own record.
    QZ_CLASS(qzcDxnsPastille)
};
QZ_DEFINE_CLASS(qzcDxnsPastille, DxnsPastille, qzDXNS_PASTILLE_ID, {qzDX_RESOURCE_ID})

class qzcDxnsParticleEmitter final : public qzcDxParticleEmitter {
    QZ_CLASS(qzcDxnsParticleEmitter)
};
QZ_DEFINE_CLASS(qzcDxnsParticleEmitter, DxnsParticleEmitter, qzDXNS_PARTICLE_EMITTER_ID, {qzDX_RESOURCE_ID})

namespace {

constexpr int32_t kFirstSlot = 11;
// With slots 11 to 49 in use the class count is 50, which gives 50 - 11 = 39 records.
constexpr int32_t kRecordCount = qzDXNS_CLASS_COUNT - kFirstSlot;

// Entry i lands in slot 11 + i, so the pastille, at index 11, gets slot 22; moving an entry moves
// its slot. One entry too many does not compile, but one too few does and leaves a null at the
// end, which the registration loop would hand on as a record.
qzsClassInfo* const kRecords[kRecordCount] = {
    qzcDxnsGfx::StaticClass(),
    qzcDxnsSector::StaticClass(),
    qzcDxnsScene::StaticClass(),
    qzcDxnsCamera::StaticClass(),
    qzcDxnsCameraOrtho::StaticClass(),
    qzcDxnsObject::StaticClass(),
    qzcDxnsSkin::StaticClass(),
    qzcDxnsLines::StaticClass(),
    qzcDxnsLight::StaticClass(),
    qzcDxnsTorvaloScene::StaticClass(),
    qzcDxnsTorvaloCamera::StaticClass(),
    qzcDxnsPastille::StaticClass(),
    qzcDxnsBaseMesh::StaticClass(),
    qzcDxnsMeshEx::StaticClass(),
    qzcDxnsMeshSkinEx::StaticClass(),
    qzcDxnsMeshStream::StaticClass(),
    qzcDxnsMeshSkinStream::StaticClass(),
    qzcDxnsMesh::StaticClass(),
    qzcDxnsMeshSkin::StaticClass(),
    qzcDxnsMeshDynamic::StaticClass(),
    qzcDxnsMaterial::StaticClass(),
    qzcDxnsMaterialStandard::StaticClass(),
    qzcDxnsMaterialADST1::StaticClass(),
    qzcDxnsMaterialADST1Lm::StaticClass(),
    qzcDxnsMaterialADSEnv::StaticClass(),
    qzcDxnsMaterialADST2::StaticClass(),
    qzcDxnsMaterialADST2Lm::StaticClass(),
    qzcDxnsMaterialADSNT1::StaticClass(),
    qzcDxnsMaterialADSNT1Lm::StaticClass(),
    qzcDxnsMaterialShader::StaticClass(),
    qzcDxnsFramePicture::StaticClass(),
    qzcDxnsFrameText::StaticClass(),
    qzcDxnsFrameUV::StaticClass(),
    qzcDxnsFrameBackground::StaticClass(),
    qzcDxnsFrameBackgroundFrames::StaticClass(),
    &qzClassRecord_DxnsFrameBackgroundObject,
    &qzClassRecord_DxnsFrameBackgroundScene,
    &qzClassRecord_DxnsFrameScene,
    qzcDxnsParticleEmitter::StaticClass(),
};

} // namespace

// The array is static and stays owned here; its length is not told, so a caller has to know the 39
// entries.
const qzsClassInfo* const* qzDxnsClassRecords() { return kRecords; }

qzEcode qzDxnsInitRenderer(const qzsGfxInfo& settings)
{
    // The layer comes first, since its device record is linked to below; its failure code is
    // passed on unchanged.
    const qzEcode registered = qzInitDirectxSDK(settings);
    if (registered != qzOK)
        return registered;
    qzsCore& core = qzGetCore();
    qztArray<qzsClassInfo*>& library = core.libraries[qzLIBRARY_RENDERER];
    // Pads the library with nulls so that the writes by index below stay in range: one that holds
    // 11 entries gets 39 more. A negative answer from add means it could not grow.
    while (library.size() < qzDXNS_CLASS_COUNT)
        if (library.add(nullptr) < 0)
            return qzFAIL;
    for (int32_t i = 0; i < kRecordCount; ++i) {
        qzsClassInfo* record = kRecords[i];
        core.classes.add(record);
        qzBuildDependency(record);
        library[kFirstSlot + i] = record;
        if (i == 0)
            qzcDxGfx::StaticClass()->overrideLink = record;
    }
    // Done after the loop, because the device is created by class id and its record has to be
    // registered by then.
    auto* device = static_cast<qzcDxnsGfx*>(qzCreate(qzDXNS_GFX_ID));
    if (!device)
        return qzNO_RENDERER;
    return device->Init(settings);
}

// Undoes the device's link and records while the layer is still up, then releases the layer, the
// reverse of the start.
void qzDxnsReleaseRenderer()
{
    qzsCore& core = qzGetCore();
    core.classes.remove(qzcDxnsGfx::StaticClass());
    qzcDxGfx::StaticClass()->overrideLink = nullptr;
    qztArray<qzsClassInfo*>& library = core.libraries[qzLIBRARY_RENDERER];
    // The library may be shorter when the start stopped before padding it, so the size is tested
    // before the slot is written.
    if (library.size() > kFirstSlot)
        library[kFirstSlot] = nullptr;
    qzReleaseDirectxSDK();
}
