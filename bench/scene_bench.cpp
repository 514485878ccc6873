// Times the update walk over a level of positioned objects against a plain
// loop that does the same work, and checks that the timed frames allocate
// nothing.
//   scene_bench [frames] [runs]
// 10,000 objects of the built-in position record: 1,000 top-level ones
// (priorities 0 to 63) with 9 inheriting children each, each running one
// procedure that moves it by (0.001, 0, 0) in world space and stays. The
// loop visits the same objects in walk order and calls the procedure,
// ComputeWorldMatrix and the compare-and-copy into the last world matrix.
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_position.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int TOP_LEVEL = 1000;
constexpr int CHILDREN = 9;

// The walk calls this through the behaviour list and the plain loop calls it directly, so both
// sides pay for the same body. The unchecked cast holds because each object here comes from
// CreatePositionObject.
int32_t Move(ObBase* object, uint32_t) {
    static_cast<ObPosition*>(object)->MoveBy(MpVector3D(0.001f, 0, 0), OB_SPACE_WORLD);
    return OB_RESULT_STAY;
}
const ObjectBehaviour kMove[] = {Move, nullptr};

void Tick() {
    HostClockAdvanceMicroseconds(16000);
    EvEventManager::Tick(0);
}

// The objects in the order the walk visits them.
void WalkOrder(EvEventQueue* queue, std::vector<ObPosition*>* out) {
    // The whole level is collected before any child queue is opened, so this queue's cursor has
    // finished its pass when the recursion starts.
    queue->Reset();
    ObBase* object = nullptr;
    std::vector<ObBase*> here;
    while (queue->Next(&object) == 0)
        here.push_back(object);
    for (ObBase* o : here) {
        // A parent goes in ahead of its children: A with children a1 and a2, followed by B, gives
        // A, a1, a2, B.
        out->push_back(static_cast<ObPosition*>(o));
        if (o->GetChildQueue() != nullptr)
            WalkOrder(o->GetChildQueue(), out);
    }
}

struct Figures {
    double min, median;
};
// Takes its own copy to sort and needs at least one value. Seven runs give v[3]; an even count
// takes the upper middle value, v[2] of four.
Figures Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so the clamp to 1 also keeps the per-object
    // division and Summarise away from zero counts.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    HostClockReset();
    R0ClockReset();
    EvEventManager::Init(nullptr, 0, 0);
    LevelTableEntry levels[1] = {{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
    if (RsResourceManager::Init(levels, 1, 0) != 0 || EvEventManager::Activate() != 0) {
        std::fprintf(stderr, "scene_bench: the engine did not start\n");
        return 1;
    }
    RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
    EvEventQueue* queue = &EvEventManager::GetActive()->queue;
    for (int i = 0; i < TOP_LEVEL; ++i) {
        ObPosition* top = RsResourceManager::CreatePositionObject();
        if (top == nullptr) {
            std::fprintf(stderr, "scene_bench: no memory for the objects\n");
            return 1;
        }
        // The remainder spreads the objects over the priorities: with 64 of them, objects 0, 64
        // and 128 share priority 0, and priorities 0 to 39 get 16 objects while the rest get 15.
        top->SetPriority(uint16_t(i % OB_PRIORITY_COUNT));
        top->SetBehaviourList(kMove);
        for (int c = 0; c < CHILDREN; ++c) {
            ObPosition* child = RsResourceManager::CreatePositionObject();
            if (child == nullptr || top->AttachChildAt(child, MpVector3D(0, 0, 1)) < 0) {
                std::fprintf(stderr, "scene_bench: cannot build the tree\n");
                return 1;
            }
            child->SetBehaviourList(kMove);
        }
        // Activated last, once the behaviour lists are set and the children attached, so the queue
        // receives a finished subtree.
        EvEventManager::ActivateObject(top);
    }
    std::vector<ObPosition*> order;
    WalkOrder(queue, &order);
    const double objects = double(order.size());

    // This frame runs before the heap snapshot and outside the timing, which keeps one-time work
    // out of both.
    Tick();
    EvEventQueue::UpdateObjects(queue, 0); // first updates: Init runs
    std::vector<double> walk, loop;
    // Room for every result is reserved up front, so push_back does not reallocate between the two
    // heap snapshots.
    walk.reserve(size_t(runs));
    loop.reserve(size_t(runs));
    const R0HeapStats before = R0MemGetHeapStats(R0MemGetCurrentHeap());
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            Tick();
            EvEventQueue::UpdateObjects(queue, 0);
        }
        const auto end = std::chrono::steady_clock::now();
        // Nanoseconds per object and frame: 200 frames of 10,000 objects divide by 2,000,000, so a
        // run of 100 ms gives 50 ns.
        walk.push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                       (objects * frames));
    }
    // Taken before the plain loop starts, so the comparison covers the walk alone.
    const R0HeapStats after = R0MemGetHeapStats(R0MemGetCurrentHeap());
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            for (ObPosition* o : order) {
                Move(o, 0);
                R0Matrix world;
                o->ComputeWorldMatrix(&world);
                if (!R0MatrixEquals(&world, &o->lastWorldMatrix))
                    o->lastWorldMatrix = world;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        loop.push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                       (objects * frames));
    }
    const Figures w = Summarise(walk), l = Summarise(loop);
    std::printf("objects %.0f, frames %d, runs %d\n", objects, frames, runs);
    std::printf("walk: min %.1f ns, median %.1f ns per object\n", w.min, w.median);
    std::printf("loop: min %.1f ns, median %.1f ns per object\n", l.min, l.median);
    std::printf("ratio of the medians (walk / loop): %.2f\n", w.median / l.median);
    const bool quiet = before.blocks == after.blocks && before.usedBytes == after.usedBytes;
    std::printf("heap during the timed frames: %s (blocks %llu -> %llu)\n",
                quiet ? "unchanged" : "CHANGED", (unsigned long long)before.blocks,
                (unsigned long long)after.blocks);
    // Exit code 2 means the heap figures changed, as distinct from 1 for a failed set-up.
    return quiet ? 0 : 2;
}
