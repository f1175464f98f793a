// qzLoad, qzSave, qzMerge over the chunk-file storage.
#include "engine/scene/nodes/scene_file.h"

#include "engine/foundation/file.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/nodes/scene.h"

namespace {

qzcBaseFile* NewFile(qztPtr<qzcBaseFile>& holder)
{
    holder = static_cast<qzcBaseFile*>(qzCreateFrom(qzcFile::StaticClass()));
    return holder;
}

} // namespace

qzcReference* qzLoad(const char* path, qzProgressCallback progress, void* user)
{
    qztPtr<qzcStorage> storage;
    qztPtr<qzcBaseFile> file;
    if (!storage.New() || !NewFile(file) || !path)
        return nullptr;
    // An open that fails shows as a failed read in the load.
    file->Open(path, qzOPEN_READ);
    storage->SetCallback(progress, user);
    qzcReference* top = storage->Load(file);
    file->Close();
    return top;
}

qzEcode qzSave(const char* path, qzcReference* top, uint32_t flags)
{
    qztPtr<qzcStorage> storage;
    qztPtr<qzcBaseFile> file;
    if (!path || !top) {
        qzLogError("qzSave -> invalid parameters\n");
        return qzFAIL;
    }
    if (!storage.New() || !NewFile(file))
        return qzFAIL;
    qzEcode result = file->Open(path, qzOPEN_WRITE | qzOPEN_CREATE);
    if (result != qzOK) {
        qzLogError("qzSave -> cannot open \"%s\"\n", path);
        return result;
    }
    result = storage->Save(file, top, flags);
    if (result == qzOK) {
        file->Close();
        return qzOK;
    }
    qzLogError("qzSave -> writing \"%s\" failed\n", path);
    // The previous file survives a failed save.
    if (qzIsKindOf(file->Class(), qzcFile::StaticClass()->id))
        static_cast<qzcFile*>(file.get())->Discard();
    else
        file->Close();
    return result;
}

qzEcode qzMerge(qzcNode* target, const char* path, qzProgressCallback progress, void* user)
{
    if (!target) {
        qzLogError("qzMerge -> no target\n");
        return qzFAIL;
    }
    qztPtr<qzcReference> loaded(qzLoad(path, progress, user));
    if (!loaded)
        return qzFAIL;
    if (!qzIsKindOf(loaded->Class(), qzcScene::StaticClass()->id)) {
        qzLogError("qzMerge -> not a scene\n");
        return qzFAIL;
    }
    qzcScene* scene = static_cast<qzcScene*>(loaded.get());
    while (scene->GetChildCount() > 0) {
        qzcNode* child = scene->GetChild(0);
        const int32_t before = scene->GetChildCount();
        child->Link(target);
        // A refused link (target inside the loaded scene cannot happen, but a
        // damaged tree may refuse) must not spin: take the child out instead.
        if (scene->GetChildCount() == before)
            child->Unlink();
    }
    return qzOK;
}
