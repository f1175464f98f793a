// Instruction handlers: the list family (on a collection on the stack, in
// a local or in a global), list creation, printing to strings, adding
// through iterators and foreach steps.
//
// What always holds: an item is copied out of its collection before the
// collection's stack slot is popped (popping an owned list deletes it);
// calls into an object's iterator are bracketed by BeginNativeCall and
// EndNativeCall with the object registered as a root of the thread.
#include "runtime/base/text/iterator.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_operands.h"

using namespace vm_ops;

namespace {

enum FORM { ON_STACK, IN_LOCAL, IN_GLOBAL };

// The collection of a variable form, or null when the operand is outside
// its table.
template <FORM kForm>
SCRIPT_VALUE* Variable(VM& vm, VM_THREAD& t)
{
    if (kForm == IN_LOCAL)
        return LocalAt(t, U8(vm, t));
    GLOBAL* global = GlobalAt(vm, U16(vm, t));
    return global ? &global->value : nullptr;
}

// Runs an iterator operation with the collection's object (if any) marked
// as being in a native call.
template <class OPERATION>
auto WithIterator(VM_THREAD& t, SCRIPT_VALUE& c, OPERATION operation)
{
    NATIVE_OBJECT* object = c.type == TYPE_OBJECT ? c.GetObject() : nullptr;
    ITERATOR* iterator = c.GetIterator();
    if (!object)
        return operation(iterator);
    LOCAL_ROOT root(&t, &object);
    object->BeginNativeCall();
    auto answer = operation(iterator);
    object->EndNativeCall();
    return answer;
}

bool IsIndex(const SCRIPT_VALUE& value) { return value.IsNumber(); }

// ---- item

template <FORM kForm, bool kReference>
bool Item(VM& vm, VM_THREAD& t)
{
    if (kForm == ON_STACK) {
        if (!Has(t, 2) || !IsIndex(Top(t)) || !Top(t, 2).GetIterator())
            return false;
        SCRIPT_VALUE& c = Top(t, 2);
        const uint32_t index = uint32_t(Top(t).AsInteger());
        SCRIPT_VALUE item;
        const bool good = WithIterator(t, c, [&](ITERATOR* iterator) {
            if (index >= iterator->GetCount())
                return false;
            bool outOfRange = false;
            SCRIPT_VALUE* stored = iterator->GetItem(index, outOfRange);
            // A reference into a collection that only the stack owns would
            // outlive it, so an owned collection gives a copy.
            if (kReference && c.IsReference())
                item.AssignReference(*stored);
            else
                item.Assign(*stored);
            return !outOfRange;
        });
        if (!good)
            return false;
        PopOne(t);
        PopOne(t);
        t.values[t.sp].MoveFrom(item);
        t.NoteReference(t.sp);
        ++t.sp;
        return true;
    }
    SCRIPT_VALUE* c = Variable<kForm>(vm, t);
    if (!c || !Has(t, 1) || c == &Top(t) || !IsIndex(Top(t)) || !c->GetIterator())
        return false;
    const uint32_t index = uint32_t(Top(t).AsInteger());
    PopOne(t);
    bool outOfRange = false;
    SCRIPT_VALUE* stored = WithIterator(t, *c, [&](ITERATOR* iterator) { return iterator->GetItem(index, outOfRange); });
    if (kReference)
        t.values[t.sp].AssignReference(*stored);
    else
        t.values[t.sp].Assign(*stored);
    t.NoteReference(t.sp);
    ++t.sp;
    return !outOfRange;
}

// ---- count

template <FORM kForm>
bool Count(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* c = kForm == ON_STACK ? (Has(t, 1) ? &Top(t) : nullptr) : Variable<kForm>(vm, t);
    if (!c || !c->GetIterator())
        return false;
    const uint32_t count = WithIterator(t, *c, [](ITERATOR* iterator) { return iterator->GetCount(); });
    if (kForm == ON_STACK)
        PopOne(t);
    return PushInteger(t, int32_t(count));
}

// ---- add first / last

template <FORM kForm, bool kFirst>
bool Add(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* c = kForm == ON_STACK ? (Has(t, 2) ? &Top(t, 2) : nullptr) : Variable<kForm>(vm, t);
    if (!c || !Has(t, 1) || c->type != TYPE_LIST || !c->GetList() || c == &Top(t))
        return false;
    // The value is dropped next: an owned one moves into the list.
    if (kFirst)
        c->GetList()->TakeFirst(Top(t));
    else
        c->GetList()->TakeLast(Top(t));
    PopOne(t);
    return true;
}

// ---- delete first / last / item

template <FORM kForm, bool kFirst>
bool DeleteEnd(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* c = kForm == ON_STACK ? (Has(t, 1) ? &Top(t) : nullptr) : Variable<kForm>(vm, t);
    if (!c || c->type != TYPE_LIST || !c->GetList())
        return false;
    if (c->GetList()->Count() > 0) {
        if (kFirst)
            c->GetList()->RemoveFirst();
        else
            c->GetList()->RemoveLast();
    }
    return true;
}

template <FORM kForm>
bool DeleteItem(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* c = kForm == ON_STACK ? (Has(t, 2) ? &Top(t, 2) : nullptr) : Variable<kForm>(vm, t);
    if (!c || !Has(t, 1) || !IsIndex(Top(t)) || c->type != TYPE_LIST || !c->GetList() || c == &Top(t))
        return false;
    const uint32_t index = uint32_t(Top(t).AsInteger());
    LIST* list = c->GetList();
    if (kForm != IN_GLOBAL && index >= list->Count())
        return false;
    list->RemoveAt(index);  // refuses an index out of range
    PopOne(t);
    return true;
}

// ---- set item

template <FORM kForm>
bool SetItem(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* c = kForm == ON_STACK ? (Has(t, 3) ? &Top(t, 3) : nullptr) : Variable<kForm>(vm, t);
    if (!c || !Has(t, 2) || !IsIndex(Top(t, 2)) || !c->GetIterator() || c == &Top(t) || c == &Top(t, 2))
        return false;
    const uint32_t index = uint32_t(Top(t, 2).AsInteger());
    const SCRIPT_VALUE& v = Top(t);
    if (!WithIterator(t, *c, [&](ITERATOR* iterator) { return iterator->SetItemInThread(index, v, &t); }))
        return false;
    PopOne(t);
    PopOne(t);
    return true;
}

// ---- other collection and string instructions

bool OpCreateList(VM&, VM_THREAD& t)
{
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    slot->Reset(TYPE_LIST);
    ++t.sp;
    return true;
}

bool OpIteratorAdd(VM&, VM_THREAD& t)
{
    if (!Has(t, 2))
        return false;
    SCRIPT_VALUE& c = Top(t, 2);
    if (c.type != TYPE_LIST && c.type != TYPE_STRING && c.type != TYPE_OBJECT)
        return false;
    if (!c.GetIterator())
        return false;
    const SCRIPT_VALUE& v = Top(t);
    const bool added = WithIterator(t, c, [&](ITERATOR* iterator) { return iterator->Add(v, &t); });
    PopOne(t);
    PopOne(t);
    return added;
}

bool OpToString(VM&, VM_THREAD& t)
{
    if (!Has(t, 1))
        return false;
    SCRIPT_VALUE& v = Top(t);
    const bool owned = !v.IsReference();
    if (owned && v.type == TYPE_STRING && v.GetString())
        return true;  // an owned text is its own printed form
    // An owned list goes with its slot: its texts are taken, not copied.
    STRING* text = owned && v.type == TYPE_LIST && v.GetList() ? v.GetList()->TakeText() : v.ToString();
    if (!text)
        return false;
    v.Clear();
    v.type = TYPE_STRING;  // the new text is owned by the slot
    v.a = reinterpret_cast<uintptr_t>(text);
    return true;
}

bool OpToSeparatedString(VM&, VM_THREAD& t)
{
    if (!Has(t, 3))
        return false;
    STRING* prefix = Top(t, 2).ToString();
    STRING* suffix = Top(t).ToString();
    STRING* text = prefix && suffix ? Top(t, 3).ToSeparatedString(*prefix, *suffix) : nullptr;
    delete prefix;
    delete suffix;
    if (!text)
        return false;
    PopOne(t);
    PopOne(t);
    Top(t).Clear();
    Top(t).SetStringCopy(text);
    delete text;
    return true;
}

// ---- foreach

template <FORM kForm>
bool Iterate(VM& vm, VM_THREAD& t)
{
    SCRIPT_VALUE* variable = Variable<kForm>(vm, t);
    if (!variable || !Has(t, 2))
        return false;
    SCRIPT_VALUE& k = Top(t);
    // The counter is rewritten before its type is tested.
    const bool isNumber = k.IsNumber();
    const int32_t next = isNumber ? ScriptAdd(k.AsInteger(), 1) : 0;
    k.Clear();
    k.SetInteger(next);
    if (!isNumber)
        return false;
    SCRIPT_VALUE& c = Top(t, 2);
    // A loop variable on the stack must lie below the collection: above
    // the top it would leave a set value where every slot is unset.
    if (variable >= &c && variable < t.values + VM_THREAD::kStackSize)
        return false;
    variable->Clear();
    if (c.type != TYPE_LIST && c.type != TYPE_STRING && c.type != TYPE_OBJECT)
        return false;
    if (!c.GetIterator())
        return false;
    const bool copied =
        WithIterator(t, c, [&](ITERATOR* iterator) { return iterator->GetItemCopy(uint32_t(next), *variable, &t); });
    return PushBoolean(t, copied);
}

}  // namespace

void InstallListHandlers(VM_HANDLER* table)
{
    table[OP_ListItem] = Item<ON_STACK, false>;
    table[OP_LocalListItem] = Item<IN_LOCAL, false>;
    table[OP_GlobalListItem] = Item<IN_GLOBAL, false>;
    table[OP_RefListItem] = Item<ON_STACK, true>;
    table[OP_RefLocalListItem] = Item<IN_LOCAL, true>;
    table[OP_RefGlobalListItem] = Item<IN_GLOBAL, true>;
    table[OP_ListCount] = Count<ON_STACK>;
    table[OP_LocalListCount] = Count<IN_LOCAL>;
    table[OP_GlobalListCount] = Count<IN_GLOBAL>;
    table[OP_ListAddLast] = Add<ON_STACK, false>;
    table[OP_LocalListAddLast] = Add<IN_LOCAL, false>;
    table[OP_GlobalListAddLast] = Add<IN_GLOBAL, false>;
    table[OP_ListAddFirst] = Add<ON_STACK, true>;
    table[OP_LocalListAddFirst] = Add<IN_LOCAL, true>;
    table[OP_GlobalListAddFirst] = Add<IN_GLOBAL, true>;
    table[OP_ListDeleteLast] = DeleteEnd<ON_STACK, false>;
    table[OP_LocalListDeleteLast] = DeleteEnd<IN_LOCAL, false>;
    table[OP_GlobalListDeleteLast] = DeleteEnd<IN_GLOBAL, false>;
    table[OP_ListDeleteFirst] = DeleteEnd<ON_STACK, true>;
    table[OP_LocalListDeleteFirst] = DeleteEnd<IN_LOCAL, true>;
    table[OP_GlobalListDeleteFirst] = DeleteEnd<IN_GLOBAL, true>;
    table[OP_ListDeleteItem] = DeleteItem<ON_STACK>;
    table[OP_LocalListDeleteItem] = DeleteItem<IN_LOCAL>;
    table[OP_GlobalListDeleteItem] = DeleteItem<IN_GLOBAL>;
    table[OP_ListSetItem] = SetItem<ON_STACK>;
    table[OP_LocalListSetItem] = SetItem<IN_LOCAL>;
    table[OP_GlobalListSetItem] = SetItem<IN_GLOBAL>;
    table[OP_CreateList] = OpCreateList;
    table[OP_IteratorAdd] = OpIteratorAdd;
    table[OP_ToString] = OpToString;
    table[OP_ToSeparatedString] = OpToSeparatedString;
    table[OP_IterateLocal] = Iterate<IN_LOCAL>;
    table[OP_IterateGlobal] = Iterate<IN_GLOBAL>;
}
