// qzcTorvaloMap: the tile map of a Torvalo scene, a sector whose child
// nodes are the tiles. When the scene's renderer objects are made it builds
// every tile once; its background index chooses among the scene's
// background frames.
//
// What must always hold: a map is only ever linked under a Torvalo scene,
// and a scene holds one map at most through Link (a second replaces the
// first). The width, height and tile table are working data, never saved.
#pragma once

#include "engine/scene/nodes/sector.h"
#include "engine/scene/torvalo/torvalo_tile.h"

class qzcTorvaloScene;

class HALVEK_API qzcTorvaloMap : public qzcSector {
    QZ_CLASS(qzcTorvaloMap)
public:
    ~qzcTorvaloMap() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    // Builds the tiles when the argument is the Torvalo scene holding this
    // map, then opens the nodes; -1 (error logged) otherwise.
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void Link(qzcNode* parent) override;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetTileCount() const { return m_tiles.size(); }
    void AddBlock(qzcTorvaloTile* tile) { m_tiles.add(tile); }
    // The block index of a tile-table entry, 0xFFFF for an empty entry or
    // an index outside the table.
    uint16_t GetBlock(int32_t index) const;
    // Does nothing: tiles are placed by their own transforms.
    void* SetBlock(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }

    int32_t GetBackground() const { return m_background; }
    // Stores the index; a deep copy of the scene's background there, null
    // for -1 or an index outside the list.
    qzcReference* SetBackground(int32_t index, qzcTorvaloScene* scene);
    // With a non-empty tile table, the scene's background frame becomes a
    // copy of the chosen background.
    void Build(qzcTorvaloScene* scene);

    // The offsets of a block turned by an orientation code (rotation plus 4
    // when mirrored): a new buffer in engine memory (qzFree it), null for
    // no offsets.
    static uint8_t* ConvertOffset(const uint8_t* offsets, int32_t count, int32_t code, int32_t width, int32_t height);

protected:
    qzcTorvaloMap() = default;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    qztPtrArray<qzcTorvaloTile> m_tiles;
    int32_t m_background = -1;
};
