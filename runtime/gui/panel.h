// PANEL ("Panel"): one element of a game interface, a rectangle showing a
// picture and a block of text, placed in screen fractions and nested in a
// tree of panels. It owns two engine 2D frames, a picture frame and a text
// frame, which its interface's per-frame update puts into (or takes out
// of) the owner scene's interface scene.
//
// Placement: a panel without parent is placed in fractions of the screen
// (its stored position already holds its interface's offset); a child in
// fractions of its parent's rectangle, its depth an offset scaled by the
// tree level's step (0.1 per level). ApplyLayout works the global
// rectangle out from the ancestors and places the frames of the panel and
// of every descendant.
//
// What always holds:
// - the panel lives in the object arena and is moved by copying its bytes:
//   it holds counted engine objects, heap blocks and arena pointers, never
//   a pointer into itself; Relocate rebases the tree links, Mark marks the
//   values it holds and the panels it links to, so a linked panel never
//   outlives its neighbours' pointers;
// - the tree never loops: Link refuses a parent that is the panel itself or
//   one of its descendants, and a loaded tree is checked the same way;
// - the frames exist for the panel's whole life when it was made while a
//   renderer existed; every operation on frames checks for them;
// - every listed line index that is not -1 names a text item of the text
//   frame. Main script thread only.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_row.h"

class G_U_I;
class ABSTRACT_SCENE;
class OBJECT;

class PANEL final : public NATIVE_OBJECT {
public:
    static constexpr const char* kClassName = "Panel";
    static constexpr const char* kRegistryName = "PANEL";
    static constexpr uint32_t kArenaSize = 232;

    // Panel flags.
    static constexpr uint32_t kVisible = 1;
    static constexpr uint32_t kPictureShown = 2;
    static constexpr uint32_t kTextShown = 4;
    static constexpr uint32_t kTextVisible = 8;
    static constexpr uint32_t kHasLines = 16;
    static constexpr uint32_t kReacts = 32;
    static constexpr uint32_t kTextTop = 64;
    static constexpr uint32_t kTextBottom = 128;
    static constexpr uint32_t kTextVertical = kTextTop | kTextBottom;
    static constexpr uint32_t kEffectivelyVisible = 256;
    static constexpr uint32_t kInitialFlags = kVisible | kTextVisible | kReacts;  // 41
    // Scene flags of a scene drawn in a panel: 1, 4, 32, 64 and 128.
    static constexpr uint32_t kPanelSceneFlags = 1 | 4 | 32 | 64 | 128;

    static constexpr float kDefaultInterline = -0.35f;
    static constexpr const char* kDefaultTextureName = "PANEL_DEFAULT_TEXTURE";
    static constexpr const char* kDefaultFontFace = "Arial";

    PANEL();
    ~PANEL() override;

    // A new panel in the arena (null when the arena is full); the class's
    // create function.
    static PANEL* New();
    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING& out) override;
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // Placement.
    void SetPosition(float x, float y, float z);
    void SetSize(float width, float height);
    void ApplyLayout();
    void PlaceFrames(float x, float y, float depth, float width, float height, float alpha, bool visible,
                     float step);

    // Tree. Link answers false, changing nothing, when the parent is this
    // panel or one of its descendants (or null).
    bool Link(PANEL* parent);
    void Unlink();
    // True when the panel is this one or lies below it.
    bool IsInSubtree(const PANEL* panel) const;

    // Text (panel_text.cpp).
    void LayoutText(ABSTRACT_SCENE* scene);
    int32_t CountLines(ABSTRACT_SCENE* scene, uint32_t start);
    void SetText(const STRING& text, ABSTRACT_SCENE* scene);
    // The screen position of a character; false without font.
    bool GetCharPosition(uint32_t index, float& x, float& y) const;
    uint32_t LineLength(uint32_t start) const;
    // Applies the keys typed this frame at the caret (clamped first).
    void EditText(const uint16_t* typed, uint32_t count, ABSTRACT_SCENE* scene);
    // The caret kept within the text.
    void ClampCaret();
    // The line height as a fraction of the text frame's height (0 without
    // font or renderer); the line step is (1 + interline) of it.
    float LineHeight() const;
    // Relayout with the interface's owner scene, only with an interface.
    void Relayout();
    // Each line takes the text colour with the alpha byte given.
    void ColourLines(uint8_t alpha);

    // Shows the scene (null: none) in the panel through a scene frame; the
    // owner's interface scene loses the former scene frame (panel_scene.cpp).
    void SetSceneInPanel(ABSTRACT_SCENE* shown, ABSTRACT_SCENE* owner);
    // Shows the interactive object (null: none) in a panel scene of its own
    // over the panel's rectangle; only with a playable scene
    // (panel_object_natives.cpp).
    void SetObjectInPanel(OBJECT* object, ABSTRACT_SCENE* scene);
    // The same for the interactive object that owns the process (a save's).
    void ShowObjectOf(PROCESS_ID* process, ABSTRACT_SCENE* scene);
    // The engine node of the object shown, found by its process in the
    // interface's playable owner scene; null when there is none.
    qzcNode* ShownObjectNode() const;
    // The scene shown, while its process lives.
    ABSTRACT_SCENE* GetSceneInPanel() const;

    // Makes the picture an editable bitmap, a render texture of that name
    // filled by the edit scene, or (off) drops the edit scene; false after
    // "Error : Texture already exist and is not editable...\n" when a
    // texture of that name is no render texture (panel_edit.cpp).
    bool SetBitmapEditable(const char* name, bool on);

    // The frames' opacity and the lines' alpha from the three alphas.
    void ApplyTextAlpha(float textAlpha, float interfaceAlpha);

    qzcFramePicture* GetPicture() const { return picture.get(); }
    qzcFrameText* GetTextFrame() const { return textFrame.get(); }
    bool IsShown() const { return (flags & kVisible) && (flags & kEffectivelyVisible); }
    int32_t GetLineItem(uint32_t line) const { return line < lineCount ? lineItems[line] : -1; }
    uint32_t GetLineCount() const { return lineCount; }
    void ClearLineItems();
    bool AppendLineItem(int32_t item);

    // Fields, in the order the panel's save and natives name them.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float width = 0.0f, height = 0.0f;
    float interline = kDefaultInterline;
    // Opaque white until a script sets it.
    qzsColor8 textColor = qzsColor8(255, 255, 255, 255);
    float textAlpha = 1.0f;
    float ownAlpha = 1.0f;
    float inheritedAlpha = 1.0f;
    qztPtr<qzcFramePicture> picture;
    qztPtr<qzcFrameText> textFrame;
    int32_t* lineItems = nullptr;
    uint32_t lineCapacity = 0;
    uint32_t lineCount = 0;
    STRING text;
    // The process of the scene shown, cleared when that process dies.
    PROCESS_ID* sceneInPanel = nullptr;
    // The process of the interactive object shown, cleared when that
    // process dies; its update takes the object out once it has ended.
    PROCESS_ID* objectInPanel = nullptr;
    uint16_t caret = 0;
    // Drawing the panel scene, present while a scene is shown.
    qztPtr<qzcFrameScene> sceneFrame;
    qztPtr<qzcScene> panelScene;
    // The off-screen scene drawing into the editable bitmap.
    qztPtr<qzcScene> editScene;
    float textScale = 1.0f;
    SCRIPT_VALUE action;
    SCRIPT_VALUE userData;
    uint32_t flags = kInitialFlags;
    G_U_I* gui = nullptr;
    PANEL* parent = nullptr;
    PANEL* firstChild = nullptr;
    PANEL* brother = nullptr;
    // Marks of the load in progress (never saved): the panel's own load
    // runs, or a 'CHLD' or 'BRTH' record linked it already.
    static constexpr uint8_t kLoading = 1;
    static constexpr uint8_t kLinked = 2;
    uint8_t loadMarks = 0;

private:
    void MakeFrames();
    // Takes the panel out of its parent's children.
    void DetachFromParent();
};

extern CLASS_REGISTRATION PanelRegistration;
NATIVE_FUNCTION& PanelDescriptor();
void ReleasePanelDescriptor();
