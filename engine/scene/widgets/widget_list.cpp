// qzcWidgetList: items added and removed, with the list-changed event.
#include "engine/scene/widgets/widget_list.h"

// Keeps the strings and reports changes: a successful add or removal goes through onListChange,
// which asks for a redraw before it raises the event.
QZ_DEFINE_CLASS(qzcWidgetList, WidgetList, 97, {88})

qzcWidgetList::~qzcWidgetList() { m_items.free(); }

void qzcWidgetList::addItem(const qzWString& item)
{
    m_items.add(item);
    onListChange();
}

const qzWString& qzcWidgetList::getItem(int32_t index) const
{
    // Static, so the reference returned for a bad index stays valid after the call.
    static const qzWString none;
    return index >= 0 && index < m_items.size() ? m_items[index] : none;
}

void qzcWidgetList::delItem(int32_t index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items.removeAt(index);
    onListChange();
}

void qzcWidgetList::onListChange()
{
    askRedraw();
    listChangedEvent(this);
}

void qzcWidgetList::onSelectionChange() { selectionChangedEvent(this); }
