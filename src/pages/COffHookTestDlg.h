#pragma once
#include "pages/CDeviceStatusPage.h"
#include "platform/CImageList.h"
#include "platform/CListCtrl.h"

#include <QFont>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/CCallDetailsCtrl.h"

// One phone seen by the engine, one per engine port.
struct CALL_DETAILS
{
    enum State
    {
        Record = 1,
        Ignore = 2
    };
    int state = Ignore;
    std::string ip;
    std::string port;
    std::uint16_t vlan = 65535; // none reported
    std::string uri;
    std::string encoding;
    int enginePort = 0;
    std::uint64_t mac = 0; // first byte of the text form in the lowest 8 bits
};

// Page 2: identification of the phones to record. The engine's reports fill
// one row per engine port; a double click switches a row between Record and
// Ignore; header clicks sort. The page can have the engine write a capture
// log and mails it to the maker's support. Its Finish handler writes the
// phones marked Record into voip-sip.xml; it also runs when the wizard
// finishes from the cloud backup page, and then works without this page's
// window (nothing is written, the global settings and the logging choice
// are still saved).
//
// Thread use: the user-interface thread only. Ownership: owned by the sheet;
// owns its rows, fonts, image list and (through its window) the list.
class COffHookTestDlg : public CDeviceStatusPage
{
    Q_OBJECT

public:
    COffHookTestDlg();
    ~COffHookTestDlg() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnWizardFinish() override;

    void OnCallState(int port, int state);
    void OnCallInfo7(int port, const std::string& text);
    void OnCallInfo8(int port, const std::string& text);
    void OnCallInfo9(int port, const std::string& text);
    void OnCallInfo12(int port, const std::string& text);
    void OnPhoneValue(int port, int value);
    void OnSortColumn(int column, int direction);

    const std::vector<CALL_DETAILS>& Rows() const { return m_rows; }
    CCallDetailsCtrl* List() const { return m_list; }
    int SortColumn() const { return m_sortColumn; }
    int SortDirection() const { return m_sortDirection; }

    // The filter value sent to the engine for a position of the filter list.
    static int FilterValue(int position);

protected:
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CALL_DETAILS& RowOf(int port);
    void Refresh();
    void ClearList();
    void CaptureFilterChanged();
    void LoggingClicked();
    void MailCaptureLog();
    void AnswerCell(NMLVDISPINFO& info);
    std::string CellText(const CALL_DETAILS& row, int column) const;

    std::vector<CALL_DETAILS> m_rows;
    int m_sortColumn = 2;
    int m_sortDirection = 1;
    int m_enableLogging = 0;
    QPointer<CCallDetailsCtrl> m_list;
    CImageList m_images;
    QFont m_textFont;
    QFont m_headingFont;
};
