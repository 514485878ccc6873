/*
 * Checks the contact record a collision or ray query fills: how its result flags follow from the
 * objects bound to it, what each kind of reset keeps, and which contact indexes its accessors
 * accept. A ClContactInfo hands out a ClContactResults, whose contact pointer and capacity decide
 * what the accessors reach, while the count does not limit them. The tests set these fields
 * directly, as a query would, then read them back through the accessors. The last test goes
 * through the script handles, whose count outlives a single record.
 */
#include "engine/platform/r0_handle.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_position.h"

#include <gtest/gtest.h>

namespace {

// Every combination of the four collision group bits, with unrelated object
// flags around them that must play no part.
TEST(ClContactInfoTest, CollisionGroupBitsGiveResultFlags) {
    // Each group bit adds its own result bits to a base of 0x28: 0x1000000 adds 0x4, 0x2000000
    // adds 0x1, 0x4000000 adds 0x2 and 0x8000000 adds 0x30000. So 0xA000000 gives 0x28 + 0x1 +
    // 0x30000 = 0x30029.
    struct Case {
        uint32_t groups;
        uint32_t expected;
    } const cases[] = {
        {0x0000000, 0x00028}, {0x1000000, 0x0002C}, {0x2000000, 0x00029}, {0x3000000, 0x0002D},
        {0x4000000, 0x0002A}, {0x5000000, 0x0002E}, {0x6000000, 0x0002B}, {0x7000000, 0x0002F},
        {0x8000000, 0x30028}, {0x9000000, 0x3002C}, {0xA000000, 0x30029}, {0xB000000, 0x3002D},
        {0xC000000, 0x3002A}, {0xD000000, 0x3002E}, {0xE000000, 0x3002B}, {0xF000000, 0x3002F},
    };
    for (const Case& c : cases) {
        // 0xF0FFFFFF sets every bit except the four group bits.
        for (uint32_t other : {0u, 0xF0FFFFFFu}) {
            ObPosition a;
            a.flags = c.groups | other;
            ClContactInfo info(2);
            info.SetObjects(&a, nullptr);
            EXPECT_EQ(info.GetResults()->resultFlags, c.expected) << std::hex << a.flags;
            // Stale flags first, to show that the next call replaces them: for groups 0, merging
            // would leave 0x2D where 0x28 is expected.
            info.SetResultFlags(0x5);
            info.SetResultFlagsFromObject(a.flags);
            EXPECT_EQ(info.GetResults()->resultFlags, c.expected) << std::hex << a.flags;
        }
    }
}

TEST(ClContactInfoTest, SetObjectsBindsAndTakesFlagsFromTheFirstObjectPresent) {
    ObPosition a, b;
    a.flags = 0x2000000; // normal
    b.flags = 0x4000000; // depth
    ClContactInfo info(3);
    // The count, part and last contact are dirtied so that the zeros below can only come from
    // SetObjects.
    info.GetResults()->count = 2;
    info.GetResults()->partA = 7;
    info.GetContact(2)->depth = 4.0f;

    info.SetObjects(&a, &b);
    EXPECT_EQ(info.objectA, &a);
    EXPECT_EQ(info.objectB, &b);
    // 0x28 + 0x1 from a alone; if b's flags were merged in, it would be 0x2B.
    EXPECT_EQ(info.GetResults()->resultFlags, 0x29u);
    EXPECT_EQ(info.GetNumContacts(), 0);
    EXPECT_EQ(info.GetHitPart(), 0);
    EXPECT_EQ(info.GetDepth(2), 0.0f); // an owned array starts zeroed
    EXPECT_EQ(info.GetResults()->owner, &info);

    // With no first object the flags come from the second: 0x28 + 0x2.
    info.SetObjects(nullptr, &b);
    EXPECT_EQ(info.objectA, nullptr);
    EXPECT_EQ(info.GetResults()->resultFlags, 0x2Au);
    info.SetObjects(nullptr, nullptr);
    EXPECT_EQ(info.objectB, nullptr);
    // With no object at all even the 0x28 base is absent.
    EXPECT_EQ(info.GetResults()->resultFlags, 0u);
}

TEST(ClContactInfoTest, ResetOfTheCountKeepsObjectsFlagsAndContents) {
    ObPosition a, b;
    a.flags = 0xF000000;
    ClContactInfo info(4);
    info.SetObjects(&a, &b);
    ClContactResults* results = info.GetResults();
    results->count = 3;
    results->partA = 5;
    results->partB = -1;
    info.GetContact(1)->point = MpVector3D(1, 2, 3);

    // True resets the count alone, which lets a record be used again for the same pair without
    // binding it anew.
    info.Reset(true);
    EXPECT_EQ(info.GetNumContacts(), 0);
    EXPECT_EQ(info.objectA, &a);
    EXPECT_EQ(info.objectB, &b);
    EXPECT_EQ(results->resultFlags, 0x3002Fu);
    EXPECT_EQ(results->capacity, 4);
    EXPECT_EQ(results->partA, 5);
    EXPECT_EQ(results->partB, -1);
    MpVector3D point;
    // Contact 1 can still be read with a count of 0, because the index is checked against the
    // capacity.
    info.GetContactPoint(&point, 1);
    EXPECT_EQ(point.y, 2.0f);
}

// A full reset of an owning record keeps its array (zeroed); a record
// without one forgets the contacts a query lent it.
TEST(ClContactInfoTest, FullResetKeepsAnOwnedArrayAndForgetsALentOne) {
    ObPosition a;
    ClContactInfo owning(2);
    // Kept to show that the full reset clears this same array and does not allocate another.
    ClContact* array = owning.GetContact(0);
    ASSERT_NE(array, nullptr);
    owning.SetObjects(&a, &a);
    owning.SetResultFlags(0x7);
    owning.GetResults()->count = 2;
    // The value comes first, then the index: surface 9 goes to contact 1.
    owning.SetSurfaceId(9, 1);
    owning.Reset(false);
    EXPECT_EQ(owning.objectA, nullptr);
    EXPECT_EQ(owning.objectB, nullptr);
    EXPECT_EQ(owning.GetResults()->resultFlags, 0u);
    EXPECT_EQ(owning.GetNumContacts(), 0);
    EXPECT_EQ(owning.GetResults()->capacity, 2);
    EXPECT_EQ(owning.GetContact(0), array);
    EXPECT_EQ(owning.GetSurfaceId(1), 0u);
    EXPECT_EQ(owning.GetResults()->owner, &owning);

    // What a query does with a record without an array: it lends its own
    // 16 contacts through the results for the time of the query.
    ClContact scratch[16] = {};
    scratch[15].distance = 2.5f;
    ClContactInfo bare;
    EXPECT_EQ(bare.GetContact(0), nullptr);
    EXPECT_EQ(bare.GetResults()->owner, &bare);
    ClContactResults* results = bare.GetResults();
    results->contacts = scratch;
    results->capacity = 16;
    results->count = 16;
    EXPECT_EQ(bare.GetNumContacts(), 16);
    EXPECT_EQ(bare.GetContact(15), &scratch[15]);
    EXPECT_EQ(bare.GetRayDistance(15), 2.5f);
    EXPECT_EQ(bare.GetContact(16), nullptr);
    // The lender's array may be gone once its query ends, so the reset has to drop the pointer and
    // the capacity together; either one left behind would let GetContact reach into it.
    bare.Reset(false);
    EXPECT_EQ(results->contacts, nullptr);
    EXPECT_EQ(results->capacity, 0);
    EXPECT_EQ(bare.GetContact(0), nullptr);
    EXPECT_EQ(scratch[15].distance, 2.5f); // not the record's to clear
}

// The capacity is 8 bits: larger requests are clamped, never wrapped.
TEST(ClContactInfoTest, CapacityIsClampedTo255) {
    // Cut to 8 bits, 256 and 4096 would become 0 and 300 would become 44, leaving far fewer
    // contacts than asked for.
    struct Case {
        uint32_t asked;
        uint8_t capacity;
    } const cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 255}, {300, 255}, {4096, 255}};
    for (const Case& c : cases) {
        ClContactInfo info(c.asked);
        EXPECT_EQ(info.GetResults()->capacity, c.capacity) << c.asked;
        // A request for 0 allocates nothing, so there is no array to own.
        EXPECT_EQ(info.ownsContacts, c.capacity != 0 ? 1 : 0) << c.asked;
        // The capacity itself is the first index past the end.
        EXPECT_EQ(info.GetContact(c.capacity), nullptr) << c.asked;
        if (c.capacity != 0) {
            // The last record is inside the array (ASan checks the write).
            info.SetTexCoordV(0.5f, c.capacity - 1);
            EXPECT_EQ(info.GetTexCoordV(c.capacity - 1), 0.5f) << c.asked;
        }
    }
}

// Indexes outside the array name no contact; one inside it but beyond the
// count reads what an earlier test left.
TEST(ClContactInfoTest, AccessorsOutsideTheArrayReadAndWriteNothing) {
    ClContactInfo info(2);
    ClContact* first = info.GetContact(0);
    ClContact* second = info.GetContact(1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(second, first + 1);
    second->normal = MpVector3D(0, 0, 1);
    second->depth = 0.25f;
    second->texU = 0.75f;
    info.GetResults()->count = 1;
    EXPECT_EQ(info.GetNormalPtr(1), &second->normal);
    EXPECT_EQ(info.GetDepth(1), 0.25f);
    EXPECT_EQ(info.GetTexCoordU(1), 0.75f);

    // Just below the array, just past its end, and far off.
    for (int32_t i : {-1, 2, 1000}) {
        EXPECT_EQ(info.GetContact(i), nullptr) << i;
        EXPECT_EQ(info.GetNormalPtr(i), nullptr) << i;
        EXPECT_EQ(info.GetDepth(i), 0.0f) << i;
        EXPECT_EQ(info.GetRayDistance(i), 0.0f) << i;
        EXPECT_EQ(info.GetSurfaceId(i), 0u) << i;
        EXPECT_EQ(info.GetTexCoordU(i), 0.0f) << i;
        EXPECT_EQ(info.GetTexCoordV(i), 0.0f) << i;
        // The 7s show that neither getter touches its output for a bad index.
        MpVector3D out(7, 7, 7);
        info.GetContactPoint(&out, i);
        info.GetNormal(&out, i);
        EXPECT_EQ(out.x, 7.0f) << i;
        info.SetSurfaceId(3, i);
        info.SetTexCoordU(3, i);
        info.SetTexCoordV(3, i);
    }
    // If a bad index were moved to the nearest contact and not refused, the 3s would show here:
    // index 2 would land in second's surface id, index -1 in first's texV.
    EXPECT_EQ(second->surfaceId, 0u);
    EXPECT_EQ(first->texV, 0.0f);
}

TEST(ClContactInfoTest, DestroyingARecordReleasesItsScriptHandle) {
    // Handles may already exist from elsewhere, so the count is compared with its starting value
    // and not with 0.
    uint32_t before = R0HandleCount();
    // One record without an array and one with, since both must give up their handle.
    for (uint32_t capacity : {0u, 3u}) {
        auto* info = new ClContactInfo(capacity);
        uint32_t handle = R0HandleCreateContact(info);
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(R0HandleResolveContact(handle), info);
        delete info;
        // The old handle gives null after the delete, so a script that kept it does not get a
        // pointer to the destroyed record.
        EXPECT_EQ(R0HandleResolveContact(handle), nullptr);
    }
    EXPECT_EQ(R0HandleCount(), before);
}

} // namespace
