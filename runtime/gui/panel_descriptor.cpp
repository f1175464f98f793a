// The class descriptor of "Panel": its table, no bound object (the panel
// comes from the call), NewPanel as its create function.
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/panel.h"

namespace {

NATIVE_FUNCTION* g_panelDescriptor = nullptr;

} // namespace

NATIVE_FUNCTION& PanelDescriptor()
{
    if (!g_panelDescriptor)
        g_panelDescriptor = new NATIVE_FUNCTION();
    // Rewritten with the same values at every registration.
    g_panelDescriptor->table = PanelNatives;
    g_panelDescriptor->itemTypes = nullptr;
    g_panelDescriptor->self = nullptr;
    g_panelDescriptor->name = PANEL::kClassName;
    g_panelDescriptor->create = PANEL::Create;
    g_panelDescriptor->iterable = 0;
    return *g_panelDescriptor;
}

void ReleasePanelDescriptor()
{
    delete g_panelDescriptor;
    g_panelDescriptor = nullptr;
}
