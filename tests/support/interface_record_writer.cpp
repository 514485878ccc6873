#include "tests/support/interface_record_writer.h"

namespace {

constexpr uint16_t kPlainItem = 0;
constexpr uint16_t kTextItem = 1;
constexpr uint32_t kHasText = 0x10;
constexpr uint32_t kGlobalKeptClass = 1;
constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

void ItemData(ArchiveBytes& b, uint16_t type, uint32_t flags, const TestInterfaceItem& item) {
    b.U16(type).U16(0).Zeros(4);
    b.U32(flags).U32(item.id).U32(0).U32(uint32_t(item.x)).U32(uint32_t(item.y));
}

} // namespace

ArchiveBytes TestInterfaceRecord(uint32_t screenId, const std::vector<TestInterfaceItem>& items) {
    ArchiveBytes b;
    b.U32(uint32_t(items.size())).U32(0).U32(0);
    b.U32(0x3).U32(screenId).U32(800).U32(600).U32(0).U32(0);
    for (const TestInterfaceItem& item : items) {
        if (item.text) {
            ItemData(b, kTextItem, item.flags | kHasText, item);
            // Font id, then width, height, style, colours, text flags and
            // the rectangle, all zero; the text word.
            b.U32(kNoRecord).Zeros(64).U32(0);
            b.StoredString(item.words, 32);
        } else {
            ItemData(b, kPlainItem, item.flags, item);
            // The member: no object record, so the item shows no object.
            b.U32(kNoRecord).U16(1).U16(0).U32(kNoRecord).U32(0).U32(kNoRecord).U32(0).F32(0);
        }
    }
    return b;
}

bool TestWriteInterfaceArchive(const std::string& path,
                               const std::vector<std::pair<uint32_t, ArchiveBytes>>& screens) {
    // Elements are numbered by the low 16 bits of their ids; gaps are absent.
    std::vector<ArchiveElement> elements;
    for (const auto& [id, screen] : screens) {
        const uint32_t number = id & 0xFFFFu;
        if (elements.size() <= number)
            elements.resize(number + 1);
        elements[number] = screen;
    }
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("IfFm", ArchiveVersion(2, 0), kGlobalKeptClass, 0, elements);
    archive.EndChunk();
    return archive.Save(path);
}
