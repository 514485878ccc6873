// The record keeper: one global instance that owns the user database and the
// records of the signed-in child and of all children (the global record),
// the managed content, the lessons and the connections of running learning
// activities. Every saved value of the game is read and written through
// GetUserValue and SetUserValue.
//
// Settings come from the section "TUTREC" of the program's ini file, then
// from the caller's override dictionary (by the key id of the setting's
// name; a key counts only with a value of the setting's type). Every
// operation that allocates runs on the heap current when the instance was
// made (heap 0 for the global one), whatever heap the caller runs on, and
// gives the caller's heap back on every path.
#pragma once

#include "engine/util/ut_key.h"
#include "engine/util/ut_list.h"
#include "engine/util/ut_string.h"
#include "learning/cm_content_manager.h"
#include "learning/lm_lesson_manager.h"
#include "learning/tr_activity_connection.h"

#include <cstdint>

class CMActivityConnection;
class CMActivityInfo;
class LMLessonSummary;
class QVUser;
class QVUserDatabase;
class QVUserIterator;
class TrReplyProperties;
class UtData;
class UtDict;
class UtVariant;

// The settings and their defaults.
constexpr const char* TR_SECTION = "TUTREC";
constexpr const char* TR_DEFAULT_COMPANY_NAME = "Vantorel";
constexpr const char* TR_DEFAULT_DATABASE_NAME = "QVRecords";
constexpr const char* TR_DEFAULT_CONTENT_NAME = "ManagedContent";
constexpr const char* TR_DEFAULT_LESSONS_NAME = "Lessons";
constexpr const char* TR_DEFAULT_APP_NAME = "QVApp";
constexpr const char* TR_DEFAULT_CURRICULUM_NAME = "QV";
constexpr uint32_t TR_DEFAULT_USER_RECORDS_LOC = 0x40000002;
constexpr uint32_t TR_DEFAULT_CONTENT_LOC = 0x40000001;

class TUTREC {
  public:
    TUTREC();
    virtual ~TUTREC(); // runs Shutdown
    TUTREC(const TUTREC&) = delete;
    TUTREC& operator=(const TUTREC&) = delete;

    // Set-up from the settings (overrides may be null). True when
    // alwaysOpenDatabase is set and the database opened; otherwise true
    // when no step failed.
    bool Initialize(const UtDict* overrides, bool alwaysOpenDatabase, bool openOnly);
    bool InitializeDefault(bool alwaysOpenDatabase, bool openOnly);
    // Closes the users (retrying a held record's save), then frees
    // everything the set-up made.
    void Shutdown();
    // Loads the content archives (before the instance is made).
    static int32_t LoadContentResources();
    static int32_t LoadContentArchives() { return LoadContentResources(); }

    void PushMemoryPool();
    void PopMemoryPool(); // without a push: nothing changes

    // Saves the held records, the child and the global user; closes the
    // child; opens the global user (again when its read-only flag
    // differs); opens the name when not empty (a new name makes a new
    // child). True for the empty name, else whether the child is open.
    bool OpenUser(const UtString& name, bool globalReadOnly, bool keepOnError, bool userReadOnly);
    // Saves the current user and the global user and retries the close of
    // records whose last close failed: 0, or the first negative result,
    // the child's checked first.
    int32_t FlushUsers();
    bool DeleteUser(const UtString& name, bool skipOpenCheck);
    QVUserIterator* CreateUserIterator(); // null without a database
    void DestroyUserIterator(QVUserIterator* iterator);
    void GetUserName(UtStrFixed<256>* out);       // "" without a child
    void GetUserRecordName(UtStrFixed<256>* out); // "" without a child
    void GetAppName(UtStrFixed<256>* out);
    uint32_t GetMasteryPercentage() const { return m_masteryPercentage; }
    void SetMasteryPercentage(uint32_t percentage) { m_masteryPercentage = percentage; }

    // Saved values: "Products" / AppName / subPath (AppName when empty) of
    // the child's record, or of the global record with globalUser. Row -1 is
    // the container's own entry. Reads leave out unchanged unless a value is
    // found; false without the user or the database.
    bool GetUserValue(const UtString& subPath, const UtString& keyName, UtVariant& out,
                      int32_t recordIndex, bool globalUser);
    bool SetUserValue(const UtString& subPath, const UtString& keyName, const UtVariant& value,
                      int32_t recordIndex, bool globalUser);
    bool GetUserValueById(const UtString& subPath, UtKeyId keyId, UtVariant& out,
                          int32_t recordIndex, bool globalUser);
    bool SetUserValueById(const UtString& subPath, UtKeyId keyId, const UtVariant& value,
                          int32_t recordIndex, bool globalUser);

    // The lessons (answers of no lesson without the lesson manager): packs,
    // packets of the current pack, lessons of the current packet.
    uint32_t GetPackCount();
    uint32_t GetCurrentPack();
    bool SelectPack(uint32_t pack);
    uint32_t GetPacketCount();
    uint32_t GetCurrentPacket();
    bool SelectPacket(uint32_t packet, bool force);
    void GetPacketDescription(uint32_t packet, UtString* out);
    uint32_t GetLessonCount();
    uint32_t GetCurrentLesson();
    bool SelectLesson(int32_t lesson); // saves the child's position
    void GetLessonName(int32_t lesson, UtString* out);
    void GetLessonDisplayName(int32_t lesson, UtData* out);
    bool FindActivityInfo(CMActivityInfo* out);

    // Rounds and the lesson log. Whether the current lesson is completed
    // (LMLesson::IsCompleted); false without one.
    bool IsLessonCompleted(bool everCompleted);
    // A summary of lesson l of packet m of pack n for the signed-in child
    // between the calendar times (0: open), its lesson made and started
    // (without mastered-before) while the current position stays as it is.
    // A lesson that is not in the packet gives a summary without rounds.
    // Delete it with DeleteLessonSummary.
    LMLessonSummary* CreateLessonSummary(uint32_t pack, uint32_t packet, int32_t lesson,
                                         int64_t startTime, int64_t endTime);
    void DeleteLessonSummary(LMLessonSummary* summary);
    // The signed-in child's lesson log entry of lesson l of the current pack
    // and packet: row l - 1 of "Products" / AppName / "LessonLog" / pack /
    // packet gets "LastDate" (today, packed), "Complete" (the last round
    // completed), "CumulativePct" and "LessonID" ("lsLessonID"). False, and
    // nothing written, for a lesson outside the packet, without a child or
    // when a write fails.
    bool LogLesson(int32_t lesson);

    // Learning activities. A connection takes the lesson manager's current
    // lesson (null, and nothing made, without one): the lesson gets the
    // activity info and starts its activity, and the activity is sent
    // "TUTRECConnected". Calls with a connection that is not in the list do
    // nothing.
    CMActivityConnection* ConnectActivity(const CMActivityInfo& info, CMSendCallback callback,
                                          void* context);
    // Ends the lesson's activity, writes its lesson log entry while the
    // lesson-log flag is set, flushes the users and deletes the connection.
    // Always false.
    bool DisconnectActivity(CMActivityConnection* connection);
    // Encodes the message in the form of the lesson's platform ("Director":
    // Lingo, "Flash": XML) and hands it to the send callback; false without
    // a callback or for another platform.
    bool SendMsgToLA(CMActivityConnection* connection, const UtString& name,
                     const TrReplyProperties& properties);
    // Answers a request of the activity (its "msg" names it); true when a
    // reply was sent. Unknown requests get no reply.
    bool ProcessMessage(const UtDict& request, CMActivityConnection* connection);
    // Rounds and results of a connection.
    void BeginRound(CMActivityConnection* connection);
    // Inside a round: whether the round masters the lesson, booked with the
    // round; outside one false. No round asks for intervention.
    bool EndRound(CMActivityConnection* connection, bool roundCompleted, bool* interventionNeeded);
    // Books the round as completed with the mastered flag; returns it.
    bool EndRoundWithResult(CMActivityConnection* connection, bool mastered);
    // Booked inside a round or not (traced outside); the level is not used.
    bool SetResultSuccess(CMActivityConnection* connection, const UtString& skillAddress,
                          int32_t level, uint32_t subLevelId);
    bool SetResultFailure(CMActivityConnection* connection, const UtString& skillAddress,
                          int32_t level, uint32_t subLevelId);
    bool SetResultExposure(CMActivityConnection* connection, const UtString& skillAddress,
                           int32_t level, uint32_t subLevelId);
    bool CurrentRoundAchievedMasteryPercentage(CMActivityConnection* connection);
    // Up to *count questions of the connection's lesson into the message
    // data; *count becomes the number written. The rows live on the
    // keeper's heap, or for the caller's version on the caller's heap.
    UtData* GetContent(CMActivityConnection* connection, int32_t* count, bool unique);
    UtData* GetContentForCaller(CMActivityConnection* connection, int32_t* count, bool unique);
    // The parameters of the lesson's activity info; false without a lesson.
    bool GetActivityParams(CMActivityConnection* connection, TrReplyProperties* out);
    uint32_t GetMinQuestionsPerRound(CMActivityConnection* connection);
    // One equation "a op b = c" of the operator ("Add", "Subtract",
    // "Multiply", "Divide") in the ranges at the steps; the low 8 bits of
    // allowRegrouping choose the regroup mode (0 no, 2 only, else allowed).
    bool GenerateEquation(const UtString& op, int32_t aMin, int32_t aMax, int32_t bMin,
                          int32_t bMax, int32_t cMin, int32_t cMax, int32_t aStep, int32_t bStep,
                          int32_t allowRegrouping, int32_t* a, int32_t* b, int32_t* c);

    QVUserDatabase* GetDatabase() const { return m_database; }
    QVUser* GetCurrentUser() const { return m_currentUser; }
    QVUser* GetGlobalUser() const { return m_globalUser; }
    ContentManager* GetContentManager() const { return m_contentManager; }
    LessonManager* GetLessonManager() const { return m_lessonManager; }
    UtData* GetMessageData() const { return m_messageData; }
    const UtString& GetCurriculumName() const { return m_curriculumName; }
    bool GetSkillMasteryFlag() const { return m_skillMastery; }
    bool GetLessonLogFlag() const { return m_lessonLog; }
    void SetSkillMasteryFlag(bool on) { m_skillMastery = on; }
    void SetLessonLogFlag(bool on) { m_lessonLog = on; }
    // The database's location and folder the set-up used.
    uint32_t GetUserRecordsLoc() const { return m_userRecordsLoc; }

  private:
    QVUser* UserFor(bool globalUser) const;
    bool IsConnected(const CMActivityConnection* connection) const;
    UtData* ContentInto(CMActivityConnection* connection, int32_t* count, bool unique,
                        bool forCaller);

    UtList<CMActivityConnection*> m_connections;
    UtData* m_messageData;
    uint32_t m_masteryPercentage;
    bool m_intervention;
    uint32_t m_interventionLow;
    uint32_t m_interventionHigh;
    bool m_skillMastery;
    bool m_advanceOnDisconnect;
    bool m_lessonLog;
    UtList<uint8_t> m_poolStack;
    uint8_t m_ownHeap;
    ContentManager* m_contentManager;
    QVUserDatabase* m_database;
    LessonManager* m_lessonManager;
    QVUser* m_currentUser;
    QVUser* m_globalUser;
    UtStrFixed<256> m_appName;
    UtStrFixed<256> m_curriculumName;
    uint32_t m_userRecordsLoc;
};

// The global instance: made on heap 0 and set up with (true, false); on
// success the skill-mastery and lesson-log flags are set. The caller's heap
// is given back. Whether the instance exists.
bool CreateGlobalTUTREC();
TUTREC* GetGlobalTUTREC(); // null before creation and after destruction
void DestroyGlobalTUTREC();

// The shared reply text of the activities (null outside set-up/shutdown).
UtString* TRGetReplyText();
