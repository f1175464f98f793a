// The scene's higher floors as the node tree reaches them. The scene's base
// (engine/scene/base/) and its graph (engine/scene/nodes/) sit below the
// animation controllers and the 2D frames and include none of their
// headers; the two things of theirs a node's update needs call through this
// link: running a controller on the node it animates (base_node.cpp,
// node.cpp; the controllers know the classes they write, a camera's field
// of view, a light's colour, a node's place) and animating and updating a
// scene's background frame (scene.cpp). The scene fills the link once,
// while the library loads (engine/scene/scene_link.cpp), beside the
// foundation's.
//
// What always holds: the link is filled before any user of the library
// runs; its entries never change afterwards, so any thread may read it.
// A null entry is never called: the caller does nothing in its place.
#pragma once

#include <cstdint>

#include "engine/foundation/types.h"

class qzcReference;

struct qzsNodeLink {
    // Runs a controller (an object of class 40 or one of its kinds) with
    // the node it animates as target.
    void (*runControl)(qzcReference* control, qzcReference* target);
    // Animate(dt) and Update(force) of a frame (an object of class 10 or
    // one of its kinds); updateFrame answers what the frame's Update does.
    void (*animateFrame)(qzcReference* frame, float dt);
    int32_t (*updateFrame)(qzcReference* frame, int32_t force);
};

// Filled by the scene; every entry null before.
HALVEK_API void qzSetNodeLink(const qzsNodeLink& link);
HALVEK_API const qzsNodeLink& qzGetNodeLink();
