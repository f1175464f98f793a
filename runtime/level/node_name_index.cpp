// NODE_NAME_INDEX: the registry of named nodes indexed during a load.
#include "runtime/level/node_name_index.h"

NODE_NAME_INDEX::NODE_NAME_INDEX(const qztPtrArray<qzcNode>& registry, int32_t expected)
{
    const size_t room = size_t(registry.size()) + size_t(expected > 0 ? expected : 0);
    m_first.reserve(room);
    m_members.reserve(room);
    for (int32_t i = 0; i < registry.size(); ++i)
        Add(registry[i]);
}

qzcNode* NODE_NAME_INDEX::Find(const char* name) const
{
    const auto found = m_first.find(name ? name : "");
    return found == m_first.end() ? nullptr : found->second;
}

void NODE_NAME_INDEX::Add(qzcNode* node)
{
    m_members.insert(node);
    m_first.emplace(node->GetName(), node);
}
