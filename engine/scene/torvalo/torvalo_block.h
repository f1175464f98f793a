// qzcTorvaloBlock: a reusable piece of tile-map scenery. Its template nodes
// (stored as its children) are the geometry that building deep-copies under
// each tile showing the block; its size in map cells, the cells it covers (one offset byte a
// cell: x low nibble, y high nibble), a type word, and the tile props that
// decorate every built copy. Three parallel legacy lists (prop indices,
// link names, transforms) are the older form of those props, read from old
// files and turned into tile props by the first build.
//
// What must always hold: a block is a template and never enters the scene
// graph (Link and Unlink refuse). Its template nodes are held in a list of
// their own, not as children: a block has no transform, so no node may have
// it as its parent.
#pragma once

#include "engine/foundation/array.h"
#include "engine/scene/base/base_node.h"
#include "engine/scene/base/node.h"
#include "engine/scene/torvalo/torvalo_tile_prop.h"

class qzcTorvaloScene;
class qzcTorvaloTile;
class qzcTorvaloTileProp;

class HALVEK_API qzcTorvaloBlock : public qzcBaseNode {
    QZ_CLASS(qzcTorvaloBlock)
public:
    ~qzcTorvaloBlock() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void Link(qzcNode* parent) override;
    void Unlink() override;

    int32_t GetTemplateCount() const { return m_template.size(); }
    qzcNode* GetTemplate(int32_t index) const { return m_template[index]; }
    int32_t AddTemplate(qzcNode* node) { return node ? m_template.add(node) : -1; }

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    void SetWidth(int32_t width) { m_width = width; }
    void SetHeight(int32_t height) { m_height = height; }
    const qztArray<uint8_t>& GetOffsets() const { return m_offsets; }
    void SetOffset(const uint8_t* offsets, int32_t count);
    uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; }

    int32_t GetPropCount() const { return m_props.size(); }
    int32_t AddProp(qzcTorvaloTileProp* prop) { return m_props.add(prop); }
    // A new tile prop with that prop index, link (none for null) and local
    // transform; answers its index.
    int32_t AddProp(uint16_t propIndex, const char* link, const qzsMatrix3x4& transform);
    qzcTorvaloTileProp* GetPropA(int32_t index) const { return m_props[index]; }
    qzcTorvaloTileProp* GetPropW(int32_t index) const { return m_props[index]; }
    int32_t GetLegacyPropCount() const { return m_legacyIndices.size(); }

    // Copies the template under the tile, then the block's props under the
    // nodes their links name, and marks the built objects.
    void Build(qzcTorvaloTile* tile, qzcTorvaloScene* scene);
    // Turns and places the tile by its rotation and mirror bit.
    void BuildXformTM(qzcTorvaloTile* tile, float cellSize);

protected:
    qzcTorvaloBlock() = default;

private:
    void ConvertLegacyProps();
    qzEcode LoadLegacyLinks(qzcStorage* storage, uint32_t size);

    int32_t m_width = 0;
    int32_t m_height = 0;
    qztArray<uint8_t> m_offsets;
    uint32_t m_type = 0;
    qztArray<uint16_t> m_legacyIndices;
    qztPtrArray<qzcNamable> m_legacyLinks;
    qztArray<qzsMatrix3x4> m_legacyTransforms;
    qztPtrArray<qzcTorvaloTileProp> m_props;
    qztPtrArray<qzcNode> m_template;
};

// Marks every drawable object of the tile's subtree for the tile's mirror
// bit: materials stamped changed, the object's mirrored flag set or cleared.
HALVEK_API void qzMarkTorvaloObjects(qzcNode* tile, int32_t mirrored);
