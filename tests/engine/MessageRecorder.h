/*
 * Turns a CWindowMessageEvent delivered to the object into a plain RecordedMessage, so that tests
 * can compare deliveries by value. The record is filled on the delivering thread, while tests may
 * read or clear the list from another one, so a mutex guards it. A text message carries a heap
 * buffer in its wParam, and ownership of that buffer ends here.
 */
#pragma once
// A main window stand-in: records every window message it handles, takes the
// text out of text messages and releases their buffers as the sheet does.
#include "engine/CEngineNotifications.h"
#include "platform/WindowMessage.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct RecordedMessage
{
    UINT message;
    long long value; // wParam as a signed number; 0 for text messages
    long long port;
    std::string text;
    bool onOwnThread;

    // Leaves onOwnThread out, so equal lists say nothing about the delivering thread; that flag
    // has to be checked by itself.
    bool operator==(const RecordedMessage& other) const
    {
        return message == other.message && value == other.value && port == other.port && text == other.text;
    }
};

class MessageRecorder : public QObject
{
public:
    static bool IsTextMessage(UINT message)
    {
        return message == WM_ENGINE_CALLER_ID || message == WM_ENGINE_CALL_INFO_7 ||
               message == WM_ENGINE_CALL_INFO_8 || message == WM_ENGINE_CALL_INFO_9 ||
               message == WM_ENGINE_CALL_INFO_12;
    }

    std::vector<RecordedMessage> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    std::size_t Count() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

    // Handled by the next message; the handler answers with it.
    std::atomic<LRESULT> answer{0};

protected:
    bool event(QEvent* event) override
    {
        auto* message = dynamic_cast<CWindowMessageEvent*>(event);
        if (!message)
            return QObject::event(event);
        RecordedMessage record{message->Message(),
                               0,
                               static_cast<long long>(message->LParam()),
                               {},
                               QThread::currentThread() == thread()};
        if (IsTextMessage(message->Message()))
        {
            char* buffer = reinterpret_cast<char*>(message->WParam());
            record.text = buffer;
            delete[] buffer;
        }
        else
        {
            // Goes through the signed LPARAM first, so a posted -7 reads back as -7 and not as a
            // huge unsigned number.
            record.value = static_cast<long long>(static_cast<LPARAM>(message->WParam()));
        }
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(record);
        }
        // Set after the record is stored, so a sender that returns with the answer already finds
        // its message counted.
        message->SetResult(answer);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedMessage> m_messages;
};
