// The outside references of the collision benchmarks, built from any list
// of triangles that hold their `corners[3]`: Bullet's bounding-volume tree
// in a collision world (sphere sweeps) and Embree's ray-tracing scene
// (rays). Each holds the same triangles as the structure it is measured
// against, in the same run.
#pragma once

#include <btBulletCollisionCommon.h>
#include <embree3/rtcore.h>

#include <memory>
#include <vector>

// Bullet's side: the mesh in a bounding-volume tree inside a collision world.
struct BULLET_SCENE {
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btCollisionObject object;

    template <class TRIANGLE>
    explicit BULLET_SCENE(const std::vector<TRIANGLE>& triangles)
    {
        for (const TRIANGLE& t : triangles)
            mesh.addTriangle(btVector3(t.corners[0].x, t.corners[0].y, t.corners[0].z),
                             btVector3(t.corners[1].x, t.corners[1].y, t.corners[1].z),
                             btVector3(t.corners[2].x, t.corners[2].y, t.corners[2].z));
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
    }
    ~BULLET_SCENE() { world.removeCollisionObject(&object); }

    // Whether the sphere moved from `start` straight down by `drop` meets
    // a triangle.
    bool SweepDownHits(btSphereShape& sphere, const float start[3], float drop)
    {
        btTransform from, to;
        from.setIdentity(), to.setIdentity();
        from.setOrigin(btVector3(start[0], start[1], start[2]));
        to.setOrigin(btVector3(start[0], start[1], start[2] - drop));
        btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
        world.convexSweepTest(&sphere, from, to, result);
        return result.hasHit();
    }
};

// Embree's side: one triangle geometry, committed.
struct EMBREE_SCENE {
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);

    template <class TRIANGLE>
    explicit EMBREE_SCENE(const std::vector<TRIANGLE>& triangles)
    {
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * triangles.size()));
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles.size()));
        for (size_t t = 0; t < triangles.size(); ++t)
            for (int c = 0; c < 3; ++c) {
                for (int axis = 0; axis < 3; ++axis)
                    vertices[9 * t + 3 * c + axis] = triangles[t].corners[c][axis];
                indices[3 * t + c] = unsigned(3 * t + c);
            }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~EMBREE_SCENE()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    EMBREE_SCENE(const EMBREE_SCENE&) = delete;
    EMBREE_SCENE& operator=(const EMBREE_SCENE&) = delete;

    // Whether the segment origin + t direction, t in [0, 1], meets a
    // triangle.
    bool Hits(const float origin[3], const float direction[3]) const
    {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit ray{};
        ray.ray.org_x = origin[0], ray.ray.org_y = origin[1], ray.ray.org_z = origin[2];
        ray.ray.dir_x = direction[0], ray.ray.dir_y = direction[1], ray.ray.dir_z = direction[2];
        ray.ray.tnear = 0.0f, ray.ray.tfar = 1.0f, ray.ray.mask = ~0u;
        ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &ray);
        return ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
};
