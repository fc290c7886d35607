/*
 * Keeps one tip text per cell in a map and answers the list's tooltip queries from it. Hovering
 * first asks OnToolHitTest whether a cell is there and then OnToolTipText for its words, and the
 * accessible text comes from the same map. Both hit tests use the same mask, so they agree on what
 * counts as a cell.
 */
#include "controls/CToolTipListCtrl.h"

CToolTipListCtrl::CToolTipListCtrl(QWidget* parent) : CListCtrl(parent)
{
    SetToolTipMaxWidth(kTipMaxWidth);
}

CToolTipListCtrl::~CToolTipListCtrl() = default;

std::string CToolTipListCtrl::CellKey(int row, int column)
{
    // Columns must stay below 100 for keys to be unique: row 3, column 2 gives "302", but row 0,
    // column 100 would share "100" with row 1, column 0.
    return std::to_string(row * 100 + column);
}

bool CToolTipListCtrl::DeleteAllRows()
{
    const bool deleted = DeleteAllItems();
    // A refused deletion leaves the rows in place, so their tips stay too.
    if (deleted)
        ClearCellTips();
    return deleted;
}

bool CToolTipListCtrl::DeleteRow(int row)
{
    const bool deleted = DeleteItem(row);
    if (deleted)
    {
        for (int column = 0; column < GetColumnCount(); ++column)
            m_tips.erase(CellKey(row, column));
    }
    return deleted;
}

void CToolTipListCtrl::ClearCellTips()
{
    m_tips.clear();
}

bool CToolTipListCtrl::SetCellTip(int row, int column, const std::string& text)
{
    // Replaces an earlier text. An empty text is still stored, so OnToolTipText then returns true
    // with empty words.
    m_tips[CellKey(row, column)] = text;
    return true;
}

std::string CToolTipListCtrl::GetCellTip(int row, int column) const
{
    // Looked up with find, because operator[] would insert an empty entry and is not available in
    // a const method.
    const auto found = m_tips.find(CellKey(row, column));
    return found == m_tips.end() ? std::string() : found->second;
}

int CToolTipListCtrl::OnToolHitTest(const QPoint& viewportPoint)
{
    LVHITTESTINFO hit;
    hit.pt = viewportPoint;
    SubItemHitTest(hit);
    if ((hit.flags & kTipHitMask) == 0)
        return -1;
    // The same number CellKey turns into text, so each cell counts as a separate tool; -1 above
    // means no tool.
    return hit.iItem * 100 + hit.iSubItem;
}

bool CToolTipListCtrl::OnToolTipText(int, const QPoint& viewportPoint, std::string& text)
{
    // The cell under the point now, not the tool asked for: the tip follows the mouse.
    LVHITTESTINFO hit;
    hit.pt = viewportPoint;
    SubItemHitTest(hit);
    if ((hit.flags & kTipHitMask) == 0)
        return false;
    const auto found = m_tips.find(CellKey(hit.iItem, hit.iSubItem));
    if (found == m_tips.end())
        return false;
    text = found->second;
    return true;
}

std::string CToolTipListCtrl::CellAccessibleText(int row, int column) const
{
    return GetCellTip(row, column);
}
