// SCRIPT_VALUE printed forms: ToString (the language's text of a value),
// Describe (type and text for the editor, split by two U+0001 units) and
// ToSeparatedString (one item of a list's printed form).
//
// Where a form shows an address, the value's stable 32-bit id stands in for
// it: an object's low id word, a list's list id. Addresses change when the
// collector moves objects and do not fit 32 bits here.
#include <memory>

#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/script_value.h"

namespace {

void AppendUnit(STRING& out, char16_t unit) { out.AppendUnits(&unit, 1); }

void AppendId(STRING& out, uint32_t word) { out.AppendInteger(int32_t(word)); }

void AppendNumber(STRING& out, const SCRIPT_VALUE& value)
{
    if (value.IsInteger())
        out.AppendInteger(value.GetInteger());
    else
        out.AppendFloat(value.GetFloat());
}

void AppendOwned(STRING& out, STRING* text)
{
    if (text) {
        out.Append(*text);
        delete text;
    }
}

void AppendFunction(STRING& out, const SCRIPT_VALUE& value)
{
    if (NATIVE_OBJECT* bound = value.GetBoundObject()) {
        out.AppendUtf8(bound->GetClassName());
        out.AppendUtf8(".");
    }
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    if (value.GetFunction() && links.functionName)
        out.AppendUtf8(links.functionName(value.GetFunction()));
}

void AppendProcess(STRING& out, const SCRIPT_VALUE& value)
{
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    if (value.GetProcessID() && links.processName)
        links.processName(value.GetProcessID(), out);
}

// Class name, then the id words and the stable id around the given texts.
void AppendObject(STRING& out, NATIVE_OBJECT* object, const char* afterName, const char* beforeId,
                  const char* beforeSize)
{
    out.AppendUtf8(object->GetClassName());
    out.AppendUtf8(afterName);
    AppendId(out, object->GetIdHigh());
    out.AppendUtf8("-");
    AppendId(out, object->GetIdLow());
    out.AppendUtf8(beforeId);
    AppendId(out, object->GetIdLow());
    out.AppendUtf8(beforeSize);
    AppendId(out, object->GetSize());
}

// The text of the simple types, shared by the three forms; false when the
// type has no simple text.
bool AppendSimple(STRING& out, const SCRIPT_VALUE& value)
{
    switch (value.type) {
    case TYPE_NIL: out.AppendUtf8("nil"); return true;
    case TYPE_NUMERIC: AppendNumber(out, value); return true;
    case TYPE_BOOLEAN: out.AppendUtf8(value.GetBoolean() ? "true" : "false"); return true;
    case TYPE_STRING:
        if (value.GetString())
            out.Append(*value.GetString());
        return true;
    case TYPE_FUNCTION: AppendFunction(out, value); return true;
    case TYPE_PROCESSID: AppendProcess(out, value); return true;
    default: return false;
    }
}

} // namespace

STRING* SCRIPT_VALUE::ToString() const
{
    auto out = std::make_unique<STRING>();
    if (AppendSimple(*out, *this))
        return out.release();
    switch (type) {
    case TYPE_LIST:
        if (GetList())
            AppendOwned(*out, GetList()->ToString());
        return out.release();
    case TYPE_OBJECT:
        if (GetObject())
            AppendObject(*out, GetObject(), ":", "@", " Size:");
        else
            out->AppendUtf8("nil");
        return out.release();
    case TYPE_NONE: out->AppendUtf8("NONE"); return out.release();
    default: return nullptr;
    }
}

void SCRIPT_VALUE::AppendPrinted(STRING& out) const
{
    if (!AppendSimple(out, *this))
        AppendOwned(out, ToString());
}

STRING* SCRIPT_VALUE::Describe() const
{
    auto out = std::make_unique<STRING>(GetTypeName(type));
    out->AppendUtf8(" ");
    AppendUnit(*out, 1);
    if (type == TYPE_STRING && GetString() && GetString()->GetLength() == 0) {
        out->AppendUtf8(" ");
    } else if (type == TYPE_LIST) {
        out->AppendUtf8("@");
        if (GetList()) {
            AppendId(*out, GetList()->GetId());
            out->AppendUtf8(" [ ");
            const STRING blank(" ");
            AppendOwned(*out, GetList()->ToSeparatedString(blank, blank));
        } else {
            out->AppendUtf8(" [ ");
        }
        out->AppendUtf8(" ] ");
    } else if (type == TYPE_OBJECT) {
        if (GetObject())
            AppendObject(*out, GetObject(), ":", "@", "!");
        else
            out->AppendUtf8("nil");
    } else if (type == TYPE_NONE) {
        out->AppendUtf8("NONE");
    } else {
        AppendSimple(*out, *this);
    }
    AppendUnit(*out, 1);
    return out.release();
}

STRING* SCRIPT_VALUE::ToSeparatedString(const STRING& prefix, const STRING& suffix) const
{
    auto out = std::make_unique<STRING>();
    switch (type) {
    case TYPE_NONE:
    case TYPE_UNKNOWN:
        return out.release();
    case TYPE_LIST:
        out->AppendUtf8(" [ ");
        if (GetList())
            AppendOwned(*out, GetList()->ToSeparatedString(prefix, suffix));
        out->AppendUtf8(" ] ");
        return out.release();
    case TYPE_OBJECT:
        out->Append(prefix);
        if (GetObject())
            AppendObject(*out, GetObject(), "", " @", " Size:");
        else
            out->AppendUtf8("nil");
        out->Append(suffix);
        return out.release();
    default:
        out->Append(prefix);
        AppendSimple(*out, *this);  // invalid codes show nothing between
        out->Append(suffix);
        return out.release();
    }
}
