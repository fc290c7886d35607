/*
 * Shows a table whose cell contents live with the window that holds it. Qt asks CListModel::data
 * for a cell, the model calls CListCtrl::RequestCell, and that sends LVN_GETDISPINFO through
 * CWnd::SendNotify and copies back the answer. Clicks travel the other way: Qt's events become
 * notification structures sent to the holder, column clicks and label edits passing through
 * virtual functions first. The list and the model share the row count, the extended style and the
 * image list. Tool tips are computed on demand from OnToolHitTest and OnToolTipText, and
 * CListHeader paints the column titles with their bitmaps.
 */
#include "platform/CListCtrl.h"

#include "platform/CImageList.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>
#include <vector>

// The model of a virtual list: columns and a row count, nothing else. Every
// cell it is asked for goes to the list, which asks its holder.
class CListModel : public QAbstractTableModel
{
public:
    struct Column
    {
        QString heading;
        int format = LVCFMT_LEFT;
    };

    explicit CListModel(CListCtrl* list) : QAbstractTableModel(list), m_list(list) {}

    // The table is flat, so a valid parent, which would be a cell, has no rows or columns beneath
    // it.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }

    // Nothing is cached: each text, image or accessible-text request that reaches RequestCell is a
    // fresh notification, so the holder's answer should be quick.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows)
            return {};
        const int column = index.column();
        switch (role)
        {
        case Qt::DisplayRole:
        {
            std::string text;
            int image = -1;
            if (m_list->RequestCell(index.row(), column, LVIF_TEXT, text, image))
                return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            return {};
        }
        case Qt::DecorationRole:
        {
            // The first column shows its image whenever there is an image list; later columns also
            // need LVS_EX_SUBITEMIMAGES. Checking this first spares the holder a pointless
            // request.
            if (!m_list->m_images || (column > 0 && !(m_list->m_extendedStyle & LVS_EX_SUBITEMIMAGES)))
                return {};
            std::string text;
            int image = -1;
            if (!m_list->RequestCell(index.row(), column, LVIF_IMAGE, text, image) || image < 0)
                return {};
            return m_list->m_images->Icon(image);
        }
        case Qt::TextAlignmentRole:
            return Alignment(column);
        case Qt::AccessibleTextRole:
        {
            // A picture alone (the Record mark) reads as what it means.
            std::string text;
            int image = -1;
            // Text and image are requested together because the answer depends on both: only a
            // cell with an image and no text gets a description here.
            if (!m_list->RequestCell(index.row(), column, LVIF_TEXT | LVIF_IMAGE, text, image))
                return {};
            if (!text.empty() || image < 0 || !m_list->m_images)
                return {};
            // This comes after RequestCell, so an override may rely on the holder having just
            // answered for this same cell. An empty answer falls back to the fixed word.
            text = m_list->CellAccessibleText(index.row(), column);
            if (text.empty())
                text = "Unmarked";
            return QString::fromStdString(text);
        }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return m_columns[static_cast<std::size_t>(section)].heading;
        if (role == Qt::TextAlignmentRole)
            return Alignment(section);
        return {};
    }

    int InsertColumn(int index, const Column& column)
    {
        // An index outside the range appends: -1 in a list of three columns becomes 3. The
        // corrected index is returned, and the caller needs it to size the right section.
        if (index < 0 || index > columnCount())
            index = columnCount();
        // Qt requires the change to sit between the begin and end calls; the header and view learn
        // of the new section from them.
        beginInsertColumns({}, index, index);
        m_columns.insert(m_columns.begin() + index, column);
        endInsertColumns();
        return index;
    }

    // A changed count resets the model, which makes the view drop its selection and current cell.
    // An unchanged count only announces new data, so both survive a plain refresh.
    void SetRows(int rows)
    {
        if (rows < 0)
            rows = 0;
        if (rows == m_rows)
        {
            // The holder's data may have changed under the same count.
            if (rows > 0 && columnCount() > 0)
                emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
            return;
        }
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    int Rows() const { return m_rows; }

private:
    // Serves cells and headings alike, so a title lines up with the column under it; an unknown
    // format falls back to left.
    QVariant Alignment(int column) const
    {
        if (column < 0 || column >= columnCount())
            return {};
        switch (m_columns[static_cast<std::size_t>(column)].format)
        {
        case LVCFMT_CENTER:
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        case LVCFMT_RIGHT:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }

    CListCtrl* m_list;
    std::vector<Column> m_columns;
    int m_rows = 0;
};

// The list's header: clickable sections without Qt's own sort indicator, and
// a bitmap at the right of a section's title when one is set.
class CListHeader : public QHeaderView
{
public:
    explicit CListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // A header made by hand is not clickable by default, and without this sectionClicked,
        // which the list turns into OnColumnClick, would not be emitted.
        setSectionsClickable(true);
        setSortIndicatorShown(false);
        setHighlightSections(false);
        setStretchLastSection(false);
        setSectionResizeMode(QHeaderView::Interactive);
    }

    void SetBitmap(int column, const QPixmap& bitmap)
    {
        if (bitmap.isNull())
        {
            // A null bitmap removes the entry; when there was none, nothing changed and the
            // repaint is skipped.
            if (m_bitmaps.erase(column) == 0)
                return;
        }
        else
            m_bitmaps[column] = bitmap;
        viewport()->update();
    }

    QPixmap Bitmap(int column) const
    {
        const auto found = m_bitmaps.find(column);
        return found == m_bitmaps.end() ? QPixmap() : found->second;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The base class may leave pen, font or clipping changed, so its painting is bracketed
        // before the bitmap is drawn on top.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const auto found = m_bitmaps.find(logicalIndex);
        if (found == m_bitmaps.end())
            return;
        const QPixmap& bitmap = found->second;
        // Measured in logical pixels: a 32 by 32 pixmap with a device pixel ratio of 2 takes 16 by
        // 16 here.
        const QSize size = bitmap.deviceIndependentSize().toSize();
        if (size.isEmpty())
            return;
        // The mark sits right of the title where the whole title still fits
        // beside it, else small and centred above the title, as the desktop's
        // own lists draw it: it never covers or shortens the title.
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        const QString title =
            model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        const int titleWidth = fontMetrics().horizontalAdvance(title);
        // The three margins stand before the title, between title and bitmap, and after the
        // bitmap. With a margin of 4, a title of 60 and a bitmap of 16, the section must be at
        // least 88 wide.
        if (titleWidth + 3 * margin + size.width() <= rect.width())
        {
            const int x = rect.right() - size.width() - margin;
            const int y = rect.top() + (rect.height() - size.height()) / 2;
            painter->drawPixmap(QPoint(x, y), bitmap);
            return;
        }
        // The free strip above a vertically centred title, less one pixel. A header 30 high with a
        // font height of 16 leaves 14 / 2 - 1 = 6, so a 16 by 16 bitmap shrinks to 6 by 6.
        const int room = (rect.height() - fontMetrics().height()) / 2 - 1;
        if (room < 2)
            return;
        // Bounding the width by the bitmap's own width keeps a tall header from enlarging it.
        const QSizeF small = QSizeF(size).scaled(QSizeF(size.width(), room), Qt::KeepAspectRatio);
        const QRectF target(rect.left() + (rect.width() - small.width()) / 2.0, rect.top() + 1, small.width(),
                            small.height());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is in logical pixels but the source rectangle is in the pixmap's own, so a
        // high-density bitmap is drawn whole.
        painter->drawPixmap(target, bitmap, QRectF(bitmap.rect()));
        painter->restore();
    }

private:
    // Keyed by logical column; null pixmaps are never stored, so finding an entry means there is
    // something to draw.
    std::map<int, QPixmap> m_bitmaps;
};

// The model and the header are children of the list and are deleted with it by Qt. The header is
// installed before the model so that it receives the model's columns.
CListCtrl::CListCtrl(QWidget* parent)
    : QTableView(parent), m_model(new CListModel(this)), m_header(new CListHeader(this))
{
    setHorizontalHeader(m_header);
    FollowFont();
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A font height of 16 gives rows of 22; the fixed resize mode above keeps the user from
    // dragging them to another height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setShowGrid(false);
    setWordWrap(false);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(16, 16));
    // Without tracking, mouseMoveEvent would arrive only while a button is held, and the tip could
    // not follow the mouse from cell to cell.
    setMouseTracking(true);
    // The lambda calls the virtual function, so a derived list's override takes the click.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
}

CListCtrl::~CListCtrl() = default;

int CListCtrl::InsertColumn(int index, const std::string& heading, int format, int width)
{
    const int at = m_model->InsertColumn(index, {QString::fromStdString(heading), format});
    // The section exists by now because the header handled the model's insertion signal during the
    // call above. The returned index is used, since the requested one may have been corrected.
    m_header->resizeSection(at, width);
    return at;
}

int CListCtrl::GetColumnCount() const
{
    return m_model->columnCount();
}

int CListCtrl::GetColumnWidth(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    return m_header->sectionSize(column);
}

void CListCtrl::SetItemCountEx(int count)
{
    m_model->SetRows(count);
    // A mark past the new end is dropped: with a mark of 4, a count of 5 keeps it and a count of 4
    // clears it.
    if (m_selectionMark >= count)
        m_selectionMark = -1;
}

int CListCtrl::GetItemCount() const
{
    return m_model->Rows();
}

bool CListCtrl::DeleteAllItems()
{
    SetItemCountEx(0);
    return true;
}

// Only the count shrinks, whichever valid row is named. The holder removes the entry from its own
// data, and the following rows then show what it answers for their new numbers.
bool CListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    SetItemCountEx(GetItemCount() - 1);
    return true;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    const DWORD previous = m_extendedStyle;
    // The whole style is replaced, not merged: a caller that wants to add one flag must pass the
    // existing ones too. The returned value allows restoring them.
    m_extendedStyle = style;
    setShowGrid((style & LVS_EX_GRIDLINES) != 0);
    setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
    viewport()->update();
    return previous;
}

CImageList* CListCtrl::SetImageList(CImageList* images)
{
    CImageList* previous = m_images;
    m_images = images;
    // Null, or a list whose size is not set, leaves the icon size as it was.
    if (images && !images->ImageSize().isEmpty())
        setIconSize(images->ImageSize());
    viewport()->update();
    return previous;
}

// Clears its results first, so a miss leaves -1 for row and column rather than values from an
// earlier test. Returns the row, as iItem does.
int CListCtrl::SubItemHitTest(LVHITTESTINFO& info) const
{
    info.iItem = -1;
    info.iSubItem = -1;
    info.flags = LVHT_NOWHERE;
    const QModelIndex index = indexAt(info.pt);
    if (!index.isValid())
        return -1;
    info.iItem = index.row();
    info.iSubItem = index.column();
    const QRect cell = visualRect(index);
    // The icon sits at the cell's left; the rest of the cell is its label.
    const bool hasIcon = m_images && (index.column() == 0 || (m_extendedStyle & LVS_EX_SUBITEMIMAGES));
    // With a cell starting at 100 and icons 16 wide the limit is 120, so x = 119 hits the icon and
    // x = 120 the label.
    const int iconRight = cell.left() + 2 + iconSize().width() + 2;
    info.flags = hasIcon && info.pt.x() < iconRight ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    return info.iItem;
}

QRect CListCtrl::GetSubItemRect(int row, int column) const
{
    return visualRect(m_model->index(row, column));
}

std::string CListCtrl::GetItemText(int row, int column)
{
    std::string text;
    int image = -1;
    // The result can be ignored: for a cell outside the list nothing is written and the text stays
    // empty.
    RequestCell(row, column, LVIF_TEXT, text, image);
    return text;
}

// Asks the holder for one cell and waits for the answer, often in the middle of painting. False
// means only that the cell is outside the list; a holder that does not answer gives true with
// empty text and image -1.
bool CListCtrl::RequestCell(int row, int column, UINT mask, std::string& text, int& image)
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return false;
    // Zeroed so that an unanswered request reads as empty text. The buffer lives only for this
    // call, so the holder must write into it and not keep the pointer.
    char buffer[kListCellTextRoom] = {};
    NMLVDISPINFO info;
    info.hdr.code = LVN_GETDISPINFO;
    info.item.mask = mask;
    info.item.iItem = row;
    info.item.iSubItem = column;
    info.item.pszText = buffer;
    info.item.cchTextMax = kListCellTextRoom;
    CWnd::SendNotify(this, info.hdr);
    // Whatever the holder did, the text ends inside the buffer.
    buffer[kListCellTextRoom - 1] = '\0';
    // Only text written into the list's own buffer is taken. If the holder pointed pszText
    // elsewhere, that memory is not read and the text is empty.
    if (info.item.pszText == buffer)
        text = buffer;
    else
        text.clear();
    image = info.item.iImage;
    return true;
}

// The mark is a number kept apart from Qt's selection; setting it selects nothing, and a row
// outside the list clears it.
void CListCtrl::SetSelectionMark(int row)
{
    m_selectionMark = row >= 0 && row < GetItemCount() ? row : -1;
}

bool CListCtrl::SelectRow(int row)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    const QModelIndex index = m_model->index(row, 0);
    // Makes the row current and selects all its cells, even when the selection behaviour is by
    // single cell. The selection mark is not touched.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

int CListCtrl::GetSelectedRow() const
{
    // Single selection mode keeps the selected cells within one row, so the first one is enough.
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The current cell can exist without being selected, so this may differ from GetSelectedRow.
int CListCtrl::GetFocusedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CListCtrl::SetColumnBitmap(int column, const QPixmap& bitmap)
{
    m_header->SetBitmap(column, bitmap);
}

QPixmap CListCtrl::GetColumnBitmap(int column) const
{
    return m_header->Bitmap(column);
}

bool CListCtrl::HasHeader() const
{
    // isHidden tells whether the header was hidden explicitly, so this is already true before the
    // window is first shown.
    return m_header && !m_header->isHidden();
}

int CListCtrl::HeaderBottom() const
{
    // QRect::bottom is the last row of pixels inside: a header at y = 1 and 24 high gives 24.
    return m_header->geometry().bottom();
}

// Asks the same two virtual functions as ShowTip but displays nothing and leaves m_lastTool alone,
// so it does not disturb a visible tip.
std::string CListCtrl::ToolTipTextAt(const QPoint& viewportPoint)
{
    const int tool = OnToolHitTest(viewportPoint);
    std::string text;
    if (tool < 0 || !OnToolTipText(tool, viewportPoint, text))
        return {};
    return text;
}

bool CListCtrl::EndLabelEdit(NMLVDISPINFO& info)
{
    // The code is filled in here, so an editor only has to supply the item. The virtual call lets
    // a derived list decide before, or instead of, the holder.
    info.hdr.code = LVN_ENDLABELEDIT;
    return OnEndLabelEdit(info);
}

void CListCtrl::RedrawItems()
{
    viewport()->update();
}

void CListCtrl::OnColumnClick(int column)
{
    NMLISTVIEW info;
    info.hdr.code = LVN_COLUMNCLICK;
    // The row stays at its default of -1, since a title belongs to no row.
    info.iSubItem = column;
    CWnd::SendNotify(this, info.hdr);
}

bool CListCtrl::OnBeginLabelEdit(NMLVDISPINFO&)
{
    return true;
}

bool CListCtrl::OnEndLabelEdit(NMLVDISPINFO& info)
{
    // Any non-zero reply from the holder accepts the edit.
    return CWnd::SendNotify(this, info.hdr) != 0;
}

// With no tool anywhere by default, ShowTip hides the tip; a derived list overrides this together
// with OnToolTipText.
int CListCtrl::OnToolHitTest(const QPoint&)
{
    return -1;
}

bool CListCtrl::OnToolTipText(int, const QPoint&, std::string&)
{
    return false;
}

void CListCtrl::ShowTip(const QPoint& viewportPoint, const QPoint& globalPoint)
{
    const int tool = OnToolHitTest(viewportPoint);
    // Recorded even when no text follows, so that mouseMoveEvent does not ask again for the same
    // tool while an old tip is still visible.
    m_lastTool = tool;
    std::string text;
    if (tool < 0 || !OnToolTipText(tool, viewportPoint, text) || text.empty())
    {
        QToolTip::hideText();
        return;
    }
    const QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Tips hold names and addresses from the network: escaped always, since
    // the tool tip would take anything that looks like markup as markup.
    QString tip = Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal);
    // The text is measured unwrapped: with a maximum of 300, a text 300 wide stays as it is and
    // one of 420 goes into the table. A maximum of 0 turns wrapping by table off.
    if (m_tipMaxWidth > 0 && QFontMetrics(QToolTip::font()).horizontalAdvance(plain) > m_tipMaxWidth)
        // Rich text wraps inside a table of that width.
        tip = QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(m_tipMaxWidth).arg(tip);
    // Given the cell's rectangle, Qt hides the tip once the mouse leaves that cell.
    QToolTip::showText(globalPoint, tip, viewport(), visualRect(indexAt(viewportPoint)));
}

bool CListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
    {
        const auto* help = static_cast<QHelpEvent*>(event);
        ShowTip(help->pos(), help->globalPos());
        // Reporting the event as handled keeps the base view from looking for a tip of its own in
        // the model.
        return true;
    }
    return QTableView::viewportEvent(event);
}

void CListCtrl::FollowFont()
{
    // Every property the list's, none left for a theme's header font.
    QFont own = font();
    own.setResolveMask(QFont::AllPropertiesResolved);
    m_header->setFont(own);
}

// FollowFont changes the header's font, not the list's, so it does not bring the list back here.
void CListCtrl::changeEvent(QEvent* event)
{
    // The header shows its titles in the list's own font, whatever the
    // desktop theme gives headers.
    if (event->type() == QEvent::FontChange)
        FollowFont();
    QTableView::changeEvent(event);
}

// Visibility is tested first, so the hit test runs only while a tip is shown; the first tip still
// comes from viewportEvent.
void CListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // A new cell is a new tool: the tip follows the cell under the mouse.
    if (QToolTip::isVisible() && OnToolHitTest(event->position().toPoint()) != m_lastTool)
        ShowTip(event->position().toPoint(), event->globalPosition().toPoint());
    QTableView::mouseMoveEvent(event);
}

void CListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's own handling runs first and the holder is told last; nothing here uses the list once
    // SendNotify returns.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    LVHITTESTINFO hit;
    hit.pt = event->position().toPoint();
    // A double click on empty space is still sent, with -1 for row and column, so the holder must
    // check the row before using it.
    SubItemHitTest(hit);
    NMLISTVIEW info;
    info.hdr.code = NM_DBLCLK;
    info.iItem = hit.iItem;
    info.iSubItem = hit.iSubItem;
    CWnd::SendNotify(this, info.hdr);
}

// The empty default makes the model use its fixed word for cells that show only a picture.
std::string CListCtrl::CellAccessibleText(int, int) const
{
    return {};
}
