// The lesson manager: loading the packs, the name rule, selecting and
// saving the child's position, the lesson texts.
#include "learning/lm_lesson_manager.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/lm_lesson.h"
#include "learning/qv_local.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"

namespace {

// Loads the product's lesson packs, keeps the selected position of pack, packet and lesson, and
// answers questions about it. Initialize must run first: it opens the data, builds the packs and
// ends with RestoreState, which selects the child's stored position or the start. After that the
// getters go from m_current to the pack, its current packet and that packet's lesson, and give 0,
// empty or null where a link is missing. Of the select methods only SelectLesson saves, so a
// change of pack or packet reaches the child's record with the next lesson selected.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// The order is that of the position array in RestoreState and the values array in SaveState; all
// three must change together.
const char* const kStateKeys[] = {"ProductPack", "LessonPacket", "Lesson"};

} // namespace

// No pack is current until SelectPack succeeds. Pack 1 is only where the search begins; Initialize
// replaces it with the first number found.
LessonManager::LessonManager(TUTREC* owner)
    : m_owner(owner), m_exactNames(true), m_initialized(false), m_current(-1), m_firstPack(1) {}

// Defined here because the header only forward-declares LMProductPack and UtData, and unique_ptr
// needs the complete types to delete them.
LessonManager::~LessonManager() = default;

UtDict* LessonManager::FindContainer(UtDict* parent, const UtString& name, bool dynamic,
                                     const UtString* suffix) {
    return CMFindContainer(m_data.get(), parent, name, dynamic, suffix, &m_exactNames);
}

int32_t LessonManager::Initialize(uint32_t locationId, const UtString* subPath,
                                  const UtString& name, uint32_t* masteryPercentage,
                                  UtString* appName) {
    if (m_initialized)
        return LM_ERR_FAILED;
    // Set before the load, so a failed attempt also uses up the single call.
    m_initialized = true;
    // 1. The lessons data, read-only.
    m_data.reset(new UtData);
    const int32_t loaded = m_data->Load(locationId, subPath, name, true);
    if (loaded < 0)
        return loaded;
    // 2. The product.
    uint32_t mastery = LM_DEFAULT_MASTERY_PERCENTAGE;
    // A missing product container or key is no error: the default percentage stays and appName is
    // left untouched.
    if (UtDict* file = FindContainer(nullptr, UtString("Product"), false, nullptr)) {
        if (UtDict* product = m_data->GetSubContainer(file, UtString("tsProduct"))) {
            if (const uint32_t* value =
                    UtDataGetU32Ptr(m_data.get(), product, K("MasteryPercentage"), 0))
                mastery = *value;
            const UtString* productName =
                UtDataGetStringPtr(m_data.get(), product, K("ProductName"), 0);
            if (productName != nullptr && appName != nullptr)
                *appName = *productName;
        }
    }
    // Filled in before the packs are searched, so the caller has the percentage even when no pack
    // is found.
    if (masteryPercentage != nullptr)
        *masteryPercentage = mastery;
    // 3. The first pack among the next 25 numbers.
    UtDict* first = nullptr;
    // Starting from 1 this tries 1 to 25. Changing m_firstPack inside the loop also moves the
    // bound, but the found container ends the loop first.
    for (uint32_t n = m_firstPack; n < m_firstPack + LM_FIRST_PACK_SEARCH && first == nullptr;
         ++n) {
        first = FindContainer(nullptr, UtString(n), true, nullptr);
        if (first != nullptr)
            m_firstPack = n;
    }
    if (first == nullptr) {
        UtDebugPrint("Could not find any product packs to load!");
        return LM_ERR_FAILED;
    }
    // 4. The consecutive packs from it.
    for (uint32_t n = m_firstPack; n != 0; ++n) {
        UtDict* container =
            n == m_firstPack ? first : FindContainer(nullptr, UtString(n), true, nullptr);
        if (container == nullptr)
            break;
        // The pack receives this manager while Initialize is still running, so the lessons data
        // must already be loaded here.
        m_packs.emplace_back(new LMProductPack(this, n, container));
    }
    // 5.
    if (!RestoreState()) {
        UtDebugPrint("Could not set lesson manager state!");
        return LM_ERR_FAILED;
    }
    return 0;
}

// The index stays valid because SelectPack takes it from m_packs, and packs are added only in
// Initialize and not removed.
LMProductPack* LessonManager::GetCurrentPack() const {
    return m_current >= 0 ? m_packs[size_t(m_current)].get() : nullptr;
}

// A read-only child is refused only when creating, so its stored position can still be restored. A
// child that is not null implies an owner, which is why callers use m_owner unchecked after a
// container was returned.
UtDict* LessonManager::StateContainer(bool create) const {
    QVUser* child = m_owner != nullptr ? m_owner->GetCurrentUser() : nullptr;
    if (child == nullptr || (create && child->IsReadOnly()))
        return nullptr;
    UtStrFixed<256> appName;
    m_owner->GetAppName(&appName);
    const UtString lessons("Lessons"), state("State");
    return child->ResolveProductPath(UtString(QV_CONTAINER_CURRICULUM), &lessons, &appName, &state,
                                     create);
}

bool LessonManager::RestoreState() {
    // Defaults for whatever is not stored: with pack 3 and packet 2 stored but no lesson, the
    // position becomes 3, 2, 1.
    uint32_t position[3] = {m_firstPack, 1, 1};
    bool stored = false;
    if (UtDict* state = StateContainer(false)) {
        QVUser* child = m_owner->GetCurrentUser();
        QVPoolScope pool;
        // Each only when the one before it is there.
        for (int i = 0; i < 3; ++i) {
            const uint32_t* value = UtDataGetU32Ptr(child->GetStore(), state, K(kStateKeys[i]), -1);
            if (value == nullptr)
                break;
            position[i] = *value;
            stored = true;
        }
    }
    // Works from the outside in, as each level is looked up in the one selected before it. It
    // calls the packet's own SelectLesson rather than the manager's, so restoring does not write
    // the position back.
    auto select = [this](const uint32_t* at) {
        if (!SelectPack(at[0]) || !SelectPacket(at[1], false))
            return false;
        LMProductPack* pack = GetCurrentPack();
        // The bound keeps the cast to int32_t from turning a large stored number negative.
        return pack->GetCurrentPacket() != nullptr && at[2] < 0x80000000u &&
               pack->GetCurrentPacket()->SelectLesson(int32_t(at[2]));
    };
    if (select(position))
        return true;
    // A stored position that names nothing (any more) starts the child over.
    const uint32_t start[3] = {m_firstPack, 1, 1};
    // The failed attempt may already have changed the pack or packet, so all three are selected
    // again. With nothing stored the first attempt was this same start, and a retry would gain
    // nothing.
    return stored && select(start);
}

bool LessonManager::SaveState() {
    if (GetCurrentLesson() == nullptr)
        return false;
    UtDict* state = StateContainer(true);
    if (state == nullptr)
        return false;
    QVUser* child = m_owner->GetCurrentUser();
    QVPoolScope pool;
    const uint32_t values[3] = {GetCurrentPackNumber(), GetCurrentPacketNumber(),
                                GetCurrentLessonNumber()};
    bool ok = true;
    // Stops at the first failed write. Values written before it stay, so the record is marked as
    // changed in either case.
    for (int i = 0; i < 3 && ok; ++i)
        ok = child->GetStore()->SetValue(state, K(kStateKeys[i]), UtVariant(values[i]), -1) == 0;
    child->MarkDirty();
    return ok;
}

// Choosing the current pack again keeps its packet and lesson, while another pack is put back to
// packet 1 even if it was left elsewhere. True says that the pack exists, not that it has a
// current packet.
bool LessonManager::SelectPack(uint32_t pack) {
    LMProductPack* current = GetCurrentPack();
    if (current != nullptr && current->GetNumber() == pack)
        return true;
    for (size_t i = 0; i < m_packs.size(); ++i) {
        if (m_packs[i]->GetNumber() != pack)
            continue;
        m_current = int32_t(i);
        m_packs[i]->SelectPacket(1, true);
        return true;
    }
    return false;
}

bool LessonManager::SelectPacket(uint32_t packet, bool force) {
    LMProductPack* pack = GetCurrentPack();
    return pack != nullptr && pack->SelectPacket(packet, force);
}

bool LessonManager::SelectLesson(int32_t lesson) {
    LMProductPack* pack = GetCurrentPack();
    LALessonPacket* packet = pack != nullptr ? pack->GetCurrentPacket() : nullptr;
    if (packet == nullptr || !packet->SelectLesson(lesson))
        return false;
    // The result is ignored on purpose of the return value: the selection stands even when there
    // is no child or the record is read-only.
    SaveState();
    return true;
}

uint32_t LessonManager::GetPackCount() const {
    return uint32_t(m_packs.size());
}

// This is the container number n that SelectPack accepts, not the "PackNumber" value read from the
// data.
uint32_t LessonManager::GetCurrentPackNumber() const {
    LMProductPack* pack = GetCurrentPack();
    return pack != nullptr ? pack->GetNumber() : 0;
}

uint32_t LessonManager::GetPacketCount() const {
    LMProductPack* pack = GetCurrentPack();
    return pack != nullptr ? pack->GetPacketCount() : 0;
}

uint32_t LessonManager::GetCurrentPacketNumber() const {
    LMProductPack* pack = GetCurrentPack();
    LALessonPacket* packet = pack != nullptr ? pack->GetCurrentPacket() : nullptr;
    return packet != nullptr ? packet->GetNumber() : 0;
}

uint32_t LessonManager::GetLessonCount() const {
    LMProductPack* pack = GetCurrentPack();
    LALessonPacket* packet = pack != nullptr ? pack->GetCurrentPacket() : nullptr;
    return packet != nullptr ? packet->GetLessonCount() : 0;
}

LMLesson* LessonManager::GetCurrentLesson() const {
    LMProductPack* pack = GetCurrentPack();
    LALessonPacket* packet = pack != nullptr ? pack->GetCurrentPacket() : nullptr;
    return packet != nullptr ? packet->GetCurrentLesson() : nullptr;
}

uint32_t LessonManager::GetCurrentLessonNumber() const {
    LMLesson* lesson = GetCurrentLesson();
    return lesson != nullptr ? lesson->GetLessonNumber() : 0;
}

void LessonManager::GetLessonName(int32_t lesson, UtString* out) const {
    if (out == nullptr)
        return;
    *out = UtString();
    LMProductPack* pack = GetCurrentPack();
    LALessonPacket* packet = pack != nullptr ? pack->GetCurrentPacket() : nullptr;
    // Lessons count from 1 and rows from 0, so this check also keeps lesson 0 from asking for row
    // -1.
    if (packet == nullptr || !packet->HasLesson(lesson))
        return;
    if (const UtString* name =
            UtDataGetStringPtr(&packet->GetLessons(), nullptr, K("LessonName"), lesson - 1))
        *out = *name;
}

void LessonManager::GetLessonDisplayName(int32_t lesson, UtData* out) const {
    if (out == nullptr)
        return;
    UtData cleared;
    // The old contents move into the local and are freed with it, so every early return below
    // leaves an empty result.
    out->SwapContents(cleared);
    LMProductPack* pack = GetCurrentPack();
    LALessonPacket* packet = pack != nullptr ? pack->GetCurrentPacket() : nullptr;
    if (packet == nullptr || !packet->HasLesson(lesson))
        return;
    UtData* lessons = &packet->GetLessons();
    const UtString* name = UtDataGetStringPtr(lessons, nullptr, K("LessonDisplayName"), lesson - 1);
    if (name != nullptr && UtStrGetLength(name->Buffer()) > 0) {
        const uint32_t item = LM_DISPLAY_NAME_ITEM_ID;
        UtDataSetString(out, nullptr, K("Text"), name, 0);
        UtDataSetU32(out, nullptr, K("ContentItemID"), &item, 0);
        return;
    }
    UtData* record = UtDataGetDataPtr(lessons, nullptr, K("tsDisplayName"), lesson - 1);
    if (record == nullptr)
        return;
    // Works on a copy, because resolving the content item writes into the record and the packet's
    // lesson table must stay as loaded.
    UtData copy(*record);
    out->SwapContents(copy);
    if (const uint32_t* item = UtDataGetU32Ptr(out, nullptr, K("ContentItemID"), 0))
        ResolveContentItem(int32_t(*item), out, nullptr, 0, false);
}

void LessonManager::GetPacketDescription(uint32_t packet, UtString* out) const {
    if (out == nullptr)
        return;
    *out = UtString();
    LMProductPack* pack = GetCurrentPack();
    // The lower bound matters because packet is unsigned: 0 - 1 would wrap around instead of
    // giving an invalid row.
    if (pack == nullptr || packet < 1 || packet > pack->GetPacketCount())
        return;
    if (const UtString* text =
            UtDataGetStringPtr(&pack->GetPackets(), nullptr, K("Description"), int32_t(packet - 1)))
        *out = *text;
}

// Packet 1 is asked whichever packet is current. Without a pack the result is the encoding of a
// newly made empty text.
uint32_t LessonManager::GetDescriptionEncoding() {
    UtString description;
    GetPacketDescription(1, &description);
    return description.Buffer()->encoding;
}

LMLesson* LessonManager::MakeLesson(int32_t lesson) const {
    LMProductPack* pack = GetCurrentPack();
    LALessonPacket* packet = pack != nullptr ? pack->GetCurrentPacket() : nullptr;
    return packet != nullptr ? packet->MakeLesson(lesson) : nullptr;
}

// A lesson of the pack's current packet is made from the table already in memory; any other packet
// is loaded just for this call.
LMLesson* LessonManager::MakeLessonOf(uint32_t pack, uint32_t packet, int32_t lesson) {
    for (const auto& candidate : m_packs) {
        if (candidate->GetNumber() != pack)
            continue;
        LALessonPacket* current = candidate->GetCurrentPacket();
        if (current != nullptr && current->GetNumber() == packet)
            return current->MakeLesson(lesson);
        // Another packet is read on its own, leaving the pack's current one.
        const LALessonPacket other(this, pack, packet);
        // The temporary packet has selected lesson 1 by itself, so a null current lesson means it
        // could not supply any. The new lesson outlives this packet; LMLesson holds its own copy
        // of the packet path.
        return other.GetCurrentLesson() != nullptr ? other.MakeLesson(lesson) : nullptr;
    }
    return nullptr;
}

bool LessonManager::FindActivityInfo(CMActivityInfo* out) const {
    LMLesson* lesson = GetCurrentLesson();
    if (lesson == nullptr || out == nullptr)
        return false;
    const uint32_t id = lesson->GetDefaultActivityId();
    const UtKeyId key = K("lsActivityID");
    // Packs before the current one are not searched. The cast is sound because a current lesson
    // implies a current pack, so m_current is not -1.
    for (size_t p = size_t(m_current); p < m_packs.size(); ++p) {
        UtData& activities = m_packs[p]->GetActivities();
        // The last match of the pack is the one a load of every match leaves.
        int32_t last = -1;
        // Each search resumes one row after the last hit: with matches in rows 2 and 5, last ends
        // as 5. Later packs are tried only when this one has no match.
        for (int32_t row = UtDataFindRowU32(&activities, nullptr, 0, key, &id); row >= 0;
             row = UtDataFindRowU32(&activities, nullptr, row + 1, key, &id))
            last = row;
        if (last >= 0) {
            out->Load(&activities, nullptr, uint32_t(last));
            return true;
        }
    }
    return false;
}
