// Shared set-up of the content manager tests: a sandbox whose common data
// holds the content data "ManagedContent" and whose program folder holds the
// content archives, a resource manager with the game's form types, and a
// content manager.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "learning/cm_content_manager.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/string_text.h"
#include "tools/content/content_archive_writer.h"
#include "tools/content/flat_record_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t kContentLoc = 0x40000002; // common data

inline UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// A record of the writer read into a data record, as a file would be.
inline bool LoadFlat(const FlatContainer& flat, UtData* out) {
    std::vector<uint8_t> bytes = flat.Record();
    if (RsDictResConvert(bytes.data(), uint32_t(bytes.size()), nullptr) != 0)
        return false;
    UtDict root;
    if (RsDictResLoad(bytes.data(), uint32_t(bytes.size()), &root) != 0)
        return false;
    out->GetRootContainer().Swap(root);
    UtDataRelinkParents(out->GetRootContainer());
    return true;
}

// A content item with attribute rows {id, name, link} and optionally one
// picture.
struct Attribute {
    uint32_t id;
    const char* name;
    uint32_t link;
};
inline FlatContainer Item(uint32_t id, const std::string& text,
                          const std::vector<Attribute>& attributes = {}, bool picture = false) {
    FlatContainer record = ContentItemRecord(id, text);
    FlatContainer table;
    for (uint32_t r = 0; r < attributes.size(); ++r)
        table.Cell(r, "AttributeID", FlatValue::U32(attributes[r].id))
            .Cell(r, "Attribute", FlatValue::U32(FlatKey(attributes[r].name)))
            .Cell(r, "LinkedCIID", FlatValue::U32(attributes[r].link));
    FlatContainer& fields = record.Child("tsContentItem");
    if (!attributes.empty())
        fields.Cell(0, "tsCIAttribute", table);
    if (picture) {
        FlatContainer images;
        images.Cell(0, "File", FlatValue::Text("apple.png"));
        fields.Cell(0, "tsImage", images);
    }
    return record;
}

class ContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        RsResourceManager::Reset();
        // A copy: the manager sorts the rows it is handed.
        std::memcpy(rows, R0AppServiceDefaults().LevelFormTypeTable, sizeof rows);
        levels[0] =
            LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, rows, R0_LEVEL_FORM_TYPE_COUNT};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
    }
    void TearDown() override {
        manager.Shutdown();
        RsResourceManager::Reset();
    }

    std::string Content(const std::string& relative = std::string()) {
        return box.Tree().At("common/ManagedContent" + (relative.empty() ? "" : "/" + relative));
    }
    // The content data with "Content"/"Lists".
    void MakeContent() { ASSERT_TRUE(FlatMakeFolder(Content("Content/Lists"))); }
    void SaveArchive(const ContentArchive& archive, const std::string& name = "CMResource.qvr") {
        ASSERT_TRUE(archive.Save(box.App() + "/" + name));
    }
    int32_t Initialize(bool openOnly = false) {
        return manager.Initialize(kContentLoc, nullptr, UtString("ManagedContent"), openOnly);
    }
    // The text of row 0 "Text" of a resolved item, or "" when none.
    static std::string TextOf(UtData* data, UtDict* container = nullptr, int32_t row = 0) {
        if (data == nullptr || data->GetValueType(container, Key("Text")) != UT_TYPE_STRING)
            return "";
        const UtString* text = UtDataGetStringPtr(data, container, Key("Text"), row);
        return text != nullptr ? StringText(*text) : "";
    }

    LocationSandbox box;
    RsFormTypeInfo rows[R0_LEVEL_FORM_TYPE_COUNT];
    LevelTableEntry levels[1];
    ContentManager manager;
};
