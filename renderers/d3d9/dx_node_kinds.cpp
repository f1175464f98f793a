// The kinds of nodes a sector twin gathers (see dx_node_kinds.h).
#include "renderers/d3d9/dx_node_kinds.h"

#include <utility>

// Sorts a node's class into a kind by asking for base classes in a fixed order, and adds an object
// and its materials to a sector's lists. The first match decides, so the narrower object classes
// must be asked before the plain object answer.
qzDxNodeKind qzcDxNodeKinds::Classify(const qzsClassInfo* record)
{
    if (qzIsKindOf(record, qzCLASS_Light))
        return qzDxNodeKind::kLight;
    if (qzIsKindOf(record, qzCLASS_Object)) {
        if (qzIsKindOf(record, qzCLASS_Pastille))
            return qzDxNodeKind::kPastille;
        if (qzIsKindOf(record, qzCLASS_ParticleEmitter))
            return qzDxNodeKind::kEmitter;
        return qzDxNodeKind::kObject;
    }
    if (qzIsKindOf(record, qzCLASS_Sector))
        return qzDxNodeKind::kSector;
    return qzDxNodeKind::kOther;
}

void qzDxGatherObject(qzcObject* object, qztPtrArray<qzcObject>& objects, qzcDxGatheredMaterials& materials)
{
    objects.add(object);
    // The const view selects the const overload of GetMaterials; the list is only read here.
    const qztPtrArray<qzcMaterial>& shown = std::as_const(*object).GetMaterials();
    for (int32_t i = 0; i < shown.size(); ++i)
        materials.Meet(shown[i]);
}
