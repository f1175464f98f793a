// VALUE_CHUNK: walking, removal, marking, relocation, description and the
// saved form of a chunk chain.
#include "runtime/script/values/value_chunk.h"

#include <algorithm>
#include <memory>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// One of these two follows a chunk's values and tells Load whether a further chunk has to be read.
constexpr uint32_t kTagNext = MakeTag('Y', 'N', 'E', 'X');
constexpr uint32_t kTagNoNext = MakeTag('N', 'N', 'E', 'X');

} // namespace

// The values sit in a union, so nothing destroys them unless it is done here. Chunks that took
// only numbers skip the loop, as numbers own nothing.
VALUE_CHUNK::~VALUE_CHUNK()
{
    delete m_index;
    if (!m_numbersOnly)
        for (SCRIPT_VALUE& value : m_values)
            value.~SCRIPT_VALUE();
}

// Walks the chain once. `starts` is left invalid, since a dense chain is located by division
// alone; LocateAfterChanges fills it when needed.
VALUE_CHUNK::CHAIN_INDEX* VALUE_CHUNK::BuildIndex()
{
    if (m_follower)
        return nullptr;  // never indexed: a following chunk forgets its index
    m_index = new CHAIN_INDEX();
    bool dense = true;
    for (VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next) {
        m_index->chunks.PushBack(chunk);
        m_index->total += chunk->m_count;
        // The last chunk may be partly filled: counts 8, 8, 3 are dense, while 8, 5, 3 are not.
        dense = dense && (!chunk->m_next || chunk->m_count == kChunkItems);
    }
    m_index->dense = dense;
    return m_index;
}

// A CHAIN_INDEX reference taken earlier dangles after this; the next Index() call on a first chunk
// builds a new one.
void VALUE_CHUNK::ForgetIndex()
{
    delete m_index;
    m_index = nullptr;
}

// Locate's slow path, entered with `item` below the total and `dense` unset. The first call after
// a change recomputes the starts and may find the chain dense again; later calls only search.
bool VALUE_CHUNK::LocateAfterChanges(CHAIN_INDEX& index, uint32_t item, uint32_t& place, uint32_t& slot)
{
    if (!index.startsValid) {
        const size_t chunks = index.chunks.Size();
        index.starts.resize(chunks);
        uint32_t start = 0;
        bool dense = true;
        for (size_t k = 0; k < chunks; ++k) {
            index.starts[k] = start;
            start += index.chunks[k]->m_count;
            dense = dense && (k + 1 == chunks || index.chunks[k]->m_count == kChunkItems);
        }
        index.dense = dense;
        index.startsValid = true;
    }
    if (index.dense) {
        place = item / kChunkItems;
        slot = item % kChunkItems;
        return true;
    }
    // The last chunk starting at or before the item (an empty first chunk
    // starts where the second does).
    place = uint32_t(std::upper_bound(index.starts.begin(), index.starts.end(), item) - index.starts.begin()) - 1;
    slot = item - index.starts[place];
    return true;
}

// Walks the links instead of asking the index, which a const method cannot build; the cost grows
// with the chain.
uint32_t VALUE_CHUNK::GetChainLength() const
{
    uint32_t length = 0;
    for (const VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next)
        ++length;
    return length;
}

// Builds the index when this is a first chunk. A following chunk counts only the items from itself
// on.
uint32_t VALUE_CHUNK::TotalCount()
{
    if (CHAIN_INDEX* index = Index())
        return index->total;
    uint32_t count = 0;
    for (const VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next)
        count += chunk->m_count;
    return count;
}

VALUE_CHUNK* VALUE_CHUNK::FindItem(uint32_t index, uint32_t& slot)
{
    if (CHAIN_INDEX* chain = Index()) {
        uint32_t place;
        return Locate(*chain, index, place, slot) ? chain->chunks[place] : nullptr;
    }
    // Only a following chunk gets here, and `index` counts from its own first item. With counts 8
    // and 5, index 10 becomes 2 after the first chunk and is slot 2 of the second.
    for (VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next) {
        if (index < chunk->m_count) {
            slot = index;
            return chunk;
        }
        index -= chunk->m_count;
    }
    return nullptr;
}

bool VALUE_CHUNK::RemoveItem(uint32_t index)
{
    // A chunk that follows another is no container of its own.
    CHAIN_INDEX* chain = Index();
    uint32_t place, slot;
    if (!chain || !Locate(*chain, index, place, slot))
        return false;
    RemoveAt(*chain, chain->chunks[place], slot, place);
    return true;
}

// Called on the first chunk, whose index is passed in; `chunk` must belong to that index and
// `slot` lie below its count. Items shift only within their chunk, so the cost does not grow with
// the chain.
void VALUE_CHUNK::RemoveAt(CHAIN_INDEX& index, VALUE_CHUNK* chunk, uint32_t slot, uint32_t place)
{
    // Told before the value is cleared, while it can still be read.
    Leaving(chunk->m_values[slot]);
    chunk->m_values[slot].Clear();
    for (uint32_t i = slot; i + 1 < chunk->m_count; ++i)
        chunk->m_values[i].MoveFrom(chunk->m_values[i + 1]);
    --chunk->m_count;
    // Keeps the rule that values from the count up are unset, which AppendNumber and
    // StoreObjectLast rely on when they store without releasing. With 5 items and slot 2, items 3
    // and 4 move down and slot 4 is cleared.
    chunk->m_values[chunk->m_count].Clear();
    --index.total;
    // Taken before any unlinking, because Erase changes which chunk is last.
    const bool last = chunk == index.chunks.back();
    if (!last)
        index.dense = false;  // a chunk before the last holds fewer than 8
    if (chunk->m_count == 0 && chunk != this) {
        if (place == kUnknownPlace) {
            place = 1;  // the first chunk is never unlinked
            while (index.chunks[place] != chunk)
                ++place;
        }
        // The emptied chunk becomes garbage; the chain closes over it.
        index.chunks[place - 1]->m_next = chunk->m_next;
        chunk->m_next = nullptr;
        index.chunks.Erase(place);
        // Dropping the last chunk shifts no other start, so its own entry is simply removed;
        // dropping an inner one shifts the entries behind it.
        if (last && index.startsValid)
            index.starts.pop_back();
        else
            index.startsValid = false;
    } else if (!last) {
        index.startsValid = false;  // the later chunks start one item earlier
    }
}

// Leaves `total` alone: an empty `fresh` adds nothing, and items moved into it from this chain
// were counted already. Both flags are dropped without looking at the counts, and the next Locate
// works them out again.
void VALUE_CHUNK::LinkBehind(CHAIN_INDEX& index, uint32_t place, VALUE_CHUNK* fresh)
{
    VALUE_CHUNK* chunk = index.chunks[place];
    fresh->m_next = chunk->m_next;
    fresh->m_follower = true;
    chunk->m_next = fresh;
    index.chunks.Insert(place + 1, fresh);
    index.startsValid = false;
    index.dense = false;
}

bool VALUE_CHUNK::OpenLastChunk(CHAIN_INDEX& index)
{
    // A collection here moves every chunk, this one too, and rebases the
    // index with them.
    VALUE_CHUNK* fresh = NewChunk();
    if (!fresh)
        return false;
    LinkLast(index, fresh);
    return true;
}

// `dense` is not touched, so the old last chunk must be full, as it is when MakeRoom comes here.
void VALUE_CHUNK::LinkLast(CHAIN_INDEX& index, VALUE_CHUNK* fresh)
{
    fresh->m_follower = true;
    index.chunks.back()->m_next = fresh;
    if (index.startsValid)
        index.starts.push_back(index.total);
    index.chunks.PushBack(fresh);
}

// Takes back the chunk that an append opened but never filled. The first chunk stays even when
// empty, and the total needs no change because the dropped chunk held nothing.
void VALUE_CHUNK::DropEmptyLast(CHAIN_INDEX& index)
{
    if (index.chunks.Size() < 2 || index.chunks.back()->m_count != 0)
        return;
    index.chunks.PopBack();
    index.chunks.back()->m_next = nullptr;
    if (index.startsValid)
        index.starts.pop_back();
}

bool VALUE_CHUNK::AppendNumberToNewChunk(CHAIN_INDEX& chain, const SCRIPT_VALUE& number)
{
    SCRIPT_VALUE held;  // the source may lie in an arena object that moves
    held.SetNumber(number);
    if (!MakeRoom(chain))
        return false;
    // Static, and working through the index, which lies outside the arena: `this` may be a stale
    // address after MakeRoom.
    StoreLast(chain, held);
    return true;
}

bool VALUE_CHUNK::AppendHeld(SCRIPT_VALUE& held, VM_THREAD*)
{
    // A chunk that follows another is no container of its own.
    CHAIN_INDEX* index = Index();
    if (!index || !MakeRoom(*index))
        return false;
    StoreLast(*index, held);
    return true;
}

// Numbering restarts in each chunk, so ten items print as 0 to 7, then "... ", then 0 and 1.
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
    MarkChain([](SCRIPT_VALUE& value) { value.Mark(); });
}

// Handles this chunk alone, not the chain: the others are arena objects with a Relocate of their
// own.
void VALUE_CHUNK::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    for (uint32_t i = 0; i < m_count; ++i) {
        SCRIPT_VALUE& value = m_values[i];
        // An object (a dictionary's every value) rebased here, without a call.
        if (value.type == TYPE_OBJECT) {
            if (value.a)
                value.a = table.RebaseWord(value.a);
        } else {
            value.Relocate(table);
        }
    }
    if (m_next)
        m_next = table.Rebase(m_next);
    // The index is not in the arena, but the chunk pointers in it are addresses there. Its starts
    // and total are item numbers and stay true.
    if (m_index)
        m_index->chunks.Rebase(table);
}

// `m_last` and `m_seen` are copies of pointers in the pages and must be moved with them; the
// remembered place is a position and stays as it is.
void VALUE_CHUNK::CHAIN_CHUNKS::Rebase(const RELOCATION_TABLE& table)
{
    for (size_t i = 0; i < m_chunks.Size(); ++i)
        m_chunks[i] = table.Rebase(m_chunks[i]);
    m_last = table.Rebase(m_last);
    m_seen = table.Rebase(m_seen);
}

void VALUE_CHUNK::DropProcess(PROCESS_ID* process)
{
    // Every chunk is an arena object and gets its own call.
    NATIVE_OBJECT::DropProcess(process);
    for (uint32_t i = 0; i < m_count; ++i)
        m_values[i].DropProcess(process);
}

// Writes a data tag, the count, the values, then a next or no-next tag and an end tag. The next
// chunk goes through saveObject as an object of its own, so each chunk writes only its own block.
bool VALUE_CHUNK::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    good = io.WriteLong(int32_t(m_count)) && good;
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

// Reads blocks in Save's order until the end tag and returns the chunk at its current address,
// which may differ from the one it was called on. Null means a broken stream, and the values read
// until then stay in the chunk.
NATIVE_OBJECT* VALUE_CHUNK::Load(IO& io, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    VALUE_CHUNK* self = this;  // loading values may allocate and move the chunk
    LOCAL_ROOT root(thread, &self);
    self->ForgetIndex();  // the chain changes under it
    // Said before the first value is stored, so that the destructor releases them even when the
    // load stops halfway.
    self->TookValues();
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
        // The count grows only after each value is in place, so a collection during the next load
        // sees no slot that is counted but unfilled.
        self->m_count = 0;
        for (uint32_t i = 0; i < uint32_t(stored); ++i) {
            // Roots the value while it loads; it enters the chunk only after this class has
            // accepted it.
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
            // The cast below relies on this: only an object of the same registered class may
            // continue the chain.
            if (!next || next->GetClassRegistration() != self->GetClassRegistration())
                return nullptr;
            VALUE_CHUNK* chunk = static_cast<VALUE_CHUNK*>(next);
            // A chain that came back to this chunk would never end.
            for (VALUE_CHUNK* walk = chunk; walk; walk = walk->m_next)
                if (walk == self)
                    return nullptr;
            self->m_next = chunk;
            // It may have headed a chain and built an index before; from now on only this chain's
            // first chunk may keep one.
            chunk->m_follower = true;
            chunk->ForgetIndex();
        } else {
            return nullptr;
        }
    }
}

// Past the end it gives the shared unset value instead of null. Otherwise the pointer leads into
// the chunk and holds only until a collection moves it or a removal shifts its items.
SCRIPT_VALUE* VALUE_CHUNK::GetItem(uint32_t index, bool& outOfRange)
{
    uint32_t slot;
    VALUE_CHUNK* chunk = FindItem(index, slot);
    outOfRange = chunk == nullptr;
    return chunk ? &chunk->m_values[slot] : SCRIPT_VALUE::SharedUnset();
}

bool VALUE_CHUNK::GetItemCopy(uint32_t index, SCRIPT_VALUE& out, VM_THREAD*)
{
    // Cleared first, so an index past the end returns false with `out` unset and no older value in
    // it.
    out.Clear();
    uint32_t slot;
    VALUE_CHUNK* chunk = FindItem(index, slot);
    return chunk && out.Assign(chunk->m_values[slot]);
}
