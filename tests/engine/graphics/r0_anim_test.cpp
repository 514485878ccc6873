// Animation controllers: made at run time, copied and freed by ownership,
// started and stopped, their event keys in both directions, animation lists
// relocated from model records (refused whole when they do not fit) and
// applied to a flip-book.
#include "engine/graphics/r0_anim.h"

#include "engine/graphics/r0_clip.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_key.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/model_record_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<RsRecord*>(bytes.data());
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void PutWord(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    std::memcpy(bytes->data() + at, &value, 4);
}

// An owning controller with keys at the steps (blocks of std::malloc, as
// its owner frees them).
R0AnimController* WithKeys(std::vector<uint32_t> steps, int32_t length) {
    R0AnimController* c = R0AnimCreate(R0_ANIM_SPLINE);
    c->length = length;
    c->eventKeyCount = int32_t(steps.size());
    c->eventKeys = static_cast<void**>(std::malloc(steps.size() * sizeof(void*)));
    for (size_t i = 0; i < steps.size(); ++i) {
        c->eventKeys[i] = std::calloc(1, 12);
        std::memcpy(c->eventKeys[i], &steps[i], 4);
    }
    c->eventData = std::calloc(1, 12);
    return c;
}

uint32_t StepOf(const void* key) {
    uint32_t step;
    std::memcpy(&step, key, 4);
    return step;
}

TEST(AnimControllerTest, AControllerMadeAtRunTimeOwnsItsKeysAndCopiesShareThem) {
    R0AnimController* c = WithKeys({10, 20}, 100);
    EXPECT_EQ(c->kind, 4);
    EXPECT_EQ(c->ownership, 1);
    EXPECT_EQ(c->currentStep, -1);
    EXPECT_EQ(c->state, 0u);
    EXPECT_FALSE(R0AnimIsRunning(c));
    R0AnimSetLength(c, 100000);
    EXPECT_EQ(R0AnimGetLength(c, 0), 100000);
    EXPECT_EQ(R0AnimGetTrackCount(c), 1);
    EXPECT_EQ(R0AnimGetTrackType(c, 0), 0);
    EXPECT_EQ(R0AnimGetTrackFlag(c, 0), 0);
    EXPECT_EQ(R0AnimGetEventData(c), c->eventData);

    R0AnimController* copy = R0AnimCopy(c);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ownership, 2);
    EXPECT_EQ(copy->owner, nullptr);
    EXPECT_EQ(copy->eventKeys, c->eventKeys);
    EXPECT_EQ(copy->length, 100000);
    // The copy goes alone; the keys stay the original's (the sanitizer
    // sees any double free or leak of them).
    R0AnimFree(copy);
    EXPECT_EQ(StepOf(c->eventKeys[1]), 20u);
    R0AnimFree(c);
    R0AnimFree(nullptr);
}

TEST(AnimControllerTest, StartingSetsTheRunningWordAndStoppingMasksIt) {
    R0AnimController* c = R0AnimCreate(R0_ANIM_BONES);
    R0AnimSetOptions(c, 0x1FF); // the low byte only
    EXPECT_EQ(c->state, 0xFFu);
    R0AnimStart(c);
    EXPECT_EQ(c->state, 0x10000u); // the options go with it
    EXPECT_TRUE(R0AnimIsRunning(c));
    R0AnimSetOptions(c, 0x3);
    EXPECT_EQ(c->state, 0x10003u);
    struct Case {
        uint32_t state, stopped;
    };
    // The mask clears bit 16 and the option bits 1-3 and 5-7 with it.
    for (const Case& k : {Case{0x10003, 0x1}, Case{0x100FF, 0x11}, Case{0x10000, 0},
                          Case{0x12345678, 0x10101010 & 0x12345678}}) {
        c->state = k.state;
        R0AnimStop(c);
        EXPECT_EQ(c->state, k.stopped) << std::hex << k.state;
        EXPECT_FALSE(R0AnimIsRunning(c));
    }
    R0AnimFree(c);
}

TEST(AnimControllerTest, EventKeysAreFoundInTheDirectionOfTheMove) {
    R0AnimController* c = WithKeys({10, 20}, 100);
    struct Case {
        int32_t step, delta;
        int32_t key; // its step, -1 none
        int32_t stop;
    };
    const Case cases[] = {
        {5, 30, 10, 20},    // the key after it bounds the stop
        {20, 30, 20, 50},   // a key at the starting step counts
        {5, 4, -1, 9},      // no key before the target
        {15, 200, 20, 100}, // the target is the length
        {25, -30, 20, 10},  // backwards: the key before it bounds the stop
        {9, -30, -1, 0},    {20, -5, 20, 15}, {12, 0, -1, 12}, {30, 5, -1, 35},
    };
    for (const Case& k : cases) {
        int32_t stop = -99;
        const void* key = R0AnimFindKey(c, k.step, k.delta, &stop);
        EXPECT_EQ(key == nullptr ? -1 : int32_t(StepOf(key)), k.key) << k.step << " " << k.delta;
        EXPECT_EQ(stop, k.stop) << k.step << " " << k.delta;
    }
    // Moving on from each stop fires each key once.
    int32_t at = 0;
    std::vector<uint32_t> fired;
    while (at < 100) {
        int32_t stop = 0;
        if (const void* key = R0AnimFindKey(c, at, 100 - at, &stop))
            fired.push_back(StepOf(key));
        if (stop == at)
            break;
        at = stop;
    }
    EXPECT_EQ(fired, (std::vector<uint32_t>{10, 20}));
    R0AnimFree(c);
}

TEST(AnimControllerTest, ListsAreSearchedByNameKey) {
    R0AnimController* a = R0AnimCreate(R0_ANIM_BONES);
    R0AnimController* b = R0AnimCreate(R0_ANIM_BONES);
    a->nameKey = UtDictKeyFromName("idle");
    b->nameKey = UtDictKeyFromName("walk");
    R0AnimController* list[] = {a, b};
    EXPECT_EQ(R0AnimFindByName(list, 2, "walk"), 1);
    EXPECT_EQ(R0AnimFindByKey(list, 2, UtDictKeyFromName("idle")), 0);
    EXPECT_EQ(R0AnimFindByName(list, 2, "WALK"), -1); // keys are case-sensitive
    EXPECT_EQ(R0AnimFindByName(list, 2, nullptr), -1);
    EXPECT_EQ(R0AnimFindByName(nullptr, 0, "walk"), -1);
    R0AnimFree(a);
    R0AnimFree(b);
}

int32_t g_hookCalls = 0;
std::vector<uint32_t> g_hookWords;
int32_t CountData(void* data, uint32_t user) {
    ++g_hookCalls;
    uint32_t word;
    std::memcpy(&word, static_cast<uint8_t*>(data) + 8, 4);
    g_hookWords.push_back(word + user);
    return 0;
}

class AnimListTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        ASSERT_EQ(R0ModelCachesInit(), 0);
    }
    void TearDown() override {
        RsRecordSetDataHook(nullptr, 0);
        R0ModelCachesFree();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        TextureDeviceTest::TearDown();
    }
    // A flip-book of 100 frames with the list.
    static std::vector<uint8_t> FlipBook(std::vector<uint8_t> list, uint32_t* listAt = nullptr) {
        ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
        for (int i = 0; i < 100; ++i)
            writer.Frame(uint32_t(1000 + i), 0, 0);
        writer.Animations(std::move(list));
        std::vector<uint8_t> bytes = writer.Bytes();
        if (listAt != nullptr)
            *listAt = writer.AnimationsAt();
        return bytes;
    }
    static AnimTemplateSpec Frames(const char* name, float first, float last, float rate) {
        AnimTemplateSpec s;
        s.name = name;
        s.firstFrame = first;
        s.lastFrame = last;
        s.rate = rate;
        return s;
    }
};

TEST_F(AnimListTest, InstancesGetBoundCopiesOfTheRecordsControllers) {
    AnimTemplateSpec spin = Frames("spin", 0, 99, 0);
    spin.keySteps = {10, 20};
    spin.eventData = true;
    AnimListWriter list;
    list.Controller(spin).Controller(Frames("blink", 10, 19, 0.5f));
    uint32_t listAt = 0;
    std::vector<uint8_t> bytes = FlipBook(list.Bytes(), &listAt);
    const std::vector<uint8_t> stored = bytes;
    RsRecordSetDataHook(CountData, 1);
    g_hookCalls = 0;
    g_hookWords.clear();

    R0Model* a = R0ModelCreate(AsRecord(bytes), nullptr);
    R0Model* b = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Relocated once: the event data and both keys told to the hook, which
    // sees their stored words; the record's bytes keep their offsets.
    EXPECT_EQ(g_hookCalls, 3);
    EXPECT_EQ(g_hookWords, (std::vector<uint32_t>{0x1235, 0x5679, 0x5679}));
    EXPECT_TRUE(std::equal(bytes.begin() + listAt, bytes.end(), stored.begin() + listAt));

    int32_t count = 0;
    R0AnimController* const* templates = R0AnimListControllers(bytes.data() + listAt, &count);
    ASSERT_NE(templates, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(templates[0]->ownership, 0);
    EXPECT_EQ(templates[0]->owner, nullptr);
    EXPECT_EQ(templates[0]->rate, 0.0f); // the template is not bound

    ASSERT_EQ(R0ModelGetAnimCount(a), 2);
    R0AnimController* spinA = a->controllers[0];
    R0AnimController* spinB = b->controllers[0];
    EXPECT_NE(spinA, spinB);
    EXPECT_EQ(spinA->ownership, 2);
    EXPECT_EQ(spinA->owner, a);
    EXPECT_EQ(spinB->owner, b);
    EXPECT_EQ(spinA->index, 0);
    EXPECT_EQ(a->controllers[1]->index, 1);
    EXPECT_FLOAT_EQ(spinA->rate, 0.01f); // 0 becomes 0.01 at binding
    EXPECT_EQ(spinA->currentStep, -1);
    EXPECT_EQ(spinA->kind, R0_ANIM_FRAMES);
    EXPECT_EQ(spinA->length, 10000); // (99 - 0 + 1) / 0.01
    EXPECT_EQ(a->controllers[1]->length, 20);
    EXPECT_EQ(spinA->eventKeys, templates[0]->eventKeys);
    EXPECT_EQ(spinA->eventKeys[1], bytes.data() + listAt + list.KeyAt(0, 1));
    EXPECT_EQ(R0AnimGetEventData(spinA), bytes.data() + listAt + list.EventDataAt(0));
    EXPECT_EQ(R0ModelFindAnim(a, "blink"), 1);
    EXPECT_EQ(R0ModelGetAnimLength(b, 1), 20);
    R0ModelDestroy(a);
    R0ModelDestroy(b);
}

TEST_F(AnimListTest, AFlipBookControllerClampsAtItsEndsAndStops) {
    AnimListWriter list;
    list.Controller(Frames("spin", 0, 98, 0)); // 9900 steps of 0.01 frames
    std::vector<uint8_t> bytes = FlipBook(list.Bytes());
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_EQ(R0ModelGetAnimCount(model), 1);
    R0AnimController* c = model->controllers[0];
    ASSERT_EQ(c->length, 9900);
    R0AnimStart(c);
    // Past the end: stopped at the length, the frame of step 9899.
    EXPECT_EQ(R0AnimApply(c, 9890, 20, 1), 9900);
    EXPECT_FALSE(R0AnimIsRunning(c));
    EXPECT_EQ(model->frame, 98);
    EXPECT_EQ(c->currentStep, 9890);
    EXPECT_EQ(c->lastDelta, 20);
    // Inside: the step's frame, still running.
    R0AnimStart(c);
    EXPECT_EQ(R0AnimApply(c, 4000, 500, 1), 4500);
    EXPECT_TRUE(R0AnimIsRunning(c));
    EXPECT_EQ(model->frame, 45);
    // Backwards past step 0: stopped at 0.
    EXPECT_EQ(R0AnimSetTime(c, 30, -40), 0);
    EXPECT_FALSE(R0AnimIsRunning(c));
    EXPECT_EQ(model->frame, 0);
    // A delta of 0 positions the controller and gives 0.
    EXPECT_EQ(R0AnimApply(c, 7000, 0, 1), 0);
    EXPECT_FLOAT_EQ(c->currentFrame, 70);
    EXPECT_EQ(model->frame, 70);
    EXPECT_EQ(c->lastDelta, 0);
    EXPECT_EQ(model->controller, 0);
    // A controller without owner does nothing.
    R0AnimController* loose = R0AnimCopy(c);
    EXPECT_EQ(R0AnimApply(loose, 10, 10, 1), 0);
    EXPECT_EQ(loose->currentStep, c->currentStep);
    R0AnimFree(loose);
    R0ModelDestroy(model);
}

TEST_F(AnimListTest, AListThatDoesNotFitItsRecordIsRefusedWhole) {
    AnimTemplateSpec keyed = Frames("spin", 0, 9, 0);
    keyed.keySteps = {10, 20};
    keyed.eventData = true;
    AnimListWriter writer;
    writer.Controller(Frames("blink", 0, 9, 0)).Controller(keyed);
    uint32_t listAt = 0;
    std::vector<uint8_t> good = FlipBook(writer.Bytes(), &listAt);
    const uint32_t size = Word(good, 4) + 8;
    struct Case {
        const char* what;
        size_t at; // from the list
        uint32_t value;
    };
    const size_t second = writer.ControllerAt(1);
    const Case cases[] = {
        {"count past the record", 0, 1000000},
        {"array past the end", 4, size},
        {"controller past the end", 8 + 4, size - 8 - listAt},
        {"event data past the end", second + 60, size},
        {"key count past the end", second + 64, 0x40000000},
        {"negative key count", second + 64, 0xFFFFFFFF},
        {"key array past the end", second + 68, size},
        {"key past the end", writer.KeyArrayAt(1) + 4, size},
        {"keys out of order", writer.KeyAt(1, 1), 5},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bytes = good;
        PutWord(&bytes, listAt + k.at, k.value);
        const std::vector<uint8_t> before = bytes;
        EXPECT_EQ(R0ModelPrepare(AsRecord(bytes), uint32_t(bytes.size())), -3010) << k.what;
        EXPECT_EQ(bytes, before) << k.what;
        EXPECT_EQ(R0AnimListControllers(bytes.data() + listAt, nullptr), nullptr) << k.what;
        // The model made from it is the empty one.
        R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
        EXPECT_FALSE(RsRecordIsPrepared(AsRecord(bytes))) << k.what;
        EXPECT_EQ(R0ModelGetAnimCount(model), 0) << k.what;
        EXPECT_EQ(R0ModelGetType(model), R0_MODEL_TYPE_TEXTURE) << k.what;
        R0ModelDestroy(model);
    }
    // Unchanged, the list makes its controllers.
    R0Model* model = R0ModelCreate(AsRecord(good), nullptr);
    EXPECT_EQ(R0ModelGetAnimCount(model), 2);
    R0ModelDestroy(model);
}

TEST_F(AnimListTest, AClipControllerPlaysTheClipEmbeddedInItsTemplate) {
    ClipWriter clip;
    clip.Length(40)
        .Track(5, anim_track::Frames({{1, 0}, {2, 20}}, 40, 1, 0x10000), "BARK")
        .Track(6, anim_track::Motion(1, 1, 0, 0, 30), "LEAF");
    AnimTemplateSpec spec = Frames("glow", 0, 0, 1);
    spec.kind = R0_ANIM_CLIP;
    spec.length = 40;
    spec.clip = clip.Bytes();
    AnimListWriter writer;
    writer.Controller(spec);
    uint32_t listAt = 0;
    std::vector<uint8_t> bytes = FlipBook(writer.Bytes(), &listAt);
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_EQ(R0ModelGetAnimCount(model), 1);
    R0AnimController* glow = model->controllers[0];
    EXPECT_EQ(glow->kind, R0_ANIM_CLIP); // a kind of its own is kept
    ASSERT_NE(glow->clip, nullptr);
    EXPECT_TRUE(RsRecordIsPrepared(AsRecord(bytes)));
    auto* embedded = reinterpret_cast<RsRecord*>(bytes.data() + listAt + writer.ClipAt(0));
    EXPECT_TRUE(RsRecordIsPrepared(embedded));
    EXPECT_EQ(glow->clip, R0ClipOf(embedded));
    EXPECT_EQ(R0AnimGetTrackCount(glow), 2);
    EXPECT_EQ(R0AnimGetTrackType(glow, 1), 6);
    EXPECT_EQ(R0AnimGetTrackFlag(glow, 0), 1);
    EXPECT_EQ(R0AnimGetTrackFlag(glow, 1), 1);
    EXPECT_EQ(R0AnimGetLength(glow, 1), 30);
    EXPECT_EQ(R0AnimGetTrackType(glow, 2), 0);
    // The flip-book lists no material: applying changes nothing.
    EXPECT_EQ(R0AnimApply(glow, 10, 10, 1), 20);
    EXPECT_EQ(model->controller, 0);
    R0ModelDestroy(model);

    // A clip that does not fit refuses the whole list.
    PutWord(&bytes, listAt + writer.ClipAt(0) + 8 + 12, 0x100000);
    bytes[2] = 0;
    embedded->prepared = 0;
    EXPECT_EQ(R0ModelPrepare(AsRecord(bytes), uint32_t(bytes.size())), -3010);
}

} // namespace
