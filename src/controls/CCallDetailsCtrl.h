#pragma once
#include "controls/CToolTipListCtrl.h"

#include <string>
#include <vector>

class CInPlaceEdit;

// Messages the list sends to the window that holds it.
constexpr UINT WM_SORT_COLUMN = 0xA711; // wParam column, lParam direction (0 or 1)
constexpr UINT WM_CELL_EDITED = 0x83FD; // wParam control id, lParam NMLVDISPINFO*

struct CELL_IDENTIFIER
{
    int row = 0;
    int column = 0;
};

// The list of detected phones: a virtual report list with cell tooltips,
// read-only cells, header clicks that ask the holder to sort (WM_SORT_COLUMN)
// with a sort mark in the header, a text while it is empty, and an in-place
// cell editor for cells that are not read-only.
//
// Thread use: the user-interface thread only. Ownership: a child widget of
// its dialog (it takes the place of the template's list); it owns its cell
// editor.
class CCallDetailsCtrl : public CToolTipListCtrl
{
    Q_OBJECT

public:
    explicit CCallDetailsCtrl(QWidget* parent = nullptr);
    ~CCallDetailsCtrl() override;

    void SetCellReadOnly(int row, int column, bool on);
    bool IsCellReadOnly(int row, int column) const;

    // Stores the sort column and direction and marks the column's header:
    // bitmap 148 for direction 1, 149 for 0.
    void SetSortMark(int column, int direction);
    int GetSortColumn() const { return m_sortColumn; }
    int GetSortDirection() const { return m_sortDirection; }

    // Opens the cell editor on a cell that is not read-only; the editor, or null.
    CInPlaceEdit* EditSubLabel(int row, int column);
    CInPlaceEdit* Editor() const { return m_editor; }
    void SetNumericEditing(bool numeric) { m_numeric = numeric; }

    // Where "No IP Phones" is drawn while the list is empty (list coordinates).
    QRect EmptyTextRect() const;

    static constexpr const char* kDefaultAllowedCharacters =
        "01234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ -#~_&";
    static constexpr int kEmptyTextOffset = 10; // below the header
    static constexpr unsigned kEmptyTextString = 47;
    // The editor's length limit: the list's room for a cell text.
    static constexpr int kEditorMaxLength = kListCellTextRoom - 1;

protected:
    void OnColumnClick(int column) override;
    bool OnBeginLabelEdit(NMLVDISPINFO& info) override;
    bool OnEndLabelEdit(NMLVDISPINFO& info) override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The window the messages go to: the nearest window holding the list.
    QObject* HoldingWindow() const;

    std::vector<CELL_IDENTIFIER> m_readOnly;
    std::string m_allowed = kDefaultAllowedCharacters;
    bool m_numeric = false;
    int m_sortColumn = 2;
    int m_sortDirection = 0;
    CInPlaceEdit* m_editor = nullptr;
};
