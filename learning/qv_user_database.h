// The user database: one record per child and one global record shared by
// all children, in a dynamic record store at (location, companyName "/"
// databaseName).
//
// The store's children: the index "QVU.idx" (a static container whose table
// has the columns "USER_NAME", the child's name as typed, and "DATA_NAME",
// the child's record name), the child records "QVU0000" to "QVU9998", the
// global record "QVUGlobalUser" (never in the index) and, while a program
// adds a child, the lock file "AddingUser". Other programs (the parents'
// tool, the external learning game) open the same files.
//
// A record name is valid only as "QVU" and four decimal digits, the only
// form AddUser writes: index rows naming anything else are left in the file
// but never found, listed, opened or deleted. The index is written alone
// (never the whole store), and only while the lock is held.
#pragma once

#include "learning/qv_user.h"

#include <cstdint>
#include <vector>

class UtData;
class UtDict;

constexpr const char* QV_INDEX_NAME = "QVU.idx";
constexpr const char* QV_USER_NAME_KEY = "USER_NAME";
constexpr const char* QV_DATA_NAME_KEY = "DATA_NAME";
constexpr const char* QV_GLOBAL_USER_NAME = "gLoBaLUsEr";
constexpr const char* QV_GLOBAL_RECORD_NAME = "QVUGlobalUser";
constexpr const char* QV_LOCK_NAME = "AddingUser";
constexpr int32_t QV_ROW_ABSENT = -2;
constexpr int32_t QV_ROW_INDEX_ENTRY = -1; // the index's own entry
constexpr int32_t QV_ERR_NOT_OPEN = -5;    // CloseUser: the object is not open here
constexpr int32_t QV_RECORD_NUMBER_LIMIT = 9999;

// "QVU" followed by exactly four decimal digits.
bool QVUserIsRecordName(const UtString& name);

class QVUserDatabase {
  public:
    // Opens the store, creating it when missing and create is set; with
    // create the index file is made when it does not exist (an existing
    // one, even one that cannot be read, is never written over). A lock
    // file left by a crashed add is removed. Closed (IsOpen false) when
    // the store or its index cannot be had.
    QVUserDatabase(const UtString& companyName, const UtString& databaseName, uint32_t locationId,
                   bool create);
    // Closes (saves) every open record.
    ~QVUserDatabase();
    QVUserDatabase(const QVUserDatabase&) = delete;
    QVUserDatabase& operator=(const QVUserDatabase&) = delete;

    bool IsOpen() const { return m_store != nullptr; }

    // The open record of name (its open count + 1), or the listed one, or,
    // with createAllowed, a new child added for it. Null with *result
    // negative: QV_ERR_UNKNOWN_USER (also for the empty name), the add's
    // result, QV_ERR_IN_USE for a record another open name holds, or the
    // verification's result without keepOnError. A writable open of a
    // listed record that lacks containers makes the missing ones.
    QVUser* OpenUser(const UtString& name, bool createAllowed, bool readOnly, bool keepOnError,
                     int32_t* result);
    // The global record, created with its containers on its first writable
    // open; shared while open.
    QVUser* OpenGlobalUser(bool readOnly, bool keepOnError, int32_t* result);
    // One opener less; at the last close the record is saved, then "Log"
    // removed, then the object freed. When that save fails the record
    // stays open (held, open count 1, "Log" kept) and its result is
    // returned; opening the name again takes it back. -5 for an object
    // that is not open here.
    int32_t CloseUser(QVUser* user);
    // Retries the last close of every held record: 0 or the first negative
    // result.
    int32_t CloseHeldUsers();
    // Whether a record is held after a failed last close.
    bool HasHeldUsers() const;

    // 0 added; QV_ERR_ADDING when another program is adding, the name is
    // listed or is empty; QV_ERR_NO_RECORD_NAME; QV_ERR_NO_INDEX; a
    // negative write or save result (the index file is then unchanged).
    int32_t AddUser(const UtString& name);
    // Removes the child's row (the index is saved first) and then its
    // record directory. False when the name is not listed, is open, cannot
    // be opened for the check (unless skipOpenCheck), when another program
    // is adding, or when a step fails.
    bool DeleteUser(const UtString& name, bool skipOpenCheck);
    // The row of the name (-1: the index's own entry); QV_ROW_ABSENT.
    int32_t FindUserRow(const UtString& name);
    // Reads the index again from its file: 0 or QV_ERR_NO_INDEX.
    int32_t ReloadIndex();

    UtData* GetStore() const { return m_store; }
    UtDict* GetIndex() const { return m_index; }
    // The "USER_NAME" and "DATA_NAME" of a row (-1: the own entry); false
    // when either is not a string or the record name is not valid.
    bool GetRow(int32_t row, UtString* userName, UtString* dataName);
    uint32_t GetRowCount();

    // The process-wide pool stack: the heap current when the last database
    // was made becomes current until the matching pop.
    static void PushMemoryPool();
    static void PopMemoryPool();

  private:
    QVUser* FindOpen(const UtString& userName, const UtString& recordName);
    // One opener more of an open record.
    QVUser* Share(QVUser* user, int32_t* result);
    // Verifies a new object (making a new record's containers first) and
    // keeps it, or deletes it on failure without keepOnError.
    QVUser* Admit(QVUser* user, bool isNew, bool keepOnError, int32_t* result);
    bool RecordNameTaken(const UtString& candidate);
    UtString StorePath(const char* child) const;
    int32_t SaveIndex();

    UtData* m_store;
    UtDict* m_index;
    std::vector<QVUser*> m_open;
    int32_t m_recordCounter;
};

// The children of the index, in row order, skipping rows whose record name
// is not valid.
class QVUserIterator {
  public:
    explicit QVUserIterator(QVUserDatabase* database);
    void First();
    void Next();
    bool IsDone() const { return m_done || !m_valid; }
    // The current row's "USER_NAME"; out unchanged when done or not valid.
    void GetUserName(UtString* out);
    void GetRecordName(UtString* out);

  private:
    void Skip();

    QVUserDatabase* m_database;
    int32_t m_row;
    int32_t m_rowCount;
    bool m_done;
    bool m_valid;
};
