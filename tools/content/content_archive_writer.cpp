/*
 * Collects item and prompt records by number, with an optional list element, and turns them into
 * one archive on demand. The setters only store bytes; Writer lays out the form records anew on
 * each call, and Save passes that result on to a path.
 */
#include "tools/content/content_archive_writer.h"

namespace {

constexpr uint32_t kClassKept = 1;
constexpr uint32_t kClassOnDisk = 2;

// One form record holding the numbered elements, absent numbers between.
void WriteRecords(ArchiveWriter& out, const char* formType,
                  const std::map<uint32_t, std::vector<uint8_t>>& records) {
    // An empty map has no first or last key to read, and its form type is left out of the archive.
    if (records.empty())
        return;
    const uint32_t first = records.begin()->first;
    const uint32_t last = records.rbegin()->first;
    // Sized by the span of numbers, not by the record count: records 3 and 5 give three elements,
    // with the one for 4 left as constructed.
    std::vector<ArchiveElement> elements(last - first + 1);
    for (const auto& [number, bytes] : records)
        elements[number - first] = ArchiveBytes().Raw(bytes);
    out.FormRecord(formType, ArchiveVersion(1, 0), kClassOnDisk, first, elements);
}

} // namespace

FlatDict ContentIndexChunk(const std::map<uint32_t, uint32_t>& items,
                           std::optional<uint32_t> lastId) {
    FlatDict chunk;
    for (const auto& [id, number] : items)
        chunk.Set(id, FlatValue::U32(number));
    // Without a last id the key is absent, not written as 0.
    if (lastId)
        chunk.Set(CONTENT_CHUNK_LAST_KEY, FlatValue::U32(*lastId));
    return chunk;
}

FlatContainer ContentItemRecord(uint32_t id, const std::string& text) {
    FlatContainer record;
    record.Child("tsContentItem")
        .Cell(0, "ContentItemID", FlatValue::U32(id))
        .Cell(0, "Text", FlatValue::Text(text));
    return record;
}

ArchiveBytes ContentArchiveList(const std::vector<std::string>& names, bool bigEndian) {
    ArchiveBytes list(bigEndian);
    list.U32(uint32_t(names.size()));
    for (const std::string& name : names)
        list.StoredString(name);
    return list;
}

ContentArchive& ContentArchive::Item(uint32_t number, const std::vector<uint8_t>& record) {
    m_items[number] = record;
    return *this;
}

ContentArchive& ContentArchive::Prompt(uint32_t number, const std::vector<uint8_t>& record) {
    m_prompts[number] = record;
    return *this;
}

ContentArchive& ContentArchive::List(const std::vector<std::string>& names) {
    // Replaces an element set earlier, also one from ListElement.
    m_list = ContentArchiveList(names);
    return *this;
}

ContentArchive& ContentArchive::ListElement(const ArchiveBytes& element) {
    m_list = element;
    return *this;
}

ArchiveWriter ContentArchive::Writer() const {
    ArchiveWriter out;
    out.BeginCat();
    WriteRecords(out, "CIFm", m_items);
    WriteRecords(out, "CPFm", m_prompts);
    // An empty name list still sets m_list and gives a record with count 0; the record is missing
    // only if no list was set.
    if (m_list)
        out.FormRecord("PPFm", ArchiveVersion(1, 0), kClassKept, 0, {*m_list});
    out.EndChunk();
    return out;
}

bool ContentArchive::Save(const std::string& path) const {
    return Writer().Save(path);
}
