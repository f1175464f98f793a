// Shared recorded states of draw items (see dxs_state_records.h).
#include "renderers/shader/dxs_state_records.h"

#include <algorithm>
#include <functional>
#include <iterator>

size_t qzcDxsStateRecords::KeyHash::operator()(const Key& key) const
{
    const size_t material = std::hash<const void*>()(key.material);
    return material ^ (size_t(key.part) << 1 | size_t(key.mirrored)) * 0x9E3779B97F4A7C15ull;
}

std::shared_ptr<qzsDxsStateRecord> qzcDxsStateRecords::Find(uint32_t part, const qzcDxsMaterial* material,
                                                            bool mirrored, uint32_t changes, uint32_t flags)
{
    const auto at = m_records.find(Key{part, mirrored, material});
    if (at == m_records.end())
        return nullptr;
    std::shared_ptr<qzsDxsStateRecord> record = at->second.lock();
    if (!record || record->mirrored != mirrored || record->changes != changes || record->flags != flags)
        return nullptr;
    return record;
}

void qzcDxsStateRecords::Keep(uint32_t part, const qzcDxsMaterial* material,
                              const std::shared_ptr<qzsDxsStateRecord>& record)
{
    m_records[Key{part, record->mirrored, material}] = record;
    SweepIfGrown();
}

void qzcDxsStateRecords::Forget()
{
    m_records.clear();
    m_sweepAt = 64;
}

void qzcDxsStateRecords::SweepIfGrown()
{
    if (m_records.size() < m_sweepAt)
        return;
    for (auto at = m_records.begin(); at != m_records.end();)
        at = at->second.expired() ? m_records.erase(at) : std::next(at);
    m_sweepAt = std::max<size_t>(64, m_records.size() * 2);
}
