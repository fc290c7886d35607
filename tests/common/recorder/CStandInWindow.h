#pragma once
#include <QWidget>

#include <functional>

class QDialog;
class CRecorderLog;
struct StandInOptions;

// The stand-in recorder's main window with its optional dialog box. Close
// requests reach it on the user-interface thread.
class CStandInWindow : public QWidget
{
    Q_OBJECT
public:
    CStandInWindow(const StandInOptions& options, const CRecorderLog& log);

    // Opens the dialog box when the options ask for one.
    void ShowAll();

    // Runs when the last request closes the main window, before it is answered.
    void SetOnLeave(std::function<void()> onLeave) { m_onLeave = std::move(onLeave); }

    // Closes the last active pop-up: the dialog box while it is open, else the
    // main window once it has had its number of requests. False when the main
    // window is already gone.
    bool HandleClose(int code);

private:
    const StandInOptions& m_options;
    const CRecorderLog& m_log;
    std::function<void()> m_onLeave;
    QDialog* m_dialog = nullptr;
    int m_requests = 0;
    bool m_closed = false;
};
