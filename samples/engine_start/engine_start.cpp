// A host of the engine library: starts the engine with its own log, defines a
// content class of its own (a ring of waypoints), saves the ring as a
// compressed chunk file, loads it back and walks it. The link back to the
// first waypoint raises its depth, so the load answers the second one: the
// object of the last record.
//
//   engine_start [file]     (default: waypoints.qz in the current folder)
#include <cstdio>

#include "engine/Halvek.h"

namespace {

class ConsoleLog : public qzcLog {
public:
    void Print(const char* text) override { std::fputs(text, stdout); }
    void Error(const char* text) override { std::fputs(text, stderr); }
    void Warning(const char* text) override { std::fputs(text, stderr); }
};

// A named point on a path, linked to the next one ("next"); its position is
// stored as three floats ("posi").
class Waypoint : public qzcNamable {
    QZ_CLASS(Waypoint)
public:
    static constexpr uint32_t kId = 0xFF000001u;

    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override
    {
        if (chunk.id == qzFourCC("next")) {
            next = static_cast<Waypoint*>(storage->Read());
            return qzOK;
        }
        if (chunk.id == qzFourCC("posi"))
            return position.load(storage, chunk.size);
        return qzcNamable::LoadChunk(chunk, storage);
    }
    void SaveChunk(qzcStorage* storage) override
    {
        storage->Write(next.get(), qzFourCC("next"));
        position.save(storage, qzFourCC("posi"));
        qzcNamable::SaveChunk(storage);
    }

    qztPtr<Waypoint> next;
    qztArray<float> position;

protected:
    Waypoint() = default;
};

QZ_DEFINE_CLASS(Waypoint, Waypoint, Waypoint::kId, {2})

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "waypoints.qz";
    ConsoleLog log;
    if (qzInitSDK(&log) != qzOK)
        return 1;
    qzRegisterUserClass(Waypoint::StaticClass());
    int status = 0;
    {
        // A ring of four waypoints on a square of 10 m (lengths in centimetres).
        const float corners[4][3] = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}};
        qztPtr<Waypoint> first;
        first.New();
        Waypoint* previous = first;
        for (int i = 0; i < 4; ++i) {
            Waypoint* point = i == 0 ? first.get() : static_cast<Waypoint*>(qzCreate(Waypoint::kId));
            char name[16];
            std::snprintf(name, sizeof(name), "corner%d", i);
            point->SetName(name);
            point->position.add(corners[i], 3);
            if (i > 0)
                previous->next = point;
            previous = point;
        }
        previous->next = first;  // close the ring

        qztPtr<qzcFile> file;
        file.New();
        qztPtr<qzcStorage> storage;
        storage.New();
        if (file->Open(path, qzOPEN_WRITE | qzOPEN_CREATE) != qzOK ||
            storage->Save(file, first, qzSAVE_BASE_CLASSES | qzSAVE_COMPRESSED) != qzOK) {
            std::fprintf(stderr, "could not save %s\n", path);
            file->Discard();
            status = 1;
        }
        file->Close();
        first->next = nullptr;  // open the ring so it can go

        if (status == 0 && file->Open(path, qzOPEN_READ) == qzOK) {
            qztPtr<Waypoint> loaded = static_cast<Waypoint*>(storage->Load(file));
            file->Close();
            if (!loaded) {
                status = 1;
            } else {
                Waypoint* point = loaded;
                for (int i = 0; i < 4 && point; ++i, point = point->next) {
                    const float* p = point->position.data();
                    std::printf("%s at (%g, %g, %g)\n", point->GetName(), p[0], p[1], p[2]);
                }
                loaded->next = nullptr;
            }
        }
    }
    qzUnregisterUserClass(Waypoint::StaticClass());
    qzReleaseSDK();
    std::printf("engine memory left: %u bytes in %u blocks\n", qzGetAllocatedMemorySize(), qzGetAllocatedMemoryBlock());
    return status;
}
