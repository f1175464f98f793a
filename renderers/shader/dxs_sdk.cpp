// The shader renderer's class records and its start and release (see
// dxs_sdk.h).
#include "renderers/shader/dxs_sdk.h"

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_frame.h"
#include "renderers/shader/dxs_frame_3d.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_light.h"
#include "renderers/d3d9/dx_particle_emitter.h"
#include "renderers/d3d9/dx_pastille.h"
#include "renderers/shader/dxs_lines.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_scene.h"
#include "renderers/shader/dxs_sector.h"
#include "renderers/shader/dxs_skin.h"
#include "renderers/shader/dxs_torvalo_scene.h"

// The pastille and particle emitter twins are the layer's, under this
// renderer's ids.
class qzcDxsPastille final : public qzcDxPastille {
    QZ_CLASS(qzcDxsPastille)
};
QZ_DEFINE_CLASS(qzcDxsPastille, DxsPastille, qzDXS_PASTILLE_ID, {qzDX_RESOURCE_ID})

class qzcDxsParticleEmitter final : public qzcDxParticleEmitter {
    QZ_CLASS(qzcDxsParticleEmitter)
};
QZ_DEFINE_CLASS(qzcDxsParticleEmitter, DxsParticleEmitter, qzDXS_PARTICLE_EMITTER_ID, {qzDX_RESOURCE_ID})

namespace {

// Slots 0 to 10 are not written here; this renderer's records fill slot 11 up to qzDXS_CLASS_COUNT
// - 1.
constexpr int32_t kFirstSlot = 11;
constexpr int32_t kRecordCount = qzDXS_CLASS_COUNT - kFirstSlot;

// The position decides the library slot: entry i goes to slot 11 + i, so the sector's record
// (entry 1) lands in slot 12 and the scene's (entry 2) in slot 13. The device's record must stay
// first, because the start links entry 0 as the override of the layer's device class and the
// release empties slot 11 for it. The array must also have exactly kRecordCount entries: one too
// few still compiles and leaves a null at the end.
qzsClassInfo* const kRecords[kRecordCount] = {
    qzcDxsGfx::StaticClass(),
    qzcDxsSector::StaticClass(),
    qzcDxsScene::StaticClass(),
    qzcDxsCamera::StaticClass(),
    qzcDxsCameraOrtho::StaticClass(),
    qzcDxsObject::StaticClass(),
    qzcDxsSkin::StaticClass(),
    qzcDxsLines::StaticClass(),
    qzcDxsLight::StaticClass(),
    qzcDxsLightManager::StaticClass(),
    qzcDxsTorvaloScene::StaticClass(),
    qzcDxsPastille::StaticClass(),
    qzcDxsBaseMesh::StaticClass(),
    qzcDxsMeshEx::StaticClass(),
    qzcDxsMeshSkinEx::StaticClass(),
    qzcDxsMeshStream::StaticClass(),
    qzcDxsMeshSkinStream::StaticClass(),
    qzcDxsMeshDynamic::StaticClass(),
    qzcDxsMaterial::StaticClass(),
    qzcDxs2MaterialStandard::StaticClass(),
    qzcDxs2MaterialADST1::StaticClass(),
    qzcDxs2MaterialADST2::StaticClass(),
    qzcDxs2MaterialADST3::StaticClass(),
    qzcDxs2MaterialADSNT1::StaticClass(),
    qzcDxsFramePicture::StaticClass(),
    qzcDxsFrameText::StaticClass(),
    qzcDxsFrameUV::StaticClass(),
    qzcDxsFrameBackground::StaticClass(),
    qzcDxsFrameBackgroundFrames::StaticClass(),
    qzcDxsFrameBackgroundObject::StaticClass(),
    qzcDxsFrameBackgroundScene::StaticClass(),
    qzcDxsFrameScene::StaticClass(),
    qzcDxsParticleEmitter::StaticClass(),
};

} // namespace

const qzsClassInfo* const* qzDxsClassRecords() { return kRecords; }

qzEcode qzDxsInitRenderer(const qzsGfxInfo& settings)
{
    // The layer starts first, and its error code goes back unchanged before any record of this
    // renderer is registered.
    const qzEcode registered = qzInitDirectxSDK(settings);
    if (registered != qzOK)
        return registered;
    qzsCore& core = qzGetCore();
    qztArray<qzsClassInfo*>& library = core.libraries[qzLIBRARY_RENDERER];
    // Pads the library with nulls until its last slot can be assigned by index; a library already
    // long enough is left as it is. A negative answer from add means it could not grow.
    while (library.size() < qzDXS_CLASS_COUNT)
        if (library.add(nullptr) < 0)
            return qzFAIL;
    for (int32_t i = 0; i < kRecordCount; ++i) {
        qzsClassInfo* record = kRecords[i];
        core.classes.add(record);
        library[kFirstSlot + i] = record;
        qzBuildDependency(record);
        // Only the device's record, entry 0, overrides a class of the layer.
        if (i == 0)
            qzcDxGfx::StaticClass()->overrideLink = record;
    }
    // Created by id, so this has to come after the loop that registers the class. From here on the
    // result is that of the device's own Init.
    auto* device = static_cast<qzcDxsGfx*>(qzCreate(qzDXS_GFX_ID));
    if (!device)
        return qzNO_RENDERER;
    return device->Init(settings);
}

void qzDxsReleaseRenderer()
{
    qzsCore& core = qzGetCore();
    core.classes.remove(qzcDxsGfx::StaticClass());
    // Cleared before the layer is released, so its device class no longer points at the record
    // just removed.
    qzcDxGfx::StaticClass()->overrideLink = nullptr;
    qztArray<qzsClassInfo*>& library = core.libraries[qzLIBRARY_RENDERER];
    // The library can be shorter than 12 entries, for instance when the start stopped before
    // padding it; slot 11 is written only if it exists.
    if (library.size() > kFirstSlot)
        library[kFirstSlot] = nullptr;
    qzReleaseDirectxSDK();
}
