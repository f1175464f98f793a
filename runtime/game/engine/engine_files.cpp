// The engine file wrapper, engine file and bitmap loads and load progress.
#include "runtime/game/engine/engine_files.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The longest image name an engine file may give (a path's length).
constexpr size_t kImageNameLimit = 259;

// A stop request is looked for at most this often during a load: asking
// for the key state pumps the window's events (or asks the editor), which
// costs more than many records, while ESC must still answer within a tenth
// of a second.
constexpr double kStopCheckPeriod = 0.05;
// The script's load callback runs at most this often.
constexpr float kCallbackPeriod = 0.1f;

// Calls the load callback with the percentage and the time since its
// previous call, on the main script thread, as a method of its bound object;
// whether it ran.
bool CallLoadCallback(GAME_ENGINE& engine, float percent)
{
    VM_THREAD* thread = MainVMThread;
    const SCRIPT_VALUE& function = engine.loadCallback.value;
    if (!thread || function.type != TYPE_FUNCTION || !function.GetFunction() ||
        !function.GetFunction()->GetScript())
        return false;
    if (!engine.loadTimer || engine.loadTimer->GetTime() < kCallbackPeriod)
        return false;
    engine.loadTimer->Update();
    SCRIPT_VALUE called;
    called.Assign(function);
    const int32_t stackBefore = thread->sp;
    SCRIPT_VALUE value;
    value.SetFloat(percent);
    bool pushed = thread->Push(value);
    value.Clear();
    value.SetFloat(engine.loadTimer->GetElapsedTime());
    pushed = pushed && thread->Push(value);
    SCRIPT_VALUE result;
    if (pushed)
        function.GetFunction()->GetScript()->CallFunctionResult(thread, called, &result, true);
    if (thread->sp > stackBefore)
        thread->Pop(uint32_t(thread->sp - stackBefore));
    return true;
}

// Whether the person or the editor asks the game to stop: looked at on the
// first report of a load, on the report after the script's load callback
// ran (it may have drawn the progress or taken long; it runs at most every
// kCallbackPeriod) and otherwise when kStopCheckPeriod has passed since the
// previous look. The clock read at every report is the steady tick
// counter, far cheaper than a look.
bool g_lookAtNextReport = true;
int64_t g_lastStopLook = 0;  // in platform::Ticks()

bool StopWantedDuringLoad(GAME_ENGINE& engine)
{
    if (engine.stopPending)
        return true;
    static const int64_t period = int64_t(double(platform::TickFrequency()) * kStopCheckPeriod);
    const int64_t now = platform::Ticks();
    if (!g_lookAtNextReport && now - g_lastStopLook < period)
        return false;
    g_lookAtNextReport = false;
    g_lastStopLook = now;
    if (EDITOR_LINK::Get()->IsStopRequested())
        engine.stopPending = 1;
    return engine.stopPending != 0;
}

bool EndsWith(const std::string& path, const char* extension)
{
    const size_t n = std::strlen(extension);
    if (path.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i])
            return false;
    return true;
}

} // namespace

// ---- the wrapper

qzcZantFileWrapper::qzcZantFileWrapper()
{
    // Counted holders that add and release it can never reach zero.
    for (int i = 0; i < 100; ++i)
        qzcReference::AddRef();
}

qzcZantFileWrapper::~qzcZantFileWrapper() { Close(); }

qzEcode qzcZantFileWrapper::Open(const void* source, uint32_t mode)
{
    Close();
    if (mode != 1 || !source)
        return qzFILE_ERROR;
    m_stream = new IO_FILE(static_cast<const char*>(source), false);
    if (!m_stream->IsOpen()) {
        delete m_stream;
        m_stream = nullptr;
        return qzFILE_ERROR;
    }
    m_size = int32_t(m_stream->GetSize());
    m_position = int32_t(m_stream->Tell());
    return qzOK;
}

void qzcZantFileWrapper::Close()
{
    if (m_stream && !m_streamNotOwned)
        delete m_stream;
    m_stream = nullptr;
}

qzEcode qzcZantFileWrapper::Read(void* buffer, int32_t count)
{
    if (!m_stream)
        return qzMALFORMED;
    if (count < 0 || uint32_t(count) > m_stream->GetSize() - m_stream->Tell() ||
        !m_stream->ReadBlock(buffer, uint32_t(count)))
        return qzFILE_ERROR;
    m_position = int32_t(m_stream->Tell());
    return qzOK;
}

qzEcode qzcZantFileWrapper::Write(const void* data, int32_t count)
{
    if (!m_stream)
        return qzMALFORMED;
    if (count < 0 || !m_stream->WriteBlock(data, uint32_t(count)))
        return qzFILE_ERROR;
    m_position = int32_t(m_stream->Tell());
    return qzOK;
}

qzEcode qzcZantFileWrapper::Seek(int32_t offset, qzSeek origin)
{
    if (!m_stream)
        return qzMALFORMED;
    bool good;
    switch (origin) {
    case qzSEEK_SET:
        good = offset >= 0 && m_stream->Seek(uint32_t(offset));
        break;
    case qzSEEK_CUR: {
        // Relative to the position, the end of the file included.
        const int64_t target = int64_t(m_stream->Tell()) + offset;
        good = target >= 0 && target <= int64_t(m_stream->GetSize()) && m_stream->Seek(uint32_t(target));
        break;
    }
    case qzSEEK_END:
        good = offset <= 0 && m_stream->SeekFromEnd(uint32_t(-int64_t(offset)));
        break;
    default:
        good = offset == 0;
        break;
    }
    if (!good)
        return qzFILE_ERROR;
    m_position = int32_t(m_stream->Tell());
    return qzOK;
}

// ---- images named by engine files

qzcBaseFile* OpenNamedImage(const char* name)
{
    if (IsAcceptedDataName(name ? name : "", "Texture", 0, kImageNameLimit))
        return nullptr;
    // Handed over uncounted: the bitmap's release frees it. Never opened,
    // it gives the image reader nothing.
    return static_cast<qzcFileMem*>(qzCreateFrom(qzcFileMem::StaticClass()));
}

bool IsAcceptedVideoName(const char* name)
{
    return IsAcceptedDataName(name ? name : "", "Video", 0, kVideoNameLimit);
}

// ---- progress

void LoadProgressCallback(float percent)
{
    if (GAME_ENGINE* engine = GetExistingGameEngine())
        CallLoadCallback(*engine, percent);
}

int32_t StorageProgressCallback(float percent, void*)
{
    GAME_ENGINE* engine = GetExistingGameEngine();
    if (!engine)
        return 0;
    if (StopWantedDuringLoad(*engine))
        return 1;
    if (CallLoadCallback(*engine, percent))
        g_lookAtNextReport = true;
    return 0;
}

// ---- loads

qzcReference* GAME_ENGINE::LoadEngineFile(const char* path)
{
    if (loadTimer) {
        loadTimer->Reset();
        loadTimer->Update();
    }
    auto* storage = static_cast<qzcStorage*>(qzCreate(qzCLASS_Storage));
    if (!storage)
        return nullptr;
    storage->AddRef();
    g_lookAtNextReport = true;
    qzcZantFileWrapper wrapper;
    storage->SetCallback(StorageProgressCallback, nullptr);
    StorageProgressCallback(0.0f, nullptr);
    wrapper.Open(path, 1);  // a failed open makes the load fail
    StorageProgressCallback(100.0f, nullptr);
    qzcReference* top = stopPending ? nullptr : storage->Load(&wrapper);
    if (!top) {
        DebugPrint("qz error, file : ");
        DebugPrint(path ? path : "");
        DebugPrint("\n");
    }
    wrapper.Close();
    storage->Release();
    return top;
}

bool GAME_ENGINE::LoadBitmapFile(const char* path, qzcBitmap* bitmap)
{
    const std::string name = path ? path : "";
    if (name.size() <= 3 || !bitmap)
        return false;
    bitmap->SetFlags(bitmap->GetFlags() | qzBITMAP_FREE_PIXELS);
    if (loadTimer) {
        loadTimer->Reset();
        loadTimer->Update();
    }
    StorageProgressCallback(0.0f, nullptr);
    qzcZantFileWrapper wrapper;
    if (wrapper.Open(path, 1) != qzOK) {
        DebugPrint("qz error, file :");
        DebugPrint(path);
        DebugPrint("\n");
        return false;
    }
    qzEcode result = qzFAIL;
    bool known = true;
    if (EndsWith(name, ".tga"))
        result = bitmap->LoadTGA(&wrapper);
    else if (EndsWith(name, ".bmp"))
        result = bitmap->LoadBMP(&wrapper);
    else if (EndsWith(name, ".png"))
        result = bitmap->LoadPNG(&wrapper);
    else if (EndsWith(name, ".jpg") || EndsWith(name, ".jpeg"))
        result = bitmap->LoadJPG(&wrapper);
    else if (EndsWith(name, ".dds"))
        result = bitmap->LoadDDS(&wrapper);
    else
        known = false;
    if (!known || result != qzOK) {
        DebugPrint("qz error, file : ");
        DebugPrint(path);
        DebugPrint("\n");
    }
    StorageProgressCallback(100.0f, nullptr);
    wrapper.Close();
    return known && result == qzOK;
}

// ---- `_SetOnLoadCallback`

namespace game_natives {

bool SetOnLoadCallback(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = dynamic_cast<GAME_ENGINE*>(self);
    if (!engine)
        engine = GetExistingGameEngine();
    if (!engine)
        return false;
    SCRIPT_LOCKED locked;
    engine->loadCallback.value.Clear();
    const SCRIPT_VALUE& argument = arguments[0];
    if (argument.type == TYPE_FUNCTION) {
        // Two declared parameters, the percentage and the elapsed time, and
        // the bound object.
        if (!argument.GetFunction() || argument.GetFunction()->parameterCount != 3)
            return false;
        engine->loadCallback.value.Assign(argument);
    }
    if (engine->loadTimer)
        engine->loadTimer->Reset();
    return true;
}

} // namespace game_natives
