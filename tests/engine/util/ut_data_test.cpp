/*
 * Exercises the record type through its root dictionary: the entries a fresh record holds, the
 * parent links rebuilt by copying, and assignment from a record stored inside the target. Values
 * are reached by key through the root container, and a child refers back to its container by
 * address.
 */
#include "engine/util/ut_data.h"

#include "engine/util/ut_table.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

TEST(UtData, DefaultRecordIsAStaticRootNamedRoot) {
    UtData data;
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    EXPECT_EQ(keys.table, UtDictKeyFromName("__table"));
    UtDict& root = data.GetRootContainer();
    // The count is taken before the bracket lookups below, since a bracket lookup inserts a
    // missing key and would hide an absent entry.
    EXPECT_EQ(root.GetCount(), 4u);
    EXPECT_EQ(root.GetType(keys.table), UT_TYPE_UTTABLE);
    EXPECT_EQ(root.GetType(keys.schema), UT_TYPE_UTDICT);
    EXPECT_EQ(StringText(root[keys.name].GetUtString()), "Root");
    EXPECT_EQ(root[keys.parent].GetVoidPtr(), nullptr);
    EXPECT_EQ(data.GetLocation(), 0u);
    EXPECT_EQ(StringText(data.GetPath()), "");
    EXPECT_FALSE(data.IsReadOnly());
    EXPECT_EQ(data.GetStatus(), 0);
}

TEST(UtData, CopiesAreDeepAndPointChildrenAtTheirRealParents) {
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    UtData source;
    UtDict& root = source.GetRootContainer();
    UtDict& child = root[UtDictKeyFromName("child")].GetUtDict();
    UtDataInitStaticContainer(&root, child, UtString("child"));
    UtDict& grandchild = child[UtDictKeyFromName("leaf")].GetUtDict();
    UtDataInitStaticContainer(&child, grandchild, UtString("leaf"));
    grandchild[7].SetU32(7);

    UtData copy(source);
    UtData assigned;
    assigned = source;
    for (UtData* d : {&copy, &assigned}) {
        UtDict& copyRoot = d->GetRootContainer();
        UtDict& copyChild = copyRoot[UtDictKeyFromName("child")].GetUtDict();
        UtDict& copyLeaf = copyChild[UtDictKeyFromName("leaf")].GetUtDict();
        EXPECT_EQ(copyChild[keys.parent].GetVoidPtr(), &copyRoot);
        EXPECT_EQ(copyLeaf[keys.parent].GetVoidPtr(), &copyChild);
        // Zeroing the leaf in both copies shows below that the source still holds its own 7.
        copyLeaf[7].GetU32() = 0;
    }
    EXPECT_EQ(grandchild[7].GetU32(), 7u);
    EXPECT_EQ(child[keys.parent].GetVoidPtr(), &root);
}

TEST(UtData, AssignmentFromARecordNestedInsideIt) {
    UtData outer;
    UtData& inner = outer.GetRootContainer()[5].GetUtData();
    inner.GetRootContainer()[6].SetU32(6);
    // The source lives in the target's entry 5, so releasing the old entries before copying would
    // destroy it.
    outer = inner;
    EXPECT_EQ(outer.GetRootContainer()[6].GetU32(), 6u);
    EXPECT_FALSE(outer.GetRootContainer().HasKey(5));
}
