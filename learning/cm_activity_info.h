// The activity-info record of one activity of a lesson: its content format,
// game and prompt types, name, answer counts and typed parameters, read from
// a row of the lessons data.
#pragma once

#include "engine/util/ut_key.h"
#include "engine/util/ut_list.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <cstdint>

class TrReplyProperties;
class UtData;
class UtDict;

// The five counts of a multiple-choice activity. Defaults and raising rules:
// minimum correct 1, minimum distracters 0, preferred correct at least the
// minimum correct, minimum total at least minimum correct + minimum
// distracters, preferred total at least preferred correct + minimum
// distracters (unsigned; a sum that would pass 0xFFFFFFFF counts as it).
struct CMAnswerCounts {
    uint32_t minCorrect = 1;
    uint32_t minDistractors = 0;
    uint32_t preferredCorrect = 1;
    uint32_t minTotal = 1;
    uint32_t preferredTotal = 1;

    // Reads "MinCorrectAns", "MinDistractors", "PreferredCorrectAns",
    // "MinTotalAns" and "PreferredTotalAns" of the row (a trace notes each
    // default taken).
    void Load(UtData* data, UtDict* container, uint32_t row);
};

// One typed parameter: name ("Parameter"), value, and the content type (key
// id of "CI" or "CI List" for content-item values, else 0).
class CMParam {
  public:
    CMParam() : m_contentType(0) {}
    CMParam(UtData* data, UtDict* container, uint32_t row);
    CMParam(const CMParam& other) = default;
    CMParam& operator=(const CMParam& other) = default;

    // By the first character of "ValueType": 'C' "ValueCIList" (list id,
    // "CI List") or else "ValueCI" (item id, "CI"), false without either;
    // 'D' "ValueDecimal" (FLOAT); 'N' "ValueNumber" as SLONG (an unsigned
    // value taken as it); 'S' "ValueString"; another character false. A
    // missing value of the named kind leaves the value empty (true).
    bool Load(UtData* data, UtDict* container, uint32_t row);

    const UtString& GetName() const { return m_name; }
    const UtVariant& GetValue() const { return m_value; }
    UtKeyId GetContentType() const { return m_contentType; }

  private:
    UtString m_name;
    UtVariant m_value;
    UtKeyId m_contentType;
};

class CMActivityInfo {
  public:
    CMActivityInfo();
    // Copies every field; the activity name through the source's
    // GetDisplayName, the answer counts only for "MCContent".
    CMActivityInfo(const CMActivityInfo& other);
    CMActivityInfo& operator=(const CMActivityInfo& other);
    ~CMActivityInfo();

    // Clears, then reads the row: "TwoPlayer", "LaunchData", "Platform"
    // (default "Any"), "ContentFormat", "GameType", "PromptType",
    // "ActivityName", row 0 "ContentItemID" of "tsActivityName" (default -1),
    // the answer counts for "MCContent", one parameter per row of
    // "tsActivityInfo".
    void Load(UtData* data, UtDict* container, uint32_t row);
    void Clear();
    // The activity name, or when it is empty the "Text" of the name item.
    void GetDisplayName(UtString* out) const;
    // Row 0 of data: "Text" = the name and "ContentItemID" = 0x800003E8, or
    // without a name the name item resolved.
    void WriteNameRecord(UtData* data) const;
    // Every parameter's value under its name, in list order.
    void GetParams(TrReplyProperties* out) const;

    bool IsTwoPlayer() const { return m_twoPlayer; }
    const UtString& GetLaunchData() const { return m_launchData; }
    UtKeyId GetPlatform() const { return m_platform; }
    UtKeyId GetContentFormat() const { return m_contentFormat; }
    UtKeyId GetGameType() const { return m_gameType; }
    UtKeyId GetPromptType() const { return m_promptType; }
    const UtString& GetActivityName() const { return m_activityName; }
    int32_t GetNameItem() const { return m_nameItem; }
    const CMAnswerCounts* GetAnswerCounts() const { return m_answerCounts; }
    const UtList<CMParam*>& GetParamList() const { return m_params; }

  private:
    void CopyFrom(const CMActivityInfo& other);

    bool m_twoPlayer;
    UtStrFixed<256> m_launchData;
    UtKeyId m_platform;
    UtKeyId m_contentFormat;
    UtKeyId m_gameType;
    UtKeyId m_promptType;
    UtStrFixed<256> m_activityName;
    int32_t m_nameItem;
    CMAnswerCounts* m_answerCounts;
    UtList<CMParam*> m_params;
};

// Empties out, then writes each parameter of a parameter table (one
// CMParam per row) into out's row 0 under the key id of its name: the
// parameters as one record whose fields are read by name. Rows without a
// name or a value are left out; a name met again replaces the earlier value
// of the same type.
void UtDataFromParamTable(UtData* out, UtData* paramTable);
