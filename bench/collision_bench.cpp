// Times the collision manager's object tests against a plain double loop of
// sphere tests, and checks that the timed frames allocate nothing.
//   collision_bench [frames] [runs]
// 256 positioned objects with sphere bounds of radius 0.5 that collide with
// objects, random-walking 0.01 a frame inside a 16-unit cube (a few pairs
// touch each frame), with a module that answers every contact as handled.
// Object word 0: the frame pass tests every pair (timed: the pass alone).
// Object word 0x10001: each mover is tested against every cached object in
// its own update (timed: the update walk). The loop tests each unordered
// pair of the 256 world centres with the sphere test.
#include "engine/graphics/r0_bounds.h"
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_narrow.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_ref.h"
#include "tests/support/bounds_record_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int OBJECTS = 256;
constexpr float CUBE = 16.0f;
constexpr float STEP = 0.01f;

class HandlingModule : public MpPhysicsModule {
  public:
    int32_t ProcessObjectCollision(ObPosition*, int16_t, ObPosition*, int16_t, R0Matrix*) override {
        ++contacts;
        return MP_HANDLED;
    }
    long contacts = 0;
};

float Random(float range) {
    return (float(std::rand() % 32768) / 32767.0f * 2.0f - 1.0f) * range;
}

// One random step on each axis, kept inside the cube.
int32_t Walk(ObBase* object, uint32_t) {
    ObPosition* o = static_cast<ObPosition*>(object);
    const MpVector3D at = o->GetPositionVec(OB_SPACE_WORLD);
    MpVector3D d(Random(STEP), Random(STEP), Random(STEP));
    if (at.x + d.x < 0 || at.x + d.x > CUBE)
        d.x = -d.x;
    if (at.y + d.y < 0 || at.y + d.y > CUBE)
        d.y = -d.y;
    if (at.z + d.z < 0 || at.z + d.z > CUBE)
        d.z = -d.z;
    o->MoveBy(d, OB_SPACE_WORLD);
    return OB_RESULT_STAY;
}
const ObjectBehaviour kWalk[] = {Walk, nullptr};

void Tick() {
    HostClockAdvanceMicroseconds(16000);
    EvEventManager::Tick(0);
}

struct Figures {
    double min, median;
};
Figures Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

bool Unchanged(const R0HeapStats& a, const R0HeapStats& b) {
    return a.blocks == b.blocks && a.usedBytes == b.usedBytes;
}

// Times the runs of one object word: ns per pair test, and whether the heap
// stayed as it was.
bool TimeWord(uint32_t word, EvEventQueue* queue, int frames, int runs, double pairTests,
              std::vector<double>* out) {
    ClCollisionManager::SetObjectFlags(word);
    const bool inUpdate = (word & CL_PASS_IMMEDIATE) != 0;
    Tick();
    EvEventQueue::UpdateObjects(queue, 0);
    ClCollisionManager::Frame(false);
    const R0HeapStats before = R0MemGetHeapStats(R0MemGetCurrentHeap());
    for (int r = 0; r < runs; ++r) {
        double ns = 0;
        for (int f = 0; f < frames; ++f) {
            Tick();
            auto start = std::chrono::steady_clock::now();
            EvEventQueue::UpdateObjects(queue, 0);
            auto end = std::chrono::steady_clock::now();
            if (inUpdate)
                ns += std::chrono::duration<double, std::nano>(end - start).count();
            start = std::chrono::steady_clock::now();
            ClCollisionManager::Frame(false);
            end = std::chrono::steady_clock::now();
            if (!inUpdate)
                ns += std::chrono::duration<double, std::nano>(end - start).count();
        }
        out->push_back(ns / (pairTests * frames));
    }
    return Unchanged(before, R0MemGetHeapStats(R0MemGetCurrentHeap()));
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    HostClockReset();
    R0ClockReset();
    EvEventManager::Init(nullptr, 0, 0);
    LevelTableEntry levels[1] = {{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
    if (RsResourceManager::Init(levels, 1, 0) != 0 || EvEventManager::Activate() != 0) {
        std::fprintf(stderr, "collision_bench: the engine did not start\n");
        return 1;
    }
    RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
    RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
    if (ClCollisionManager::Create() != 0) {
        std::fprintf(stderr, "collision_bench: no collision manager\n");
        return 1;
    }
    BoundsShape sphere;
    sphere.radius = sphere.secondRadius = 0.5f;
    sphere.kind = R0_BOUNDS_SPHERE;
    std::vector<uint8_t> bounds = BoundsRecordWriter(sphere).Bytes();
    RsRecord* record = reinterpret_cast<RsRecord*>(bounds.data());
    if (R0BoundsPrepareRecord(record) != 0) {
        std::fprintf(stderr, "collision_bench: the bounds record was refused\n");
        return 1;
    }

    std::srand(1);
    HandlingModule module;
    EvEventQueue* queue = &EvEventManager::GetActive()->queue;
    std::vector<ObPosition*> objects;
    for (int i = 0; i < OBJECTS; ++i) {
        ObPosition* o = RsResourceManager::CreatePositionObject();
        if (o == nullptr) {
            std::fprintf(stderr, "collision_bench: no memory for the objects\n");
            return 1;
        }
        o->SetPosition(MpVector3D(Random(CUBE / 2) + CUBE / 2, Random(CUBE / 2) + CUBE / 2,
                                  Random(CUBE / 2) + CUBE / 2),
                       OB_SPACE_WORLD);
        o->SetCollisionModel(record);
        o->SetCollideObjects(true);
        o->SetPhysicsModule(&module);
        o->SetBehaviourList(kWalk);
        // The handle a last contact keeps, made before the timed frames.
        ObHandleOf(o);
        EvEventManager::ActivateObject(o);
        objects.push_back(o);
    }
    Tick();
    EvEventQueue::UpdateObjects(queue, 0); // first updates: Init runs, the cache fills

    const double pairs = double(OBJECTS) * (OBJECTS - 1) / 2;
    std::vector<double> pass, update, loop;
    // Room for every run's figure, so recording one allocates nothing.
    pass.reserve(size_t(runs));
    update.reserve(size_t(runs));
    loop.reserve(size_t(runs));
    const bool passQuiet = TimeWord(0, queue, frames, runs, pairs, &pass);
    const long passContacts = module.contacts;
    const bool updateQuiet = TimeWord(0x10001, queue, frames, runs, 2 * pairs, &update);

    std::vector<R0Sphere> spheres(static_cast<size_t>(OBJECTS));
    long touching = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < OBJECTS; ++i) {
                spheres[size_t(i)].centre = objects[size_t(i)]->GetPositionVec(OB_SPACE_WORLD);
                spheres[size_t(i)].radius = 0.5f;
            }
            for (int i = 0; i < OBJECTS; ++i)
                for (int j = i + 1; j < OBJECTS; ++j)
                    touching += ClSphereSphere(&spheres[size_t(i)], &spheres[size_t(j)], nullptr);
        }
        const auto end = std::chrono::steady_clock::now();
        loop.push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                       (pairs * frames));
    }

    const Figures p = Summarise(pass), u = Summarise(update), l = Summarise(loop);
    std::printf("objects %d, frames %d, runs %d\n", OBJECTS, frames, runs);
    std::printf("frame pass (word 0):        min %.1f ns, median %.1f ns per pair test\n", p.min,
                p.median);
    std::printf("update walk (word 0x10001): min %.1f ns, median %.1f ns per pair test\n", u.min,
                u.median);
    std::printf("loop:                       min %.1f ns, median %.1f ns per pair test\n", l.min,
                l.median);
    std::printf("ratio of the medians: frame pass / loop %.2f, update walk / loop %.2f\n",
                p.median / l.median, u.median / l.median);
    std::printf("contacts answered: %ld in the frame pass runs, %.1f touching pairs a frame\n",
                passContacts, double(touching) / (runs * frames));
    std::printf("heap during the timed frames: frame pass %s, update walk %s\n",
                passQuiet ? "unchanged" : "CHANGED", updateQuiet ? "unchanged" : "CHANGED");
    ClCollisionManager::ClearObjects();
    return passQuiet && updateQuiet ? 0 : 2;
}
