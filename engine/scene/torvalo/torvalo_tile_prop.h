// qzcTorvaloTileProp: a decoration placed on a tile. Its local transform
// places the scene's prop at its prop index; its link names the node of the
// built tile it hangs from.
//
// What must always hold: the prop index is checked against the scene's
// prop list before it is used; the link, when there is one, is a named
// object of its own (never shared with another tile prop's copy).
#pragma once

#include "engine/scene/base/node.h"

class qzcTorvaloScene;

class HALVEK_API qzcTorvaloTileProp : public qzcNode {
    QZ_CLASS(qzcTorvaloTileProp)
public:
    ~qzcTorvaloTileProp() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    uint16_t GetIndex() const { return m_index; }
    void SetIndex(uint16_t index) { m_index = index; }
    // A new named object carrying the text; null removes the link.
    void SetLink(const char* name);
    // The link's name; null without a link.
    const char* GetLink() const;
    // The local transform, marked changed for the renderer twin.
    void SetPlacement(const qzsMatrix3x4& transform);

    // Instantiates the scene's prop at the prop index; 0, or -1 when the
    // index lies past the scene's prop list (error logged).
    qzEcode Build(qzcTorvaloScene* scene);

protected:
    qzcTorvaloTileProp() = default;

private:
    uint16_t m_index = 0;
    qztPtr<qzcNamable> m_link;
};
