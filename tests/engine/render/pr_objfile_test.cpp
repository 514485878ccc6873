/*
 * Checks how object files are read into segments, faces, keys, hierarchy links and texture
 * channels, and how damaged ones are turned away. Files are composed chunk by chunk in memory,
 * either through the File wrapper or by hand, and go through Load, which yields an object that the
 * test deletes or null. Two kinds of refusal are kept apart: data that is no object file gives
 * null silently, while a corrupt object file also reports -12 to RecordError, which stores it in
 * g_errors.
 */
#include "engine/render/pr_objfile.h"

#include "engine/graphics/r0_material.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/r0_memfile.h"
#include "engine/util/ut_key.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/material_entries.h"
#include "tools/content/chunk_writer.h"

#include <string>
#include <vector>

namespace {

std::vector<int32_t> g_errors;
void RecordError(int32_t code) {
    g_errors.push_back(code);
}

// No device is started here, unlike in the buffer tests. The material table is set up by the tests
// that need it, yet TearDown shuts it down after each of them.
class PRObjectFileTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        g_errors.clear();
        PR_SetErrorHandler(RecordError);
    }
    void TearDown() override {
        R0MaterialTableShutdown(0);
        RenderLayerTest::TearDown();
    }
    static PR_Object* Load(std::vector<uint8_t>& bytes) {
        R0MemFile* f = R0MemFileOpen(bytes.data(), uint32_t(bytes.size()));
        PR_Object* o = PR_LoadObjectFromStream(f, 0);
        R0MemFileClose(f);
        return o;
    }
};

// Root { object { count, segments... } } around body.
template <class Body> ChunkWriter File(uint32_t segments, Body body) {
    // The segment count is written as given and not taken from what body adds, so a test can
    // declare more or fewer segments than it writes.
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(segments);
    body(w);
    w.End().End();
    return w;
}

// Chunks after a segment's name belong to that segment until the next name, so the hierarchy and
// rotation keys go to "root" and the 0x1F30 keys to "middle". The 0x7777 chunks, one at root level
// and one between two segments, must be stepped over by their length.
ChunkWriter ThreeSegments() {
    ChunkWriter w;
    w.Begin(0x0303).ChunkName(0x0100, "model").Begin(0x7777).U32(5).End();
    w.Begin(0x1000).U32(3);
    objfile::TriangleSegment(w, "root");
    objfile::Hierarchy(w, -1, 2, -1);
    objfile::RotationKeys(w, {0, 10, 40});
    w.Begin(0x7777).U32(1).End();
    objfile::TriangleSegment(w, "middle");
    objfile::VectorKeys(w, 0x1F30, {5});
    objfile::TriangleSegment(w, "last");
    w.End().End();
    return w;
}

} // namespace

TEST_F(PRObjectFileTest, AnObjectWithoutSegmentsLoadsEmpty) {
    ChunkWriter w = File(0, [](ChunkWriter&) {});
    PR_Object* o = Load(w.Bytes());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->segmentCount, 0);
    EXPECT_EQ(o->segments, nullptr);
    // With no keys at all the length is -1, which keeps it apart from an animation whose last key
    // is at time 0.
    EXPECT_EQ(o->animationLength, -1);
    PR_DeleteObject(o);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(PRObjectFileTest, SegmentsHierarchyAndKeys) {
    ChunkWriter w = ThreeSegments();
    PR_Object* o = Load(w.Bytes());
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "model");
    ASSERT_EQ(o->segmentCount, 3);
    PR_Segment* s = o->segments;
    EXPECT_STREQ(s[0].name, "root");
    EXPECT_STREQ(s[2].name, "last");
    EXPECT_EQ(s[2].index, 2);
    EXPECT_EQ(s[0].child, nullptr);
    // The file stores links as segment numbers, with -1 for none. The 2 written for "root" becomes
    // a pointer to the third segment, which had not yet been read when the link was met.
    EXPECT_EQ(s[0].sibling, &s[2]);
    EXPECT_EQ(s[0].parent, nullptr);
    // The length is the latest key time in the whole object: 40 from the rotation keys of "root",
    // not 5 from the position key of "middle".
    EXPECT_EQ(o->animationLength, 40);
    ASSERT_EQ(s[0].rotationKeyCount, 3);
    EXPECT_EQ(s[0].rotationKeys[2].time, 40);
    EXPECT_FLOAT_EQ(s[0].rotationKeys[2].rotation.w, 1.0f);
    ASSERT_EQ(s[1].positionKeyCount, 1);
    EXPECT_FLOAT_EQ(s[1].positionKeys[0].value.z, 3.0f);
    ASSERT_EQ(s[1].vertexCount, 3);
    EXPECT_FLOAT_EQ(s[1].vertices[1].position[0], 1.0f);
    EXPECT_EQ(s[1].vertices[1].normal[2], 1024);
    // Screen vertices form a parallel array, and each vertex points at the entry with its own
    // number.
    EXPECT_EQ(s[1].vertices[2].screen, &s[1].screenVertices[2]);
    ASSERT_EQ(s[1].faceCount, 1);
    const PR_Face& f = s[1].faces[0];
    // A face keeps its corners both as pointers into the segment's vertices and as plain numbers,
    // and the two have to agree.
    EXPECT_EQ(f.corners[2], &s[1].vertices[2]);
    EXPECT_EQ(f.vertexIndex[1], 1);
    EXPECT_FLOAT_EQ(f.u[20], 20.0f / 8.0f);
    EXPECT_FLOAT_EQ(f.v[20], 20.0f / 16.0f);
    EXPECT_EQ(f.colours[1], 0xFF808080u);
    EXPECT_EQ(f.fileByte, 7);
    PR_DeleteObject(o);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(PRObjectFileTest, FaceMaterialsGoThroughTheMaterialMap) {
    ASSERT_EQ(R0MaterialTableInit(20), 0);
    for (int i = 0; i < 18; ++i)
        AddTestMaterial(("m" + std::to_string(i)).c_str(), 0);
    auto file = [](bool withMap, uint16_t material) {
        ChunkWriter w;
        w.Begin(0x0303);
        if (withMap) {
            w.Begin(0x2100);
            for (const char* name : {"m0", "unknown", "m1", "m2", "m17"}) {
                // A map entry is a name key followed by an empty 0x2199 chunk that closes it.
                w.ChunkU32(0x2119, UtDictKeyFromName(name)).Chunk(0x2199);
            }
            w.End();
        }
        w.Begin(0x1000).U32(1).ChunkName(0x1010, "s");
        objfile::Vertices(w, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        objfile::Face face;
        face.material = material;
        face.material2 = 1;
        objfile::Faces(w, {face});
        w.End().End();
        return w;
    };
    struct Case {
        bool map;
        uint16_t number;
        uint16_t stored;
        // A name missing from the material table takes no place in the map, so the entries are m0,
        // m1, m2 and m17. Number 3 therefore gives material 17, and 4 and 600 lie past the end and
        // give 0. Without a map the number 3 is stored unchanged.
        uint16_t second;
    } cases[] = {{true, 3, 17, 1}, {false, 3, 3, 1}, {true, 600, 0, 1}, {true, 4, 0, 1}};
    for (const Case& c : cases) {
        ChunkWriter w = file(c.map, c.number);
        PR_Object* o = Load(w.Bytes());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->segments[0].faces[0].material, c.stored) << c.number;
        EXPECT_EQ(o->segments[0].faces[0].material2, c.second);
        PR_DeleteObject(o);
    }
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(PRObjectFileTest, ABlockThatIsNoObjectFileGivesNullWithoutAnError) {
    ChunkWriter w;
    w.Begin(0x0304).U32(0).End();
    EXPECT_EQ(Load(w.Bytes()), nullptr);
    // A single byte is too short even for the two-byte chunk id.
    std::vector<uint8_t> tiny = {0x03};
    EXPECT_EQ(Load(tiny), nullptr);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(PRObjectFileTest, CorruptFilesAreRefused) {
    const std::string longName(130, 'n');
    struct Case {
        const char* what;
        ChunkWriter file;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, ChunkWriter w) { cases.push_back({what, std::move(w)}); };
    {
        ChunkWriter w;
        // A reader that advances by the chunk's length would stand still on a length of 0 and loop
        // for ever.
        w.Begin(0x0303).U16(0x0101).U32(0).U32(0).End();
        add("zero-length chunk", w);
    }
    {
        ChunkWriter w;
        // The header alone takes six bytes, two of id and four of length, so a length of 3 would
        // give a negative body size.
        w.Begin(0x0303).U16(0x0101).U32(3).U32(0).End();
        add("chunk shorter than its header", w);
    }
    add("vertex index past the count", File(1, [](ChunkWriter& w) {
            w.ChunkName(0x1010, "s");
            objfile::Vertices(w, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            objfile::Face f;
            f.c = 3;
            objfile::Faces(w, {f});
        }));
    add("faces without vertices", File(1, [](ChunkWriter& w) {
            w.ChunkName(0x1010, "s");
            objfile::Faces(w, {objfile::Face{}});
        }));
    add("vertex count past the chunk", File(1, [](ChunkWriter& w) {
            w.ChunkName(0x1010, "s").Begin(0x1030).U32(1000).Zeros(18).End();
        }));
    add("key count past the chunk", File(1, [](ChunkWriter& w) {
            // The count is chosen for overflow: 0x40000000 times any key size divisible by four
            // wraps to 0 in 32 bits and would look as if it fitted.
            w.ChunkName(0x1010, "s").Begin(0x1F20).U32(0x40000000).Zeros(122).End();
        }));
    add("eight channels", File(1, [](ChunkWriter& w) {
            // All the data for eight channels is present, so the count itself must be the ground
            // for refusal.
            objfile::TriangleSegment(w, "s");
            w.Begin(0x4000).U32(8).Zeros(8 * 24).End();
        }));
    add("channels past the chunk", File(1, [](ChunkWriter& w) {
            objfile::TriangleSegment(w, "s");
            // One face needs 24 bytes a channel, so the second channel has no data.
            w.Begin(0x4000).U32(2).Zeros(24).End();
        }));
    add("segment data before the first segment", File(1, [](ChunkWriter& w) {
            w.ChunkU32(0x1020, 0);
            w.ChunkName(0x1010, "s");
        }));
    add("more segments than the count",
        File(1, [](ChunkWriter& w) { w.ChunkName(0x1010, "a").ChunkName(0x1010, "b"); }));
    add("unterminated segment name", File(1, [&](ChunkWriter& w) {
            w.Begin(0x1010).Raw(longName.data(), longName.size()).End();
        }));
    add("name cut by its chunk", File(1, [](ChunkWriter& w) {
            // The name has no terminator inside its chunk. A string read that ran on would take in
            // the header of the next chunk.
            w.Begin(0x1010).Raw("abc", 3).End().ChunkName(0x1020, "zzzz");
        }));
    add("hierarchy index out of range", File(2, [](ChunkWriter& w) {
            w.ChunkName(0x1010, "a");
            objfile::Hierarchy(w, 5, -1, -1);
            w.ChunkName(0x1010, "b");
        }));
    add("hierarchy cycle", File(2, [](ChunkWriter& w) {
            w.ChunkName(0x1010, "a");
            // Each segment names the other as its child, so a walk down the links would never end.
            objfile::Hierarchy(w, 1, -1, -1);
            w.ChunkName(0x1010, "b");
            objfile::Hierarchy(w, 0, -1, -1);
        }));
    add("segment count past the chunk", File(1000000, [](ChunkWriter&) {}));
    add("vertices twice", File(1, [](ChunkWriter& w) {
            // TriangleSegment has already written vertices for this segment, which makes the next
            // list the second one.
            objfile::TriangleSegment(w, "s");
            objfile::Vertices(w, {{0, 0, 0}});
        }));
    add("sprite without its five vertices", File(1, [](ChunkWriter& w) {
            objfile::TriangleSegment(w, "s");
            w.ChunkU32(0x1020, 0x100);
        }));
    {
        ChunkWriter w;
        w.Begin(0x0303).Begin(0x2100);
        // The repeated name has to be a known material, because unknown ones add no entry and the
        // map would never fill up. That is why "m0" is put into the table before the files are
        // loaded.
        for (int i = 0; i < 513; ++i)
            w.ChunkU32(0x2119, UtDictKeyFromName("m0")).Chunk(0x2199);
        w.End().End();
        add("material map past 512 entries", w);
    }
    ASSERT_EQ(R0MaterialTableInit(4), 0);
    AddTestMaterial("m0", 0);
    for (Case& c : cases) {
        g_errors.clear();
        EXPECT_EQ(Load(c.file.Bytes()), nullptr) << c.what;
        // Comparing the whole list also demands that a corrupt file is reported once, not again at
        // each level of the reader.
        EXPECT_EQ(g_errors, std::vector<int32_t>{-12}) << c.what;
    }
}

TEST_F(PRObjectFileTest, TruncatedAndMutatedFilesNeverReachPastTheData) {
    ChunkWriter w = ThreeSegments();
    const std::vector<uint8_t> whole = w.Bytes();
    int refused = 0;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // The copy has exactly the cut size, so a read past the end leaves the vector's contents
        // instead of landing on the rest of the file.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        g_errors.clear();
        PR_Object* o = Load(part);
        if (o == nullptr)
            ++refused;
        PR_DeleteObject(o);
    }
    // Some cuts may leave a file that still loads, so a refusal is asked of more than half of them
    // and not of each.
    EXPECT_GT(refused, int(whole.size()) / 2);
    for (size_t at = 0; at < whole.size(); at += 3) {
        // These values turn counts, lengths and indices into zero, very large or negative numbers.
        // What the load returns is left open, since a changed name or coordinate does no harm.
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80)}) {
            std::vector<uint8_t> bad = whole;
            bad[at] = value;
            PR_DeleteObject(Load(bad));
        }
    }
}

TEST_F(PRObjectFileTest, LoadObjectReadsAFileThroughTheFileLayer) {
    EXPECT_EQ(PR_LoadObject("/nonexistent/model.pro", 0), nullptr);
    // A file that cannot be opened counts as absent, not corrupt, so no code is reported.
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(PRObjectFileTest, ExtraTextureChannelsHoldSixFloatsAFace) {
    ChunkWriter w = File(1, [](ChunkWriter& w) {
        objfile::TriangleSegment(w, "s");
        w.Begin(0x4000).U32(2);
        // One face takes six floats a channel, stored channel after channel. Channel 1 starts at
        // float 6, and its last value is 11.
        for (int i = 0; i < 12; ++i)
            w.F32(float(i));
        w.End();
    });
    PR_Object* o = Load(w.Bytes());
    ASSERT_NE(o, nullptr);
    const PR_Segment& s = o->segments[0];
    EXPECT_EQ(s.channelCount, 2);
    ASSERT_NE(s.channels[1], nullptr);
    EXPECT_FLOAT_EQ(s.channels[1][5], 11.0f);
    EXPECT_EQ(s.channels[2], nullptr);
    PR_DeleteObject(o);
}
