// qzcTorvaloProp: a reusable decoration of tile-map scenes. Its template
// nodes (stored as its children) are instantiated under tile props; its
// name is given to every instance; a type word.
//
// What must always hold: like blocks, props are templates: never linked
// into a scene graph. The template nodes are held in a list of their own,
// not as children: a prop has no transform, so no node may have it as its
// parent.
#pragma once

#include "engine/foundation/flags.h"
#include "engine/scene/base/base_node.h"
#include "engine/scene/base/node.h"

class qzcTorvaloTileProp;

class HALVEK_API qzcTorvaloProp : public qzcBaseNode {
    QZ_CLASS(qzcTorvaloProp)
public:
    ~qzcTorvaloProp() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void Link(qzcNode* parent) override;
    void Unlink() override;

    int32_t GetTemplateCount() const { return m_template.size(); }
    qzcNode* GetTemplate(int32_t index) const { return m_template[index]; }
    int32_t AddTemplate(qzcNode* node) { return node ? m_template.add(node) : -1; }

    qzFlags GetType() const { return m_type; }
    void SetType(qzFlags type) { m_type = type; }

    // Deep-copies the template under the tile prop, which takes this name.
    void Build(qzcTorvaloTileProp* tileProp);

protected:
    qzcTorvaloProp() = default;

private:
    qzFlags m_type;
    qztPtrArray<qzcNode> m_template;
};
