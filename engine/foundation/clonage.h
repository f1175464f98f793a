// qzcClonage: the context of one deep copy. A table of {source, copy} pairs
// in order of first meeting, holding plain pointers: the copies belong to
// the objects that take them. A pair enters the table before the copy's
// CopyIt runs, so shared references are copied once and cycles end.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/reference.h"

struct qzlsClone {
    qzcReference* source;
    qzcReference* copy;
};

class HALVEK_API qzcClonage : public qzcReference {
    QZ_CLASS(qzcClonage)
public:
    // The copy of the source, made once per copy operation; null gives null.
    qzcReference* Clone(qzcReference* source);
    // The copy when this operation made one, else the source itself.
    qzcReference* Instance(qzcReference* source) const;

protected:
    qzcClonage() = default;

private:
    qztArray<qzlsClone> m_pairs;
};
