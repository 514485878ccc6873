// The attachment of AI entities to characters.
#include "game/characters/ch_ai_entity.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_object_behaviours.h"
#include "tests/support/gs_standin_log.h"

#include "engine/scene/ob_base.h"
#include "engine/util/ut_variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GsAttachAITest : public ::testing::Test {
  protected:
    void SetUp() override { GsStandinLogStart(); }
    void TearDown() override { GsStandinLogStop(); }
    static const GsLoggedStandin* Call(const std::string& name) {
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == name)
                return &call;
        return nullptr;
    }
};

} // namespace

TEST_F(GsAttachAITest, ACharacterOfATypeWithAnAIRecordGetsARegisteredEntity) {
    ObBase character;
    character.typeKey = 0xC0FFEE;

    // A type without an AI record gets none.
    AttachAIEntity(&character, 0);
    ASSERT_NE(Call("GetAIRecordId"), nullptr);
    EXPECT_EQ(uint32_t(Call("GetAIRecordId")->argument), 0xC0FFEEu);
    EXPECT_FALSE(character.HasKey(GsAppKeys::dkAIEntity));
    EXPECT_EQ(Call("AIEntity::AIEntity"), nullptr);
    EXPECT_EQ(DetachAIEntity(&character), -5);

    // Starting the log again drops the first attempt's lookup, which would otherwise appear twice
    // in the exact order compared below.
    GsStandinLogStart();
    GsStandinSetAnswer("GetAIRecordId", 0x1234);
    AttachAIEntity(&character, 0);
    AIEntity* entity = AIEntityOf(&character);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetOwner(), &character);
    ASSERT_NE(Call("AIEntity::LoadRecord"), nullptr);
    EXPECT_EQ(Call("AIEntity::LoadRecord")->subject, entity);
    EXPECT_EQ(Call("AIEntity::LoadRecord")->argument, 0x1234);
    ASSERT_NE(Call("RegisterAIEntity"), nullptr);
    EXPECT_EQ(Call("RegisterAIEntity")->subject, entity);
    const std::vector<std::string> order = {"GetAIRecordId", "AIEntity::AIEntity",
                                            "AIEntity::LoadRecord", "AIEntity::SetOwner",
                                            "RegisterAIEntity"};
    EXPECT_EQ(GsStandinLogNames(), order);

    // Detached: the key goes and the entity is deleted, once.
    EXPECT_EQ(DetachAIEntity(&character), 0);
    EXPECT_FALSE(character.HasKey(GsAppKeys::dkAIEntity));
    ASSERT_NE(Call("AIEntity::~AIEntity"), nullptr);
    // The entity is deleted by now, so its pointer may be compared but not followed.
    EXPECT_EQ(Call("AIEntity::~AIEntity")->subject, entity);
    EXPECT_EQ(DetachAIEntity(&character), -5);
    EXPECT_EQ(DetachAIEntity(nullptr), -5);
    AttachAIEntity(nullptr, 0);
}
