/*
 * Shows the state of the device's two Ethernet links as text. On activation the link word is
 * fetched from the engine as text, turned into a number and given to ShowLinkStatus, which cuts
 * out one byte per link and lets LinkText word it. ShowLinkStatus is public, so a status can also
 * be handed in from outside; its port argument is ignored.
 */
#include "pages/CModeDlg.h"
#include "resources/ids/ModeTemplate.h"

#include "config/CMySettings.h"
#include "engine/MultiDNREngine.h"
#include "pages/CWizardAppServices.h"
#include "pages/DialogText.h"
#include "pages/ResourceFormat.h"
#include "platform/CPropertySheet.h"
#include "resources/DialogTemplate.h"
#include "resources/Fonts.h"
#include "resources/StringResources.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <cstdlib>

namespace
{

using namespace ModeTemplate;

constexpr int kLinkStatusItem = 10;

} // namespace

CModeDlg::CModeDlg() : CDeviceStatusPage(IDD_MODE, 0, IDS_TITLE, IDS_SUBTITLE) {}

CModeDlg::~CModeDlg() = default;

bool CModeDlg::OnInitDialog()
{
    CDeviceStatusPage::OnInitDialog();
    m_textFont = MakeFont("Arial", 10);
    SetDlgItemFontAndText(*this, IDC_HINT, m_textFont, IDS_HINT);
    SetDlgItemFont(IDC_EMPTY_TEXT, m_textFont);
    m_headingFont = MakeFont("Arial Bold", 13);
    SetDlgItemFontAndText(*this, IDC_HEADING, m_headingFont, IDS_HEADING);
    return true;
}

bool CModeDlg::OnSetActive()
{
    CPropertySheet* sheet = GetParent();
    if (sheet)
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);

    // A text that is no number (the engine's "n/a" without a library) reads as 0.
    const std::string word = CMultiDNREngine::Instance()->GetCallInfo(kLinkStatusItem);
    ShowLinkStatus(0, static_cast<int>(std::strtol(word.c_str(), nullptr, 10)));
    UpdateData(false);
    if (sheet)
        sheet->EnableDlgItem(IDHELP, true);

    if (Singleton<CMySettings>::Instance()->GetEnableLogging())
    {
        Singleton<CQvLogger>::Instance()->Log("CModeDlg::OnSetActive()\n");
        if (CWizardAppServices* app = CWizardAppServices::Get())
            app->LogEngineInfo();
    }
    return CDeviceStatusPage::OnSetActive();
}

void CModeDlg::ShowLinkStatus(int, int status)
{
    // Unsigned, so that the shifts and masks work on plain bits. With 0x0305 Ethernet 0 gets 0x05
    // and Ethernet 1 gets 0x03.
    const unsigned word = static_cast<unsigned>(status);
    SetDlgItemText(IDC_ETHERNET0, LinkText(word & 0xFFu));
    SetDlgItemText(IDC_ETHERNET1, LinkText((word >> 8) & 0xFFu));
}

std::string CModeDlg::LinkText(unsigned linkByte)
{
    if ((linkByte & 1u) == 0)
        return LoadStringResource(IDS_INACTIVE);
    // Bits 1 and 2 pick one of four consecutive strings, so these must keep their order from
    // IDS_SPEED_FIRST on. Byte 0x05 is up with speed index 2, byte 0x03 up with index 1.
    const std::string speed = LoadStringResource(IDS_SPEED_FIRST + ((linkByte >> 1) & 3u));
    return FormatResourceText(IDS_ACTIVE_AT, speed);
}
