/*
 * Runs the recorder program as a child process that takes its settings from environment variables
 * and reports readiness with one line on standard output. Start builds the environment, launches
 * the program and blocks until that line arrives; later the tests judge it by its exit code and by
 * its log file, which LogLines reads afresh on each call. The log path follows CORVANE_ROOT at the
 * moment of the call, so that variable must keep its value from Start to LogLines.
 */
#include "CRecorderProcess.h"

#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace
{

// A safety net: the stand-in ends itself even if a test loses track of it.
constexpr const char* kSafetyExitMs = "60000";

} // namespace

CRecorderProcess::CRecorderProcess(Options options) : m_options(std::move(options)) {}

CRecorderProcess::~CRecorderProcess()
{
    Kill();
}

std::string CRecorderProcess::ProgramPath()
{
    // The stand-in is built next to the test programs.
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    // An empty CORVANE_BIN_DIR counts as unset; the folder then comes from the running test
    // binary, whatever the working directory is.
    const std::filesystem::path folder = bin && *bin
                                             ? std::filesystem::path(bin)
                                             : std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return (folder / "DornaRecorder.exe").string();
}

std::string CRecorderProcess::LogPath()
{
    const char* root = std::getenv("CORVANE_ROOT");
    return std::string(root ? root : ".") + "/recorder.log";
}

bool CRecorderProcess::Start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("CORVANE_RECORDER_LOG", QString::fromStdString(LogPath()));
    environment.insert("CORVANE_RECORDER_EXIT_AFTER_MS", kSafetyExitMs);
    // Inserted last, so an option wins over the defaults above: {"EXIT_AFTER_MS", "500"} replaces
    // the safety exit.
    for (const auto& [name, value] : m_options)
        environment.insert(QString::fromStdString("CORVANE_RECORDER_" + name), QString::fromStdString(value));
    m_process.setProcessEnvironment(environment);
    // Standard error goes straight to the test's own, while standard output stays readable here
    // for the registration line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromStdString(ProgramPath()), {});
    if (!m_process.waitForStarted(10000))
    {
        m_failure = m_process.errorString().toStdString();
        return false;
    }
    // One deadline for the whole wait: output without a line end loops again with the time left,
    // not with a new 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m_process.canReadLine())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // This also returns false when the process ends, so an early exit fails at once.
        if (left.count() <= 0 || !m_process.waitForReadyRead(static_cast<int>(left.count())))
        {
            m_failure = "not registered: " + m_process.errorString().toStdString() + ", exit code " +
                        std::to_string(m_process.exitCode());
            return false;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    m_failure = line == "registered" ? "" : "unexpected output: " + line.toStdString();
    return m_failure.empty();
}

int CRecorderProcess::WaitForExit(int milliseconds)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(milliseconds))
        return -1;
    // A process that crashed or was killed has no meaningful exit code and gives -1 as well.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void CRecorderProcess::Kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

std::vector<std::string> CRecorderProcess::LogLines(const std::string& prefix) const
{
    std::vector<std::string> lines;
    std::ifstream file(LogPath());
    for (std::string line; std::getline(file, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}
