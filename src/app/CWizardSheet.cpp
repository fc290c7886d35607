/*
 * Builds the wizard from its page members and routes what the engine sends to the window.
 * WindowProc takes the port from lParam and a number or a text from wParam, then calls one
 * handler, which passes the value to the page active at that moment or drops it. Other messages go
 * on to CPropertySheet. OnInitDialog registers with the engine only after the base class has set
 * up the dialog. Help tries the manual first and the application's help file second.
 */
#include "app/CWizardSheet.h"

#include "engine/CEngineNotifications.h"
#include "engine/MultiDNREngine.h"
#include "pages/CWizardAppServices.h"
#include "platform/CWinApp.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "resources/ResourceModule.h"
#include "resources/StringResources.h"

#include <cstring>
#include <memory>

namespace
{

constexpr unsigned IDS_MANUAL_FAILED = 63;

// A text buffer that came with a sent message; ours from now on, released
// when the handler is done with it.
class CEngineText
{
public:
    // Takes over a new[] allocation whose address travels in wParam, so only one CEngineText may
    // be made for a message; a second would free the buffer twice.
    explicit CEngineText(WPARAM wParam) : m_buffer(reinterpret_cast<char*>(wParam)) {}

    std::string Text() const
    {
        if (!m_buffer)
            return {};
        // The length is bounded, so a buffer without a terminator still gives at most
        // kEngineTextBufferSize - 1 characters.
        return std::string(m_buffer.get(), strnlen(m_buffer.get(), kEngineTextBufferSize - 1));
    }

private:
    std::unique_ptr<char[]> m_buffer;
};

// Posted numbers travel sign-extended in wParam.
int Value(WPARAM wParam)
{
    // Example: a posted -1 arrives with all bits set, and cutting it down to int gives -1 again.
    return static_cast<int>(static_cast<LPARAM>(wParam));
}

} // namespace

CWizardSheet::CWizardSheet(const std::string& caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage)
{
    // The order here becomes the page index, which the handlers compare with IntroPage, PhonePage
    // and the other constants, so the two must change together.
    CPropertyPage* pages[PageCount] = {&m_intro,         &m_mode,      &m_phones,    &m_cloud,
                                       &m_lineLevels,    &m_micLevels, &m_earLevels, &m_voiceTrigger,
                                       &m_dialledDigits, &m_finish};
    for (CPropertyPage* page : pages)
    {
        page->SetHasHelp(true);
        AddPage(page);
    }
    SetHeaderBitmap(kHeaderBitmap);
    SetWatermarkBitmap(kWatermarkBitmap);
    SetHelp(true);
}

CWizardSheet::~CWizardSheet() = default;

bool CWizardSheet::OnInitDialog()
{
    const bool result = CPropertySheet::OnInitDialog();
    CMultiDNREngine::Instance()->RegisterCallback();
    return result;
}

bool CWizardSheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A zero high word means a button click or a menu choice, not another notification from the
    // control. The base class still gets the command afterwards.
    if (LOWORD(wParam) == IDHELP && HIWORD(wParam) == 0)
        OnHelp();
    return CPropertySheet::OnCommand(wParam, lParam);
}

void CWizardSheet::OnHelp()
{
    const CWizardAppServices* app = CWizardAppServices::Get();
    // Without application services the manual is looked for in the program folder.
    const std::string manual = (app ? app->GetAppFolder() : ProgramFolder()) + "/" + kManualFileName;
    // ShellExecute reports success with a value above 32. Anything else leads to the question, and
    // only Yes goes on to the help file.
    if (ShellExecute(this, "open", manual, {}, {}, SW_SHOWNORMAL) > 32)
        return;
    if (AfxMessageBox(LoadStringResource(IDS_MANUAL_FAILED), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    CWinApp* application = AfxGetApp();
    if (application && !application->GetHelpFilePath().empty())
        application->WinHelp();
}

LRESULT CWizardSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Worked out for every message but used only for the engine's; the default branch hands on the
    // untouched lParam.
    const int port = static_cast<int>(lParam);
    switch (message)
    {
    case WM_ENGINE_STATUS:
        OnEngineStatus(port, Value(wParam));
        return 0;
    case WM_ENGINE_CALL_STATE:
        OnCallState(port, Value(wParam));
        return 0;
    case WM_ENGINE_OFF_HOOK:
        OnOffHook(port, Value(wParam));
        return 0;
    case WM_ENGINE_CALLER_ID:
    {
        // Made even when the active page has no use for the text, because its destructor is what
        // frees the buffer.
        const CEngineText text(wParam);
        OnCallerId(port, text.Text());
        return 0;
    }
    case WM_ENGINE_CALL_INFO_7:
    case WM_ENGINE_CALL_INFO_8:
    case WM_ENGINE_CALL_INFO_9:
    case WM_ENGINE_CALL_INFO_12:
    {
        const CEngineText text(wParam);
        OnCallInfo(message, port, text.Text());
        return 0;
    }
    case WM_ENGINE_LINK_STATUS:
        OnLinkStatus(port, Value(wParam));
        return 0;
    case WM_ENGINE_PHONE_VALUE:
        OnPhoneValue(port, Value(wParam));
        return 0;
    default:
        return CPropertySheet::WindowProc(message, wParam, lParam);
    }
}

void CWizardSheet::OnEngineStatus(int port, int status)
{
    // Six pages take the device status. On the others it is dropped, not kept, so a page opened
    // later has to wait for the next one or ask by itself.
    switch (GetActiveIndex())
    {
    case IntroPage:
        m_intro.OnDeviceStatus(port, status);
        break;
    case ModePage:
        m_mode.OnDeviceStatus(port, status);
        break;
    case PhonePage:
        m_phones.OnDeviceStatus(port, status);
        break;
    case MicLevelPage:
        m_micLevels.OnDeviceStatus(port, status);
        break;
    case EarLevelPage:
        m_earLevels.OnDeviceStatus(port, status);
        break;
    case VoiceTriggerPage:
        m_voiceTrigger.OnDeviceStatus(port, status);
        break;
    default:
        break;
    }
}

void CWizardSheet::OnCallState(int port, int state)
{
    if (GetActiveIndex() == PhonePage)
        m_phones.OnCallState(port, state);
}

void CWizardSheet::OnOffHook(int port, int offHook)
{
    if (GetActiveIndex() == VoiceTriggerPage)
        m_voiceTrigger.Recording(port, offHook);
}

void CWizardSheet::OnCallerId(int, const std::string& text)
{
    // The port is ignored: caller IDs from different ports share one control, and the latest
    // replaces the one before.
    if (GetActiveIndex() == DialledDigitsPage)
        m_dialledDigits.SetDlgItemText(kCallerIdControl, text);
}

void CWizardSheet::OnCallInfo(UINT message, int port, const std::string& text)
{
    if (GetActiveIndex() != PhonePage)
        return;
    // WindowProc lets just these four codes through, so a further one needs a case in both
    // switches.
    switch (message)
    {
    case WM_ENGINE_CALL_INFO_7:
        m_phones.OnCallInfo7(port, text);
        break;
    case WM_ENGINE_CALL_INFO_8:
        m_phones.OnCallInfo8(port, text);
        break;
    case WM_ENGINE_CALL_INFO_9:
        m_phones.OnCallInfo9(port, text);
        break;
    case WM_ENGINE_CALL_INFO_12:
        m_phones.OnCallInfo12(port, text);
        break;
    default:
        break;
    }
}

void CWizardSheet::OnLinkStatus(int port, int word)
{
    if (GetActiveIndex() == ModePage)
        m_mode.ShowLinkStatus(port, word);
}

void CWizardSheet::OnPhoneValue(int port, int value)
{
    if (GetActiveIndex() == PhonePage)
        m_phones.OnPhoneValue(port, value);
}
