#include "engine/foundation/clonage.h"

#include "engine/foundation/registry.h"

QZ_DEFINE_CLASS(qzcClonage, Clonage, 3, {0})

qzcReference* qzcClonage::Clone(qzcReference* source)
{
    if (!source)
        return nullptr;
    for (int32_t i = 0; i < m_pairs.size(); ++i)
        if (m_pairs[i].source == source)
            return m_pairs[i].copy;
    qzcReference* copy = qzCreate(source->Class()->id);
    if (!copy)
        return nullptr;
    m_pairs.add(qzlsClone{source, copy});
    copy->CopyIt(source, this);
    return copy;
}

qzcReference* qzcClonage::Instance(qzcReference* source) const
{
    for (int32_t i = 0; i < m_pairs.size(); ++i)
        if (m_pairs[i].source == source)
            return m_pairs[i].copy;
    return source;
}
