#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, kill) into a request on
// the user-interface thread, so the wizard can end the way Cancel does and
// still restart the recorder. One instance at a time; the previous signal
// dispositions come back when it goes.
class CTerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit CTerminationSignals(std::function<void()> onRequest);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

private:
    void Drain();

    std::function<void()> m_onRequest;
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};
