// qzcWidgetList (class 97): a list of 16-bit strings with a selected index
// (-1 for none) that only the host changes.
//
// What must always hold: an index outside the list reads as the empty
// string and removes nothing (and raises no event).
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/basic_string.h"
#include "engine/scene/widgets/widget.h"

class HALVEK_API qzcWidgetList : public qzcWidget {
    QZ_CLASS(qzcWidgetList)
public:
    typedef qztWidgetEvent<> SenderEvent;
    SenderEvent listChangedEvent, selectionChangedEvent;

    ~qzcWidgetList() override;
    int32_t getWidgetCode() const override { return WUI_LIST; }
    virtual void onListChange();
    virtual void onSelectionChange();

    void addItem(const qzWString& item);
    const qzWString& getItem(int32_t index) const;
    void delItem(int32_t index);
    int32_t getItemCount() const { return m_items.size(); }
    int32_t getSelectedIndex() const { return m_selected; }

protected:
    qzcWidgetList() = default;
    qzcWidgetList(const qzcWidgetList& other) = default;
    qzcWidgetList& operator=(const qzcWidgetList& other) = default;

private:
    int32_t m_selected = -1;
    qztArray<qzWString> m_items;
};
