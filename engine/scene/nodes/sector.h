// qzcSector: a transform node that groups nodes, with an ambient colour,
// links to other sectors and sub-sectors (plain pointers, not counted).
//
// What must always hold: every sector pointer in a link or sub-sector list
// names a live sector. The lists do not hold their sectors, so each sector
// also records which sectors point at it; its destructor takes itself out of
// their lists. A sector that a file links to but nothing holds is thus
// dropped from the links when the load releases it, instead of dangling.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/color.h"
#include "engine/scene/base/node.h"

class HALVEK_API qzcSector : public qzcNode {
    QZ_CLASS(qzcSector)
public:
    ~qzcSector() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void _private_create_() override;

    const qzsColor32& GetAmbient() const { return m_ambient; }
    void SetAmbient(const qzsColor32& color) { m_ambient = color; }
    int32_t IsInside() const { return IsFlagEnable(qzNODE_SECTOR_INSIDE); }

    int32_t GetLinkCount() const { return m_links.size(); }
    qzcSector* GetLink(int32_t index) const { return m_links[index]; }
    void AddLink(qzcSector* sector) { Attach(m_links, sector); }
    int32_t GetSectorCount() const { return m_sectors.size(); }
    qzcSector* GetSector(int32_t index) const { return m_sectors[index]; }
    void AddSector(qzcSector* sector) { Attach(m_sectors, sector); }

protected:
    qzcSector();

private:
    void Attach(qztArray<qzcSector*>& list, qzcSector* sector);
    void DetachAll(qztArray<qzcSector*>& list);
    qzEcode LoadSectors(qzcStorage* storage, uint32_t size, qztArray<qzcSector*>& list);
    static void SaveSectors(qzcStorage* storage, const qztArray<qzcSector*>& list, uint32_t id);

    qztArray<qzcSector*> m_links;
    qztArray<qzcSector*> m_sectors;
    qzsColor32 m_ambient;
    qztArray<qzcSector*> m_pointedBy;  // one entry per list entry naming this sector
};
