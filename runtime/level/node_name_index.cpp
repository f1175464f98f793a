// NODE_NAME_INDEX: the registry of named nodes indexed during a load.
#include "runtime/level/node_name_index.h"

namespace {

// A node's name as a key (an unnamed node's is empty).
std::string_view Key(const char* name) { return name ? name : ""; }

} // namespace

NODE_NAME_INDEX::NODE_NAME_INDEX(const qztPtrArray<qzcNode>& registry, int32_t expected)
{
    const size_t room = size_t(registry.size()) + size_t(expected > 0 ? expected : 0);
    m_first.reserve(room);
    for (int32_t i = 0; i < registry.size(); ++i)
        Add(registry[i]);
}

qzcNode* NODE_NAME_INDEX::Find(const char* name) const
{
    const auto found = m_first.find(Key(name));
    return found == m_first.end() ? nullptr : found->second;
}

bool NODE_NAME_INDEX::Contains(qzcNode* node) const
{
    const auto found = m_first.find(Key(node->GetName()));
    return (found != m_first.end() && found->second == node) || m_shadowed.count(node) != 0;
}

void NODE_NAME_INDEX::Add(qzcNode* node)
{
    const auto placed = m_first.emplace(Key(node->GetName()), node);
    if (placed.first->second != node)
        m_shadowed.insert(node);
}
