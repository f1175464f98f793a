// qzcClonage (clonage.h). The finishes a copy asks for run when the
// outermost Clone returns (m_depth counts the Clone calls under way), round
// after round until no finish asks for more.
#include "engine/foundation/clonage.h"

#include "engine/foundation/registry.h"

QZ_DEFINE_CLASS(qzcClonage, Clonage, 3, {0})

qzcClonage::~qzcClonage()
{
    m_pairs.free();
    m_finishes.free();
}

qzcReference* qzcClonage::Clone(qzcReference* source)
{
    if (!source)
        return nullptr;
    const auto found = m_index.find(source);
    if (found != m_index.end())
        return m_pairs[found->second].copy;
    qzcReference* copy = qzCreate(source->Class()->id);
    if (!copy)
        return nullptr;
    const int32_t position = m_pairs.add(qzlsClone{source, copy});
    if (position >= 0)
        m_index.emplace(source, position);
    ++m_depth;
    copy->CopyIt(source, this);
    if (--m_depth == 0)
        RunFinishes();
    return copy;
}

qzcReference* qzcClonage::Instance(qzcReference* source) const
{
    const auto found = m_index.find(source);
    return found != m_index.end() ? m_pairs[found->second].copy : source;
}

void qzcClonage::FinishAfterCopy(qzcReference* copy, CopyFinish finish)
{
    if (copy && finish)
        m_finishes.add(Finish{copy, finish});
}

void qzcClonage::RunFinishes()
{
    // A finish may copy again: what it asks for runs in a later round.
    while (m_finishes.size()) {
        qztArray<Finish> round(m_finishes);
        m_finishes.free();
        for (const Finish& entry : round)
            entry.finish(entry.copy);
    }
}
