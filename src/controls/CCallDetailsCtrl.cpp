/*
 * Extends a tooltip list with per-cell write protection, sort marks, a text for the empty state
 * and in-place editing. A plain left click goes through the base class first and may then open the
 * one reusable editor, whose reports come back as label-edit ends and go on to the nearest CWnd
 * ancestor as WM_CELL_EDITED. Header clicks update the stored sort state and send WM_SORT_COLUMN;
 * the rows themselves are not reordered here. Moving the focus to the list is what closes an open
 * editor, and scrolling relies on that.
 */
#include "controls/CCallDetailsCtrl.h"

#include "controls/CInPlaceEdit.h"
#include "platform/WindowMessage.h"
#include "resources/Bitmaps.h"
#include "resources/StringResources.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace
{
// Header items that carry a sort mark, as the phone list has them.
constexpr int kMarkedColumns = 6;
} // namespace

CCallDetailsCtrl::CCallDetailsCtrl(QWidget* parent) : CToolTipListCtrl(parent)
{
    m_readOnly.reserve(10);
}

CCallDetailsCtrl::~CCallDetailsCtrl() = default;

QObject* CCallDetailsCtrl::HoldingWindow() const
{
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
    {
        if (auto* window = qobject_cast<CWnd*>(widget))
            return window;
    }
    return nullptr;
}

// Cells are remembered by position, so a mark stays with its row number, not with the row's
// content. Searching first keeps out duplicates, which is why one erase is enough to clear a mark.
void CCallDetailsCtrl::SetCellReadOnly(int row, int column, bool on)
{
    const auto found =
        std::find_if(m_readOnly.begin(), m_readOnly.end(),
                     [&](const CELL_IDENTIFIER& cell) { return cell.row == row && cell.column == column; });
    if (on && found == m_readOnly.end())
    {
        if (m_readOnly.size() == m_readOnly.capacity())
            m_readOnly.reserve(m_readOnly.size() + 10);
        m_readOnly.push_back({row, column});
    }
    else if (!on && found != m_readOnly.end())
        m_readOnly.erase(found);
}

bool CCallDetailsCtrl::IsCellReadOnly(int row, int column) const
{
    return std::any_of(m_readOnly.begin(), m_readOnly.end(),
                       [&](const CELL_IDENTIFIER& cell) { return cell.row == row && cell.column == column; });
}

void CCallDetailsCtrl::SetSortMark(int column, int direction)
{
    // Stored before the header test, so a list without a header still remembers its sort order.
    m_sortColumn = column;
    m_sortDirection = direction;
    if (!HasHeader())
        return;
    const qreal ratio = devicePixelRatioF();
    for (int item = 0; item < kMarkedColumns; ++item)
    {
        if (item == column)
            SetColumnBitmap(item, LoadBitmapResource(direction == 1 ? IDB_SORT_UP : IDB_SORT_DOWN, ratio));
        else
            SetColumnBitmap(item, QPixmap());
    }
}

void CCallDetailsCtrl::OnColumnClick(int column)
{
    // A repeated click flips between 0 and 1; another column starts at 0. From the initial column
    // 2 with direction 0, clicking 2 gives 1, and then clicking 4 gives 0.
    m_sortDirection = column == m_sortColumn ? !m_sortDirection : 0;
    m_sortColumn = column;
    SetSortMark(m_sortColumn, m_sortDirection);
    if (QObject* window = HoldingWindow())
        SendMessage(window, WM_SORT_COLUMN, static_cast<WPARAM>(m_sortColumn),
                    static_cast<LPARAM>(m_sortDirection));
}

bool CCallDetailsCtrl::OnBeginLabelEdit(NMLVDISPINFO& info)
{
    return !IsCellReadOnly(info.item.iItem, info.item.iSubItem);
}

bool CCallDetailsCtrl::OnEndLabelEdit(NMLVDISPINFO& info)
{
    // Covers a cell that became read-only after its edit had begun: the holder is not told of the
    // text.
    if (IsCellReadOnly(info.item.iItem, info.item.iSubItem))
        return true;
    info.hdr.idFrom = static_cast<UINT>(CWnd::GetDlgCtrlID(this));
    if (QObject* window = HoldingWindow())
        SendMessage(window, WM_CELL_EDITED, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    return false;
}

CInPlaceEdit* CCallDetailsCtrl::EditSubLabel(int row, int column)
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return nullptr;
    NMLVDISPINFO begin;
    begin.hdr.code = LVN_BEGINLABELEDIT;
    begin.item.iItem = row;
    begin.item.iSubItem = column;
    if (!OnBeginLabelEdit(begin))
        return nullptr;
    // Scroll first: the rectangle read next depends on the scroll position, and an actual scroll
    // takes the focus and so ends an edit still open elsewhere.
    scrollTo(model()->index(row, column));
    QRect rect = GetSubItemRect(row, column);
    rect.setRight(std::min(rect.right(), viewport()->width() - 1));
    rect.adjust(1, 0, 0, -1);
    // Created on first use and then reused; as a child of the viewport it takes its rectangle in
    // viewport coordinates.
    if (!m_editor)
        m_editor = new CInPlaceEdit(this, viewport());
    m_editor->Open(row, column, rect, m_allowed, GetItemText(row, column), kEditorMaxLength, m_numeric);
    return m_editor;
}

QRect CCallDetailsCtrl::EmptyTextRect() const
{
    const QRect area = viewport()->geometry();
    return QRect(QPoint(area.left(), HeaderBottom() + kEmptyTextOffset), area.bottomRight());
}

void CCallDetailsCtrl::paintEvent(QPaintEvent* event)
{
    CToolTipListCtrl::paintEvent(event);
    if (GetItemCount() != 0)
        return;
    // Painting uses viewport coordinates: with the viewport at (0, 24) and the header ending at
    // 24, the list rectangle starts at 34 and the painted one at 10.
    QRect rect = EmptyTextRect().translated(-viewport()->geometry().topLeft());
    if (rect.height() <= 0)
        return;
    QPainter painter(viewport());
    painter.fillRect(rect, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(LoadStringResource(kEmptyTextString)));
}

void CCallDetailsCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
    {
        CToolTipListCtrl::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
    {
        // Outside every cell: the list neither selects nor focuses anything.
        event->accept();
        return;
    }
    CToolTipListCtrl::mousePressEvent(event);
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        return;
    // Asked after the base class has handled the press, so a focus change made there already
    // counts.
    if (GetFocusedRow() == index.row() && GetEditLabels() && !IsCellReadOnly(index.row(), index.column()))
        EditSubLabel(index.row(), index.column());
}

void CCallDetailsCtrl::scrollContentsBy(int dx, int dy)
{
    // Taking the focus ends an open cell edit before the cells move.
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    CToolTipListCtrl::scrollContentsBy(dx, dy);
}
