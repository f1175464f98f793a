// qzcFrameScene: a whole scene drawn into the frame's rectangle (class 69);
// whoever owns the scene animates and updates it. qzcFrameBackgroundScene
// (class 83): a scene drawn behind another scene, animated and updated with
// it through the frame.
//
// What must always hold: a scene reached again through its own frames (a
// scene that is its own background, through a file) is not entered a
// second time in the same walk.
#pragma once

#include "engine/scene/frames/frame.h"
#include "engine/scene/nodes/scene.h"

class HALVEK_API qzcFrameScene : public qzcFrame {
    QZ_CLASS(qzcFrameScene)
public:
    ~qzcFrameScene() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;

    qzcScene* GetScene() const { return m_scene; }
    void SetScene(qzcScene* scene) { m_scene = scene; }

    qzcFrameScene(const qzcFrameScene& other) = default;
    qzcFrameScene& operator=(const qzcFrameScene& other) = default;

protected:
    qzcFrameScene() = default;

private:
    qztPtr<qzcScene> m_scene;
};

class HALVEK_API qzcFrameBackgroundScene : public qzcFrame {
    QZ_CLASS(qzcFrameBackgroundScene)
public:
    ~qzcFrameBackgroundScene() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    // The scene's Animate / Update; nothing and 0 without a scene.
    void Animate(float dt) override;
    int32_t Update(int32_t force) override;

    qzcScene* GetScene() const { return m_scene; }
    void SetScene(qzcScene* scene) { m_scene = scene; }

    qzcFrameBackgroundScene(const qzcFrameBackgroundScene& other) = default;
    qzcFrameBackgroundScene& operator=(const qzcFrameBackgroundScene& other) = default;

protected:
    qzcFrameBackgroundScene() = default;

private:
    qztPtr<qzcScene> m_scene;
};
