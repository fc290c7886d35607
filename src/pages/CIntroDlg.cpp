/*
 * Opens the wizard and lets it go on only when a recorder can be reached. In network mode the page
 * lists the engine's interfaces, and Next stores the choice and restarts the engine. Otherwise
 * presence comes from OnDeviceStatus, while a single-shot timer decides when a missing device is
 * reported. Both meet in m_devicePresent, which the timer checks before it warns and OnSetActive
 * uses to set the buttons. After the first paint the page also looks at the default playback
 * device.
 */
#include "pages/CIntroDlg.h"
#include "resources/ids/CommonStrings.h"
#include "resources/ids/IntroTemplate.h"

#include "config/CMySettings.h"
#include "config/DeviceConfiguration.h"
#include "engine/DynLoadDLL.h"
#include "engine/MultiDNREngine.h"
#include "pages/CSoundSettings.h"
#include "pages/CWizardAppServices.h"
#include "pages/DialogText.h"
#include "pages/ResourceFormat.h"
#include "platform/CPropertySheet.h"
#include "platform/MessageBox.h"
#include "platform/SoundDevices.h"
#include "resources/DialogTemplate.h"
#include "resources/Fonts.h"
#include "resources/StringResources.h"
#include "support/Singleton.h"

#include <QComboBox>

#include <utility>

namespace
{

using namespace IntroTemplate;
using CommonStrings::IDS_CANNOT_SAVE;
using CommonStrings::IDS_NOT_PLUGGED_IN;

// The recorder's own sound adapter, as the sound server names it.
constexpr const char* kDeviceAdapterNames[] = {"Audio D1", "USB Audio Device"};

// Created on first use and empty until a test sets it; CheckPlaybackDevice falls back to the real
// query then.
CIntroDlg::DeviceNameSource& PlaybackSource()
{
    static CIntroDlg::DeviceNameSource source;
    return source;
}

// Without application services the page behaves as for a directly attached device.
bool InNetworkMode()
{
    const CWizardAppServices* app = CWizardAppServices::Get();
    return app && app->GetEtherMode();
}

} // namespace

CIntroDlg::CIntroDlg() : CPropertyPage(IDD_INTRO) {}

CIntroDlg::~CIntroDlg() = default;

void CIntroDlg::SetPlaybackDeviceSourceForTesting(DeviceNameSource source)
{
    PlaybackSource() = std::move(source);
}

bool CIntroDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    if (InNetworkMode())
        InitNetworkMode();
    else
    {
        SetStatusText(LoadStringResource(IDS_NOT_DETECTED));
        if (CPropertySheet* sheet = GetParent())
            sheet->SetWizardButtons(PSWIZB_DISABLEDFINISH);
        // The device counts as absent until a status says otherwise, so the first timer warns if
        // none arrives.
        m_devicePresent = false;
        ShowDlgItem(IDC_NETWORK_LABEL, SW_HIDE);
        ShowDlgItem(IDC_NETWORK_LIST, SW_HIDE);
    }

    m_font = MakeFont("Times New Roman", 23);
    SetDlgItemFontAndText(*this, IDC_TITLE, m_font, IDS_TITLE);

    m_font = MakeFont("Arial", 10);
    const std::pair<int, unsigned> texts[] = {{IDC_INTRO, IDS_INTRO},
                                              {IDC_INSTRUCTION, IDS_INSTRUCTION},
                                              {IDC_FINISH_HINT, IDS_FINISH_HINT},
                                              {IDC_NOTE, IDS_NOTE}};
    for (const auto& [control, text] : texts)
        SetDlgItemFontAndText(*this, control, m_font, text);

    m_font = MakeFont("Arial Bold", 13);
    SetDlgItemFontAndText(*this, IDC_NOTE_HEADING, m_font, IDS_NOTE_HEADING);
    SetDlgItemFont(IDC_STATUS, m_font);

    if (!InNetworkMode())
    {
        SetStatusText(LoadStringResource(IDS_NOT_DETECTED_AT_END));
        // The first wait gives the device time to report itself before the user is told that it is
        // missing.
        StartDetectionTimer(kFirstDetectionMs);
    }
    return true;
}

void CIntroDlg::OnFirstPaint()
{
    // Asking the sound server takes a while: the page shows first.
    CheckPlaybackDevice();
}

void CIntroDlg::InitNetworkMode()
{
    m_devicePresent = true;
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_NEXT);

    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    char name[DynLoadDLL::kInterfaceTextSize] = {};
    char description[DynLoadDLL::kInterfaceTextSize] = {};
    // The first call is made for its return value, the number of interfaces; the loop then asks
    // for each one by index.
    const int count = engine->GetIntfName(0, name, description);
    auto* list = GetDlgItemAs<QComboBox>(IDC_NETWORK_LIST);
    for (int index = 0; index < count; ++index)
    {
        engine->GetIntfName(index, name, description);
        if (list)
            list->addItem(QString::fromUtf8(description));
    }
    if (list)
    {
        const CWizardAppServices* app = CWizardAppServices::Get();
        const int stored = app ? app->GetEtherCard() : 0;
        // A stored index is used only if it fits the list: with 3 entries a stored 2 is selected,
        // while 5 or -1 falls back to 0. An empty list gets -1, no selection.
        list->setCurrentIndex(count > 0 ? (stored >= 0 && stored < count ? stored : 0) : -1);
    }
    ShowDlgItem(IDC_NETWORK_LABEL, SW_SHOW);
    ShowDlgItem(IDC_NETWORK_LIST, SW_SHOW);
}

bool CIntroDlg::OnSetActive()
{
    // The presence may have changed while another page was showing, so the buttons are set afresh
    // each time.
    SetButtonsForPresence();
    return CPropertyPage::OnSetActive();
}

void CIntroDlg::SetButtonsForPresence()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(m_devicePresent ? PSWIZB_NEXT : PSWIZB_DISABLEDFINISH);
}

void CIntroDlg::OnDeviceStatus(int, int status)
{
    // A status can come while the page has no window; there are no controls to update and no timer
    // to start then.
    if (GetSafeHwnd() == 0)
        return;
    CPropertySheet* sheet = GetParent();
    if (status > 0)
    {
        SetStatusText(FormatResourceInt(IDS_INITIALIZING, status));
        if (sheet)
            sheet->SetWizardButtons(PSWIZB_DISABLEDFINISH);
        // A device that is still initialising counts as present: Next stays off, but a pending
        // timer will not warn.
        m_devicePresent = true;
    }
    else if (status == 0)
    {
        SetStatusText(LoadStringResource(IDS_PRESENT));
        if (sheet)
            sheet->SetWizardButtons(PSWIZB_NEXT);
        m_devicePresent = true;
    }
    else
    {
        // The box and the buttons wait for the timer: the device may be back by then.
        m_devicePresent = false;
        StartDetectionTimer(kRetryDetectionMs);
    }
}

void CIntroDlg::OnTimer(UINT id)
{
    if (id != kDetectionTimer)
        return;
    // Stopped before the message opens, since the timer could otherwise fire again while the box
    // is waiting.
    KillTimer(kDetectionTimer);
    // The device reported itself during the wait, so the page already shows its state.
    if (m_devicePresent)
        return;
    SetStatusText(LoadStringResource(IDS_NOT_DETECTED));
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_DISABLEDFINISH);
    MessageBox(LoadStringResource(IDS_NOT_PLUGGED_IN), {}, MB_OK | MB_ICONEXCLAMATION);
}

bool CIntroDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SAVE_TEST && HIWORD(wParam) == BN_CLICKED)
    {
        SaveTest();
        return true;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CIntroDlg::SaveTest()
{
    const bool canSave = Singleton<CMySettings>::Instance()->CanSave();
    MessageBox(LoadStringResource(canSave ? unsigned{IDS_CAN_SAVE} : unsigned{IDS_CANNOT_SAVE}), {}, MB_OK);
}

LRESULT CIntroDlg::OnWizardNext()
{
    if (!InNetworkMode())
        return CPropertyPage::OnWizardNext();

    const auto* list = GetDlgItemAs<QComboBox>(IDC_NETWORK_LIST);
    const int count = list ? list->count() : 0;
    int index = list ? list->currentIndex() : -1;
    // Without a selection the first interface is taken; with an empty list index 0 is stored
    // together with an empty name.
    if (index < 0)
        index = 0;

    std::string name;
    if (count > 0)
    {
        char nameBuffer[DynLoadDLL::kInterfaceTextSize] = {};
        char description[DynLoadDLL::kInterfaceTextSize] = {};
        // The list shows descriptions, so the name to store is fetched from the engine. List
        // positions and interface indexes agree because the list was filled in index order.
        CMultiDNREngine::Instance()->GetIntfName(index, nameBuffer, description);
        name = nameBuffer;
    }

    // Must come before the engine is recreated, or the new instance would open with the previous
    // choice.
    DeviceConfiguration::StoreCaptureInterface(index, name);

    // The engine reads the capture interface when it opens.
    CMultiDNREngine::DestroyInstance();
    // The callback registration belongs to the instance just destroyed, so the new one needs its
    // own.
    CMultiDNREngine::Instance()->RegisterCallback();
    return CPropertyPage::OnWizardNext();
}

void CIntroDlg::CheckPlaybackDevice()
{
    const DeviceNameSource& source = PlaybackSource();
    // The card's own name: the description adds the profile.
    const std::string device = source ? source() : DefaultPlaybackDeviceProduct();
    bool isAdapter = false;
    for (const char* adapter : kDeviceAdapterNames)
        isAdapter = isAdapter || device == adapter;
    // Any other default device needs no question. The names must match in full; a longer name that
    // merely contains one does not count.
    if (!isAdapter)
        return;
    if (MessageBox(LoadStringResource(IDS_PLAYBACK_DEVICE), {}, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!CSoundSettings::Open())
        MessageBox(LoadStringResource(IDS_NO_SOUND_SETTINGS), {}, MB_OK | MB_ICONEXCLAMATION);
}

void CIntroDlg::HoldDetectionForTesting(bool hold)
{
    // Holding also stops a timer that is already running. Releasing the hold does not start one;
    // that waits for the next StartDetectionTimer call.
    m_detectionHeld = hold;
    if (hold && GetSafeHwnd() != 0)
        KillTimer(kDetectionTimer);
}

void CIntroDlg::StartDetectionTimer(UINT period)
{
    // Recorded even while detection is held, so the requested period can be seen without a timer
    // running.
    m_lastPeriod = period;
    if (m_detectionHeld)
        return;
    // A divisor above 1 shortens the wait: a period of 3000 with a divisor of 10 gives 300.
    SetTimer(kDetectionTimer, period / m_timeDivisor);
}

void CIntroDlg::SetStatusText(const std::string& text)
{
    SetDlgItemText(IDC_STATUS, text);
}
