/*
 * Collects what the engine reports about phones into one row per engine port and lets the user
 * choose which of them to record. Reports arrive through the OnCallInfo handlers and OnPhoneValue,
 * which find the row with RowOf, change a part of it and call Refresh. The list then asks for its
 * cells by LVN_GETDISPINFO and AnswerCell reads them from m_rows, so the list's item count has to
 * follow the size of m_rows. OnWizardFinish turns the rows marked Record into phone entries and
 * also saves the global settings.
 */
#include "pages/COffHookTestDlg.h"
#include "resources/ids/CommonStrings.h"
#include "resources/ids/OffHookTestTemplate.h"

#include "config/CMySettings.h"
#include "config/DeviceConfiguration.h"
#include "controls/CCallDetailsCtrl.h"
#include "engine/MultiDNREngine.h"
#include "pages/CWizardAppServices.h"
#include "pages/DialogText.h"
#include "pages/PhoneTexts.h"
#include "pages/ResourceFormat.h"
#include "platform/CDataExchange.h"
#include "platform/CPropertySheet.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "resources/Bitmaps.h"
#include "resources/DialogTemplate.h"
#include "resources/Fonts.h"
#include "resources/StringResources.h"
#include "support/CMailMessage.h"
#include "support/CQvLogger.h"
#include "support/Folders.h"
#include "support/Singleton.h"

#include <QAbstractButton>
#include <QComboBox>

#include <algorithm>
#include <cstring>

namespace
{

using namespace OffHookTestTemplate;
using CommonStrings::IDS_CANNOT_SAVE;

struct ColumnSpec
{
    int format;
    int width;
};
// Record, URI, IP Address, Port, VLAN, Encoding.
constexpr ColumnSpec kColumns[] = {{LVCFMT_LEFT, 50}, {LVCFMT_CENTER, 100}, {LVCFMT_LEFT, 95},
                                   {LVCFMT_LEFT, 40}, {LVCFMT_LEFT, 40},    {LVCFMT_LEFT, 55}};

struct FilterSpec
{
    unsigned text;
    int value;
};
// The position in this table is the position in the combo box: OnInitDialog adds the texts in this
// order and FilterValue looks the value up by index.
constexpr FilterSpec kFilters[] = {
    {IDS_FILTER_UDP, 1}, {IDS_FILTER_TCP, 2}, {IDS_FILTER_UDP_TCP, 3}, {IDS_FILTER_ALL, 255}};

// Image list positions: blank, record, ignore.
constexpr int kImageBlank = 0;
constexpr int kImageRecord = 1;
constexpr int kImageIgnore = 2;

int CurrentPort()
{
    return Singleton<CMySettings>::Instance()->GetCurrentPort();
}

// The maker's log folder, where the engine writes its capture files: the
// log folder without a product level.
std::string CaptureLogFolder()
{
    std::string company;
    std::string product;
    GetFolderNames(company, product);
    // The folder names are shared state, so the product is blanked just for the one GetLogFolder
    // call and put back below. Without that, later callers would get the folder without its
    // product level.
    SetFolderNames(company, "");
    const std::string folder = GetLogFolder();
    SetFolderNames(company, product);
    return folder;
}

// Orders two rows by a column; 0 when equal.
int CompareRows(const CALL_DETAILS& a, const CALL_DETAILS& b, int column)
{
    switch (column)
    {
    case 0:
        // Record is 1 and Ignore is 2, so ascending order puts the phones to record first.
        return a.state < b.state ? -1 : (a.state > b.state ? 1 : 0);
    case 1:
        return PhoneTexts::CompareBytes(a.uri, b.uri);
    case 2:
        return PhoneTexts::CompareBytes(a.ip, b.ip);
    case 3:
        return PhoneTexts::CompareBytes(a.port, b.port);
    case 4:
        // Compared as numbers; a row with no VLAN reported holds 65535 and so sorts after the
        // others in ascending order.
        return a.vlan < b.vlan ? -1 : (a.vlan > b.vlan ? 1 : 0);
    case 5:
        return PhoneTexts::CompareBytes(a.encoding, b.encoding);
    default:
        // An unknown column makes all rows equal, and the stable sort then leaves them in place.
        return 0;
    }
}

} // namespace

COffHookTestDlg::COffHookTestDlg() : CDeviceStatusPage(IDD_OFF_HOOK_TEST, 0, IDS_TITLE, IDS_SUBTITLE) {}

COffHookTestDlg::~COffHookTestDlg() = default;

int COffHookTestDlg::FilterValue(int position)
{
    // A position outside the table falls back to the first filter: 2 gives 3, while -1 or 4 gives
    // 1.
    if (position < 0 || position >= static_cast<int>(std::size(kFilters)))
        return kFilters[0].value;
    return kFilters[position].value;
}

bool COffHookTestDlg::OnInitDialog()
{
    m_textFont = MakeFont("Arial", 10);
    SetDlgItemFontAndText(*this, IDC_INSTRUCTION, m_textFont, IDS_INSTRUCTION);
    SetDlgItemFontAndText(*this, IDC_REPEAT, m_textFont, IDS_REPEAT);
    SetDlgItemFontAndText(*this, IDC_NO_DETAILS, m_textFont, IDS_NO_DETAILS);
    m_headingFont = MakeFont("Arial Bold", 13);
    SetDlgItemFontAndText(*this, IDC_HEADING, m_headingFont, IDS_HEADING);

    if (auto* filters = GetDlgItemAs<QComboBox>(IDC_CAPTURE_FILTER))
    {
        filters->clear();
        for (const FilterSpec& filter : kFilters)
            filters->addItem(QString::fromStdString(LoadStringResource(filter.text)));
        filters->setCurrentIndex(0);
    }

    // The template's list becomes the phone list.
    auto* list = new CCallDetailsCtrl;
    // When the control cannot be replaced, the new list is deleted and m_list stays null. The page
    // then still collects rows, which is why the other methods test m_list before they use it.
    if (ReplaceDialogControl(this, IDC_PHONE_LIST, list))
    {
        m_list = list;
        // The column titles are consecutive string ids from IDS_COLUMN_RECORD, in the same order
        // as kColumns, CompareRows and CellText. A new or moved column has to change in each of
        // them.
        for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column)
            list->InsertColumn(column, LoadStringResource(IDS_COLUMN_RECORD + static_cast<unsigned>(column)),
                               kColumns[column].format, kColumns[column].width);
        list->SetExtendedStyle(LVS_EX_INFOTIP | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT |
                               LVS_EX_SUBITEMIMAGES);
        m_images.Create(16, 16, 3, 3);
        // The order of adding gives each icon its position, so it must match kImageBlank,
        // kImageRecord and kImageIgnore.
        for (unsigned icon : {IDI_BLANK, IDI_TICK, IDI_CROSS})
            m_images.Add(LoadIconResource(icon));
        list->SetImageList(&m_images);
        // This sets the mark without sorting: rows stay in the order the engine reported them
        // until OnSortColumn runs, and rows added after a sort go to the end.
        list->SetSortMark(m_sortColumn, m_sortDirection);
    }
    else
        delete list;

    CMultiDNREngine::Instance()->DeviceCtrl(CurrentPort(), 0, "");
    return CDeviceStatusPage::OnInitDialog();
}

void COffHookTestDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, IDC_ENABLE_LOGGING, m_enableLogging);
}

bool COffHookTestDlg::OnSetActive()
{
    if (Singleton<CMySettings>::Instance()->GetTelephoneLine() == 1)
        ClearList();
    return CDeviceStatusPage::OnSetActive();
}

bool COffHookTestDlg::OnKillActive()
{
    if (Singleton<CMySettings>::Instance()->GetEnableLogging())
        Singleton<CQvLogger>::Instance()->Log("COffHookTestDlg::OnKillActive()\n");
    if (CWizardAppServices* app = CWizardAppServices::Get())
        app->LogEngineInfo();
    return CDeviceStatusPage::OnKillActive();
}

void COffHookTestDlg::OnDestroy()
{
    if (m_list)
    {
        // The list was given the address of m_images, so it is emptied and detached before the
        // image list is deleted.
        m_list->DeleteAllRows();
        m_list->SetImageList(nullptr);
    }
    m_images.DeleteImageList();
    CDeviceStatusPage::OnDestroy();
}

// Finds the row of an engine port or appends a new one, which starts as Ignore with no VLAN. As
// the one place that adds rows, it keeps ports unique. The returned reference is good until m_rows
// next grows, is sorted or is cleared, so use it before calling RowOf for another port.
CALL_DETAILS& COffHookTestDlg::RowOf(int port)
{
    for (CALL_DETAILS& row : m_rows)
    {
        if (row.enginePort == port)
            return row;
    }
    CALL_DETAILS row;
    row.enginePort = port;
    m_rows.push_back(row);
    return m_rows.back();
}

// Gives the list the current row count and has it ask for its cells again. Call it after each
// change to m_rows. It also takes the focus and selects the first row, so a report or a double
// click on row 3 leaves row 0 selected.
void COffHookTestDlg::Refresh()
{
    if (!m_list)
        return;
    m_list->SetItemCountEx(static_cast<int>(m_rows.size()));
    m_list->RedrawItems();
    if (m_rows.empty())
        return;
    m_list->setFocus(Qt::OtherFocusReason);
    m_list->SetSelectionMark(0);
    m_list->SelectRow(0);
}

// A change of call state alters nothing in the rows.
void COffHookTestDlg::OnCallState(int, int) {}

void COffHookTestDlg::OnCallInfo7(int port, const std::string& text)
{
    CALL_DETAILS& row = RowOf(port);
    PhoneTexts::SplitAddress(text, row.ip, row.port);
    Refresh();
}

void COffHookTestDlg::OnCallInfo8(int port, const std::string& text)
{
    RowOf(port).uri = text;
    // A phone that stands alone in the list is marked Record as soon as its URI arrives, without a
    // double click. Once there are two rows, the states are left to the user.
    if (m_rows.size() == 1)
        m_rows.front().state = CALL_DETAILS::Record;
    Refresh();
}

void COffHookTestDlg::OnCallInfo9(int port, const std::string& text)
{
    RowOf(port).encoding = text;
    Refresh();
}

void COffHookTestDlg::OnCallInfo12(int port, const std::string& text)
{
    // No column shows the hardware address; it is kept for the phone entry written at Finish.
    RowOf(port).mac = PhoneTexts::ParseHardwareAddress(text);
    Refresh();
}

void COffHookTestDlg::OnPhoneValue(int port, int value)
{
    // Keeps the low 16 bits: -1 becomes 65535, which counts as none reported and shows as an empty
    // cell, and 100 stays 100.
    RowOf(port).vlan = static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu);
    Refresh();
}

void COffHookTestDlg::OnSortColumn(int column, int direction)
{
    m_sortColumn = column;
    // Any direction other than 0 is stored as 1, which means descending. Both values are
    // remembered even when there are too few rows to sort.
    m_sortDirection = direction != 0 ? 1 : 0;
    if (!m_list || m_list->GetItemCount() < 2)
        return;
    // The list is emptied while the rows change places, so that it holds no item whose row has
    // moved; Refresh restores the count.
    m_list->SetItemCountEx(0);
    const bool descending = m_sortDirection == 1;
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [column, descending](const CALL_DETAILS& a, const CALL_DETAILS& b)
                     {
                         const int order = CompareRows(a, b, column);
                         // Both directions use a strict comparison, so equal rows give false
                         // either way. std::stable_sort requires this, and it keeps equal rows in
                         // their earlier order, so sorting by encoding and then by VLAN leaves
                         // each VLAN's rows ordered by encoding.
                         return descending ? order > 0 : order < 0;
                     });
    Refresh();
}

std::string COffHookTestDlg::CellText(const CALL_DETAILS& row, int column) const
{
    switch (column)
    {
    case 1:
        return row.uri;
    case 2:
        return row.ip;
    case 3:
        return row.port;
    case 4:
        return row.vlan == 65535 ? std::string() : std::to_string(row.vlan);
    case 5:
        return row.encoding;
    default:
        // Column 0 shows a picture instead of text, so it ends up here too.
        return {};
    }
}

void COffHookTestDlg::AnswerCell(NMLVDISPINFO& info)
{
    LVITEM& item = info.item;
    // The list may ask for an item that m_rows no longer has; such a request is left unanswered.
    if (item.iItem < 0 || item.iItem >= static_cast<int>(m_rows.size()) || !m_list)
        return;
    const CALL_DETAILS& row = m_rows[static_cast<std::size_t>(item.iItem)];
    if (item.iSubItem == 0)
    {
        if (item.mask & LVIF_IMAGE)
            item.iImage = row.state == CALL_DETAILS::Record   ? kImageRecord
                          : row.state == CALL_DETAILS::Ignore ? kImageIgnore
                                                              : kImageBlank;
        unsigned tip = 0;
        if (row.state == CALL_DETAILS::Record)
            tip = IDS_TIP_RECORD;
        else if (row.state == CALL_DETAILS::Ignore)
            tip = IDS_TIP_IGNORE;
        // The tip is set on each request, so an empty string also removes the tip of an earlier
        // state.
        m_list->SetCellTip(item.iItem, 0, tip ? LoadStringResource(tip) : std::string());
    }
    else if (item.iSubItem <= 5)
    {
        const std::string text = CellText(row, item.iSubItem);
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        {
            // One byte is kept for the terminating zero: with cchTextMax 10 at most 9 bytes are
            // copied. The tip below still gets the full text.
            const std::size_t room = static_cast<std::size_t>(item.cchTextMax) - 1;
            const std::size_t length = std::min(text.size(), room);
            std::memcpy(item.pszText, text.data(), length);
            item.pszText[length] = '\0';
        }
        m_list->SetCellTip(item.iItem, item.iSubItem, text);
    }
    m_list->SetCellReadOnly(item.iItem, item.iSubItem, true);
}

bool COffHookTestDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (static_cast<int>(wParam) != IDC_PHONE_LIST || !header)
        return CDeviceStatusPage::OnNotify(wParam, lParam, result);
    switch (header->code)
    {
    case LVN_GETDISPINFO:
        AnswerCell(*reinterpret_cast<NMLVDISPINFO*>(header));
        return true;
    case NM_DBLCLK:
    {
        const int row = reinterpret_cast<NMLISTVIEW*>(header)->iItem;
        // A double click that hits no row is taken as handled but changes nothing.
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return true;
        CALL_DETAILS& details = m_rows[static_cast<std::size_t>(row)];
        // Any state other than Record turns into Record, so the first double click on a new Ignore
        // row selects it.
        details.state = details.state == CALL_DETAILS::Record ? CALL_DETAILS::Ignore : CALL_DETAILS::Record;
        Refresh();
        return true;
    }
    default:
        return CDeviceStatusPage::OnNotify(wParam, lParam, result);
    }
}

LRESULT COffHookTestDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SORT_COLUMN)
    {
        // The message carries the column in wParam and the direction in lParam.
        OnSortColumn(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    if (message == WM_CELL_EDITED)
        return 0; // no cell of this list is editable
    return CDeviceStatusPage::WindowProc(message, wParam, lParam);
}

bool COffHookTestDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    const unsigned code = HIWORD(wParam);
    if (id == IDC_CLEAR_LIST && code == BN_CLICKED)
    {
        ClearList();
        return true;
    }
    if (id == IDC_LOGGING && code == BN_CLICKED)
    {
        LoggingClicked();
        return true;
    }
    if (id == IDC_CAPTURE_FILTER && code == CBN_SELCHANGE)
    {
        CaptureFilterChanged();
        return true;
    }
    return CDeviceStatusPage::OnCommand(wParam, lParam);
}

// Drops the phones together with their Record and Ignore choices; a phone comes back as a new row
// with the engine's next report on its port.
void COffHookTestDlg::ClearList()
{
    CMultiDNREngine::Instance()->DeviceCtrl(CurrentPort(), 0, "");
    if (m_list)
        m_list->DeleteAllRows();
    m_rows.clear();
}

void COffHookTestDlg::CaptureFilterChanged()
{
    const auto* filters = GetDlgItemAs<QComboBox>(IDC_CAPTURE_FILTER);
    int position = filters ? filters->currentIndex() : 0;
    // A combo box without a selection reports -1, which is treated as the first filter.
    if (position < 0)
        position = 0;
    // The engine takes the filter value as decimal text, so position 3 is sent as "255".
    const std::string value = std::to_string(FilterValue(position));
    CMultiDNREngine::Instance()->DeviceCtrl(CurrentPort(), 1, value.c_str());
}

void COffHookTestDlg::LoggingClicked()
{
    CMultiDNREngine* engine = CMultiDNREngine::Instance();
    // By the time the click is handled the button already has its new state: checked means that
    // logging is to start.
    if (IsDlgButtonChecked(IDC_LOGGING))
    {
        SetDlgItemText(IDC_LOGGING, LoadStringResource(IDS_STOP_LOGGING));
        engine->ControlMonitor(1);
        return;
    }
    SetDlgItemText(IDC_LOGGING, LoadStringResource(IDS_START_LOGGING));
    // Logging is stopped before the mail is made, since the mail attaches the files that the
    // engine has been writing.
    engine->ControlMonitor(0);
    MailCaptureLog();
}

void COffHookTestDlg::MailCaptureLog()
{
    const std::string folder = CaptureLogFolder();
    const int port = CurrentPort();
    // The names are appended directly, so the folder must end in a separator. For port 2 the
    // capture file is 2_log.pcap.
    const std::string capture = folder + std::to_string(port) + "_log.pcap";
    const std::string summary = folder + "VOIP.txt";
    bool sent = false;
    {
        CMailMessage mail;
        mail.AddAttachment(capture.c_str(), nullptr);
        mail.AddAttachment(summary.c_str(), nullptr);
        mail.AddRecipient(CMailMessage::SupportAddress().c_str());
        mail.SetSubject(LoadStringResource(IDS_MAIL_SUBJECT).c_str());
        mail.SetNoteText(FormatResourceInt(IDS_MAIL_TEXT, port).c_str());
        sent = mail.Send(8);
    }
    // If the mail was not sent, the folder with both files is opened instead. The inner block has
    // destroyed the mail object by then.
    if (!sent)
        ShellExecute(nullptr, "explore", folder, {}, {}, SW_SHOWNORMAL);
}

bool COffHookTestDlg::OnWizardFinish()
{
    bool written = false;
    // Without its window (the page was never shown) the page has no phones
    // and no controls to read.
    if (GetSafeHwnd() != 0 && UpdateData(true))
    {
        std::vector<DeviceConfiguration::PhoneEntry> phones;
        for (const CALL_DETAILS& row : m_rows)
        {
            if (row.state != CALL_DETAILS::Record)
                continue;
            DeviceConfiguration::PhoneEntry phone;
            phone.port = row.enginePort;
            phone.uri = row.uri;
            phone.ip = row.ip;
            phone.portText = row.port;
            // The entry holds a signed 16-bit VLAN, so 65535, none reported, is written as -1.
            phone.vlan = static_cast<std::int16_t>(row.vlan);
            // Unpacks the address from the lowest byte up, so mac[0] is the first byte of the text
            // form. The value 0x0201 gives mac[0] = 1, mac[1] = 2 and zeros after that.
            for (std::size_t k = 0; k < phone.mac.size(); ++k)
                phone.mac[k] = static_cast<std::uint8_t>((row.mac >> (8 * k)) & 0xFF);
            phones.push_back(phone);
        }
        // Called even with no phone marked, so an empty choice also reaches the file.
        const WriteResult result = DeviceConfiguration::WritePhoneEntries(phones);
        written = result != WriteResult::NoSection;
        // The user's choice of phones would be lost without a word; a file
        // that cannot be read (a planted link) loses it just the same.
        if (result == WriteResult::SaveFailed || (result == WriteResult::NoSection && !phones.empty()))
            MessageBox(LoadStringResource(IDS_PHONES_NOT_SAVED), {}, MB_OK | MB_ICONEXCLAMATION);
    }

    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    if (settings->CanSave())
        settings->SaveGlobal();
    else
        MessageBox(LoadStringResource(IDS_CANNOT_SAVE), {}, MB_OK);

    // If the page had no window, m_enableLogging still has its earlier value, which is 0 at the
    // start.
    if (CWizardAppServices* app = CWizardAppServices::Get())
        app->SetRecorderLogging(m_enableLogging == 1);
    return written;
}
