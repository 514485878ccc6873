// Writes content archives: content-item records and index chunks ("CIFm"),
// prompt records ("CPFm") at 0x20000000 + number, and the archive list
// ("PPFm" 0x80000000: a count, then one 280-byte stored string record per
// further archive). Plain C++ with no engine or test framework dependency,
// built on the archive and flat-record writers.
#pragma once

#include "tools/content/archive_writer.h"
#include "tools/content/flat_record_writer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t CONTENT_RECORD_BASE = 0x20000000u;    // "CIFm"/"CPFm" ids: base + number
constexpr uint32_t CONTENT_LIST_ID = 0x80000000u;        // the archive list
constexpr uint32_t CONTENT_CHUNK_LAST_KEY = 0xFFFFFFFEu; // a chunk's last item id

// An index chunk: item id (used as the key) -> record number, and the key
// 0xFFFFFFFE with the chunk's last item id (none: the chunk ends the chain).
FlatDict ContentIndexChunk(const std::map<uint32_t, uint32_t>& items,
                           std::optional<uint32_t> lastId);

// A content-item record: its container "tsContentItem" with row 0
// "ContentItemID" and "Text". Add fields (the "tsImage" and "tsCIAttribute"
// tables) through Child("tsContentItem").
FlatContainer ContentItemRecord(uint32_t id, const std::string& text);

// The element of an archive list: count, then 280-byte stored strings.
ArchiveBytes ContentArchiveList(const std::vector<std::string>& names, bool bigEndian = true);

class ContentArchive {
  public:
    // A "CIFm" record numbered 0x20000000 + number (a later one replaces).
    ContentArchive& Item(uint32_t number, const std::vector<uint8_t>& record);
    ContentArchive& Item(uint32_t number, const FlatContainer& record) {
        return Item(number, record.Record());
    }
    ContentArchive& Chunk(uint32_t number, const FlatDict& chunk) {
        return Item(number, chunk.Record());
    }
    // A "CPFm" record numbered 0x20000000 + number.
    ContentArchive& Prompt(uint32_t number, const std::vector<uint8_t>& record);
    ContentArchive& Prompt(uint32_t number, const FlatContainer& record) {
        return Prompt(number, record.Record());
    }
    // The archive list naming further archives, or a hand-made element.
    ContentArchive& List(const std::vector<std::string>& names);
    ContentArchive& ListElement(const ArchiveBytes& element);

    // One "CAT " of one form record per form type: "CIFm" and "CPFm" left
    // on disk (memory class 2), the list kept (class 1), version 1.0.
    ArchiveWriter Writer() const;
    bool Save(const std::string& path) const; // false when it cannot be written

  private:
    std::map<uint32_t, std::vector<uint8_t>> m_items;
    std::map<uint32_t, std::vector<uint8_t>> m_prompts;
    std::optional<ArchiveBytes> m_list;
};
