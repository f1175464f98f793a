// The shader index scheme of draw items (see dxs_draw_item.h).
#include "renderers/shader/dxs_draw_item.h"

namespace {

// Maps material type, stream type and light records to the small numbers that select an item's
// shaders. The families depend on material and stream alone, the light combination on the first
// two lights that are not excluded. An unknown stream type gives -1, whereas an unknown material
// type falls back to family 0.
int32_t VertexFamily(int32_t streamType)
{
    static const int32_t kFamilies[7] = {1, 0, 2, 4, 3, 5, 6};
    return streamType >= 0 && streamType < 7 ? kFamilies[streamType] : -1;
}

// e by material type, with the normal-map kinds' stream-type conditions
// (-1 for none: the dynamic mesh's rule).
int32_t MaterialFamily(int32_t materialType, int32_t streamType)
{
    switch (materialType) {
    case qzMATERIAL_ADST1LM: return 1;
    case qzMATERIAL_ADST2: return 2;
    case qzMATERIAL_ADST2LM: return 3;
    case qzMATERIAL_ADSENV: return 4;
    case qzMATERIAL_ADSENVLM: return 5;
    case qzMATERIAL_ADSNT1: return streamType == 5 ? 8 : 6;
    case qzMATERIAL_ADSNT1LM: return streamType == 6 ? 9 : 7;
    default: return 0;  // base, standard, one texture, three textures
    }
}

uint32_t ClassOf(const qzsDxsLightData& record) { return record.light ? record.light->Class()->id : 0; }

} // namespace

// For example, qzMATERIAL_ADSNT1 gives 5 and 8 on stream type 5, but 1 and 6 on stream type 0.
qzsDxsFamilies qzDxsShaderFamilies(int32_t materialType, int32_t streamType)
{
    return {VertexFamily(streamType), MaterialFamily(materialType, streamType)};
}

qzsDxsFamilies qzDxsDynamicShaderFamilies(int32_t materialType) { return {1, MaterialFamily(materialType, -1)}; }

void qzDxsPixelLightPair(const qztArray<qzsDxsLightData>& records, int32_t* first, int32_t* second)
{
    *first = *second = -1;
    // The search ends at the second usable light; later records have no influence.
    for (int32_t i = 0; i < records.size() && *second < 0; ++i) {
        if (records[i].excluded)
            continue;
        if (*first < 0)
            *first = i;
        else
            *second = i;
    }
    // The lower class id goes first, so the order of the list does not matter to the combination;
    // equal classes keep their order.
    if (*second >= 0 && ClassOf(records[*first]) > ClassOf(records[*second])) {
        const int32_t swap = *first;
        *first = *second;
        *second = swap;
    }
}

void qzDxsLightCombination(const qztArray<qzsDxsLightData>& records, uint32_t* d, uint32_t* f)
{
    int32_t first = -1, second = -1;
    qzDxsPixelLightPair(records, &first, &second);
    *f = first < 0 ? 0 : (second < 0 ? 1 : 2);
    // Rows L1, columns L2 (none, 32, 33, 34).
    static const uint32_t kTable[3][4] = {{1, 2, 3, 4}, {5, 3, 6, 7}, {8, 4, 7, 9}};
    *d = 0;
    if (first < 0)
        return;
    const uint32_t l1 = ClassOf(records[first]);
    const uint32_t l2 = second < 0 ? 0 : ClassOf(records[second]);
    // A class outside the table leaves d at 0 while f still counts the lights. Classes 33 and 32
    // arrive here swapped, as 32 and 33, and read row 0, column 2, which is 3.
    if (l1 < qzCLASS_LightDirectional || l1 > qzCLASS_LightSpot || (second >= 0 && (l2 < qzCLASS_LightDirectional || l2 > qzCLASS_LightSpot)))
        return;
    *d = kTable[l1 - qzCLASS_LightDirectional][second < 0 ? 0 : l2 - qzCLASS_LightDirectional + 1];
}
