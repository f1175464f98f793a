// qzcNamable: an engine object with a name, stored as chunk "name" (the
// 8-bit text with its terminating zero). The name lives in engine memory and
// belongs to the object.
#pragma once

#include "engine/foundation/reference.h"

class HALVEK_API qzcNamable : public qzcReference {
    QZ_CLASS(qzcNamable)
public:
    ~qzcNamable() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    const char* GetName() const { return m_name; }
    // Null leaves the object without a name.
    void SetName(const char* name);

protected:
    qzcNamable() = default;

private:
    char* m_name = nullptr;
};
