// The record keeper's side of the learning activities: connections, the
// messages sent to an activity, the requests it makes, rounds and results,
// content and parameters.
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/gen_equation.h"
#include "learning/lm_lesson.h"
#include "learning/lm_lesson_manager.h"
#include "learning/lm_round.h"
#include "learning/tr_activity_connection.h"
#include "learning/tr_message_args.h"
#include "learning/tr_message_codec.h"
#include "learning/tr_reply_properties.h"
#include "learning/tr_tutrec.h"

#include <string>

namespace {

// The keeper's pool for the scope, popped on every path.
class ActivityPool {
  public:
    // Must be a named local: a temporary would pop the pool again at the end of its own statement.
    explicit ActivityPool(TUTREC* keeper) : m_keeper(keeper) { m_keeper->PushMemoryPool(); }
    ~ActivityPool() { m_keeper->PopMemoryPool(); }
    ActivityPool(const ActivityPool&) = delete;
    ActivityPool& operator=(const ActivityPool&) = delete;

  private:
    TUTREC* m_keeper;
};

// The native encoding is 8-bit while in scope; the previous one comes back
// on every path.
class EightBitScope {
  public:
    // The previous encoding is read in the initializer, before the body replaces it.
    EightBitScope() : m_previous(UtStrGetNativeEncoding()) { UtStrSetNativeEncoding(R0_TEXT_ANSI); }
    ~EightBitScope() { UtStrSetNativeEncoding(m_previous); }
    // A copy would restore the encoding a second time, possibly after other code has changed it.
    EightBitScope(const EightBitScope&) = delete;
    EightBitScope& operator=(const EightBitScope&) = delete;

  private:
    uint32_t m_previous;
};

UtString S(const char* text) {
    return UtString(text);
}

void Set(TrReplyProperties* reply, const char* name, const UtVariant& value) {
    reply->Set(S(name), value);
}

// Each handler sets this on all its paths. 0 means done and -1 refused; GetContent adds -2 for
// fewer items than asked.
void SetCode(TrReplyProperties* reply, int32_t code) {
    Set(reply, "errorCode", UtVariant(code));
}

// Flags travel as the numbers 0 and 1, not as a boolean type.
void SetFlag(TrReplyProperties* reply, const char* name, bool flag) {
    Set(reply, name, UtVariant(uint32_t(flag ? 1 : 0)));
}

// The encoder of the connection's lesson's platform, or null.
const TrMessageEncoder* EncoderOf(const CMActivityConnection* connection) {
    // The platform comes from the activity info that ConnectActivity stored in the lesson, so a
    // connection without a lesson cannot be answered.
    const LMLesson* lesson = connection->GetLesson();
    return lesson != nullptr ? TrGetMessageEncoder(lesson->GetActivityInfo().GetPlatform())
                             : nullptr;
}

// --- Requests --------------------------------------------------------------------

// Answers one request into the reply (which holds "SenderID" already).
using Handler = void (*)(TUTREC* keeper, CMActivityConnection* connection,
                         const TrMessageArgs& args, TrReplyProperties* reply);

void GetPlayerName(TUTREC* keeper, CMActivityConnection*, const TrMessageArgs&,
                   TrReplyProperties* reply) {
    UtStrFixed<256> name;
    keeper->GetUserName(&name);
    Set(reply, "Name", UtVariant(UtString(name)));
    SetCode(reply, 0);
}

void GetContent(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs& args,
                TrReplyProperties* reply) {
    // A request without "NumberOfItems" asks for one item. A value that is no number is refused
    // before the keeper is called, and the reply then has no "Content".
    int32_t asked = 1;
    if (args.ReadInt("NumberOfItems", &asked) == TR_ARG_NOT_NUMBER) {
        Set(reply, "NumberOfItems", UtVariant(int32_t(0)));
        SetCode(reply, -1);
        return;
    }
    const bool unique = args.ReadMode("Unique", 0) != 0;
    int32_t count = asked;
    // count goes in as the number wanted and comes back as the number written, so asked is kept
    // apart for the comparison below.
    UtData* content = keeper->GetContent(connection, &count, unique);
    UtVariant pointer;
    // The reply carries a bare pointer to the keeper's message data, not a copy. The receiver must
    // not free it, and the next content request works on the same object.
    pointer.SetVoidPtr(content);
    Set(reply, "Content", pointer);
    Set(reply, "NumberOfItems", UtVariant(count));
    // With 5 asked, 5 written gives 0, 3 written gives -2 and none written gives -1. Asking for 0
    // items also gives -1.
    SetCode(reply, count <= 0 ? -1 : count == asked ? 0 : -2);
}

void GetEquation(TUTREC* keeper, CMActivityConnection*, const TrMessageArgs& args,
                 TrReplyProperties* reply) {
    UtString op;
    const char* required[] = {"AMin", "AMax", "BMin", "BMax", "CMin", "CMax"};
    int32_t range[6] = {};
    bool ok = args.ReadText("OperatorType", &op);
    // The loop stops at the first bound that is absent or no number. All six are required, unlike
    // the steps below, which start at 1 and are refused only when they are no number.
    for (int i = 0; i < 6 && ok; ++i)
        ok = args.ReadInt(required[i], &range[i]) == TR_ARG_READ;
    int32_t aStep = 1, bStep = 1;
    ok = ok && args.ReadInt("AStep", &aStep) != TR_ARG_NOT_NUMBER &&
         args.ReadInt("BStep", &bStep) != TR_ARG_NOT_NUMBER;
    // The default of 1 ends up as "RegroupAllow" in GenerateEquation.
    const int32_t regrouping = args.ReadMode("AllowRegrouping", 1);
    int32_t a = 0, b = 0, c = 0;
    // The refusal covers bad arguments and an equation that could not be found alike. Its reply
    // holds just the sender and the code, without a partial equation.
    if (!ok || !keeper->GenerateEquation(op, range[0], range[1], range[2], range[3], range[4],
                                         range[5], aStep, bStep, regrouping, &a, &b, &c)) {
        SetCode(reply, -1);
        return;
    }
    Set(reply, "OperatorType", UtVariant(op));
    Set(reply, "AValue", UtVariant(a));
    Set(reply, "BValue", UtVariant(b));
    Set(reply, "CValue", UtVariant(c));
    SetCode(reply, 0);
}

// "KeyName", "ProductSubPath" and "RecordIdx" as the reply echoes them;
// false when the key name is missing.
bool ReadValueKey(const TrMessageArgs& args, UtString* keyName, UtString* subPath,
                  TrArgResult* recordRead, int32_t* record, TrReplyProperties* reply) {
    // A missing key name does not end the function early, so refusals by the two callers still
    // echo all three fields.
    const bool named = args.ReadText("KeyName", keyName);
    args.ReadText("ProductSubPath", subPath);
    *record = -1;
    *recordRead = args.ReadInt("RecordIdx", record);
    // The echo shows row 0 here, which looks like a real row. Callers that use the row must
    // therefore check recordRead and not rely on the number.
    if (*recordRead == TR_ARG_NOT_NUMBER)
        *record = 0;
    Set(reply, "KeyName", UtVariant(*keyName));
    Set(reply, "ProductSubPath", UtVariant(*subPath));
    Set(reply, "RecordIdx", UtVariant(*record));
    return named;
}

void GetProductValue(TUTREC* keeper, CMActivityConnection*, const TrMessageArgs& args,
                     TrReplyProperties* reply) {
    UtString keyName, subPath;
    TrArgResult recordRead = TR_ARG_ABSENT;
    int32_t record = -1;
    const bool named = ReadValueKey(args, &keyName, &subPath, &recordRead, &record, reply);
    // Rows are -1 (the container's own entry) and 0 on; a row that is no
    // number reads nothing.
    UtVariant value;
    // The tests come first so that the keeper is asked only for a plausible row. An absent
    // "RecordIdx" stays at -1 and reads the container's own entry, while -2 is refused.
    if (!named || recordRead == TR_ARG_NOT_NUMBER || record < -1 ||
        !keeper->GetUserValue(subPath, keyName, value, record, false)) {
        SetCode(reply, -1);
        return;
    }
    Set(reply, "Value", value);
    SetCode(reply, 0);
}

void SetProductValue(TUTREC* keeper, CMActivityConnection*, const TrMessageArgs& args,
                     TrReplyProperties* reply) {
    UtString keyName, subPath;
    TrArgResult recordRead = TR_ARG_ABSENT;
    int32_t record = -1;
    const bool named = ReadValueKey(args, &keyName, &subPath, &recordRead, &record, reply);
    // The row asked for is only echoed: the value is the key's own entry.
    const UtVariant* value = args.Find("Value");
    // A value of type none is refused, so this message cannot be used to clear an entry. A
    // "RecordIdx" that is no number does not matter here, because the row written is fixed at -1.
    const bool written = named && value != nullptr && value->GetType() != UT_TYPE_NONE &&
                         keeper->SetUserValue(subPath, keyName, *value, -1, false);
    SetCode(reply, written ? 0 : -1);
}

enum class ResultKind { Success, Failure, Exposure };

void SetResult(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs& args,
               TrReplyProperties* reply, ResultKind kind) {
    UtString address;
    int32_t subLevelId = 0;
    // "Level" only has to be present, whatever its type, while "SubLevelID" must be a number.
    const bool ok = args.ReadText("SkillAddress", &address) && args.Find("Level") != nullptr &&
                    args.ReadInt("SubLevelID", &subLevelId) == TR_ARG_READ;
    if (!ok) {
        SetCode(reply, -1);
        return;
    }
    // The level is not used; it is read as the activity sent it.
    const int32_t level = args.ReadMode("Level", 0);
    // The keeper's return value is not needed: these calls return false only for an unknown
    // connection, and ProcessMessage has ruled that out before any handler runs. A negative sub
    // level wraps in the cast, so -1 is passed on as 4294967295.
    if (kind == ResultKind::Success)
        keeper->SetResultSuccess(connection, address, level, uint32_t(subLevelId));
    else if (kind == ResultKind::Failure)
        keeper->SetResultFailure(connection, address, level, uint32_t(subLevelId));
    else
        keeper->SetResultExposure(connection, address, level, uint32_t(subLevelId));
    SetCode(reply, 0);
}

// The table below needs one function per message with the common Handler signature, so the kind of
// result is bound here.
void SetResultSuccess(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs& args,
                      TrReplyProperties* reply) {
    SetResult(keeper, connection, args, reply, ResultKind::Success);
}

void SetResultFailure(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs& args,
                      TrReplyProperties* reply) {
    SetResult(keeper, connection, args, reply, ResultKind::Failure);
}

void SetResultExposed(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs& args,
                      TrReplyProperties* reply) {
    SetResult(keeper, connection, args, reply, ResultKind::Exposure);
}

void BeginRound(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs&,
                TrReplyProperties* reply) {
    // The reply reports success even when the keeper found a round still open, which it only logs.
    keeper->BeginRound(connection);
    SetCode(reply, 0);
}

void EndRound(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs& args,
              TrReplyProperties* reply) {
    // A request that does not mention "RoundCompleted" counts as a completed round.
    const bool completed = args.ReadMode("RoundCompleted", 1) != 0;
    bool intervention = false;
    const bool lessonCompleted = keeper->EndRound(connection, completed, &intervention);
    SetFlag(reply, "LessonCompleted", lessonCompleted);
    SetFlag(reply, "InterventionNeeded", intervention);
    SetCode(reply, 0);
}

void GetLesson(TUTREC* keeper, CMActivityConnection*, const TrMessageArgs&,
               TrReplyProperties* reply) {
    Set(reply, "LessonNumber", UtVariant(keeper->GetCurrentLesson()));
    SetCode(reply, 0);
}

void GetLessonCompleted(TUTREC* keeper, CMActivityConnection*, const TrMessageArgs& args,
                        TrReplyProperties* reply) {
    // Without "WasEverCompleted" the question is put with ever set to false.
    const bool ever = args.ReadMode("WasEverCompleted", 0) != 0;
    SetFlag(reply, "LessonCompleted", keeper->IsLessonCompleted(ever));
    SetCode(reply, 0);
}

void CurrRoundAchievedMasteryPct(TUTREC* keeper, CMActivityConnection* connection,
                                 const TrMessageArgs&, TrReplyProperties* reply) {
    SetFlag(reply, "RoundAchievedMasteryPct",
            keeper->CurrentRoundAchievedMasteryPercentage(connection));
    SetCode(reply, 0);
}

void GetActivityParams(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs&,
                       TrReplyProperties* reply) {
    // The parameters are gathered apart from the reply and then copied by name. When the keeper
    // refuses, this stays empty and the reply holds only the sender and -1.
    TrReplyProperties params;
    const bool ok = keeper->GetActivityParams(connection, &params);
    for (uint32_t i = 0; i < params.GetCount(); ++i)
        reply->Set(params.GetName(i), params.GetValue(i));
    // A parameter cannot stand in for the sender or the result.
    Set(reply, "SenderID", UtVariant(S("TUTREC")));
    SetCode(reply, ok ? 0 : -1);
}

void GetMinQuestionsPerRound(TUTREC* keeper, CMActivityConnection* connection, const TrMessageArgs&,
                             TrReplyProperties* reply) {
    // The keeper returns 0 when the connection has no lesson, and the code is still 0, so 0 here
    // can mean that no lesson is there.
    Set(reply, "MinQuestionsPerRound", UtVariant(keeper->GetMinQuestionsPerRound(connection)));
    SetCode(reply, 0);
}

struct Request {
    const char* name;
    // The message name under which the answer is sent back.
    const char* reply;
    bool shared; // encoded into the shared reply text
    Handler handler;
};

// A new request needs a handler and a row here, nothing else. The request names must give distinct
// keys, because ProcessMessage takes the last row that matches.
const Request kRequests[] = {
    {"GetPlayerName", "PlayerName", false, GetPlayerName},
    {"GetContent", "Content", true, GetContent},
    {"GetEquation", "Equation", true, GetEquation},
    {"GetProductValue", "ProductValue", true, GetProductValue},
    {"SetProductValue", "AckSetProductValue", true, SetProductValue},
    {"SetResultSuccess", "AckSetResultSuccess", false, SetResultSuccess},
    {"SetResultFailure", "AckSetResultFailure", false, SetResultFailure},
    {"SetResultExposed", "AckSetResultExposed", false, SetResultExposed},
    {"BeginRound", "AckBeginRound", false, BeginRound},
    {"EndRound", "AckEndRound", false, EndRound},
    {"GetLesson", "AckGetLesson", false, GetLesson},
    {"GetLessonCompleted", "AckGetLessonCompleted", false, GetLessonCompleted},
    {"CurrRoundAchievedMasteryPct", "AckCurrRoundAchievedMasteryPct", false,
     CurrRoundAchievedMasteryPct},
    {"GetActivityParams", "ActivityParams", true, GetActivityParams},
    {"GetMinQuestionsPerRound", "MinQuestionsPerRound", false, GetMinQuestionsPerRound},
};

} // namespace

// Pointers are compared without being followed, so a connection that was already deleted can be
// tested here. The methods below that take a connection rely on this check before they read from
// it.
bool TUTREC::IsConnected(const CMActivityConnection* connection) const {
    if (connection == nullptr)
        return false;
    for (CMActivityConnection* c : m_connections)
        if (c == connection)
            return true;
    return false;
}

CMActivityConnection* TUTREC::ConnectActivity(const CMActivityInfo& info, CMSendCallback callback,
                                              void* context) {
    // The connection is bound to the lesson that is current now and keeps this lesson until it is
    // disconnected.
    LMLesson* lesson = m_lessonManager != nullptr ? m_lessonManager->GetCurrentLesson() : nullptr;
    if (lesson == nullptr) {
        UtDebugPrint("TUTREC::ConnectActivity - no current lesson");
        return nullptr;
    }
    ActivityPool pool(this);
    // The info must be in the lesson before the greeting is sent, since the encoder is chosen by
    // its platform.
    lesson->SetActivityInfo(info);
    lesson->StartActivity(true);
    auto* connection = new CMActivityConnection(callback, context, lesson);
    // The connection must be in the list before the greeting, because SendMsgToLA refuses one that
    // is not listed.
    if (m_connections.Append(connection) != 0) {
        UtDebugPrint("TUTREC::ConnectActivity - no memory");
        delete connection;
        return nullptr;
    }
    TrReplyProperties properties;
    properties.Set(S("SenderID"), UtVariant(S("TUTREC")));
    // The result is not checked: a connection without a callback, or on a platform without an
    // encoder, is still returned to the caller, just without the greeting.
    SendMsgToLA(connection, S("TUTRECConnected"), properties);
    return connection;
}

bool TUTREC::DisconnectActivity(CMActivityConnection* connection) {
    if (!IsConnected(connection)) {
        UtDebugPrint("TUTREC::DisconnectActivity - not a connection");
        return false;
    }
    ActivityPool pool(this);
    // The lesson outlives the connection here: it is fetched first and used again for the log
    // after the connection has left the list.
    LMLesson* lesson = connection->GetLesson();
    if (lesson != nullptr)
        lesson->EndActivity();
    // Once it is off the list, IsConnected turns the pointer away, so nothing that runs below can
    // use the connection through the keeper.
    m_connections.Remove(connection);
    // Rows count from 0 and logged lessons from 1: row 0 is logged as lesson 1.
    if (m_lessonLog && lesson != nullptr)
        LogLesson(int32_t(lesson->GetRow() + 1));
    // Comes after the lesson has ended its activity, so that changes made on that occasion are
    // there to be flushed.
    FlushUsers();
    delete connection;
    return false;
}

bool TUTREC::SendMsgToLA(CMActivityConnection* connection, const UtString& name,
                         const TrReplyProperties& properties) {
    // Without a callback there is nobody to receive the text, so nothing is encoded.
    if (!IsConnected(connection) || connection->GetSendCallback() == nullptr)
        return false;
    const TrMessageEncoder* encoder = EncoderOf(connection);
    if (encoder == nullptr) {
        UtDebugPrint("Failed to SendMsgToLA");
        return false;
    }
    // The null stands where ProcessMessage may pass the shared reply text; a message the keeper
    // sends on its own does not use it.
    const UtString* text = encoder->EncodeMessagePacket(name, properties, nullptr);
    connection->GetSendCallback()(*text, connection->GetContext());
    return true;
}

bool TUTREC::ProcessMessage(const UtDict& request, CMActivityConnection* connection) {
    // Opened before anything else, so the name lookup, the handler, the encoding and the
    // activity's callback all run with the 8-bit encoding.
    EightBitScope eightBit;
    if (!IsConnected(connection))
        return false;
    const TrMessageEncoder* encoder = EncoderOf(connection);
    if (encoder == nullptr) {
        UtDebugPrint("ProcessMessage() - Unsupported platform");
        return false;
    }
    const TrMessageArgs args(request);
    UtString name;
    args.GetMessageName(&name);
    // Names are compared as dictionary keys, not character by character.
    const UtKeyId key = UtDictKeyFromString(name);
    const Request* found = nullptr;
    for (const Request& r : kRequests)
        if (UtDictKeyFromName(r.name) == key)
            found = &r;
    // An unknown message gets no reply at all; the activity sees only the false result.
    if (found == nullptr) {
        UtDebugPrint("%s is an unsupported message", UtStrGetChars(name.Buffer()));
        return false;
    }
    TrReplyProperties reply;
    reply.Set(S("SenderID"), UtVariant(S("TUTREC")));
    // The request takes effect here, before the callback is looked at. A result sent over a
    // connection without a callback is still recorded, although this method then returns false.
    found->handler(this, connection, args, &reply);
    UtString* shared = found->shared ? TRGetReplyText() : nullptr;
    const UtString* text = encoder->EncodeMessagePacket(S(found->reply), reply, shared);
    CMSendCallback send = connection->GetSendCallback();
    if (send == nullptr)
        return false;
    // A reply in the shared text is delivered with the keeper's pool pushed, any other with the
    // heap as the caller left it. Memory that the callback takes from the current heap therefore
    // depends on the kind of request.
    if (shared != nullptr) {
        ActivityPool pool(this);
        send(*text, connection->GetContext());
    } else {
        send(*text, connection->GetContext());
    }
    return true;
}

void TUTREC::BeginRound(CMActivityConnection* connection) {
    if (!IsConnected(connection))
        return;
    // A second begin is only logged. The flag stays set and the lesson is told to begin again,
    // without an end for the round before.
    if (connection->IsInRound())
        UtDebugPrint("BeginRound() before getting an EndRound()");
    connection->SetInRound(true);
    if (LMLesson* lesson = connection->GetLesson())
        lesson->BeginRound();
}

bool TUTREC::EndRound(CMActivityConnection* connection, bool roundCompleted,
                      bool* interventionNeeded) {
    // Cleared before the first return, so the caller never reads an unset value.
    if (interventionNeeded != nullptr)
        *interventionNeeded = false;
    if (!IsConnected(connection))
        return false;
    ActivityPool pool(this);
    LMLesson* lesson = connection->GetLesson();
    bool lessonCompleted = false;
    // An end without a begin is logged and leaves the lesson alone; the answer is then false.
    if (!connection->IsInRound()) {
        UtDebugPrint("EndRound() before getting a BeginRound()");
    } else if (lesson != nullptr) {
        // The verdict is taken while the round is still open, because the lesson's EndRound needs
        // it as an argument.
        lessonCompleted = lesson->Mastered(roundCompleted);
        lesson->EndRound(roundCompleted, lessonCompleted);
    }
    // The intervention switch is never set: no round asks for intervention.
    connection->SetInRound(false);
    return lessonCompleted;
}

// Here the caller supplies the verdict that EndRound would get from the lesson, and the round
// counts as completed. The verdict is handed back unchanged on every path, so the return value
// does not show whether a round was really ended.
bool TUTREC::EndRoundWithResult(CMActivityConnection* connection, bool mastered) {
    if (!IsConnected(connection))
        return mastered;
    ActivityPool pool(this);
    LMLesson* lesson = connection->GetLesson();
    if (!connection->IsInRound())
        UtDebugPrint("EndRoundWithResult() before getting a BeginRound()");
    else if (lesson != nullptr)
        lesson->EndRound(true, mastered);
    connection->SetInRound(false);
    return mastered;
}

bool TUTREC::SetResultSuccess(CMActivityConnection* connection, const UtString& skillAddress,
                              int32_t, uint32_t subLevelId) {
    if (!IsConnected(connection))
        return false;
    ActivityPool pool(this);
    // Unlike EndRound, a result outside a round is only logged and still reaches the lesson.
    if (!connection->IsInRound())
        UtDebugPrint("SetResultSuccess() before getting a BeginRound()");
    if (LMLesson* lesson = connection->GetLesson())
        lesson->SetResultSuccess(skillAddress, subLevelId);
    // True says that the connection is known, not that a lesson took the result.
    return true;
}

bool TUTREC::SetResultFailure(CMActivityConnection* connection, const UtString& skillAddress,
                              int32_t, uint32_t subLevelId) {
    if (!IsConnected(connection))
        return false;
    ActivityPool pool(this);
    // As with a success, the failure is passed on even when no round is open.
    if (!connection->IsInRound())
        UtDebugPrint("SetResultFailure() before getting a BeginRound()");
    if (LMLesson* lesson = connection->GetLesson())
        lesson->SetResultFailure(skillAddress, subLevelId);
    return true;
}

bool TUTREC::SetResultExposure(CMActivityConnection* connection, const UtString&, int32_t,
                               uint32_t) {
    if (!IsConnected(connection))
        return false;
    ActivityPool pool(this);
    if (!connection->IsInRound())
        UtDebugPrint("SetResultExposure() before getting a BeginRound()");
    // The lesson learns only that an exposure took place; the skill address and the sub level are
    // dropped here.
    if (LMLesson* lesson = connection->GetLesson())
        lesson->SetResultExposure();
    return true;
}

bool TUTREC::CurrentRoundAchievedMasteryPercentage(CMActivityConnection* connection) {
    if (!IsConnected(connection))
        return false;
    ActivityPool pool(this);
    // Outside a round the lesson is not asked, and the answer is false whatever an earlier round
    // achieved.
    if (!connection->IsInRound()) {
        UtDebugPrint("CurrentRoundAchievedMasteryPercentage() before getting a BeginRound()");
        return false;
    }
    LMLesson* lesson = connection->GetLesson();
    return lesson != nullptr && lesson->RoundAchievedMastery();
}

// The count is both input and output, and a null count asks for 0 items. The heap passed on
// decides where the content manager puts the items: the keeper's own heap, or the one that was
// current in the caller.
UtData* TUTREC::ContentInto(CMActivityConnection* connection, int32_t* count, bool unique,
                            bool forCaller) {
    // The caller's heap: the one the push below saves.
    const R0HeapIndex heap = forCaller ? R0MemGetCurrentHeap() : m_ownHeap;
    ActivityPool pool(this);
    const int32_t wanted = count != nullptr ? *count : 0;
    // Stays 0 when the connection is unknown or the manager or message data is missing. The
    // message data is returned even then and may hold older content, so callers must go by the
    // count and not by the pointer.
    int32_t written = 0;
    if (IsConnected(connection) && m_contentManager != nullptr && m_messageData != nullptr)
        written = m_contentManager->GetLessonContent(connection->GetLesson(), wanted, unique,
                                                     m_messageData, heap);
    if (count != nullptr)
        *count = written;
    return m_messageData;
}

UtData* TUTREC::GetContent(CMActivityConnection* connection, int32_t* count, bool unique) {
    return ContentInto(connection, count, unique, false);
}

// For callers who want the content on the heap that is current when they call, where GetContent
// uses the keeper's own.
UtData* TUTREC::GetContentForCaller(CMActivityConnection* connection, int32_t* count, bool unique) {
    return ContentInto(connection, count, unique, true);
}

bool TUTREC::GetActivityParams(CMActivityConnection* connection, TrReplyProperties* out) {
    // Refused before out is touched, so on false it holds what the caller put there.
    if (!IsConnected(connection) || connection->GetLesson() == nullptr || out == nullptr)
        return false;
    ActivityPool pool(this);
    connection->GetLesson()->GetActivityInfo().GetParams(out);
    return true;
}

uint32_t TUTREC::GetMinQuestionsPerRound(CMActivityConnection* connection) {
    // A 0 also stands for an unknown connection or one without a lesson.
    if (!IsConnected(connection) || connection->GetLesson() == nullptr)
        return 0;
    return connection->GetLesson()->GetMinQuestionsPerRound();
}

bool TUTREC::GenerateEquation(const UtString& op, int32_t aMin, int32_t aMax, int32_t bMin,
                              int32_t bMax, int32_t cMin, int32_t cMax, int32_t aStep,
                              int32_t bStep, int32_t allowRegrouping, int32_t* a, int32_t* b,
                              int32_t* c) {
    ActivityPool pool(this);
    // The low 8 bits choose the mode: 256 counts as 0.
    const uint32_t mode = uint32_t(allowRegrouping) & 0xFF;
    // Values other than 0 and 2 all allow regrouping: 1 and 3 do, and so does -1, whose low 8 bits
    // are 255.
    const UtKeyId regrouping = mode == 0   ? UtDictKeyFromName("RegroupNo")
                               : mode == 2 ? UtDictKeyFromName("RegroupOnly")
                                           : UtDictKeyFromName("RegroupAllow");
    const UtKeyId equals = UtDictKeyFromName("=");
    // The operator's key selects the generator; without one for it there is nothing to delete and
    // the call just fails.
    GenMCEquation* generator = CreateEquationGenerator(UtDictKeyFromString(op), false, equals);
    if (generator == nullptr)
        return false;
    // Borrowed from the generator and not deleted here, so it must not be used once the generator
    // is gone.
    GenMathProblem* problem = generator->GetMathProblem();
    const GenRange cRange{cMin, cMax};
    bool found = false;
    if (problem != nullptr &&
        problem->Setup(GenRange{aMin, aMax}, GenRange{bMin, bMax}, cRange, UtDictKeyFromName("C"),
                       UtDictKeyFromName("Equation"), UtDictKeyFromName("Number"), false, aStep,
                       bStep, equals, true, cRange, regrouping)) {
        // One call may fail to find numbers that fit the ranges, so up to ten are made. Narrow
        // ranges can use up all ten, and the result is then false. When Setup refuses the ranges
        // no attempt is made.
        for (int attempt = 0; attempt < 10 && !found; ++attempt)
            found = generator->GetProblem(a, b, c, nullptr);
    }
    // Both a failed setup and a finished search pass through here, so the generator is freed in
    // either case.
    delete generator;
    return found;
}
