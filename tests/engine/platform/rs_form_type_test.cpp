/*
 * Checks the table of form types, its lookup through a manager's registered tables, and the
 * mapping from a resource id to a form type. A manager searches the table registered last first
 * and falls back to earlier ones, so an application can override single engine types. Codes are
 * mostly compared as 32-bit numbers with the first letter in the top byte.
 */
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const char* const kTypes[] = {"DtFm", "TbFm", "DaFm", "LvFm", "LiFm", "IdFm", "ObFm", "InFm",
                              "GrFm", "PhFm", "IfFm", "SnFm", "SsFm", "ScFm", "MlFm", "PtFm",
                              "StFm", "TxFm", "MtFm", "TrFm", "MkFm", "FtFm"};

TEST(RsFormType, EngineTableIsSortedAndFindsEveryType) {
    const RsFormTypeInfo* rows = RsFormTypeGetTable();
    ASSERT_EQ(RsFormTypeGetCount(), 22u);
    EXPECT_TRUE(
        std::is_sorted(rows, rows + 22, [](const RsFormTypeInfo& a, const RsFormTypeInfo& b) {
            // Compares the codes as numbers. The engine table is registered with false as its last
            // argument, so it must already be in this order.
            return a.formType < b.formType;
        }));
    RsManager manager;
    manager.RegisterFormTypes(RsFormTypeGetTable(), RsFormTypeGetCount(), false);
    for (const char* type : kTypes) {
        // Put together by hand, so the lookup is checked without relying on RsFourCC. The casts to
        // uint8_t keep a signed char from spreading its sign over the upper bytes.
        const uint32_t code = (uint32_t(uint8_t(type[0])) << 24) |
                              (uint32_t(uint8_t(type[1])) << 16) |
                              (uint32_t(uint8_t(type[2])) << 8) | uint8_t(type[3]);
        // Cleared for every type, so a row left from the previous one cannot pass.
        const RsFormTypeInfo* row = nullptr;
        EXPECT_EQ(manager.FindFormType(code, &row), 0) << type;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->formType, code);
    }
    // An unknown type is an error code; the row pointer may be null when only the result matters.
    EXPECT_EQ(manager.FindFormType(RsFourCC("QqFm"), nullptr), -5);
    EXPECT_EQ(RsFourCC("DtFm"), 0x4474466Du);
}

TEST(RsFormType, VersionsAndFlags) {
    EXPECT_EQ(RsFormTypeGetVersion(RsFourCC("DaFm")), 0x10000100u);
    EXPECT_EQ(RsFormTypeGetVersion(RsFourCC("PtFm")), 0x10000A00u);
    EXPECT_EQ(RsFormTypeGetVersion(RsFourCC("LvFm")), 0x10000200u);
    EXPECT_EQ(RsFormTypeGetVersion(RsFourCC("LiFm")), 0x10000000u);
    // 0 stands for an unknown type, which even the lowest version tested above, 0x10000000, cannot
    // be confused with.
    EXPECT_EQ(RsFormTypeGetVersion(RsFourCC("QqFm")), 0u);
    const RsFormTypeInfo* row = nullptr;
    ASSERT_EQ(RsFormTypeFind(RsFormTypeGetTable(), 22, RsFourCC("ScFm"), &row), 0);
    EXPECT_EQ(row->flags, RS_FORM_RAW);
    EXPECT_EQ(row->handler, nullptr);
}

// A reversed copy of the engine table is registered with true, which has it sorted; every type
// must then be found. A null table or a count of 0 is ignored and leaves the earlier registration
// working.
TEST(RsFormType, UnsortedTableSortedAtRegistration) {
    std::vector<RsFormTypeInfo> rows(RsFormTypeGetTable(), RsFormTypeGetTable() + 22);
    std::reverse(rows.begin(), rows.end());
    RsManager manager;
    manager.RegisterFormTypes(rows.data(), uint32_t(rows.size()), true);
    for (const RsFormTypeInfo& row : rows)
        EXPECT_EQ(manager.FindFormType(row.formType, nullptr), 0);
    manager.RegisterFormTypes(nullptr, 5, true); // nothing happens
    manager.RegisterFormTypes(rows.data(), 0, true);
    EXPECT_EQ(manager.FindFormType(RsFourCC("ObFm"), nullptr), 0);
}

TEST(RsFormType, LaterTableWinsAndAFifthReplacesTheFourth) {
    RsManager manager;
    manager.RegisterFormTypes(RsFormTypeGetTable(), 22, false);
    RsFormTypeInfo application[] = {{RsFourCC("ObFm"), 7, 3, RS_FORM_RAW, nullptr},
                                    {RsFourCC("ZzFm"), 1, 0, RS_FORM_ELEMENTS, nullptr}};
    manager.RegisterFormTypes(application, 2, true);
    const RsFormTypeInfo* row = nullptr;
    ASSERT_EQ(manager.FindFormType(RsFourCC("ObFm"), &row), 0);
    // The row returned lies in the caller's own array and is no copy, so a table has to outlive
    // the manager that it is registered with.
    EXPECT_EQ(row, &application[0]);
    EXPECT_EQ(row->majorVersion, 7);
    ASSERT_EQ(manager.FindFormType(RsFourCC("DtFm"), &row), 0); // falls through to the engine
    EXPECT_EQ(row->majorVersion, 1);

    RsFormTypeInfo a[] = {{RsFourCC("AaFm"), 1, 0, 0, nullptr}};
    RsFormTypeInfo b[] = {{RsFourCC("BbFm"), 1, 0, 0, nullptr}};
    RsFormTypeInfo c[] = {{RsFourCC("CcFm"), 1, 0, 0, nullptr}};
    manager.RegisterFormTypes(a, 1, false);
    manager.RegisterFormTypes(b, 1, false);
    // The fifth table: engine, application, a and b fill the four places, and the last one is
    // overwritten while the others stay.
    manager.RegisterFormTypes(c, 1, false); // replaces b
    EXPECT_EQ(manager.FindFormType(RsFourCC("AaFm"), nullptr), 0);
    EXPECT_EQ(manager.FindFormType(RsFourCC("BbFm"), nullptr), -5);
    EXPECT_EQ(manager.FindFormType(RsFourCC("CcFm"), nullptr), 0);
}

// In these cases bits 20 to 25 pick the type and the class bits above them do not matter:
// 0x40100000 and 0x00B00000 both give "ObFm". Where those bits name no type, the id is "PtFm" if
// bits 16 to 19 are 1, as in 0x02010005, and "XXFm" if not, as in 0x02000005 or 0xFFFFFFFF.
TEST(RsFormType, ResourceIdTypeCodes) {
    struct Case {
        uint32_t id;
        const char* type;
    } cases[] = {
        {0x40100000u, "ObFm"}, {0x00B00000u, "ObFm"}, {0x00C00000u, "ObFm"}, {0x00D00000u, "InFm"},
        {0x01800000u, "InFm"}, {0x01900000u, "DtFm"}, {0x01A00000u, "SnFm"}, {0x01B00000u, "SsFm"},
        {0x01C00000u, "TbFm"}, {0x01D00000u, "TrFm"}, {0x01E00000u, "MkFm"}, {0x01F00000u, "IfFm"},
        {0x02300000u, "FtFm"}, {0x02400000u, "ScFm"}, {0x02500000u, "PhFm"}, {0x02600000u, "GrFm"},
        {0x40010000u, "PtFm"}, {0x40000000u, "XXFm"}, {0x02010005u, "PtFm"}, {0x02000005u, "XXFm"},
        {0x07F10000u, "PtFm"}, {0xFFFFFFFFu, "XXFm"},
    };
    for (const Case& c : cases) {
        const uint32_t expected = (uint32_t(uint8_t(c.type[0])) << 24) |
                                  (uint32_t(uint8_t(c.type[1])) << 16) |
                                  (uint32_t(uint8_t(c.type[2])) << 8) | uint8_t(c.type[3]);
        EXPECT_EQ(RsFormTypeGetResourceType(c.id), expected) << std::hex << c.id;
    }
}

} // namespace
