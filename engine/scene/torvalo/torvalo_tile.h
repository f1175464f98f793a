// qzcTorvaloTile: one cell entry of a tile map. It shows the scene's block
// at its block index, turned by quarter turns and possibly mirrored (both in
// its extra flags), decorated by its tile props. Building fills the tile's
// children from the templates; the children are built content, so a tile
// is saved without them and built again after loading.
//
// What must always hold: the block and prop indices come from files and are
// only ever used after a check against the scene's lists; an index past a
// list refuses that block or prop (error logged) instead of reading past it.
#pragma once

#include "engine/scene/base/node.h"
#include "engine/scene/torvalo/torvalo_tile_prop.h"

class qzcTorvaloScene;
class qzcTorvaloTileProp;

// Extra flag bits of a tile; bits 0-12 are kept unchanged.
enum : uint16_t {
    qzTORVALO_ROTATION_SHIFT = 13,
    qzTORVALO_ROTATION_MASK = 0x6000,
    qzTORVALO_MIRROR = 0x8000,
};

class HALVEK_API qzcTorvaloTile : public qzcNode {
    QZ_CLASS(qzcTorvaloTile)
public:
    ~qzcTorvaloTile() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    uint16_t GetIndex() const { return m_index; }
    void SetIndex(uint16_t index) { m_index = index; }
    uint16_t GetXFlags() const { return m_xflags; }
    void SetXFlags(uint16_t flags) { m_xflags = flags; }
    int32_t GetRotation() const { return (m_xflags & qzTORVALO_ROTATION_MASK) >> qzTORVALO_ROTATION_SHIFT; }
    void SetRotation(int32_t quarters);
    int32_t GetMirror() const { return (m_xflags & qzTORVALO_MIRROR) != 0; }
    void SetMirror(int32_t on);

    int32_t GetPropCount() const { return m_props.size(); }
    int32_t AddProp(qzcTorvaloTileProp* prop) { return m_props.add(prop); }
    // A new tile prop with that prop index, node name, link (none for null)
    // and local transform; answers its index.
    int32_t AddProp(uint16_t propIndex, const char* name, const char* link, const qzsMatrix3x4& transform);
    qzcTorvaloTileProp* GetPropA(int32_t index) const { return m_props[index]; }
    qzcTorvaloTileProp* GetPropW(int32_t index) const { return m_props[index]; }
    void RemovePropA(int32_t index) { m_props.removeAt(index); }
    void RemovePropW(int32_t index) { m_props.removeAt(index); }

    qzcTorvaloTile* GetNext() const { return m_next; }
    void SetNext(qzcTorvaloTile* next) { m_next = next; }

    // Builds the block and the tile props into the tile once; a tile that
    // has children already is left as it is.
    void Build(qzcTorvaloScene* scene);

protected:
    qzcTorvaloTile() = default;

private:
    uint16_t m_index = 0;
    uint16_t m_xflags = 0;
    qztPtrArray<qzcTorvaloTileProp> m_props;
    qztPtr<qzcTorvaloTile> m_next;
};
