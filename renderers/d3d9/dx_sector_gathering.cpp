// The sector twins' gathering walk (see dx_sector_gathering.h).
#include "renderers/d3d9/dx_sector_gathering.h"

void qzsDxSectorGathering::Walk(qzcSector* sector, qzFlags (*collect)(qzsNodeInfo* info), void* user)
{
    qzsNodeInfo info{nullptr, collect, user};
    for (int32_t i = 0; i < sector->GetChildCount(); ++i)
        if (qzcNode* child = sector->GetChild(i))
            child->Browse(&info);
    from = sector;
    edition = qzSceneEdition();
}
