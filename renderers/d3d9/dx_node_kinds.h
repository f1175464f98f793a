// qzcDxNodeKinds: what a sector twin's gathering makes of a node by its
// class (a light, a pastille, a particle emitter, another object, a
// sector, something else), and whether a mesh is a plain mesh.
//
// A sector holds thousands of nodes of a handful of classes, met in runs
// of one class, and qzIsKindOf walks a class's parents at every question:
// the answers are kept for the last class asked. One lives for one
// gathering (classes are not registered during it), so an answer always
// is what qzIsKindOf says of that class.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"
#include "renderers/d3d9/dx_gathered_materials.h"

enum class qzDxNodeKind : uint8_t { kLight, kPastille, kEmitter, kObject, kSector, kOther };

class qzcDxNodeKinds {
public:
    // Light first, then the objects (pastilles, emitters, the others),
    // then sectors.
    qzDxNodeKind KindOf(const qzsClassInfo* record)
    {
        if (record != m_nodeClass) {
            m_nodeClass = record;
            m_nodeKind = Classify(record);
        }
        return m_nodeKind;
    }
    // Whether the record is qzCLASS_Mesh or derives from it.
    bool IsMesh(const qzsClassInfo* record)
    {
        if (record != m_meshClass) {
            m_meshClass = record;
            m_isMesh = qzIsKindOf(record, qzCLASS_Mesh) != 0;
        }
        return m_isMesh;
    }

private:
    static qzDxNodeKind Classify(const qzsClassInfo* record);

    const qzsClassInfo* m_nodeClass = nullptr;
    qzDxNodeKind m_nodeKind = Classify(nullptr);
    const qzsClassInfo* m_meshClass = nullptr;
    bool m_isMesh = false;
};

// A gathered object: into `objects`, and each material it shows, once,
// into `materials`.
void qzDxGatherObject(qzcObject* object, qztPtrArray<qzcObject>& objects, qzcDxGatheredMaterials& materials);
