/*
 * Runs one cell's edit from opening to closing. Single typed characters and pasted text pass
 * through the same rule check, character by character, and accepted input is reported to the list
 * at once. Enter and Escape do not close the editor themselves: they move the focus to the list,
 * and the loss of focus sends the last report and hides the editor. Open resets the edit's state,
 * so one editor can serve cell after cell.
 */
#include "controls/CInPlaceEdit.h"

#include "platform/CListCtrl.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <cstdlib>
#include <memory>

CInPlaceEdit::CInPlaceEdit(CListCtrl* list, QWidget* parent) : QLineEdit(parent), m_list(list)
{
    setFrame(false);
    setAcceptDrops(false); // a drop would bypass the character rules
    hide();
}

CInPlaceEdit::~CInPlaceEdit() = default;

void CInPlaceEdit::Open(int row, int column, const QRect& rect, const std::string& allowed,
                        const std::string& text, int maxLength, bool numeric)
{
    m_row = row;
    m_column = column;
    m_allowed = allowed;
    m_startingText = text;
    m_maxLength = maxLength;
    m_numeric = numeric;
    m_cancelled = false;
    setFont(m_list->font());
    setGeometry(rect);
    setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    show();
    selectAll();
    setFocus(Qt::OtherFocusReason);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_Escape:
        // Set before the focus moves, because losing the focus runs Report, which reads this flag.
        m_cancelled = true;
        m_list->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_list->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    default:
        break;
    }

    // Caught before QLineEdit sees it, whose own paste would skip the character rules.
    if (event->matches(QKeySequence::Paste))
    {
        PasteAsTyped(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    const bool alwaysPasses = event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Cut);
    const bool copy = event->matches(QKeySequence::Copy);
    const QString typed = event->text();
    const bool character = typed.size() == 1 && typed[0].isPrint();
    if (!alwaysPasses && !copy && !character)
    {
        // Cursor movement and the like.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (character && !alwaysPasses && !copy)
    {
        event->accept();
        if (InsertAsTyped(typed) > 0)
            Report();
        return;
    }
    QLineEdit::keyPressEvent(event);
    Report();
}

bool CInPlaceEdit::Allowed(QChar character) const
{
    // One UTF-8 byte means ASCII, so part of a longer character can never match a byte of the
    // allowed set.
    const QByteArray bytes = QString(character).toUtf8();
    if (bytes.size() != 1 || m_allowed.find(bytes[0]) == std::string::npos)
        return false;
    return !m_numeric || (bytes[0] >= '0' && bytes[0] <= '9');
}

int CInPlaceEdit::InsertAsTyped(const QString& text)
{
    int passed = 0;
    for (const QChar character : text)
    {
        if (!Allowed(character) || this->text().size() >= m_maxLength)
            continue;
        ++passed;
        insert(QString(character));
        // The character is tried, then taken back if the number is too large: after 429496729 a 5
        // stays, while a 6 makes 4294967296 and is removed. A number too long for 64 bits is
        // refused as well, since strtoull then returns its maximum.
        if (m_numeric && std::strtoull(this->text().toStdString().c_str(), nullptr, 10) >= kNumericLimit)
            backspace();
    }
    return passed;
}

void CInPlaceEdit::PasteAsTyped(const QString& text)
{
    if (InsertAsTyped(text) > 0)
        Report();
}

void CInPlaceEdit::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* action : menu->actions())
    {
        if (action->objectName() != QStringLiteral("edit-paste"))
            continue;
        // Cuts the menu action off from QLineEdit's own paste before joining it to the checked
        // one.
        action->disconnect();
        connect(action, &QAction::triggered, this,
                [this] { PasteAsTyped(QGuiApplication::clipboard()->text()); });
    }
    menu->exec(event->globalPos());
    event->accept();
}

void CInPlaceEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The X11 selection's paste.
    if (event->button() == Qt::MiddleButton)
    {
        if (QGuiApplication::clipboard()->supportsSelection())
            PasteAsTyped(QGuiApplication::clipboard()->text(QClipboard::Selection));
        // Not passed on, since QLineEdit would paste the selection itself, without the rules.
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Hiding a focused editor can bring another focus loss; this test stops a second report.
    if (isHidden())
        return;
    Report();
    hide();
}

void CInPlaceEdit::Report()
{
    // Earlier characters have already been reported, so a cancelled edit has to send the starting
    // text to undo them.
    std::string value = m_cancelled ? m_startingText : text().toStdString();
    NMLVDISPINFO info;
    info.hdr.code = LVN_ENDLABELEDIT;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = m_row;
    info.item.iSubItem = m_column;
    // Points into the local string, so it holds only until Report returns; for "Lab1" the size
    // below is 5, with the terminating zero.
    info.item.pszText = value.data();
    info.item.cchTextMax = static_cast<int>(value.size()) + 1;
    m_list->EndLabelEdit(info);
}
