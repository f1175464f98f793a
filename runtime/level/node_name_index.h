// NODE_NAME_INDEX: the level's registry of named nodes indexed for the
// length of one mesh-file load, so that registering a file's nodes costs
// the same for every node however many are registered (the registry itself
// stays the ordered list its natives and saves read).
//
// What always holds: built from the registry at the start of a load and
// told of every node the load registers, it answers exactly as a walk of
// the registry in order does: the first node of a name compared byte for
// byte, and whether a node is listed. It holds no references; nothing may
// rename or drop a registered node while it stands (the load is one native
// call on the main thread, running no script).
#pragma once

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/Halvek.h"

class NODE_NAME_INDEX {
public:
    // With room for that many more nodes (a guess; more still fit).
    explicit NODE_NAME_INDEX(const qztPtrArray<qzcNode>& registry, int32_t expected = 0);

    // The first registered node of that name, or null.
    qzcNode* Find(const char* name) const;
    bool Contains(qzcNode* node) const;
    // The node appended to the registry: a member, and the one its name
    // finds unless an earlier node has that name.
    void Add(qzcNode* node);

private:
    // Keyed by the nodes' own names, which hold while the index stands.
    std::unordered_map<std::string_view, qzcNode*> m_first;
    // The members that their names do not find (an earlier node has the
    // name: the level's "static" nodes, which are all listed): a member is
    // the node its name finds or one of these, so the set stays small
    // however many nodes a file has.
    std::unordered_set<qzcNode*> m_shadowed;
};
