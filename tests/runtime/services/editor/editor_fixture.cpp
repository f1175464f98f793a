// The editor tests' fixture.
#include "tests/runtime/services/editor/editor_fixture.h"

#include "platform/library.h"
#include "runtime/services/editor/editor_link.h"

namespace {

// Binds the exported functions of the test editor library to the pointers in TEST_EDITOR_CONTROLS,
// and sets up the fixture whose engine talks to that same library. SetUp loads and configures the
// editor before the engine starts, since the link is made during that start; TearDown goes the
// other way round.
template <class F>
bool Find(platform::Library* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(platform::FindExport(library, name));
    return out != nullptr;
}

} // namespace

bool TEST_EDITOR_CONTROLS::Load(const char* path)
{
    m_library = platform::LoadLibraryAt(path);
    // The chain stops at the first name not found. The result is then false, later pointers stay
    // unbound, and the handle is kept for Unload.
    return m_library && Find(m_library, "TestEditor_Reset", Reset) &&
           Find(m_library, "TestEditor_SetVersion", SetVersion) && Find(m_library, "TestEditor_SetRefuse", SetRefuse) &&
           Find(m_library, "TestEditor_SetProjectPath", SetProjectPath) &&
           Find(m_library, "TestEditor_SetScript", SetScript) && Find(m_library, "TestEditor_SetWindow", SetWindow) &&
           Find(m_library, "TestEditor_RequestStop", RequestStop) && Find(m_library, "TestEditor_OnPump", OnPump) &&
           Find(m_library, "TestEditor_Output", OutputInto) && Find(m_library, "TestEditor_ClearOutput", ClearOutput) &&
           Find(m_library, "TestEditor_Tools", Tools) && Find(m_library, "TestEditor_Count", Count) &&
           Find(m_library, "TestEditor_Item", ItemInto);
}

// Clearing the handle makes a second call do nothing. The bound pointers keep their old addresses
// and must not be called until the next Load.
void TEST_EDITOR_CONTROLS::Unload()
{
    if (m_library)
        platform::UnloadLibrary(m_library);
    m_library = nullptr;
}

std::string TEST_EDITOR_CONTROLS::Output() const
{
    // A first call without a buffer asks for the length. The buffer gets one more byte for the
    // terminator, which resize drops again.
    const size_t size = OutputInto(nullptr, 0);
    std::string text(size + 1, '\0');
    OutputInto(&text[0], text.size());
    text.resize(size);
    return text;
}

std::string TEST_EDITOR_CONTROLS::Item(const char* what, int index) const
{
    char buffer[1024];
    ItemInto(what, index, buffer, sizeof buffer);
    return buffer;
}

bool TEST_EDITOR_CONTROLS::Attach(const char* path, const std::string& projectPath)
{
    if (!Load(path))
        return false;
    Reset();
    SetProjectPath(projectPath.c_str());
    // Comes last, so a failed load leaves the link's choice of library as it was.
    EDITOR_LINK::UseEditorLibraryAt(path);
    return true;
}

void TEST_EDITOR_CONTROLS::Detach()
{
    EDITOR_LINK::UseEditorLibraryAt(nullptr);
    Unload();
}

void EditorTest::SetUp()
{
    ASSERT_TRUE(editor.Load(TEST_EDITOR_PATH));
    editor.Reset();
    editor.SetProjectPath(Root().path().c_str());
    // Must run before the engine's SetUp: a version set later would come after the link had
    // already looked at it.
    ConfigureEditor();
    EDITOR_LINK::UseEditorLibraryAt(TEST_EDITOR_PATH);
    GameEngineTest::SetUp();
}

void EditorTest::TearDown()
{
    GameEngineTest::TearDown();
    EDITOR_LINK::UseEditorLibraryAt(nullptr);
    editor.Unload();
}
