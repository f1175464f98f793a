// VALUE_CHUNK: walking, removal, marking, relocation, description and the
// saved form of a chunk chain.
#include "runtime/script/value_chunk.h"

#include <memory>

#include "runtime/app/io.h"
#include "runtime/app/string16.h"
#include "runtime/script/arena.h"
#include "runtime/script/vm_thread.h"

namespace {

// Presents the chunks linked by m_next as one indexed list, counting an index down chunk by chunk
// until it falls inside one. Walks begin at the chunk they are called on, so indexes and totals
// are relative to it. Marking covers the rest of the chain, while relocation and process dropping
// handle a single chunk per call. Save and Load share one tagged layout in which each chunk's
// record encloses whatever is written for the next chunk.
constexpr uint32_t kTagNext = MakeTag('Y', 'N', 'E', 'X');
constexpr uint32_t kTagNoNext = MakeTag('N', 'N', 'E', 'X');

} // namespace

// Leaves m_next alone: the chunks behind are arena objects of their own, not owned by this one.
VALUE_CHUNK::~VALUE_CHUNK()
{
    for (SCRIPT_VALUE& value : m_values)
        value.Clear();
}

uint32_t VALUE_CHUNK::GetChainLength() const
{
    uint32_t length = 0;
    for (const VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next)
        ++length;
    return length;
}

// Sums the real counts because a chunk before the last may be partly filled after a removal:
// counts of 7, 8 and 2 give 17.
uint32_t VALUE_CHUNK::TotalCount() const
{
    uint32_t count = 0;
    for (const VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next)
        count += chunk->m_count;
    return count;
}

// With counts 8, 8 and 3, index 17 becomes 9, then 1, and gives slot 1 of the third chunk. Past
// the end `slot` is not written, so test the returned pointer first.
VALUE_CHUNK* VALUE_CHUNK::FindItem(uint32_t index, uint32_t& slot)
{
    for (VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next) {
        if (index < chunk->m_count) {
            slot = index;
            return chunk;
        }
        index -= chunk->m_count;
    }
    return nullptr;
}

// Items never move between chunks: removing index 3 from counts 8 and 8 leaves 7 and 8, and the
// old item 8 is now item 7. Code that finds a chunk by dividing the index by 8 would therefore go
// wrong.
bool VALUE_CHUNK::RemoveItem(uint32_t index)
{
    VALUE_CHUNK* previous = nullptr;
    VALUE_CHUNK* chunk = this;
    while (chunk && index >= chunk->m_count) {
        index -= chunk->m_count;
        previous = chunk;
        chunk = chunk->m_next;
    }
    if (!chunk)
        return false;
    chunk->m_values[index].Clear();
    for (uint32_t i = index; i + 1 < chunk->m_count; ++i)
        chunk->m_values[i].MoveFrom(chunk->m_values[i + 1]);
    --chunk->m_count;
    // The slot just past the new count must be unset, also when the last item was removed and the
    // loop above did not run.
    chunk->m_values[chunk->m_count].Clear();
    if (chunk->m_count == 0 && previous) {
        // The emptied chunk becomes garbage; the chain closes over it.
        previous->m_next = chunk->m_next;
        // Anything still referring to the unlinked chunk then sees an empty chain of its own, not
        // the tail of the live one.
        chunk->m_next = nullptr;
    }
    return true;
}

// Only the last chunk is tested for room, which keeps the order of items even when earlier chunks
// have gaps. On failure `held` has not been moved from.
bool VALUE_CHUNK::AppendHeld(SCRIPT_VALUE& held, VM_THREAD* thread)
{
    VALUE_CHUNK* last = this;
    while (last->m_next)
        last = last->m_next;
    if (last->m_count == kChunkItems) {
        // The root keeps `last` correct if the allocation moves it; from here on the code uses
        // `last` and not `this`.
        LOCAL_ROOT lastRoot(thread, &last);
        VALUE_CHUNK* fresh = NewChunk();  // may move every chunk, `this` too
        if (!fresh)
            return false;
        last->m_next = fresh;
        last = fresh;
    }
    last->m_values[last->m_count++].MoveFrom(held);
    return true;
}

// Numbering restarts in each chunk: ten values held as 8 and 2 print 0 to 7, then "... ", then 0
// and 1. When the class does not describe its chain in full, the next chunk's printed form ends
// the text.
void VALUE_CHUNK::Describe(STRING& out)
{
    for (VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next) {
        for (uint32_t i = 0; i < chunk->m_count; ++i) {
            out.AppendInteger(int32_t(i));
            out.AppendUtf8(" ");
            std::unique_ptr<STRING> text(chunk->m_values[i].Describe());
            out.Append(*text);
        }
        if (!chunk->m_next)
            break;
        out.AppendUtf8("... ");
        if (!DescribesChainInFull()) {
            SCRIPT_VALUE next;
            next.SetObject(chunk->m_next);
            std::unique_ptr<STRING> text(next.ToString());
            out.Append(*text);
            break;
        }
    }
}

void VALUE_CHUNK::Mark()
{
    if (!MarkSelf())
        return;
    for (VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next) {
        // The result is ignored here, so a later chunk that was already marked does not cut the
        // walk short. Looping also keeps a long chain from deepening the call stack.
        if (chunk != this)
            chunk->MarkSelf();
        for (uint32_t i = 0; i < chunk->m_count; ++i)
            chunk->m_values[i].Mark();
    }
}

void VALUE_CHUNK::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    for (uint32_t i = 0; i < m_count; ++i)
        m_values[i].Relocate(table);
    if (m_next)
        m_next = table.Rebase(m_next);
}

void VALUE_CHUNK::DropProcess(PROCESS_ID* process)
{
    // Every chunk is an arena object and gets its own call.
    NATIVE_OBJECT::DropProcess(process);
    for (uint32_t i = 0; i < m_count; ++i)
        m_values[i].DropProcess(process);
}

bool VALUE_CHUNK::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    good = io.WriteLong(int32_t(m_count)) && good;
    // The call stands before `&& good` so that the remaining values are still written after one
    // fails, keeping their number in step with the stored count.
    for (uint32_t i = 0; i < m_count; ++i)
        good = m_values[i].Save(io, saved) && good;
    if (m_next) {
        io.WriteULong(kTagNext);
        const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
        good = links.saveObject && links.saveObject(io, m_next, saved) && good;
    } else {
        io.WriteULong(kTagNoNext);
    }
    io.WriteULong(kTagEnd);
    return good;
}

// Callers must go on with the returned pointer, since the chunk may have moved during the load. A
// null result can leave the chunk partly filled, with m_count covering just the values stored so
// far.
NATIVE_OBJECT* VALUE_CHUNK::Load(IO& io, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    VALUE_CHUNK* self = this;  // loading values may allocate and move the chunk
    LOCAL_ROOT root(thread, &self);
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagEnd)
            return self;
        if (tag != kTagData)
            return nullptr;
        int32_t stored;
        if (!io.ReadLong(stored))
            return nullptr;
        // A chunk holds at most 8 values: a larger count is a broken save.
        if (stored < 0 || uint32_t(stored) > kChunkItems)
            return nullptr;
        for (uint32_t i = 0; i < self->m_count; ++i)
            self->m_values[i].Clear();
        // The count drops to zero before loading and grows with each stored value, so a collection
        // in the middle of the load meets no slot that is counted but unfilled.
        self->m_count = 0;
        for (uint32_t i = 0; i < uint32_t(stored); ++i) {
            // The value is loaded into a holder and moved in afterwards, through `self` as it
            // stands once the load may have moved the chunk.
            FIRST_REFERENCE_DATA held;
            if (!held.value.Load(io, thread) || !self->AcceptsLoaded(held.value))
                return nullptr;
            self->m_values[self->m_count++].MoveFrom(held.value);
        }
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagNoNext) {
            self->m_next = nullptr;
        } else if (tag == kTagNext) {
            NATIVE_OBJECT* next = links.loadObject ? links.loadObject(io, thread) : nullptr;
            // Requiring the same class registration is what makes the cast below valid and keeps a
            // chain to one class.
            if (!next || next->GetClassRegistration() != self->GetClassRegistration())
                return nullptr;
            VALUE_CHUNK* chunk = static_cast<VALUE_CHUNK*>(next);
            // A chain that came back to this chunk would never end.
            for (VALUE_CHUNK* walk = chunk; walk; walk = walk->m_next)
                if (walk == self)
                    return nullptr;
            // The steps since the next chunk was loaded only compare and walk, so its unrooted
            // pointer is still good when it is linked here.
            self->m_next = chunk;
        } else {
            return nullptr;
        }
    }
}

// The pointer leads into an arena chunk, so use it before anything allocates. Past the end it is
// the shared unset value; check `outOfRange` before treating it as an item.
SCRIPT_VALUE* VALUE_CHUNK::GetItem(uint32_t index, bool& outOfRange)
{
    uint32_t slot;
    VALUE_CHUNK* chunk = FindItem(index, slot);
    outOfRange = chunk == nullptr;
    return chunk ? &chunk->m_values[slot] : SCRIPT_VALUE::SharedUnset();
}

// `out` is cleared before the lookup, so an index past the end leaves it unset. It must not be the
// item being copied, which would be lost first.
bool VALUE_CHUNK::GetItemCopy(uint32_t index, SCRIPT_VALUE& out, VM_THREAD*)
{
    out.Clear();
    uint32_t slot;
    VALUE_CHUNK* chunk = FindItem(index, slot);
    return chunk && out.Assign(chunk->m_values[slot]);
}
