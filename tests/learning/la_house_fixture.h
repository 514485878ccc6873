// The learning house's test fixture: lessons and content in the program
// folder, the record keeper with "Ann" signed in, the house on it as the
// current one, the game's services faked (the avatar's level, the current
// quest, the quest events) and every sound the house plays recorded.
#pragma once

#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_clock_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_position.h"
#include "engine/util/ut_variant.h"
#include "learning/la_launch.h"
#include "learning/la_learning_house.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"
#include "tests/learning/records_test_util.h"
#include "tools/content/learning_content_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace la_test {

struct GameFakes {
    int32_t avatarLevel = 6;
    bool quest = false;
    std::vector<uint32_t> sounds; // in the order played
    int questEvents = 0;
};
inline GameFakes& Fakes() {
    static GameFakes fakes;
    return fakes;
}

inline int32_t AvatarLevel() {
    return Fakes().avatarLevel;
}
inline bool HasQuest() {
    return Fakes().quest;
}
inline void QuestEvent(void*, uint32_t kind, uint32_t object, int32_t, int32_t) {
    if (kind == UtDictKeyFromName("LearningGame") && object == UtDictKeyFromName("Any"))
        ++Fakes().questEvents;
}
// The game's object items: an item with a plain object of the resource's
// type, placed and added to the interface.
inline UiItem* ObjectItem(UiInterface* ui, uint32_t resourceId, uint32_t, int32_t x, int32_t y,
                          int32_t priority) {
    if (ui == nullptr)
        return nullptr;
    auto* item = new UiItem(priority);
    item->SetObject(new ObPosition(resourceId, nullptr, nullptr, nullptr, nullptr));
    item->SetPosition(x, y);
    if (!ui->Add(item)) {
        delete item;
        return nullptr;
    }
    return item;
}
// No sound is made: the house's plays are only recorded.
inline int32_t RecordSound(uint32_t id, SnSound**) {
    Fakes().sounds.push_back(id);
    return -3008;
}
inline int32_t ReleaseSound(SnSound*) {
    return 0;
}
inline int32_t NoSettings(uint32_t, SnSoundSettings*) {
    return -3008;
}
inline void NoPosition(ObPosition*, MpVector3D* p) {
    *p = MpVector3D(0, 0, 0);
}
inline void NoOrientation(ObPosition*, MpVector3D* f, MpVector3D* u) {
    *f = MpVector3D(1, 0, 0);
    *u = MpVector3D(0, 0, 1);
}
inline uint32_t NoFrameTime() {
    return 0;
}
inline bool MixerOff() {
    return true;
}

// Skill 1:2:3:4 with one sublevel of multiple-choice questions.
inline LearningSkill Skill() {
    return LearningSkill{{1, 2, 3, 4}, {LearningLevel{1, 10, {LearningSubLevel{1, 101, 0, 1}}}}};
}

// `packs` packs of `lessons` lessons each (pack n numbered n), every lesson
// playing activity 7 of the platform.
inline bool WriteLessons(const std::string& app, uint32_t packs, uint32_t lessons,
                         const char* platform = "Director") {
    std::vector<LearningPack> rows;
    for (uint32_t p = 1; p <= packs; ++p) {
        LearningPacket packet;
        packet.description = "Kit " + std::to_string(p);
        for (uint32_t l = 1; l <= lessons; ++l) {
            LearningLesson lesson;
            lesson.name = "L" + std::to_string(l);
            lesson.displayName = "Lesson " + std::to_string(l);
            lesson.defaultActivity = 7;
            lesson.skills.push_back(LearningSkill{{1, 2, 3, 4}, {}});
            packet.lessons.push_back(lesson);
        }
        rows.push_back({p, {packet}, {{7, "Game", "MCContent", "Meadow", platform}}});
    }
    return LearningWriteManagedContent(app, {Skill()}) &&
           LearningWriteLessons(app, "Garden", 80, rows);
}

class HouseTest : public ::testing::Test {
  protected:
    void SetUpHouse(uint32_t packs, uint32_t lessons) {
        HostClockReset();
        HostDateTime start{2026, 12, 0, 16, 10, 0, 0, 0};
        ASSERT_EQ(HostClockSetStartDate(start), 0);
        Fakes() = GameFakes{};
        static const SnSoundManagerServices sounds = {RecordSound, ReleaseSound,  NoSettings,
                                                      NoPosition,  NoOrientation, NoFrameTime,
                                                      MixerOff};
        SnSoundManagerSetServices(&sounds);
        R0ApplicationServices services{};
        services.AvatarStatusGetLevel = AvatarLevel;
        services.QuestManagerHasCurrentQuest = HasQuest;
        services.QuestManagerNotifyEvent = QuestEvent;
        services.CreateObjectItem = ObjectItem;
        EngineSetApplicationServices(&services);
        LearnHouseProcessState() = LearnHouseProcessFlags{};
        ASSERT_TRUE(WriteContent(box.App(), packs, lessons));
        ASSERT_TRUE(keeper.Initialize(nullptr, true, false));
        ASSERT_NE(keeper.GetLessonManager(), nullptr);
        ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
        house = std::make_unique<LearningHouseActivity>(&keeper);
        LearnHouseSetCurrent(house.get());
    }
    void TearDown() override {
        house.reset();
        LearnHouseSetCurrent(nullptr);
        LearnHouseProcessState() = LearnHouseProcessFlags{};
        EngineSetApplicationServices(nullptr);
        SnSoundManagerSetServices(nullptr);
        R0SystemResetFrameThreshold();
        HostClockReset();
    }

    // The lessons and content the record keeper reads, written before it
    // starts.
    virtual bool WriteContent(const std::string& app, uint32_t packs, uint32_t lessons) {
        return WriteLessons(app, packs, lessons);
    }
    // A value of "Curriculum" (or of the product's own container), -1 when
    // absent.
    int64_t Saved(const char* key, const char* subPath = "Curriculum") {
        UtVariant out;
        if (!keeper.GetUserValue(Str(subPath), Str(key), out, -1, false))
            return -1;
        if (out.GetType() == UT_TYPE_ULONG)
            return out.GetU32Const();
        if (out.GetType() == UT_TYPE_SLONG)
            return out.GetS32Const();
        return -1;
    }
    void Save(const char* key, uint32_t value, const char* subPath = "Curriculum") {
        ASSERT_TRUE(keeper.SetUserValue(Str(subPath), Str(key), UtVariant(value), -1, false));
    }
    // The present a learning game books into the child's record.
    void BookPresent(int32_t value) {
        UtStrFixed<256> app;
        keeper.GetAppName(&app);
        ASSERT_TRUE(keeper.GetCurrentUser()->SetProductData(
            app, Str("Learning Activities:EarnedPresent"), UtDictKeyFromName("EarnedPresent"),
            UtVariant(value), -1));
    }
    // A tile's object with the keys a page gives it.
    ObPosition* Tile(uint32_t pack, uint32_t lesson, const char* platform,
                     const char* launchData = "Kit1/Game3") {
        auto* tile = new ObPosition;
        tiles.emplace_back(tile);
        (*tile)[dkRMLaunchPack] = UtVariant(pack);
        (*tile)[dkRMLaunchPacket] = UtVariant(uint32_t(1));
        (*tile)[dkRMLaunchLesson] = UtVariant(lesson);
        (*tile)[dkRMLaunchPlatform] = UtVariant(uint32_t(UtDictKeyFromName(platform)));
        (*tile)[dkRMActLaunchData] = UtVariant(UtString(launchData));
        (*tile)[dkRMPrevCompleted] = UtVariant(uint32_t(0));
        return tile;
    }
    bool Played(uint32_t sound) const {
        for (uint32_t s : Fakes().sounds)
            if (s == sound)
                return true;
        return false;
    }

    LocationSandbox box;
    TUTREC keeper;
    std::unique_ptr<LearningHouseActivity> house;
    std::vector<std::unique_ptr<ObPosition>> tiles;
};

} // namespace la_test
