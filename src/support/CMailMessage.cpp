#include "support/CMailMessage.h"

#include "platform/CWinApp.h"
#include "platform/CWnd.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>

namespace
{

// The window that is disabled while the opener runs: the application's main
// window (the wizard), else the active one.
QWidget* OwnerWindow()
{
    if (CWinApp* app = AfxGetApp(); app && app->GetMainWnd())
        return app->GetMainWnd();
    return QApplication::activeWindow();
}

} // namespace

CMailMessage::CMailMessage() : m_program(Process::FindInPath(kProgramName))
{
    if (m_program.empty())
    {
        m_status = StatusNoMailProgram;
        AfxMessageBox(kNoMailProgramText, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CMailMessage::SetSubject(const char* text)
{
    m_subject = text ? text : "";
}

void CMailMessage::SetNoteText(const char* text)
{
    m_noteText = text ? text : "";
}

bool CMailMessage::IsPlainAddress(const std::string& address)
{
    // local@domain of printable characters, none that a shell, an option or
    // a mailto URI would read: no blank, no leading '-', no '?', '&', ',' or '%'.
    const std::size_t at = address.find('@');
    if (address.empty() || address.size() > 254 || address[0] == '-' || at == std::string::npos || at == 0 ||
        at + 1 == address.size() || address.find('@', at + 1) != std::string::npos)
        return false;
    for (unsigned char c : address)
    {
        if (c <= ' ' || c >= 0x7F || c == '?' || c == '&' || c == ',' || c == '%' || c == ':' || c == '<' ||
            c == '>' || c == '"' || c == '\\')
            return false;
    }
    return true;
}

bool CMailMessage::AddRecipient(const char* address)
{
    if (!address || !IsPlainAddress(address))
    {
        m_status = StatusRecipientsFull;
        return false;
    }
    m_recipients.emplace_back(address);
    return true;
}

bool CMailMessage::AddAttachment(const char* path, const char*)
{
    if (!path || !*path)
    {
        m_status = StatusAttachmentsFull;
        return false;
    }
    m_attachments.emplace_back(path);
    return true;
}

std::vector<std::string> CMailMessage::Arguments() const
{
    std::vector<std::string> arguments{"--utf8"};
    if (!m_subject.empty())
        arguments.insert(arguments.end(), {"--subject", m_subject});
    if (!m_noteText.empty())
        arguments.insert(arguments.end(), {"--body", m_noteText});
    for (const std::string& path : m_attachments)
        arguments.insert(arguments.end(), {"--attach", path});
    // The addresses were checked to be plain, so none reads as an option.
    arguments.insert(arguments.end(), m_recipients.begin(), m_recipients.end());
    return arguments;
}

bool CMailMessage::Send(unsigned)
{
    if (m_status == StatusNoMailProgram || m_status == StatusNoSendEntry)
        return false;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<QWidget> owner = OwnerWindow();
    const bool wasEnabled = owner && owner->isEnabled();
    if (owner)
        owner->setEnabled(false);

    int exitCode = -1;
    std::string error;
    const bool ran = Process::Run(m_program, Arguments(), exitCode, error);

    if (owner)
    {
        owner->setEnabled(wasEnabled);
        owner->activateWindow();
        owner->setFocus(Qt::OtherFocusReason);
    }
    m_recipients.clear();
    m_attachments.clear();

    // xdg-email: 0 the mail program took the message; 1 bad arguments, 2 a
    // file does not exist, 3 no mail program, 4 it failed, 5 a file may not be read.
    const bool sent = ran && exitCode == 0;
    if (!sent)
    {
        QApplication::restoreOverrideCursor();
        AfxMessageBox(kSendFailedText, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

std::string CMailMessage::SupportAddress()
{
    CRegistryKey key;
    std::string address;
    if (key.Open(Hive::LocalMachine, kDefaultsKeyPath) && key.ReadString(kSupportAddressValue, address) &&
        IsPlainAddress(address))
        return address;
    return kBuiltInSupportAddress;
}
