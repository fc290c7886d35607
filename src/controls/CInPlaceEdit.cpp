#include "controls/CInPlaceEdit.h"

#include "platform/CListCtrl.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <cstdlib>

CInPlaceEdit::CInPlaceEdit(CListCtrl* list, QWidget* parent) : QLineEdit(parent), m_list(list)
{
    setFrame(false);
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

    const bool alwaysPasses = event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Cut);
    const bool clipboard = event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste);
    const QString typed = event->text();
    const bool character = typed.size() == 1 && typed[0].isPrint();
    if (!alwaysPasses && !clipboard && !character)
    {
        // Cursor movement and the like.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (character && !alwaysPasses && !clipboard)
    {
        const QByteArray bytes = typed.toUtf8();
        if (bytes.size() != 1 || m_allowed.find(bytes[0]) == std::string::npos)
        {
            event->accept();
            return;
        }
        if (text().size() >= m_maxLength)
        {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
    if (m_numeric && character)
    {
        const std::string digits = text().toStdString();
        if (std::strtoull(digits.c_str(), nullptr, 10) >= NumericLimit)
            backspace();
    }
    Report();
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (isHidden())
        return;
    Report();
    hide();
}

void CInPlaceEdit::Report()
{
    std::string value = m_cancelled ? m_startingText : text().toStdString();
    NMLVDISPINFO info;
    info.hdr.code = LVN_ENDLABELEDIT;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = m_row;
    info.item.iSubItem = m_column;
    info.item.pszText = value.data();
    info.item.cchTextMax = static_cast<int>(value.size()) + 1;
    m_list->EndLabelEdit(info);
}
