/*
 * Shows the stored cloud backup and proxy settings, checks the entries and writes them back on
 * Finish. Values go from the shared settings object into the bound members and through
 * DoDataExchange to the controls, and return the same way. Which controls are enabled is worked
 * out from the check boxes themselves, not from the members. Finish depends on its order: read and
 * check the entries, make sure of the field key if a password is at stake, run the earlier pages'
 * handlers, fill the settings object, then save and read the file back.
 */
#include "pages/CCloudServicePPage.h"
#include "resources/ids/CloudServiceTemplate.h"

#include "config/CFieldKey.h"
#include "config/CloudServiceSettings.h"
#include "platform/CDataExchange.h"
#include "platform/CPropertySheet.h"
#include "platform/MessageBox.h"
#include "resources/DialogTemplate.h"
#include "resources/Fonts.h"
#include "resources/StringResources.h"
#include "support/Singleton.h"

#include <QWidget>

namespace
{

using namespace CloudServiceTemplate;

// The three lists are nested levels for ApplyEnableRule. IDC_USE_PROXY belongs to this one because
// it depends on the backup switch and in turn governs the next level.
constexpr int kBackupControls[] = {IDC_SITE_CODE, IDC_SITE_CODE_LABEL, IDC_UPLOAD_INCOMING,
                                   IDC_UPLOAD_OUTGOING, IDC_USE_PROXY};
constexpr int kProxyControls[] = {IDC_SYSTEM_PROXY, IDC_OWN_PROXY};
constexpr int kOwnProxyControls[] = {IDC_PROXY_ADDRESS, IDC_PROXY_PORT,    IDC_ADDRESS_LABEL,
                                     IDC_PORT_LABEL,    IDC_PROXY_USER,    IDC_PROXY_PASSWORD,
                                     IDC_USER_LABEL,    IDC_PASSWORD_LABEL};

// Cuts blanks at both ends and keeps those inside. For " ab " begin is 1 and the last non-blank is
// at 2, so 2 - 1 + 1 = 2 characters are kept.
std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// A text the file holds as saved; an all-blank text reads back empty.
bool SameText(const std::string& saved, const std::string& shown)
{
    // The exception works one way only: an empty saved text matches a shown text of blanks, but a
    // saved text of blanks does not match an empty shown one.
    return saved == shown || (saved.empty() && Trimmed(shown).empty());
}

// Whether a fresh load of the saved file holds every value the page writes;
// the passwords only when they can be decrypted.
bool SavedAsShown(const CloudServiceSettings& shown, bool secretsKept, std::string& why)
{
    // A separate object is needed here: comparing the shared one with itself would prove nothing
    // about the file.
    const CloudServiceSettings saved;
    const bool same =
        saved.GetEnabled() == shown.GetEnabled() && SameText(saved.GetSiteCode(), shown.GetSiteCode()) &&
        saved.GetRecordOn() == shown.GetRecordOn() && saved.GetUseProxy() == shown.GetUseProxy() &&
        saved.GetUseWindowsProxyProfile() == shown.GetUseWindowsProxyProfile() &&
        saved.GetProxyAddress() == shown.GetProxyAddress() && saved.GetProxyPort() == shown.GetProxyPort() &&
        SameText(saved.GetProxyUserName(), shown.GetProxyUserName()) &&
        (secretsKept || saved.GetProxyPassword() == shown.GetProxyPassword());
    // The reason is written only on a mismatch, so the caller's text is left alone when all values
    // agree.
    if (!same)
        why = "the file does not read back as saved";
    return same;
}

bool HaveFieldKey()
{
    std::string key;
    const bool valid = CFieldKey::Read(key) == CFieldKey::Status::Valid;
    // Only the status is of interest, so the key's characters are overwritten before the string is
    // released.
    key.assign(key.size(), '\0');
    return valid;
}

} // namespace

CCloudServicePPage::CCloudServicePPage() : CPropertyPage(IDD_CLOUD_SERVICE, 0, IDS_TITLE, IDS_SUBTITLE) {}

CCloudServicePPage::~CCloudServicePPage() = default;

bool CCloudServicePPage::OnInitDialog()
{
    if (CPropertySheet* sheet = GetParent())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);

    const std::shared_ptr<CloudServiceSettings> cloud = Singleton<CloudServiceSettings>::Instance();
    m_backupEnabled = cloud->GetEnabled() ? 1 : 0;
    m_siteCode = cloud->GetSiteCode();
    m_uploadIncoming = cloud->IsRecordOn(CloudServiceSettings::RecordIncoming) ? 1 : 0;
    m_uploadOutgoing = cloud->IsRecordOn(CloudServiceSettings::RecordOutgoing) ? 1 : 0;
    m_useProxy = cloud->GetUseProxy() ? 1 : 0;
    // The member has the opposite sense of the stored flag: a stored true gives 0 here, and
    // OnWizardFinish turns it round again.
    m_useOwnProxy = cloud->GetUseWindowsProxyProfile() ? 0 : 1;
    m_proxyAddress = cloud->GetProxyAddress();
    m_proxyPort = cloud->GetProxyPort();
    m_proxyUserName = cloud->GetProxyUserName();
    m_proxyPassword = cloud->GetProxyPassword();

    m_font = MakeFont("Arial", 10);
    SetDlgItemFont(IDC_INTRODUCTION, m_font);
    SetDlgItemText(IDC_INTRODUCTION, LoadStringResource(IDS_INTRODUCTION));

    // The controls must be filled first, because ApplyEnableRule reads the check boxes and not the
    // members.
    UpdateData(false);
    ApplyEnableRule();
    return true;
}

// Runs in both directions. The checks at the end apply only when saving and only while no earlier
// exchange has failed, so the user gets one message at a time.
void CCloudServicePPage::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, IDC_ENABLE_BACKUP, m_backupEnabled);
    DDX_Text(dx, IDC_SITE_CODE, m_siteCode);
    DDX_Check(dx, IDC_UPLOAD_INCOMING, m_uploadIncoming);
    DDX_Check(dx, IDC_UPLOAD_OUTGOING, m_uploadOutgoing);
    DDX_Check(dx, IDC_USE_PROXY, m_useProxy);
    if (dx->IsSaving())
    {
        // The two radio buttons share one member, so reading the second is enough: checked gives
        // 1, otherwise 0.
        if (dx->Active() && dx->PrepareCtrl(IDC_OWN_PROXY))
            m_useOwnProxy = IsDlgButtonChecked(IDC_OWN_PROXY) ? 1 : 0;
    }
    else
        CheckRadioButton(IDC_SYSTEM_PROXY, IDC_OWN_PROXY,
                         m_useOwnProxy == 1 ? IDC_OWN_PROXY : IDC_SYSTEM_PROXY);
    DDX_IPAddress(dx, IDC_PROXY_ADDRESS, m_proxyAddress);
    DDX_Text(dx, IDC_PROXY_PORT, m_proxyPort);
    DDX_Text(dx, IDC_PROXY_USER, m_proxyUserName);
    DDX_Text(dx, IDC_PROXY_PASSWORD, m_proxyPassword);
    if (!dx->IsSaving() || !dx->Active())
        return;

    // The trimmed name is put back into its box so that the user sees what will be stored. The
    // password is taken as typed, since blanks may be part of it.
    m_proxyUserName = Trimmed(m_proxyUserName);
    SetDlgItemText(IDC_PROXY_USER, m_proxyUserName);
    // With backup off, missing entries do not matter and Finish can go on with an empty site code
    // or proxy address.
    if (m_backupEnabled == 0)
        return;
    if (m_siteCode.empty())
    {
        dx->PrepareCtrl(IDC_SITE_CODE);
        dx->FailWithMessage(LoadStringResource(IDS_NO_SITE_CODE));
        return;
    }
    if (m_useProxy == 1 && m_useOwnProxy == 1)
    {
        // A value of 0 counts as not filled in. The address is tested first, and the port only
        // when there is an address, so two empty boxes lead to one message about the address.
        if (m_proxyAddress == 0)
        {
            dx->PrepareCtrl(IDC_PROXY_ADDRESS);
            dx->FailWithMessage(LoadStringResource(IDS_NO_PROXY_ADDRESS));
        }
        else if (m_proxyPort == 0)
        {
            dx->PrepareCtrl(IDC_PROXY_PORT);
            dx->FailWithMessage(LoadStringResource(IDS_NO_PROXY_PORT));
        }
    }
}

bool CCloudServicePPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    if (HIWORD(wParam) == BN_CLICKED &&
        (id == IDC_ENABLE_BACKUP || id == IDC_USE_PROXY || id == IDC_SYSTEM_PROXY || id == IDC_OWN_PROXY))
    {
        // The bound members are not updated by a click; they follow when Finish calls
        // UpdateData(true).
        ApplyEnableRule();
        return true;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// A disabled box cannot take the focus: the first switch that enables it
// takes it instead.
void CCloudServicePPage::FocusPasswordOrItsSwitch()
{
    // Goes from the outermost switch inwards. With backup on and the proxy switch off, the focus
    // lands on IDC_USE_PROXY, even if the own-proxy button is unchecked as well.
    int target = IDC_PROXY_PASSWORD;
    if (IsDlgButtonChecked(IDC_ENABLE_BACKUP) != 1)
        target = IDC_ENABLE_BACKUP;
    else if (IsDlgButtonChecked(IDC_USE_PROXY) != 1)
        target = IDC_USE_PROXY;
    else if (IsDlgButtonChecked(IDC_OWN_PROXY) != 1)
        target = IDC_OWN_PROXY;
    if (QWidget* item = GetDlgItem(target))
        item->setFocus(Qt::OtherFocusReason);
}

void CCloudServicePPage::ApplyEnableRule()
{
    // Each level includes the one before it, so backup off disables all three groups whatever the
    // other boxes show. Only the enabled state changes; the check marks stay and count again when
    // backup is switched back on.
    const bool backup = IsDlgButtonChecked(IDC_ENABLE_BACKUP) == 1;
    const bool proxy = backup && IsDlgButtonChecked(IDC_USE_PROXY) == 1;
    const bool ownProxy = proxy && IsDlgButtonChecked(IDC_OWN_PROXY) == 1;
    for (int id : kBackupControls)
        EnableDlgItem(id, backup);
    for (int id : kProxyControls)
        EnableDlgItem(id, proxy);
    for (int id : kOwnProxyControls)
        EnableDlgItem(id, ownProxy);
    Invalidate();
}

bool CCloudServicePPage::OnWizardFinish()
{
    // A failed check ends Finish here, before any other page or the settings object has been
    // touched.
    if (!UpdateData(true))
        return false;

    // Passwords are stored only encrypted: without the field key they would
    // be lost, so the user decides before anything is saved.
    const std::shared_ptr<CloudServiceSettings> cloud = Singleton<CloudServiceSettings>::Instance();
    if (!HaveFieldKey() && (!m_proxyPassword.empty() || !cloud->GetPassword().empty()))
    {
        MessageBox(LoadStringResource(IDS_NO_FIELD_KEY), {}, MB_OK | MB_ICONEXCLAMATION);
        FocusPasswordOrItsSwitch();
        return false;
    }

    if (CPropertySheet* sheet = GetParent())
    {
        const int self = sheet->GetPageIndex(this);
        // Stops before this page's own index, so the handler cannot call itself, and after index 2
        // at the latest. The handlers' results are not looked at. Since a failed save keeps the
        // wizard open, another Finish runs them again.
        for (int index = 0; index < self && index < 3; ++index)
        {
            if (CPropertyPage* page = sheet->GetPage(index))
                page->OnWizardFinish();
        }
    }

    cloud->SetEnabled(m_backupEnabled == 1);
    cloud->SetSiteCode(m_siteCode);
    cloud->SetRecordOn(CloudServiceSettings::RecordOutgoing, m_uploadOutgoing == 1);
    cloud->SetRecordOn(CloudServiceSettings::RecordIncoming, m_uploadIncoming == 1);
    cloud->SetUseProxy(m_useProxy == 1);
    cloud->SetUseWindowsProxyProfile(m_useOwnProxy != 1);
    cloud->SetProxyAddress(m_proxyAddress);
    cloud->SetProxyPort(m_proxyPort);
    cloud->SetProxyUserName(m_proxyUserName);
    cloud->SetProxyPassword(m_proxyPassword);
    return SaveSettings();
}

bool CCloudServicePPage::SaveSettings()
{
    const std::shared_ptr<CloudServiceSettings> cloud = Singleton<CloudServiceSettings>::Instance();
    std::string why;
    bool secretsKept = false;
    // Without a key the encrypted fields keep what the file held; Finish has
    // made sure then that there is no password to lose.
    const bool saved = cloud->Save(why, secretsKept) && SavedAsShown(*cloud, secretsKept, why);
    if (!saved)
    {
        // The reason comes from Save when that fails, because the read-back is then skipped, and
        // from SavedAsShown when the file was written but differs.
        MessageBox(LoadStringResource(IDS_NOT_SAVED) + "\n\n" + CloudServiceSettings::FilePath() + ": " + why,
                   {}, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
