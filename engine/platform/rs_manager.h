// Resource archives (".qvr") and their reader.
//
// An archive is a sequence of chunks, each a 12-byte header {id, size, type}
// and a payload: "CAT " holds child chunks, "FORM" (big-endian) and "RIFF"
// (little-endian) hold one record. A record is a 20-byte header {tag, word,
// version, flags, size} and its data: for an element form type a form header
// {tag, word, first number, half, count} and a table of element positions;
// for a raw form type one block.
//
// RsManager walks an archive, checks each record's version against the
// registered form types, keeps the record in memory (its elements converted
// to native order at once) or leaves it on disk (elements read and converted
// when first locked), and hands every record to its memory-class routing
// (AllocRecordMemory, AddRecord, AddFormRecord), which a derived manager
// extends. Everything read from the file is checked: a record that does not
// fit its chunk, an element table past its record, element positions out of
// order or outside the chunk, a short read, or "CAT " nesting deeper than
// RS_MAX_CHUNK_DEPTH refuses the record with -3003 and touches no list.
//
// Nodes are native structures; the element table inside a record's data
// holds 32-bit offsets (kept records: from the start of the record data) or
// file positions (records on disk), never pointers.
#pragma once

#include "engine/platform/rs_form_type.h"

#include <cstdint>

struct FlFile;
class UtEndian;

enum : int32_t {
    RS_OK = 0,
    RS_ERR_NULL = -3,           // null node
    RS_ERR_NO_MEMORY = -4,      // no memory for a record or a cache array
    RS_ERR_NOT_FOUND = -5,      // form type not registered; no such row
    RS_ERR_UNKNOWN_CLASS = -6,  // an object record of no known class
    RS_ERR_OPEN = -3001,        // cannot open, or already walking a file
    RS_ERR_REFUSED = -3003,     // version not accepted; also a malformed record
    RS_ERR_FORM_TYPE = -3004,   // form type unknown or of unknown flags
    RS_ERR_NO_WORLD = -3007,    // the caller's level has no world object
    RS_ERR_NO_PARENT = -3007,   // an instance's parent is not in its level
    RS_ERR_NO_RESOURCE = -3008, // no element for a request
    RS_ERR_CONVERT = -3010,     // a record cannot be prepared or converted
    RS_ERR_CLASS = -3012,       // memory class not handled by this manager
    RS_ON_DISK = 3002,          // success; a record stays on disk, its file open
};

// Ids whose class has bit 28 or 29 set (classes 0x1 and 0x2 among them):
// their element may be on disk, so locking it hands out its cache entry.
constexpr uint32_t RS_ID_ON_DISK_BITS = 0x30000000u;

constexpr uint32_t RS_MAX_CHUNK_DEPTH = 32; // chunks nested inside "CAT " chunks
constexpr uint32_t RS_MAX_OPEN_FILES = 32;  // files one RsDyManagerData records
constexpr uint32_t RS_MAX_FORM_TABLES = 4;
constexpr uint32_t RS_ABSENT = 0xFFFFFFFFu; // element table entry of a missing number

// Memory classes (record flags bits 0-3).
enum : uint32_t {
    RS_CLASS_GLOBAL_KEPT = 1,
    RS_CLASS_GLOBAL_DISK = 2,
    RS_CLASS_LEVEL_DISK = 4,
};
constexpr bool RsClassOnDisk(uint32_t memoryClass) {
    return (memoryClass & 6) != 0;
}

struct RsElementCache {
    uint32_t lockCount;
    void* element;   // null until read
    uint32_t length; // bytes of the element
    uint32_t heap;   // heap the element was allocated from
};

struct RsFormRecord {
    RsFormRecord* next;
    uint32_t formType;
    uint32_t processed; // bit 0: a consumer has prepared or converted it
    const UtEndian* converter;
    uint32_t first; // number of element 0 (form records)
    uint32_t count; // elements (form records) or bytes (raw records)
    uint8_t* data;  // the record data, right behind the node
    uint32_t dataSize;
    uint32_t* elements; // element table inside the data (form records)
    FlFile* file;       // on disk: the archive left open
    uint32_t chunkEnd;  // on disk: file position of the end of the chunk
    RsFormHandler handler;
    RsElementCache* cache; // on disk: one entry per element
    void* owner;           // extension maps in force when read
    uint32_t converted;    // raw records: bytes of the data its consumer has converted
};
constexpr uint32_t RS_PROCESSED = 1;

// Kept form record: element `index` and its length (bytes to the end of the
// record data); null when absent or out of range.
void* RsFormRecordElement(const RsFormRecord* node, uint32_t index, uint32_t* outLength);

// What every typed lookup fills.
struct RsResourceRequest {
    uint32_t formType;
    uint32_t id;
    void* data;    // out: the element or null
    uint32_t size; // out: bytes of the element (0 when unknown)
};

class RsFormLists {
  public:
    RsFormRecord* FindRaw(uint32_t formType) const;
    // The element of the first form record of the type whose range holds the
    // number; null when none or absent.
    void* FindElement(uint32_t formType, uint32_t number, uint32_t* outLength = nullptr) const;
    // Unlinks a raw-record node; with the flag frees its block.
    void Remove(RsFormRecord* node, bool freeBlock);
    void Clear(); // forgets every list (the memory stays where it is)

    RsFormRecord* blocks = nullptr;
    RsFormRecord* raw = nullptr;
    RsFormRecord* forms = nullptr;
};

class RsDyManagerData {
  public:
    RsDyManagerData() = default;
    virtual ~RsDyManagerData();
    RsDyManagerData(const RsDyManagerData&) = delete;
    RsDyManagerData& operator=(const RsDyManagerData&) = delete;

    // The node's handler on the element, or 0 without one.
    virtual int32_t ConvertElement(RsFormRecord* node, void* element, uint32_t length);

    // Reads the element on first lock (from the calling thread's current
    // heap) and counts the locks. Null when no listed record holds it, it
    // cannot be read or its conversion fails (nothing then stays cached).
    void* LockElement(uint32_t formType, uint32_t number, RsElementCache** outCache,
                      uint32_t* outLength = nullptr);
    // One lock less on the element a lock of that number handed out (which
    // may be an older record's when the newer lacks the number); at 0 the
    // element goes back to the heap it came from.
    void UnlockElement(uint32_t formType, uint32_t number);
    // Once per file, at most RS_MAX_OPEN_FILES. A file may be recorded by
    // several data at once; it is closed by the last CloseFiles that names it.
    void AddFile(FlFile* file);
    void CloseFiles();
    void ForgetElements(); // every cache entry {0, null}, nothing freed
    void Reset();          // list forgotten, files closed

    RsFormRecord* list = nullptr;
    FlFile* files[RS_MAX_OPEN_FILES] = {};
    uint32_t fileCount = 0;
};

class RsManager {
  public:
    RsManager() = default;
    virtual ~RsManager(); // closes the files of its records on disk
    RsManager(const RsManager&) = delete;
    RsManager& operator=(const RsManager&) = delete;

    // 0, -4 or -3012. Classes 1 and 2 come from heap 0.
    virtual int32_t AllocRecordMemory(uint32_t memoryClass, uint32_t size, void** out);
    // 0, -3 or -3012. Class 1 joins the raw list.
    virtual int32_t AddRecord(uint32_t memoryClass, RsFormRecord* node);
    // 0, -3 or -3012. Class 1 joins the form list, class 2 the on-disk data
    // (with the file being walked).
    virtual int32_t AddFormRecord(uint32_t memoryClass, RsFormRecord* node);

    // 0 when every record was read and kept, 3002 when one stays on disk (the
    // file stays open), or a negative code (records read before stay).
    int32_t LoadFile(uint32_t location, const char* path);

    // Appends a table (sorted first with the flag); a fifth replaces the
    // fourth. Null rows or a count of 0 change nothing. Always 0.
    int32_t RegisterFormTypes(RsFormTypeInfo* rows, uint32_t count, bool sort);
    // Newest table first: 0 and the row, or -5.
    int32_t FindFormType(uint32_t formType, const RsFormTypeInfo** outRow) const;

    // Element of a class-1 record (id without bits 28 and 29) or a locked
    // element of a class-2 record: 0 or -3008.
    int32_t FindRecord(RsResourceRequest* request, RsElementCache** outCache);
    int32_t ReleaseRecord(RsResourceRequest* request); // 0

    RsFormLists& Lists() { return m_lists; }
    RsDyManagerData& DiskData() { return m_diskData; }
    FlFile* WalkedFile() const { return m_file; }

  protected:
    // Records the file being walked in the data that lists its records on
    // disk; the file then stays open after the walk.
    void KeepWalkedFile(RsDyManagerData& data);

  private:
    struct FormTable {
        const RsFormTypeInfo* rows;
        uint32_t count;
    };
    int32_t ReadChunk(uint32_t limit, uint32_t depth);
    int32_t ReadRecordHeader(const UtEndian* converter, uint32_t required, uint32_t chunkEnd,
                             RsFormRecord** outNode, uint32_t* outClass);
    int32_t ReadFormRecord(const UtEndian* converter, RsFormHandler handler, uint32_t chunkEnd,
                           uint32_t formType, uint32_t required);
    int32_t ReadRawRecord(const UtEndian* converter, uint32_t chunkEnd, uint32_t formType,
                          uint32_t required);

    FlFile* m_file = nullptr;
    bool m_fileKept = false;
    FormTable m_tables[RS_MAX_FORM_TABLES] = {};
    uint32_t m_tableCount = 0;
    RsFormLists m_lists;
    RsDyManagerData m_diskData;
};
