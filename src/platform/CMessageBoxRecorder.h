#pragma once
#include "platform/MessageBox.h"
#include <deque>
#include <mutex>
#include <vector>

// Answers message boxes for a test and records what they showed. While the
// recorder lives no real box appears. Answers queued with QueueAnswer are
// used in order; after them every box gets its natural default: IDOK for an
// OK box, IDCANCEL for OK/Cancel and Yes/No/Cancel, IDNO for Yes/No.
class CMessageBoxRecorder
{
public:
    CMessageBoxRecorder();
    ~CMessageBoxRecorder();
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    void QueueAnswer(int answer);
    std::vector<MessageBoxRequest> Shown() const;
    std::size_t Count() const;
    void Clear();

private:
    int Answer(const MessageBoxRequest& request);

    mutable std::mutex m_lock;
    std::vector<MessageBoxRequest> m_shown;
    std::deque<int> m_answers;
    MessageBoxHandler m_previous;
};
