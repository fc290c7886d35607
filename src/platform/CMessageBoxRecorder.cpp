/*
 * Takes over as the message box handler on construction and puts the earlier handler back on
 * destruction, so nested recorders must end in reverse order. Requests arrive in Answer, which
 * logs each one and picks its reply under the mutex that also guards the accessors.
 */
#include "platform/CMessageBoxRecorder.h"

CMessageBoxRecorder::CMessageBoxRecorder()
{
    m_previous =
        SetMessageBoxHandlerForTesting([this](const MessageBoxRequest& request) { return Answer(request); });
}

CMessageBoxRecorder::~CMessageBoxRecorder()
{
    SetMessageBoxHandlerForTesting(std::move(m_previous));
}

void CMessageBoxRecorder::QueueAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers.push_back(answer);
}

std::vector<MessageBoxRequest> CMessageBoxRecorder::Shown() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_shown;
}

std::size_t CMessageBoxRecorder::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_shown.size();
}

void CMessageBoxRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_shown.clear();
    m_answers.clear();
}

int CMessageBoxRecorder::Answer(const MessageBoxRequest& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_shown.push_back(request);
    if (!m_answers.empty())
    {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // The mask drops icon and other flags: MB_YESNO | MB_ICONQUESTION is 0x24, masked 0x04, and
    // gives IDNO.
    switch (request.type & MB_TYPEMASK)
    {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}
