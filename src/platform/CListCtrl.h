#pragma once
#include "platform/CWnd.h"

#include <QPixmap>
#include <QTableView>
#include <map>
#include <string>

class CImageList;
class CListModel;
class CListHeader;

// List view notification codes (NMHDR::code), as the platform numbers them.
constexpr UINT NM_DBLCLK = 0u - 3u;
constexpr UINT LVN_COLUMNCLICK = 0u - 108u;
constexpr UINT LVN_BEGINLABELEDIT = 0u - 105u;
constexpr UINT LVN_ENDLABELEDIT = 0u - 106u;
constexpr UINT LVN_GETDISPINFO = 0u - 150u;

// What a cell request asks for (LVITEM::mask).
constexpr UINT LVIF_TEXT = 0x1;
constexpr UINT LVIF_IMAGE = 0x2;

// Where a point lies (LVHITTESTINFO::flags).
constexpr UINT LVHT_NOWHERE = 0x1;
constexpr UINT LVHT_ONITEMICON = 0x2;
constexpr UINT LVHT_ONITEMLABEL = 0x4;

// Column alignment.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

// Extended styles.
constexpr DWORD LVS_EX_GRIDLINES = 0x1;
constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x2;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
constexpr DWORD LVS_EX_INFOTIP = 0x400;

// The room the list offers for a cell's text, terminating NUL included.
constexpr int kListCellTextRoom = 260;

struct LVITEM
{
    UINT mask = 0;
    int iItem = -1;
    int iSubItem = 0;
    char* pszText = nullptr; // the list's buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iImage = -1; // index in the image list; -1 none
};

// LVN_GETDISPINFO, LVN_BEGINLABELEDIT, LVN_ENDLABELEDIT.
struct NMLVDISPINFO
{
    NMHDR hdr;
    LVITEM item;
};

// NM_DBLCLK and LVN_COLUMNCLICK: the row (-1 none) and the column.
struct NMLISTVIEW
{
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = -1;
};

struct LVHITTESTINFO
{
    QPoint pt; // viewport coordinates
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = -1;
};

// A report-style list view in virtual mode: it holds no row data, only the
// number of rows and its columns. Whenever it shows a cell it asks the window
// that holds it for the text and image with LVN_GETDISPINFO (OnNotify);
// double clicks arrive there as NM_DBLCLK. Header clicks only notify
// (OnColumnClick, by default LVN_COLUMNCLICK to the holder); the list never
// orders anything. Derived lists take the reflected notifications through the
// virtual On* operations.
//
// Thread use: the user-interface thread only. Ownership: a child widget of
// its dialog; the image list is the caller's.
class CListCtrl : public QTableView
{
    Q_OBJECT

public:
    explicit CListCtrl(QWidget* parent = nullptr);
    ~CListCtrl() override;

    int InsertColumn(int index, const std::string& heading, int format, int width);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;

    // Virtual mode: the number of rows.
    void SetItemCountEx(int count);
    int GetItemCount() const;
    bool DeleteAllItems();
    bool DeleteItem(int row);

    DWORD SetExtendedStyle(DWORD style);
    // Label editing allowed (the platform's edit-labels style).
    void SetEditLabels(bool on) { m_editLabels = on; }
    bool GetEditLabels() const { return m_editLabels; }

    // The small-icon list; the previous one is returned.
    CImageList* SetImageList(CImageList* images);
    CImageList* GetImageList() const { return m_images; }

    // Row, column and flags at a point of the viewport.
    int SubItemHitTest(LVHITTESTINFO& info) const;
    // A cell in viewport coordinates; empty outside the list.
    QRect GetSubItemRect(int row, int column) const;
    // The cell's text as the holder answers it now.
    std::string GetItemText(int row, int column);

    // Selection: the row becomes the selection mark, selected and focused.
    void SetSelectionMark(int row);
    int GetSelectionMark() const { return m_selectionMark; }
    bool SelectRow(int row);
    int GetSelectedRow() const;
    int GetFocusedRow() const;

    // A bitmap shown to the right of a column's title; a null one removes it.
    void SetColumnBitmap(int column, const QPixmap& bitmap);
    QPixmap GetColumnBitmap(int column) const;
    bool HasHeader() const;
    // The header's bottom edge in the list's own coordinates.
    int HeaderBottom() const;

    // Tooltips: a point's tool (OnToolHitTest) and its text (OnToolTipText),
    // wrapped at the maximum width. Gives the text the list would show at
    // a viewport point now, empty for none.
    void SetToolTipMaxWidth(int pixels) { m_tipMaxWidth = pixels; }
    int GetToolTipMaxWidth() const { return m_tipMaxWidth; }
    std::string ToolTipTextAt(const QPoint& viewportPoint);

    // An in-place editor reports the end of an edit here; true when the
    // edit is accepted.
    bool EndLabelEdit(NMLVDISPINFO& info);

    // Repaints the rows (after the holder's data changed).
    void RedrawItems();

protected:
    // Reflected notifications. The defaults send the notification to the
    // holding window (column click) or allow (label edits).
    virtual void OnColumnClick(int column);
    virtual bool OnBeginLabelEdit(NMLVDISPINFO& info);
    virtual bool OnEndLabelEdit(NMLVDISPINFO& info);
    // The tool under a viewport point: -1 none.
    virtual int OnToolHitTest(const QPoint& viewportPoint);
    // The text of a tool; false when it has none.
    virtual bool OnToolTipText(int tool, const QPoint& viewportPoint, std::string& text);
    // What a screen reader reads for a cell that shows a picture and no
    // text (after the holder answered the cell); "" for nothing more.
    virtual std::string CellAccessibleText(int row, int column) const;

    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void FollowFont();
    friend class CListModel;
    bool RequestCell(int row, int column, UINT mask, std::string& text, int& image);
    void ShowTip(const QPoint& viewportPoint, const QPoint& globalPoint);

    CListModel* m_model;
    CListHeader* m_header;
    CImageList* m_images = nullptr;
    DWORD m_extendedStyle = 0;
    bool m_editLabels = false;
    int m_selectionMark = -1;
    int m_tipMaxWidth = 0;
    int m_lastTool = -1;
};
