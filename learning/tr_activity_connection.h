// One connected learning activity: made by TUTREC::ConnectActivity, owned by
// the record keeper's connection list until TUTREC::DisconnectActivity.
#pragma once

class LearningActivity;
class LMLesson;
class UtString;

// Sends a message text to an activity; the context is the connection's.
using CMSendCallback = void (*)(const UtString& text, void* context);

class CMActivityConnection {
  public:
    CMActivityConnection(CMSendCallback callback, void* context, LMLesson* lesson)
        : m_sendCallback(callback), m_context(context), m_owner(nullptr), m_lesson(lesson),
          m_inRound(false) {}
    CMActivityConnection(const CMActivityConnection&) = delete;
    CMActivityConnection& operator=(const CMActivityConnection&) = delete;

    CMSendCallback GetSendCallback() const { return m_sendCallback; }
    void* GetContext() const { return m_context; }
    // The Flash control calls back with its window: the context follows it.
    void SetContext(void* context) { m_context = context; }
    LearningActivity* GetOwner() const { return m_owner; }
    void SetOwner(LearningActivity* owner) { m_owner = owner; }
    // The lesson that was current when the activity connected; its activity
    // info names the platform, the content format and the parameters.
    LMLesson* GetLesson() const { return m_lesson; }
    bool IsInRound() const { return m_inRound; }
    void SetInRound(bool inRound) { m_inRound = inRound; }

  private:
    CMSendCallback m_sendCallback; // null: the activity is sent nothing
    void* m_context;
    LearningActivity* m_owner;
    LMLesson* m_lesson;
    bool m_inRound;
};
