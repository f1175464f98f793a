// Recorded states of draw items, shared between the items of one mesh twin
// that record the same thing. An item's state block binds its submesh's
// buffers and declaration and sets its material's fixed states; every
// object that shows a mesh with the same material on a submesh would record
// the same block, so the mesh twin records it once and hands it to each.
//
// What always holds: a record lives while an item holds it (the mesh twin
// keeps only weak references, so a record no item holds is never handed
// out again, and its block is gone before a device reset). A record is
// handed to a new item only when recording now would give the same block:
// same part (submesh or batch), same material twin, same mirrored rule, and
// the material unchanged since (its change count and flags as recorded).
// A draw that captures a changed material into a record does so for every
// item holding it, all of which have that material; an item whose mirrored
// rule no longer matches its record's takes a copy of its own first. All of
// it runs under the hand-over: set-up on the engine thread, captures on the
// drawing thread, never at once.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/gfx/d3d9.h"

class qzcDxsMaterial;

struct qzsDxsStateRecord {
    IDirect3DStateBlock9* block = nullptr;
    // What the block was recorded from: the engine material's change count
    // and the twin's flags (0 without a material), the mirrored rule, and
    // the blend class the material's states answered.
    uint32_t changes = 0;
    uint32_t flags = 0;
    bool mirrored = false;
    uint8_t blendClass = 0;

    qzsDxsStateRecord() = default;
    qzsDxsStateRecord(const qzsDxsStateRecord&) = delete;
    qzsDxsStateRecord& operator=(const qzsDxsStateRecord&) = delete;
    ~qzsDxsStateRecord()
    {
        if (block)
            block->Release();
    }
};

// The records one mesh twin handed out, by part, material twin and
// mirrored rule.
class qzcDxsStateRecords {
public:
    // The record an item of that part, material and mirrored rule can hold
    // with the material at that change count and flags; null when none.
    std::shared_ptr<qzsDxsStateRecord> Find(uint32_t part, const qzcDxsMaterial* material, bool mirrored,
                                            uint32_t changes, uint32_t flags);
    // The record becomes the one handed out for its part and material.
    void Keep(uint32_t part, const qzcDxsMaterial* material, const std::shared_ptr<qzsDxsStateRecord>& record);
    // Hands out nothing recorded so far (the mesh's buffers are remade).
    void Forget();

private:
    struct Key {
        uint32_t part;
        bool mirrored;
        const qzcDxsMaterial* material;
        bool operator==(const Key& other) const
        {
            return part == other.part && mirrored == other.mirrored && material == other.material;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };

    // Drops the records no item holds any more, once the table has doubled
    // since the last time: the table stays within twice the live records.
    void SweepIfGrown();

    std::unordered_map<Key, std::weak_ptr<qzsDxsStateRecord>, KeyHash> m_records;
    size_t m_sweepAt = 64;
};
