/*
 * Shows a small window, with a modal dialog over it when the options ask for one, and answers
 * close requests on its own thread. A visible dialog takes the request first; requests that reach
 * the window itself are counted, and the count decides whether it stays or closes and ends the
 * event loop.
 */
#include "CStandInWindow.h"

#include "CRecorderLog.h"
#include "StandInOptions.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <string>
#include <unistd.h>

CStandInWindow::CStandInWindow(const StandInOptions& options, const CRecorderLog& log)
    : m_options(options), m_log(log)
{
    setWindowTitle("Dorna Recorder");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Recording", this));
    resize(320, 160);
}

void CStandInWindow::ShowAll()
{
    show();
    if (!m_options.dialog)
        return;
    m_dialog = new QDialog(this);
    m_dialog->setWindowTitle("Dorna Recorder");
    auto* layout = new QVBoxLayout(m_dialog);
    layout->addWidget(new QLabel("Settings", m_dialog));
    m_dialog->setModal(true);
    m_dialog->show();
}

bool CStandInWindow::HandleClose(int code)
{
    const std::string request = "close code=" + std::to_string(code);
    if (m_closed)
        return false;
    if (m_options.hang)
    {
        // Logged before the endless pause because nothing after it runs: the caller gets no
        // answer.
        m_log.Write(request + " hang");
        for (;;)
            ::pause();
    }
    if (m_dialog && m_dialog->isVisible())
    {
        m_dialog->reject();
        m_log.Write(request + " closed=dialog");
        return true;
    }
    ++m_requests;
    // With closeAfter at 2 the first counted request keeps the window and the second closes it.
    if (m_options.closeAfter <= 0 || m_requests < m_options.closeAfter)
    {
        m_log.Write(request + " kept=window");
        return true;
    }
    m_closed = true;
    m_log.Write(request + " closed=window");
    if (m_onLeave)
        m_onLeave();
    close();
    QApplication::quit();
    return true;
}
