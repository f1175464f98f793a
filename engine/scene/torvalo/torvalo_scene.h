// qzcTorvaloScene: the scene of a tile-built world. Beside the scene's own
// content it holds the templates tiles refer to by index (blocks and props),
// the background frames a map chooses from, the size of one map cell, and
// one map (qzcTorvaloMap) among its child nodes.
//
// What must always hold: the block and prop lists are the only things tile
// indices name; every use of an index checks it against these lists.
#pragma once

#include "engine/scene/nodes/scene.h"
#include "engine/scene/torvalo/torvalo_block.h"
#include "engine/scene/torvalo/torvalo_prop.h"

class qzcTorvaloMap;

class HALVEK_API qzcTorvaloScene : public qzcScene {
    QZ_CLASS(qzcTorvaloScene)
public:
    ~qzcTorvaloScene() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    // The scene's renderer objects, with the scene itself as the argument so
    // that the map below it builds its tiles.
    qzEcode InitGfxRT(uint32_t flags, void* context) override;

    float GetSize() const { return m_size; }
    void SetSize(float size) { m_size = size; }

    // -1 for null.
    int32_t AddBlock(qzcTorvaloBlock* block);
    // Replaces an entry inside the list; null or an index outside it is
    // ignored.
    void SetBlock(qzcTorvaloBlock* block, int32_t index);
    int32_t GetBlockCount() const { return m_blocks.size(); }
    // Null for an index outside the list.
    qzcTorvaloBlock* GetBlock(int32_t index) const;

    int32_t AddProp(qzcTorvaloProp* prop);
    void SetPropA(qzcTorvaloProp* prop, int32_t index);
    int32_t GetPropCount() const { return m_props.size(); }
    qzcTorvaloProp* GetPropA(int32_t index) const;

    int32_t AddBackground(qzcReference* frame);
    void SetBackground(qzcReference* frame, int32_t index);
    int32_t GetBackgroundCount() const { return m_backgrounds.size(); }
    qzcReference* GetBackground(int32_t index) const;
    using qzcScene::GetBackground;
    using qzcScene::SetBackground;

    // Empties the block, prop and background lists.
    void Reset();
    void SetMap(qzcTorvaloMap* map);
    // The first child that is a map; null when there is none.
    qzcTorvaloMap* GetMap() const;

protected:
    qzcTorvaloScene() = default;

private:
    float m_size = 3600.0f;
    qztPtrArray<qzcTorvaloBlock> m_blocks;
    qztPtrArray<qzcTorvaloProp> m_props;
    qztPtrArray<qzcReference> m_backgrounds;
};
