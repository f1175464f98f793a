// The engine file bridge: the engine library reads scene, mesh, skin,
// animation, cinematic and bitmap files through its own byte stream, and
// qzcZantFileWrapper makes it read through the program's file system
// instead (mounted archives first, then the disk). GAME_ENGINE's
// LoadEngineFile and LoadBitmapFile are the only way engine data is loaded;
// both report progress to the script's load callback, at most every 0.1 s,
// and a stop request (the editor's, or ESC stand-alone) aborts an engine
// file load and ends the game at the next frame.
//
// What always holds: a wrapper lives for one load on its caller's stack and
// is never deleted through its reference count; a read past the end of the
// file fails (it never hands the engine bytes the file does not hold); the
// progress callbacks run on the main thread.
#pragma once

#include "engine/Halvek.h"

class IO_FILE;

class qzcZantFileWrapper : public qzcBaseFile {
public:
    qzcZantFileWrapper();
    ~qzcZantFileWrapper() override;

    // The wrapper is owned by its caller, never by a count.
    void AddRef() override {}
    void Release() override {}

    // Only mode 1 (read) is served.
    qzEcode Open(const void* source, uint32_t mode) override;
    void Close() override;
    qzEcode Read(void* buffer, int32_t count) override;
    qzEcode Write(const void* data, int32_t count) override;
    qzEcode Seek(int32_t offset, qzSeek origin) override;

private:
    IO_FILE* m_stream = nullptr;
    uint8_t m_streamNotOwned = 0;
};

// Installed as the script loaders' progress hook.
void LoadProgressCallback(float percent);
// The engine storage's progress callback: nonzero aborts the load.
int32_t StorageProgressCallback(float percent, void* user);
// The engine library's opener of the image files that engine files name
// (a texture of a level mesh, of a scene file): installed while a game
// engine lives. A name outside the data folder, or longer than a path, is
// refused with a message naming it, and the bitmap gets an empty stream,
// so it fails to load as a damaged image does; any other name is left to
// the engine library, which opens it relative to the data folder.
qzcBaseFile* OpenNamedImage(const char* name);
// The engine library's rule for the video files that video textures name
// (`_LoadVideo`'s and a scene file's alike), installed while a game engine
// lives: the names `_LoadVideo` takes; any other is refused with a message
// naming it, and the texture opens nothing.
bool IsAcceptedVideoName(const char* name);
