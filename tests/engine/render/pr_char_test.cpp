/*
 * Builds character libraries in memory, loads them through CHR_LoadCharacterType and compares the
 * shared CHR_Registry records with the bytes that went in. Helpers write single members such as
 * meshes, bone motions, weights and matrices; Hero() packs a full set and Load() hands the packed
 * bytes to the loader. Handler codes collect in g_errors, while fatal definitions end in a host
 * exit that CatchHostExit turns into a value. The registry, object cache and current heap are
 * process-wide, so the fixture sets them up and closes them around each test.
 */
#include "engine/render/pr_char.h"

#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char_library.h"
#include "engine/render/pr_file.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/r0_memfile.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/character_library_writer.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/trace_capture.h"
#include "tools/content/chunk_writer.h"

#include <string>
#include <vector>

namespace {

// Codes in the order the handler received them. SetUp empties it, and a test that loops over cases
// has to empty it again itself; comparing the whole vector then proves both the code and that it
// was reported exactly once.
std::vector<int32_t> g_errors;
void RecordError(int32_t code) {
    g_errors.push_back(code);
}

// An object file of count triangle segments, the first with a rotation key.
std::vector<uint8_t> ObjectFile(int32_t count) {
    ChunkWriter w;
    // Two chunks are opened, one inside the other, so two End() calls have to follow. The triangle
    // count sits directly in the inner chunk, ahead of the segments. The same writer serves for
    // meshes and for bone hierarchies.
    w.Begin(0x0303).Begin(0x1000).U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        objfile::TriangleSegment(w, "seg" + std::to_string(i));
        if (i == 0)
            objfile::RotationKeys(w, {0, 7});
    }
    w.End().End();
    return w.Bytes();
}

// One motion with two bones; rotation, position and scale key counts.
std::vector<uint8_t> AnbFile(uint32_t rotations, uint32_t positions, uint32_t scales) {
    ChunkWriter w;
    w.Raw("ANB", 3).U32(1);
    std::string name(64, '\0');
    // Swapping four characters for four keeps the string at 64 bytes, with zeros after the name,
    // so the field has its fixed width and the counts behind it stay in place.
    name.replace(0, 4, "walk");
    w.Raw(name.data(), 64).U32(2).U32(9);
    // Each key array follows its own count. A rotation key is an integer and four floats, a
    // position or scale key an integer and three. AnbFile(3, 2, 1) thus gives a bone 4 + 3 * 20, 4
    // + 2 * 16, 4 + 1 * 16 and a closing 4 bytes, 124 altogether.
    for (int b = 0; b < 2; ++b) {
        w.U32(rotations);
        for (uint32_t k = 0; k < rotations; ++k)
            w.S32(int32_t(k)).F32(0).F32(0).F32(0).F32(1);
        w.U32(positions);
        for (uint32_t k = 0; k < positions; ++k)
            w.S32(int32_t(k)).F32(1).F32(2).F32(3);
        w.U32(scales);
        for (uint32_t k = 0; k < scales; ++k)
            w.S32(int32_t(k)).F32(1).F32(1).F32(1);
        w.U32(5);
    }
    return w.Bytes();
}

// Per segment, per vertex: one influence of the given bone.
std::vector<uint8_t> WeightFile(int32_t segments, int32_t vertices) {
    ChunkWriter w;
    w.U32(uint32_t(segments));
    // The bone number is 0 throughout. The first position float is the vertex index, which lets a
    // test tell vertices apart: vertex 2 of segment 1 must come back with 2.0 there.
    for (int32_t s = 0; s < segments; ++s) {
        w.U32(uint32_t(vertices));
        for (int32_t v = 0; v < vertices; ++v)
            w.U32(1).U32(0).F32(float(v)).F32(0).F32(0).F32(1);
    }
    return w.Bytes();
}

// A bone that declares far more rotation keys than the file holds.
std::vector<uint8_t> HugeAnb() {
    ChunkWriter w;
    // At 20 bytes a key, 0x10000000 keys need 5 GiB, and that product wraps to 1 GiB in 32 bits.
    // Just 40 bytes follow, enough for two keys, so the count has to be held against the bytes
    // that remain.
    w.Raw("ANB", 3).U32(1).Zeros(64).U32(1).U32(0).U32(0x10000000).Zeros(40);
    return w.Bytes();
}

// The declared count and the number of matrices written are separate so that the header can
// disagree with the data. Values simply count up from 0: the last element of matrix 2 is 2 * 16 +
// 15 = 47.
std::vector<uint8_t> MatricesFile(int32_t count, int32_t stored) {
    ChunkWriter w;
    w.S32(count);
    for (int32_t i = 0; i < stored * 16; ++i)
        w.F32(float(i));
    return w.Bytes();
}

// Selector lines such as MESH_LAYER and BBOXSEG decide where the lines after them go, so the order
// matters. Several lines are meant to have no effect: BBOXSEG 300, MESH_LAYER 7, the type ANBX and
// the closing ROTATION. File names are in lower case while Hero() stores members in upper case, so
// the lookup has to ignore case.
const char* const kDefinition = "MAX_HEALTH 75\n"
                                "HARDWARE_SKINNING\n"
                                "SCALE 2 3 4\n"
                                "NUM_LAYERS 2\n"
                                "BBOXLAYER 0\n"
                                "BBOXSEG 2\n"
                                "BBOXMIN -1 -1 -1\n"
                                "BBOXMAX 1 1 1\n"
                                "BBOXSEG 300\n"
                                "MESH_LAYER 0\n"
                                "LAYER_ACTIVE 1\n"
                                "ANIMATION_TYPE ANB\n"
                                "MESH_FILE body.pro\n"
                                "BONES_FILE bones.pro\n"
                                "ANIM_FILE walk.anb\n"
                                "MOT_FILE hero.mot\n"
                                "WEIGHT_FILE body.wgt\n"
                                "MESH_LAYER 1\n"
                                "ANIMATION_TYPE ANBX\n"
                                "MESH_LAYER 7\n"
                                "ROTATION 0 90 0\n";

// Two motions make 0 and 1 the valid numbers; MOTION 5000 lies far outside. Event 1 mixes a sound
// name that comes back in upper case with a bone name holding a space, which must be kept to the
// end of its line.
const char* const kMotions = "NUM_MOTIONS 2\n"
                             "MOTION 1\n"
                             "MOTION_NAME jump\n"
                             "MOTION_FRAMES 10 20\n"
                             "NUM_EVENTS 2\n"
                             "EVENT_NUMBER 1\n"
                             "EVENT_TYPE COLLISION\n"
                             "EVENT_COLOR 1 2 3\n"
                             "SOUND_NAME boing\n"
                             "EMITTER_BONE left hand\n"
                             "MOTION 5000\n"
                             "end\n";

class CHRTypeTest : public RenderLayerTest {
  protected:
    // The recording handler and heap hooks go in after the base set-up and before any type can
    // load, so a load reports into g_errors and reads the heap that the tests switch with
    // R0MemSetCurrentHeap.
    void SetUp() override {
        RenderLayerTest::SetUp();
        g_errors.clear();
        PR_SetErrorHandler(RecordError);
        PR_SetHeapHooks(R0MemGetCurrentHeap, R0MemSetCurrentHeap);
        CHR_RegisterLibraryExtensions();
        PR_InitObjectCache(128);
        CHR_InitRegistry(4);
    }
    // Runs in the reverse order of SetUp. Tests may leave types registered, as
    // TypesBelongToTheirHeap does, so the registry closes first, while the object cache still
    // exists.
    void TearDown() override {
        CHR_ShutdownRegistry();
        PR_FreeObjectCache();
        RenderLayerTest::TearDown();
    }
    // A caller's definition replaces just HERO.SCR; the other members stay, used or not. The
    // matrix header says -3 with three matrices stored, which covers the negative form of the
    // count.
    static LibraryWriter Hero(const std::string& definition = kDefinition) {
        LibraryWriter w;
        w.Member("HERO.SCR", definition)
            .Member("HERO.MOT", kMotions)
            .Member("BODY.PRO", ObjectFile(3))
            .Member("BONES.PRO", ObjectFile(2))
            .Member("WALK.ANB", AnbFile(3, 2, 1))
            .Member("BODY.WGT", WeightFile(3, 3))
            .Member("MATRICES.DAT", MatricesFile(-3, 3));
        return w;
    }
    static int32_t Load(LibraryWriter& w, const char* name = "hero.chr") {
        // Should Bytes() return a copy, that copy lives until the end of the full expression, so
        // the pointer is good for the duration of the call and no longer. The type name comes from
        // the file name without its extension.
        return CHR_LoadCharacterType(name, w.Bytes().data(), uint32_t(w.Bytes().size()));
    }
};

} // namespace

TEST_F(CHRTypeTest, ALibraryLoadsIntoOneSharedType) {
    LibraryWriter lib = Hero();
    // Capture has to begin before the load, because the definition line that is not interpreted
    // shows up as trace output during parsing and nowhere in the type.
    TraceCapture trace;
    int32_t index = Load(lib);
    ASSERT_GE(index, 0);
    EXPECT_EQ(g_errors, std::vector<int32_t>{});
    const CHR_Type& t = CHR_Registry.types[index];
    EXPECT_STREQ(t.name, "hero");
    EXPECT_FLOAT_EQ(t.maxHealth, 75.0f);
    EXPECT_FLOAT_EQ(t.scale.z, 4.0f);
    EXPECT_FLOAT_EQ(t.rotation.y, 0.0f); // the last line is not interpreted
    bool traced = false;
    for (const std::string& line : trace.Lines())
        traced = traced || line.find("ROTATION 0 90 0") != std::string::npos;
    EXPECT_TRUE(traced);
    EXPECT_EQ(t.flags, CHR_HARDWARE_SKINNING);
    EXPECT_EQ(t.runtime[2], -1);
    ASSERT_EQ(t.layerCount, 2);
    const CHR_Layer& layer = t.layers[0];
    EXPECT_EQ(layer.active, 1);
    EXPECT_EQ(layer.animationType, CHR_ANIM_ANB);
    EXPECT_EQ(t.layers[1].animationType, CHR_ANIM_ANM); // "ANBX" leaves it
    EXPECT_EQ(CHR_IsLastReference(index), 1);

    // Boxes: segment 2 of the mesh, centre (0, 0, 0) as stored.
    ASSERT_NE(layer.mesh, nullptr);
    const PR_BoundingBlock& box = layer.mesh->segments[2].box;
    // Extents are stored in pairs, minimum then maximum for each axis, and not as one minimum
    // point followed by one maximum point.
    const float extents[6] = {-1, 1, -1, 1, -1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(box.extents[i], extents[i]);
    EXPECT_FLOAT_EQ(box.corners[6].x, 1.0f);
    EXPECT_FLOAT_EQ(box.corners[3].y, 1.0f);
    EXPECT_FLOAT_EQ(box.corners[3].x, -1.0f);
    // The radius is the half width of the box, 1, and not the distance from the centre to a
    // corner, which would be the square root of 3, about 1.73.
    EXPECT_FLOAT_EQ(box.radius, 1.0f);

    // Motions and events.
    ASSERT_NE(layer.motions, nullptr);
    EXPECT_EQ(layer.motions->count, 2);
    // No line of kMotions sets the type or the maximum distance, so 3 and 5000 are defaults. That
    // distance has nothing to do with the MOTION 5000 line, which is an ignored motion number.
    const CHR_Motion& jump = layer.motions->motions[1];
    EXPECT_STREQ(jump.name, "jump");
    EXPECT_EQ(jump.type, 3);
    EXPECT_EQ(jump.lastFrame, 20);
    EXPECT_FLOAT_EQ(jump.maxDistance, 5000.0f);
    ASSERT_EQ(jump.eventCount, 2);
    EXPECT_EQ(jump.events[1].kind, CHR_EVENT_COLLISION);
    // The first colour number lands in the lowest byte: 1 + 512 + 196608 = 197121.
    EXPECT_EQ(jump.events[1].colour, 1u + 2u * 256u + 3u * 65536u);
    EXPECT_STREQ(jump.events[1].soundName, "BOING");
    EXPECT_STREQ(jump.events[1].emitterBone, "left hand");

    // Bone motions, bones, skin, matrices.
    ASSERT_NE(layer.boneMotions, nullptr);
    ASSERT_EQ(layer.boneMotions->count, 1);
    EXPECT_STREQ(layer.boneMotions->motions[0].name, "walk");
    EXPECT_EQ(layer.boneMotions->motions[0].bones[1].positionCount, 2);
    ASSERT_NE(layer.bones, nullptr);
    EXPECT_EQ(layer.bones->animationLength, -1);
    // The key counts now match walk.anb, not bones.pro, where only segment 0 has a rotation chunk.
    // Key 2 still reads time 0 although walk.anb holds 2 for it, so loading does not put the
    // motion's key times into the bones.
    EXPECT_EQ(layer.bones->segments[0].rotationKeyCount, 3);
    EXPECT_EQ(layer.bones->segments[1].scaleKeyCount, 1);
    EXPECT_EQ(layer.bones->segments[0].rotationKeys[2].time, 0);
    ASSERT_NE(layer.skin, nullptr);
    EXPECT_EQ(layer.skin->segmentCount, 3);
    EXPECT_FLOAT_EQ(layer.skin->weights[1][2].influences[0].position[0], 2.0f);
    EXPECT_EQ(layer.skin->boneCount, 3); // count -3 reads three
    EXPECT_FLOAT_EQ(layer.skin->offsets[2].m[3][3], 47.0f);
    EXPECT_FLOAT_EQ(layer.mesh->segments[0].initial.m[0][0], 1.0f);

    // Loading a name that is already registered returns the same index and adds a reference.
    // Release returns the references that remain, so the first gives 1 and the second 0, which
    // empties the name. One release more must leave the count at 0 instead of taking it to -1.
    EXPECT_EQ(Load(lib), index);
    EXPECT_EQ(CHR_Registry.references[index], 2);
    EXPECT_EQ(CHR_FindCharacterType("HERO"), index);
    EXPECT_EQ(CHR_ReleaseCharacterType(index), 1);
    EXPECT_EQ(CHR_ReleaseCharacterType(index), 0);
    EXPECT_EQ(CHR_Registry.types[index].name[0], '\0');
    EXPECT_EQ(CHR_ReleaseCharacterType(index), 0); // a free record stays free
    EXPECT_EQ(CHR_Registry.references[index], 0);
    EXPECT_EQ(CHR_FindCharacterType("hero"), -1);
}

TEST_F(CHRTypeTest, TypesBelongToTheirHeap) {
    LibraryWriter lib = Hero();
    // A type is tied to the heap that was current when it loaded. The same name is therefore
    // unknown from heap 0 and gets a second record there. Freeing works on the current heap too,
    // which is why heap 1 is selected again before CHR_FreeAllCharacterTypes.
    R0MemSetCurrentHeap(1);
    int32_t level = Load(lib);
    R0MemSetCurrentHeap(0);
    ASSERT_GE(level, 0);
    EXPECT_EQ(CHR_FindCharacterType("hero"), -1);
    int32_t global = Load(lib);
    EXPECT_NE(global, level);
    R0MemSetCurrentHeap(1);
    CHR_FreeAllCharacterTypes();
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(CHR_Registry.types[level].name[0], '\0');
    EXPECT_STREQ(CHR_Registry.types[global].name, "hero");
}

TEST_F(CHRTypeTest, AMissingDefinitionLoadsNothing) {
    LibraryWriter lib;
    // For hero.chr the loader wants HERO.SCR, and a different script in the library does not stand
    // in for it. The load ends with -1 and no exit, and file redirection must be off again on this
    // early way out as well.
    lib.Member("OTHER.SCR", "NUM_LAYERS 1\nend\n");
    EXPECT_EQ(Load(lib), -1);
    EXPECT_EQ(CHR_FindCharacterType("hero"), -1);
    EXPECT_EQ(PR_Settings.files.redirect, 0);
}

TEST_F(CHRTypeTest, FatalDefinitions) {
    // Each case has to end the program with code 1 and its own message. The first names a source
    // that no type is registered under. In the second, NUM_EVENTS 2 allows event numbers 0 and 1,
    // so EVENT_NUMBER 2 is one past the end.
    struct Case {
        const char* definition;
        const char* motions;
        const char* text;
    } cases[] = {
        {"SHARE_ANIMATIONS ghost\nNUM_LAYERS 1\nend\n", "", "Cannot find shared animation source"},
        {"NUM_LAYERS 1\nMESH_LAYER 0\nMOT_FILE hero.mot\nend\n",
         "NUM_MOTIONS 1\nMOTION 0\nNUM_EVENTS 2\nEVENT_NUMBER 2\nend\n",
         "Too many events in character"},
    };
    for (const Case& c : cases) {
        HostMessageBoxClearLog();
        LibraryWriter lib;
        lib.Member("HERO.SCR", c.definition).Member("HERO.MOT", c.motions);
        EXPECT_EQ(CatchHostExit([&] { Load(lib); }), 1) << c.text;
        ASSERT_FALSE(HostMessageBoxLog().empty());
        EXPECT_EQ(HostMessageBoxLog()[0].text, c.text);
        // The fatal path shut the layer down; start again.
        CHR_SetLibraryStream(nullptr);
        // The exit cuts Load short, so the stream, the open file and the library are let go by
        // hand before the fixture is rebuilt. Otherwise the next case would start on top of this
        // one's state.
        PR_FileDone();
        CHR_ReleaseLibrary();
        TearDown();
        SetUp();
    }
}

TEST_F(CHRTypeTest, OutOfRangeLinesAreIgnored) {
    // A refused selector must not leave the earlier selection in force. After BBOXLAYER 3 the box
    // lines may not touch layer 0, so box 1 stays unused, and after MESH_LAYER -1 the LAYER_ACTIVE
    // line may not switch layer 0 on. The refused NUM_LAYERS does not stop the next one from
    // taking effect.
    LibraryWriter lib = Hero(
        "NUM_LAYERS 100000\nNUM_LAYERS 1\nBBOXLAYER 3\nBBOXSEG 1\nBBOXMIN 5 5 5\nMESH_LAYER -1\n"
        "LAYER_ACTIVE 1\nSCALE 1\nMESH_LAYER 0\nMOT_FILE hero.mot\nend\n");
    TraceCapture trace;
    int32_t index = Load(lib);
    ASSERT_GE(index, 0);
    const CHR_Type& t = CHR_Registry.types[index];
    EXPECT_EQ(t.layerCount, 1);
    EXPECT_EQ(t.layers[0].active, 0);
    EXPECT_EQ(t.layers[0].boxes[1].used, 0);
    EXPECT_FLOAT_EQ(t.scale.x, 1.0f);
    EXPECT_EQ(t.layers[0].motions->count, 2); // MOTION 5000 was ignored
    int ignored = 0;
    for (const std::string& line : trace.Lines())
        ignored += line.find("ignored") != std::string::npos;
    EXPECT_GE(ignored, 5);
}

TEST_F(CHRTypeTest, MotionWeightAndMatrixFilesAreChecked) {
    // One member is damaged at a time: a wrong tag, a key count far beyond the data, a segment
    // count of 0x7FFFFFFF, a vertex with 9 influences and two bytes left, and 100 matrices
    // declared with two stored. Each reports -12 once, and the type still loads with a valid
    // index.
    struct Case {
        const char* member;
        std::vector<uint8_t> data;
    } cases[] = {
        {"WALK.ANB", {'A', 'N', 'X', 0, 0, 0, 0}},
        {"WALK.ANB", HugeAnb()},
        {"BODY.WGT", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}},
        {"BODY.WGT", {1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0}},
        {"MATRICES.DAT", MatricesFile(100, 2)},
    };
    for (Case& c : cases) {
        g_errors.clear();
        LibraryWriter lib;
        // The library has no HERO.MOT although kDefinition names one. Since -12 is the sole code
        // expected, a missing motion script does not reach the error handler.
        lib.Member("HERO.SCR", kDefinition)
            .Member("BODY.PRO", ObjectFile(3))
            .Member("BONES.PRO", ObjectFile(2));
        std::vector<uint8_t> anb = AnbFile(1, 1, 1), weights = WeightFile(3, 3),
                             matrices = MatricesFile(1, 1);
        lib.Member("WALK.ANB", std::string(c.member) == "WALK.ANB" ? c.data : anb)
            .Member("BODY.WGT", std::string(c.member) == "BODY.WGT" ? c.data : weights)
            .Member("MATRICES.DAT", std::string(c.member) == "MATRICES.DAT" ? c.data : matrices);
        int32_t index = Load(lib);
        ASSERT_GE(index, 0) << c.member;
        EXPECT_EQ(g_errors, std::vector<int32_t>{-12}) << c.member;
        // Without this release the next case would find hero already registered, get a second
        // reference and never read its own damaged member.
        CHR_ReleaseCharacterType(index);
    }
}

TEST_F(CHRTypeTest, ASharingTypeTakesTheSourceAnimations) {
    // The source has to be registered before the twin loads, because SHARE_ANIMATIONS looks for it
    // by type name.
    LibraryWriter hero = Hero();
    int32_t source = Load(hero);
    ASSERT_GE(source, 0);
    LibraryWriter twin;
    twin.Member("TWIN.SCR",
                "SHARE_ANIMATIONS hero\nNUM_LAYERS 1\nMESH_LAYER 0\nANIMATION_TYPE ANB\n"
                "MESH_FILE body.pro\nend\n")
        .Member("BODY.PRO", ObjectFile(3));
    int32_t index = Load(twin, "twin.chr");
    ASSERT_GE(index, 0);
    const CHR_Layer& shared = CHR_Registry.types[index].layers[0];
    const CHR_Layer& original = CHR_Registry.types[source].layers[0];
    EXPECT_EQ(shared.motions, original.motions);
    EXPECT_EQ(shared.boneMotions, original.boneMotions);
    // Each library's mesh is its own object, though the member names match.
    EXPECT_NE(shared.mesh, original.mesh);
    // The source goes first: the sharer keeps the animations.
    CHR_MotionTable* motions = shared.motions;
    // The source has no references left, yet its tables must outlive it: ownership passes to the
    // sharing layer, seen in ownsAnimations, and the sharer's own release then ends them. The
    // pointer was saved beforehand to show that the table did not move.
    EXPECT_EQ(CHR_ReleaseCharacterType(source), 0);
    EXPECT_EQ(shared.motions, motions);
    EXPECT_STREQ(shared.motions->motions[1].name, "jump");
    EXPECT_EQ(shared.ownsAnimations, 1);
    EXPECT_EQ(CHR_ReleaseCharacterType(index), 0);
    // Hero is loaded again so that the next definition gets past the search for its source.
    // Otherwise it would stop with the message about a missing source instead of the one about
    // skinned animations.
    source = Load(hero);
    ASSERT_GE(source, 0);

    LibraryWriter wrong;
    // No ANIMATION_TYPE line means the layer keeps its default type, which is not a skinned one,
    // so sharing is refused.
    wrong.Member("BAD.SCR", "SHARE_ANIMATIONS hero\nNUM_LAYERS 1\nend\n");
    HostMessageBoxClearLog();
    EXPECT_EQ(CatchHostExit([&] { Load(wrong, "bad.chr"); }), 1);
    ASSERT_FALSE(HostMessageBoxLog().empty());
    EXPECT_EQ(HostMessageBoxLog()[0].text, "Error: Only skinned animations may be shared!");
    CHR_SetLibraryStream(nullptr);
    PR_FileDone();
}
