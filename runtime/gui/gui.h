// G_U_I ("G_U_I"): one menu or heads-up display of a scene. A scripted
// object running its own script process, owning an ordered list of panels
// (PANEL, in the object arena), the bitmaps its scripts loaded or made, a
// pad and a sound holder. The owner scene calls Update every frame: the
// interface's scripts run, then every panel puts its frames into (or takes
// them out of) the scene's interface scene. Its script reaches it through
// the "G_U_I" table, which mostly acts on the current panel.
//
// What always holds:
// - a panel's stored position and depth are absolute: they hold the
//   interface's x, y and z (z stored as the script value times 1000);
//   moving or re-depthing the interface shifts every panel by the
//   difference;
// - the interface is a heap object and a collector root: it marks its pad,
//   its sound holder and its panels and rebases their pointers after a
//   compaction; a panel it lists (or listed before a reset) points back to
//   it only while it lives: Reset and the destructor clear those links;
// - the owner scene outlives the interface (scenes end and queue their
//   interfaces). Main script thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/scene/scene_interface.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/objects/scriptable.h"

class ABSTRACT_SCENE;
class PAD;
class PANEL;
class SOUND_NATIVE_OBJECT;

class G_U_I final : public SCENE_INTERFACE {
public:
    static constexpr const char* kClassName = "G_U_I";

    // Owned by the scene whose save is being read, else the game engine's
    // active scene.
    G_U_I();
    explicit G_U_I(ABSTRACT_SCENE* ownerScene);
    ~G_U_I() override;

    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();

    // NATIVE_OBJECT and SCRIPTABLE
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    // Its script uses its scene's tables too.
    SCRIPTABLE* TablesOwner() const override;
    const char* GetClassName() const override { return kClassName; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    SCRIPT* LoadScript(const STRING& name) override;
    void UpdateFrame() override;
    void DeleteLater() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // The scene natives' operations.
    void SetPosition(float newX, float newY) override;
    float GetX() const override { return x; }
    float GetY() const override { return y; }
    void SetZ(float newZ) override;
    void SetAlpha(float newAlpha) override;
    void SetReact(bool on) override { reacts = on; }
    bool PanelDepthAt(float px, float py, float& depth) const override;
    // The panel hit at the point of the interface scene (screen fractions,
    // y down), or null.
    PANEL* PanelAt(float px, float py) const;
    // Empties the interface: the panels leave the list and the interface
    // scene, the pad is forgotten, the sounds cleared, the bitmaps released.
    void ResetPanels() override;
    // Moves every panel by (tx, ty) again at each call.
    void SetTranslation(float tx, float ty);

    // The panel list.
    uint32_t GetPanelCount() const { return panelCount; }
    PANEL* GetPanel(uint32_t index) const { return index < panelCount ? panels[index] : nullptr; }
    int32_t IndexOf(const PANEL* panel) const;
    // Appends the panel; false when memory is short.
    bool AppendPanel(PANEL* panel);
    // Makes a panel of this interface (depth and alpha its own) and
    // appends it; its index, or -1 when the arena or memory is short.
    int32_t CreatePanel(VM_THREAD* thread);

    // The texture of that name from the data root's texture folder (the
    // renderer's texture of that name when it has one), listed once in the
    // bitmaps; null for a name outside the data folder or a texture of
    // another kind (panel_contents.cpp).
    qzcBaseTexture* AddBitmap(const char* name);
    // A bitmap name read from a save: AddBitmap for a file name; a name
    // that is none (a bitmap a script drew under it) is the renderer's
    // texture of that name, else an empty one made under it, no file
    // opened. Null after a message when no renderer has started.
    qzcBaseTexture* RestoreBitmap(const char* name);

    SOUND_NATIVE_OBJECT* GetSounds() const { return sounds; }

    bool reserved = false;
    PAD* pad = nullptr;
    float x = 0.0f, y = 0.0f;
    float z = 0.0f;  // the script value times 1000
    float translationX = 0.0f, translationY = 0.0f;
    float alpha = 1.0f;
    bool reacts = true;
    uint32_t currentPanel = 0;
    ABSTRACT_SCENE* owner = nullptr;
    // Textures the scripts loaded or made, addressed by index; fonts
    // (nothing adds to them; saved and released with the interface).
    std::vector<qztPtr<qzcBaseTexture>> bitmaps;
    std::vector<qztPtr<qzcBaseTexture>> fonts;

private:
    void ForgetPanels();
    // The renderer's texture of that name, else a new one (filled from the
    // file of that name when fromFile, after the path rule), listed once.
    qzcBaseTexture* ListedBitmap(const char* name, bool fromFile);
    // The 'DAT_' record (gui_save.cpp).
    bool LoadData(IO& io, VM_THREAD* thread);

    PANEL** panels = nullptr;
    uint32_t panelCapacity = 0;
    uint32_t panelCount = 0;
    SOUND_NATIVE_OBJECT* sounds = nullptr;
};

extern CLASS_REGISTRATION GuiRegistration;

// The per-frame step of one panel with its interface's owner scene.
void UpdatePanel(PANEL* panel, ABSTRACT_SCENE* scene);

// The interfaces as scenes make them and read them from saves.
extern const SCENE_INTERFACE_KIND GuiInterfaceKind;
