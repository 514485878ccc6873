// The content manager's life cycle, the container name rule, the content
// heap and the operator symbol table.
#include "learning/cm_local.h"

#include "learning/lm_skill.h"

#include "engine/platform/r0_text.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <new>

namespace {

// The operator symbols: key name and 8-bit text.
struct Symbol {
    const char* name;
    const char* text;
};
// "\xD7" and "\xF7" are the multiplication and division signs in Latin-1, so these texts have to
// be read as 8-bit text, not as UTF-8.
constexpr Symbol kSymbols[] = {
    {"Add", "+"},
    {"Subtract", "-"},
    {"Multiply", "\xD7"},
    {"Divide", "\xF7"},
    {"Space", " "},
    {"Blank", "_"},
    {"=", "="},
    {"<", "<"},
    {"LessThanOrEqual", "<="},
    {">", ">"},
    {"GreaterThanOrEqual", ">="},
};
static_assert(sizeof kSymbols / sizeof kSymbols[0] == 11);

void BuildSymbols(CMState& state) {
    // Deleting the old table first allows a rebuild without a leak; on the first call the pointer
    // is null and the delete does nothing.
    delete state.symbols;
    state.symbols = new UtDict;
    for (const Symbol& s : kSymbols)
        (*state.symbols)[UtDictKeyFromName(s.name)].SetString(UtString(s.text, R0_TEXT_ANSI));
}

uint32_t CharCount(const UtString& s) {
    return UtStrGetCharCount(s.Buffer());
}

// The child's name has "_" right after the name's length and starts with
// the name without regard to case.
bool PrefixMatches(const UtString& child, const UtString& name) {
    const uint32_t length = CharCount(name);
    // The child must be longer than the name, or there would be no character at position length to
    // compare.
    if (CharCount(child) <= length)
        return false;
    UtString underscore("_");
    // For the name "1200" the child "1200_Lists.utd" matches, having "_" at position 4, while
    // "12001_x" does not. An empty name matches a child that begins with "_"; the prefix
    // comparison is skipped then.
    return UtStrCompareRange(child.Buffer(), int32_t(length), underscore.Buffer(), 0, 1, 0) == 0 &&
           (length == 0 || UtStrCompareRange(child.Buffer(), 0, name.Buffer(), 0, length,
                                             UT_STR_IGNORE_CASE) == 0);
}

} // namespace

CMState& CMStateGet() {
    // Built on the first call and shared by all managers in the process, which is why Shutdown
    // checks who is current before freeing it.
    static CMState state;
    return state;
}

ContentManager* CMGetContentManager() {
    return CMStateGet().current;
}

UtDict* CMGetOperatorSymbols() {
    return CMStateGet().symbols;
}

bool CMReadU32(UtData* data, UtDict* container, UtKeyId key, int32_t row, uint32_t* out) {
    if (data == nullptr)
        return false;
    const uint32_t type = data->GetValueType(container, key);
    // The column's type is checked first because it decides which typed pointer may be fetched. On
    // every failure *out keeps its value, and callers rely on the default they put there.
    if (type != UT_TYPE_ULONG && type != UT_TYPE_SLONG)
        return false;
    // Signed cells keep their bits: -1 is read as 0xFFFFFFFF, and CMReadS32 turns it back into -1.
    if (type == UT_TYPE_SLONG) {
        const int32_t* value = UtDataGetS32Ptr(data, container, key, row);
        if (value == nullptr)
            return false;
        *out = uint32_t(*value);
        return true;
    }
    const uint32_t* value = UtDataGetU32Ptr(data, container, key, row);
    if (value == nullptr)
        return false;
    *out = *value;
    return true;
}

bool CMReadS32(UtData* data, UtDict* container, UtKeyId key, int32_t row, int32_t* out) {
    uint32_t value;
    if (!CMReadU32(data, container, key, row, &value))
        return false;
    *out = int32_t(value);
    return true;
}

bool CMReadKey(UtData* data, UtDict* container, UtKeyId key, int32_t row, UtKeyId* out) {
    if (data == nullptr || data->GetValueType(container, key) != UT_TYPE_STRING)
        return false;
    // The text is turned into a key id so that callers can compare it with the key of a known name
    // instead of comparing strings.
    const UtString* text = UtDataGetStringPtr(data, container, key, row);
    if (text == nullptr)
        return false;
    *out = UtDictKeyFromString(*text);
    return true;
}

ContentManager::ContentManager()
    : m_data(nullptr), m_random(true), m_exactNames(true), m_contentHeap(0), m_savedHeap(0) {}

ContentManager::~ContentManager() {
    // Shutdown nulls what it frees, so destroying a manager that was already shut down does
    // nothing more.
    Shutdown();
}

int32_t ContentManager::Initialize(uint32_t locationId, const UtString* subPath,
                                   const UtString& name, bool openOnly) {
    if (m_data != nullptr)
        return CM_ERR_ALREADY;
    CMState& state = CMStateGet();
    m_data = new UtData;
    // Set before the load, so even a failed load leaves this manager current with its data object
    // present. Shutdown must run before Initialize can be tried again.
    state.current = this;
    const int32_t loaded = m_data->Load(locationId, subPath, name, true);
    // With openOnly the index, the lists, the prompts and the symbols are not set up here; only
    // the content data can be used.
    if (loaded < 0 || openOnly)
        return loaded;
    // The chunks come through the resource manager, so the archives must have been loaded
    // beforehand. An index that stays empty does not fail Initialize; item look-ups then find
    // nothing.
    CMLoadContentIndex();
    UtDict* content = m_data->GetSubContainer(nullptr, UtString("Content"));
    state.lists =
        content != nullptr ? m_data->GetSubContainer(content, UtString("Lists")) : nullptr;
    if (state.lists == nullptr) {
        UtDebugPrint("ContentManager::Initialize - no Content/Lists container\n");
        return CM_ERR_NO_CONTAINER;
    }
    // The result is not tested: without a prompt index the manager still starts.
    LoadPromptIndex();
    BuildSymbols(state);
    return 0;
}

void ContentManager::Shutdown() {
    CMState& state = CMStateGet();
    // The shared state belongs to the current manager. Another instance that is shut down frees
    // only its own m_data.
    if (state.current == this) {
        delete state.symbols;
        state.symbols = nullptr;
        // This points into m_data, so it is cleared before the data is deleted below.
        state.lists = nullptr;
        CMFreeContentIndex();
        CMFreePromptIndex();
        state.current = nullptr;
    }
    delete m_data;
    m_data = nullptr;
}

void ContentManager::SetTextEncoding(uint32_t encoding) {
    UtDict* symbols = CMStateGet().symbols;
    if (CMStateGet().current != this || symbols == nullptr)
        return;
    // "Add" stands for the whole table, because the loop below converts all texts together. Code
    // that changes the encoding of single symbols would break this shortcut.
    if ((*symbols)[UtDictKeyFromName("Add")].GetUtString().Buffer()->encoding == encoding)
        return;
    for (auto& [key, value] : *symbols)
        if (value.GetType() == UT_TYPE_STRING)
            UtStrSetEncoding(value.GetUtString().Buffer(), encoding);
}

UtDict* ContentManager::GetSubContainer(UtDict* parent, const UtString& path) {
    return m_data != nullptr ? m_data->GetSubContainer(parent, path) : nullptr;
}

UtDict* ContentManager::FindContainer(UtDict* parent, const UtString& name, bool isDirectory,
                                      const UtString* suffix) {
    // The flag is passed by address: one find by prefix here changes how this manager's later
    // look-ups run.
    return CMFindContainer(m_data, parent, name, isDirectory, suffix, &m_exactNames);
}

UtDict* CMFindContainer(UtData* store, UtDict* parent, const UtString& name, bool isDirectory,
                        const UtString* suffix, bool* exactNames) {
    if (store == nullptr)
        return nullptr;
    // With a suffix the path is fully known: "Add" and "2" give "Add_2.utd" for a file. A miss
    // returns null at once, without the prefix search.
    if (suffix != nullptr) {
        UtString path = UtStringConcatText(name, "_");
        path.Append(*suffix);
        if (!isDirectory)
            path.AppendText(".utd");
        return store->GetSubContainer(parent, path);
    }
    // Without a flag the exact name is tried on each call, and a later find by prefix is not
    // remembered.
    if (exactNames == nullptr || *exactNames) {
        const UtString path = isDirectory ? name : UtStringConcatText(name, ".utd");
        if (UtDict* found = store->GetSubContainer(parent, path))
            return found;
    }
    UtData::UtContainerIterator* children = store->CreateContainerIterator(parent);
    UtDict* found = nullptr;
    // The loop ends through found rather than by a return, so the iterator is destroyed on every
    // path. The first match in the iterator's order wins.
    for (children->First(); !children->IsDone() && found == nullptr; children->Next()) {
        UtString child;
        children->GetName(&child);
        if (children->IsDirectory() == isDirectory && PrefixMatches(child, name))
            found = children->GetContainer();
    }
    store->DestroyContainerIterator(children);
    if (found != nullptr && exactNames != nullptr)
        *exactNames = false;
    return found;
}

void ContentManager::GetContainerName(UtKeyId contentFormat, UtString* out) {
    static const char* const kNames[][2] = {
        {"MCContent", "tsMCContent"},
        {"MOContent", "tsMOContent"},
        {"SeqContent", "tsSeqContent"},
        {"BasicContent", "tsBasicContent"},
    };
    for (const auto& entry : kNames) {
        // Formats arrive as key ids, so each known name is converted and compared as a number.
        if (UtDictKeyFromName(entry[0]) == contentFormat) {
            if (out != nullptr)
                *out = UtString(entry[1]);
            return;
        }
    }
    UtDebugPrint("ContentManager::GetContainerName - unsupported content format %x\n",
                 contentFormat);
}

UtDict* ContentManager::GetSkillContainer(UtDict* container) {
    if (m_data == nullptr || container == nullptr)
        return nullptr;
    UtString name;
    m_data->GetContainerName(container, &name);
    // Once names carry a suffix, the file's suffix may differ from the directory's. "12_Sums" is
    // cut to "12", which can then match "12_Data.utd". With exact names the whole name is kept.
    if (!m_exactNames) {
        UtString underscore("_");
        const int32_t at = UtStrFind(name.Buffer(), 0, underscore.Buffer(), 0);
        if (at >= 0)
            UtStrTruncate(name.Buffer(), at);
    }
    UtDict* file = FindContainer(container, name, false, nullptr);
    return file != nullptr ? m_data->GetSubContainer(file, UtString("tsSkill")) : nullptr;
}

bool ContentManager::ResolveContentItems(UtData* data, UtDict* container, uint32_t row,
                                         UtKeyId contentFormat) {
    // "MOContent" has a container name in GetContainerName but no branch here, so it ends in the
    // trace and false.
    if (contentFormat == UtDictKeyFromName("MCContent"))
        return ResolveMCQuestion(data, container, row);
    if (contentFormat == UtDictKeyFromName("SeqContent"))
        return ResolveSeqItemsOfRow(data, container, row);
    if (contentFormat == UtDictKeyFromName("BasicContent"))
        return ResolveBasicParamsOfRow(data, container, row);
    UtDebugPrint("ContentManager::ResolveContentItems - unsupported content format %x\n",
                 contentFormat);
    return false;
}

void ContentManager::EnterContentHeap() {
    // There is one slot for the saved heap, so the brackets must not nest: a second Enter would
    // save the content heap itself, and the caller's heap would be lost.
    m_savedHeap = R0MemGetCurrentHeap();
    if (m_savedHeap != m_contentHeap)
        R0MemSetCurrentHeap(m_contentHeap);
}

void ContentManager::LeaveContentHeap() {
    // Equal heaps mean that Enter switched nothing. The test holds only if the content heap was
    // not changed between Enter and Leave.
    if (m_savedHeap != m_contentHeap)
        R0MemSetCurrentHeap(m_savedHeap);
}
