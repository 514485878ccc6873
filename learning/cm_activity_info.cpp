// Activity-info records, their parameters and answer counts.
#include "learning/cm_activity_info.h"

#include "learning/cm_local.h"
#include "learning/tr_reply_properties.h"

#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"

namespace {

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// The sum, or 0xFFFFFFFF when it would pass it.
uint32_t SaturatedSum(uint32_t a, uint32_t b) {
    // Comparing a with the room left above b avoids the wrap itself: a = 0xFFFFFFFF and b = 1
    // compares against 0xFFFFFFFE and saturates, while 5 and 3 give 8.
    return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

// The count of the row, or fallback (traced) when it is missing.
uint32_t Count(UtData* data, UtDict* container, uint32_t row, const char* name, uint32_t fallback) {
    uint32_t value;
    if (CMReadU32(data, container, Key(name), int32_t(row), &value))
        return value;
    UtDebugPrint("CMAnswerCounts - %s missing; taking %u\n", name, fallback);
    return fallback;
}

UtKeyId KeyOf(UtData* data, UtDict* container, uint32_t row, const char* name, UtKeyId fallback) {
    UtKeyId key;
    // The column may hold a key or a plain number; a number is taken as the key id unchanged. The
    // fallback applies only when both reads fail.
    if (CMReadKey(data, container, Key(name), int32_t(row), &key))
        return key;
    uint32_t stored;
    return CMReadU32(data, container, Key(name), int32_t(row), &stored) ? stored : fallback;
}

} // namespace

// --- CMAnswerCounts ---------------------------------------------------------

void CMAnswerCounts::Load(UtData* data, UtDict* container, uint32_t row) {
    // The order matters, since each default and lower bound is built from counts already settled.
    // With stored values 2, 3, 1, 4 and no preferred total, the preferred correct count rises from
    // 1 to 2, the minimum total from 4 to 2 + 3 = 5, and the preferred total defaults to 2 + 3 =
    // 5.
    minCorrect = Count(data, container, row, "MinCorrectAns", 1);
    minDistractors = Count(data, container, row, "MinDistractors", 0);
    preferredCorrect = Count(data, container, row, "PreferredCorrectAns", minCorrect);
    if (preferredCorrect < minCorrect)
        preferredCorrect = minCorrect;
    const uint32_t leastTotal = SaturatedSum(minCorrect, minDistractors);
    minTotal = Count(data, container, row, "MinTotalAns", leastTotal);
    if (minTotal < leastTotal)
        minTotal = leastTotal;
    const uint32_t leastPreferred = SaturatedSum(preferredCorrect, minDistractors);
    preferredTotal = Count(data, container, row, "PreferredTotalAns", leastPreferred);
    if (preferredTotal < leastPreferred)
        preferredTotal = leastPreferred;
}

// --- CMParam ------------------------------------------------------------------

CMParam::CMParam(UtData* data, UtDict* container, uint32_t row) : m_contentType(0) {
    // The result is dropped, so a row that Load refuses still makes a usable parameter with an
    // empty value and content type 0.
    Load(data, container, row);
}

bool CMParam::Load(UtData* data, UtDict* container, uint32_t row) {
    const int32_t at = int32_t(row);
    // Everything is reset before the first return, so a reused object keeps nothing of its
    // previous row. The name is read before the value kind is judged and may therefore be set even
    // when false is returned.
    m_name = UtString();
    m_value.Clear();
    m_contentType = 0;
    if (data == nullptr)
        return false;
    if (const UtString* name = data->GetValueType(container, Key("Parameter")) == UT_TYPE_STRING
                                   ? UtDataGetStringPtr(data, container, Key("Parameter"), at)
                                   : nullptr)
        m_name = *name;
    char first = 0;
    if (data->GetValueType(container, Key("ValueType")) == UT_TYPE_STRING) {
        const UtString* type = UtDataGetStringPtr(data, container, Key("ValueType"), at);
        if (type != nullptr && UtStrGetLength(type->Buffer()) != 0) {
            // The encoding is changed on a copy, because converting the stored string would alter
            // the lessons data. Only the first character counts, and case matters: "CI" and "CI
            // List" both give 'C', and an empty or absent type leaves 0, which the switch refuses.
            UtString copy(*type);
            UtStrSetEncoding(copy.Buffer(), R0_TEXT_ANSI);
            first = UtStrGetChars(copy.Buffer())[0];
        }
    }
    // The value column of the named kind: its type decides.
    auto typeOf = [&](const char* column) { return data->GetValueType(container, Key(column)); };
    bool present = true;
    switch (first) {
    case 'C': {
        uint32_t id;
        // The list column wins when both are filled. Both kinds are stored as the same unsigned
        // type, so only m_contentType tells a list id from an item id.
        if (typeOf("ValueCIList") == UT_TYPE_ULONG &&
            CMReadU32(data, container, Key("ValueCIList"), at, &id)) {
            m_value.SetU32(id);
            m_contentType = Key("CI List");
        } else if (typeOf("ValueCI") == UT_TYPE_ULONG &&
                   CMReadU32(data, container, Key("ValueCI"), at, &id)) {
            m_value.SetU32(id);
            m_contentType = Key("CI");
        } else {
            UtDebugPrint("CMParam::Load - unsupported parameter type\n");
            return false;
        }
        return true;
    }
    case 'D': {
        const float* value = typeOf("ValueDecimal") == UT_TYPE_FLOAT
                                 ? UtDataGetF32Ptr(data, container, Key("ValueDecimal"), at)
                                 : nullptr;
        if ((present = value != nullptr))
            m_value.SetF32(*value);
        break;
    }
    case 'N': {
        int32_t value;
        const uint32_t type = typeOf("ValueNumber");
        if ((present = (type == UT_TYPE_SLONG || type == UT_TYPE_ULONG) &&
                       CMReadS32(data, container, Key("ValueNumber"), at, &value)))
            m_value.SetS32(value);
        break;
    }
    case 'S': {
        const UtString* value = typeOf("ValueString") == UT_TYPE_STRING
                                    ? UtDataGetStringPtr(data, container, Key("ValueString"), at)
                                    : nullptr;
        if ((present = value != nullptr))
            m_value.SetString(*value);
        break;
    }
    default:
        UtDebugPrint("CMParam::Load - unsupported parameter type\n");
        return false;
    }
    // A missing decimal, number or string is only traced and still returns true; callers that need
    // a value must test for UT_TYPE_NONE, as UtDataFromParamTable does.
    if (!present)
        UtDebugPrint("CMParam::Load - type mismatch of the value in row %u\n", row);
    return true;
}

// --- CMActivityInfo -----------------------------------------------------------

CMActivityInfo::CMActivityInfo()
    : m_twoPlayer(false), m_platform(Key("Any")), m_contentFormat(0), m_gameType(0),
      m_promptType(0), m_nameItem(-1), m_answerCounts(nullptr) {}

// Running the default constructor first makes m_answerCounts null. CopyFrom sets it only when
// there are counts to copy, and the destructor deletes whatever it holds.
CMActivityInfo::CMActivityInfo(const CMActivityInfo& other) : CMActivityInfo() {
    CopyFrom(other);
}

CMActivityInfo& CMActivityInfo::operator=(const CMActivityInfo& other) {
    // Without this test, assigning a record to itself would delete the parameters it is about to
    // copy. Clear must run first because CopyFrom appends to the list and overwrites the counts
    // pointer without freeing it.
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CMActivityInfo::~CMActivityInfo() {
    Clear();
}

void CMActivityInfo::CopyFrom(const CMActivityInfo& other) {
    m_twoPlayer = other.m_twoPlayer;
    m_launchData = other.m_launchData;
    m_platform = other.m_platform;
    m_contentFormat = other.m_contentFormat;
    m_gameType = other.m_gameType;
    m_promptType = other.m_promptType;
    // The copy stores the resolved name as its own text, so a source named only through its name
    // item yields a copy that WriteNameRecord treats as having a typed name.
    UtString name;
    other.GetDisplayName(&name);
    m_activityName = name;
    m_nameItem = other.m_nameItem;
    if (m_contentFormat == Key("MCContent") && other.m_answerCounts != nullptr)
        m_answerCounts = new CMAnswerCounts(*other.m_answerCounts);
    // The counts and parameters are duplicated rather than shared, since each record deletes its
    // own.
    for (CMParam* param : other.m_params)
        m_params.Append(new CMParam(*param));
}

void CMActivityInfo::Clear() {
    // Frees only what the record owns; the plain fields keep their values until Load or CopyFrom
    // overwrites them.
    delete m_answerCounts;
    m_answerCounts = nullptr;
    while (m_params.GetCount() != 0) {
        // The pointer is taken out of the list before it is deleted, and begin() is read afresh
        // each round, so no iterator outlives a removal.
        CMParam* first = *m_params.begin();
        m_params.Remove(first);
        delete first;
    }
}

void CMActivityInfo::Load(UtData* data, UtDict* container, uint32_t row) {
    Clear();
    const int32_t at = int32_t(row);
    uint32_t twoPlayer = 0;
    // An absent column means single player; any stored value other than 0 means two players.
    m_twoPlayer = CMReadU32(data, container, Key("TwoPlayer"), at, &twoPlayer) && twoPlayer != 0;
    auto text = [&](const char* name) {
        const UtString* value =
            data != nullptr && data->GetValueType(container, Key(name)) == UT_TYPE_STRING
                ? UtDataGetStringPtr(data, container, Key(name), at)
                : nullptr;
        return value != nullptr ? *value : UtString();
    };
    m_launchData = text("LaunchData");
    m_platform = KeyOf(data, container, row, "Platform", Key("Any"));
    m_contentFormat = KeyOf(data, container, row, "ContentFormat", 0);
    m_gameType = KeyOf(data, container, row, "GameType", 0);
    m_promptType = KeyOf(data, container, row, "PromptType", 0);
    m_activityName = text("ActivityName");
    // Set before the early return and the table lookup, so a row without a name table ends with
    // -1, which GetDisplayName takes as no name item.
    m_nameItem = -1;
    if (data == nullptr)
        return;
    if (UtData* name = UtDataGetDataPtr(data, container, Key("tsActivityName"), at))
        CMReadS32(name, nullptr, Key("ContentItemID"), 0, &m_nameItem);
    // Depends on m_contentFormat read above. For other formats the pointer stays null from Clear,
    // so users of GetAnswerCounts must expect null.
    if (m_contentFormat == Key("MCContent")) {
        m_answerCounts = new CMAnswerCounts;
        m_answerCounts->Load(data, container, row);
    }
    if (UtData* params = UtDataGetDataPtr(data, container, Key("tsActivityInfo"), at)) {
        const uint16_t count = uint16_t(params->GetRowCount(nullptr));
        // Rows that CMParam refuses are appended too, which keeps list positions equal to table
        // row numbers.
        for (uint32_t r = 0; r < count; ++r)
            m_params.Append(new CMParam(params, nullptr, r));
    }
}

void CMActivityInfo::GetDisplayName(UtString* out) const {
    if (out == nullptr)
        return;
    *out = m_activityName;
    // The stored text wins over the name item. When the item cannot be resolved or has no string
    // "Text", out keeps the empty name assigned above.
    if (UtStrGetLength(m_activityName.Buffer()) != 0 || m_nameItem == -1)
        return;
    UtData scratch;
    if (ResolveContentItem(m_nameItem, &scratch, nullptr, 0, false) &&
        scratch.GetValueType(nullptr, Key("Text")) == UT_TYPE_STRING)
        if (const UtString* text = UtDataGetStringPtr(&scratch, nullptr, Key("Text"), 0))
            *out = *text;
}

void CMActivityInfo::WriteNameRecord(UtData* data) const {
    if (data == nullptr)
        return;
    UtData fresh;
    // Swapping root containers leaves data empty, and its former contents go away with fresh when
    // the method returns.
    data->GetRootContainer().Swap(fresh.GetRootContainer());
    if (UtStrGetLength(m_activityName.Buffer()) != 0) {
        const uint32_t nameItem = uint32_t(CM_NAME_RECORD_ITEM);
        UtDataSetString(data, nullptr, Key("Text"), &m_activityName, 0);
        UtDataSetU32(data, nullptr, Key("ContentItemID"), &nameItem, 0);
    } else {
        // The result is not passed on, so a caller cannot learn from this method whether the name
        // item was resolved.
        ResolveContentItem(m_nameItem, data, nullptr, 0, false);
    }
}

void CMActivityInfo::GetParams(TrReplyProperties* out) const {
    if (out == nullptr)
        return;
    // Nothing is filtered and out is not emptied first: parameters without a name or value are
    // handed over as well, unlike in UtDataFromParamTable.
    for (const CMParam* param : m_params)
        out->Set(param->GetName(), param->GetValue());
}

void UtDataFromParamTable(UtData* out, UtData* paramTable) {
    if (out == nullptr)
        return;
    // Emptied before paramTable is read, so the two must be different objects. A null table simply
    // leaves out empty.
    out->Clear();
    const uint32_t rows = paramTable != nullptr ? paramTable->GetRowCount(nullptr) : 0;
    // CMParam::Load turns the row into a signed index, so the loop stops before 0x80000000, where
    // it would become negative.
    for (uint32_t r = 0; r < rows && r < 0x80000000u; ++r) {
        CMParam param;
        // The UT_TYPE_NONE test is needed besides the result, because Load returns true for a row
        // whose value is missing. Only the value is written, so the difference between "CI" and
        // "CI List" is not carried over.
        if (!param.Load(paramTable, nullptr, r) || UtStrGetLength(param.GetName().Buffer()) == 0 ||
            param.GetValue().GetType() == UT_TYPE_NONE)
            continue;
        // A name met again with a value of another type keeps the first.
        out->SetValue(nullptr, UtDictKeyFromString(param.GetName()), param.GetValue(), 0);
    }
}
