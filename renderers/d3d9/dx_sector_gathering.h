// qzsDxSectorGathering: what a sector twin's lists were gathered from, at
// which scene edition, and the walk that gathers them. While the sector and
// the edition both stay, a walk of the tree would find the same (twins
// made, children linked, flags, meshes and material lists all move the
// edition: see qzSceneEdition), so the hand-over gathers again only when
// one of them moved.
//
// What always holds: used on the engine thread in the hand-over only.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"

struct qzsDxSectorGathering {
    const qzcSector* from = nullptr;
    uint64_t edition = 0;

    // Whether the lists must be gathered again from the sector.
    bool IsStaleFor(const qzcSector* sector) const { return from != sector || edition != qzSceneEdition(); }
    // Browses each child of the sector with collect (info->user: user),
    // then notes the sector and the scene edition.
    void Walk(qzcSector* sector, qzFlags (*collect)(qzsNodeInfo* info), void* user);
};
