/*
 * Builds an IPv4 address entry out of separate number fields with dots between them, behaving like
 * one control. The validator limits what can be typed into a field, while the event filter and the
 * textEdited handler move the focus between fields through MoveTo(). The value can be read and
 * written as a 32-bit number or as dotted text, and only the text form can tell an empty field
 * from a zero.
 */
#include "resources/CIpAddressEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace
{
// One field: empty while typing, or 0 to 255 without leading zeros beyond one digit.
constexpr char kFieldPattern[] = "^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?$";
} // namespace

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    const QRegularExpression pattern(QString::fromLatin1(kFieldPattern));
    for (int i = 0; i < kFieldCount; ++i)
    {
        if (i > 0)
        {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        // Refuses a keystroke that breaks the pattern: after 25 a 6 is rejected, and after 0 any
        // further digit is. An empty field is acceptable, so it can be cleared.
        field->setValidator(new QRegularExpressionValidator(pattern, field));
        // Key presses go to the focused field and not to this frame, so the filter is the way to
        // see them first.
        field->installEventFilter(this);
        field->setObjectName(QStringLiteral("field%1").arg(i));
        layout->addWidget(field, 1);
        m_fields[static_cast<std::size_t>(i)] = field;
        // textEdited fires for user edits but not for setText(), so filling the fields from code
        // does not move the focus. The cursor test keeps the focus in place when a digit is
        // inserted in the middle of a number.
        connect(field, &QLineEdit::textEdited, this,
                [this, i](const QString& text)
                {
                    // A full field moves on, as the platform's address control does.
                    if (text.size() == 3 && i + 1 < kFieldCount && Field(i)->cursorPosition() == 3)
                        MoveTo(i + 1, false);
                });
    }
    // Focus given to the control as a whole lands in the first field.
    setFocusProxy(m_fields[0]);
    setFocusPolicy(Qt::StrongFocus);
}

QLineEdit* CIpAddressEdit::Field(int index) const
{
    return index >= 0 && index < kFieldCount ? m_fields[static_cast<std::size_t>(index)] : nullptr;
}

// Gives each field its own name for assistive tools, such as "Address, part 2 of 4" for the second
// of four fields when the name is empty.
void CIpAddressEdit::SetFieldNames(const QString& name)
{
    for (int i = 0; i < kFieldCount; ++i)
        Field(i)->setAccessibleName(QStringLiteral("%1, part %2 of %3")
                                        .arg(name.isEmpty() ? QStringLiteral("Address") : name)
                                        .arg(i + 1)
                                        .arg(kFieldCount));
}

int CIpAddressEdit::IndexOf(const QObject* field) const
{
    for (int i = 0; i < kFieldCount; ++i)
    {
        if (m_fields[static_cast<std::size_t>(i)] == field)
            return i;
    }
    return -1;
}

// Moving back puts the cursor behind the last digit, ready to delete. Moving forward selects the
// whole number, so typing replaces it. An index outside the row is ignored.
void CIpAddressEdit::MoveTo(int index, bool atEnd)
{
    QLineEdit* field = Field(index);
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    if (atEnd)
        field->end(false);
    else
        field->selectAll();
}

// Returning true swallows the key; anything not handled here goes on to the field as usual.
bool CIpAddressEdit::eventFilter(QObject* watched, QEvent* event)
{
    const int index = IndexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = Field(index);
    if (key->text() == QLatin1String("."))
    {
        // A dot moves on once the field holds a number; it is never typed.
        if (!field->text().isEmpty() && index + 1 < kFieldCount)
            MoveTo(index + 1, false);
        return true;
    }
    // At the start of a field there is nothing left to delete, so the key only moves back, and the
    // next press removes a digit there. With a selection the field must get the key to delete it.
    if (key->key() == Qt::Key_Backspace && field->cursorPosition() == 0 && !field->hasSelectedText() &&
        index > 0)
    {
        MoveTo(index - 1, true);
        return true;
    }
    // In an empty field the cursor is at the start and the end at once, so both arrow keys leave
    // it.
    if (key->key() == Qt::Key_Right && field->cursorPosition() == field->text().size() &&
        index + 1 < kFieldCount)
    {
        MoveTo(index + 1, false);
        return true;
    }
    if (key->key() == Qt::Key_Left && field->cursorPosition() == 0 && index > 0)
    {
        MoveTo(index - 1, true);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// The first field becomes the highest byte: 1, 2, 3 and 4 give 0x01020304. An empty field counts
// as 0, so callers need IsBlank() to tell no entry from all zeros.
std::uint32_t CIpAddressEdit::Address() const
{
    std::uint32_t address = 0;
    for (QLineEdit* field : m_fields)
        address = (address << 8) | (field->text().toUInt() & 0xFFu);
    return address;
}

void CIpAddressEdit::SetAddress(std::uint32_t address)
{
    // Shifts by 24, 16, 8 and 0 bits, so 0x01020304 fills in 1, 2, 3 and 4. A zero byte is shown
    // as 0, not left empty.
    for (int i = 0; i < kFieldCount; ++i)
        Field(i)->setText(QString::number((address >> (8 * (3 - i))) & 0xFFu));
}

void CIpAddressEdit::ClearAddress()
{
    for (QLineEdit* field : m_fields)
        field->clear();
}

bool CIpAddressEdit::IsBlank() const
{
    for (QLineEdit* field : m_fields)
    {
        if (!field->text().isEmpty())
            return false;
    }
    return true;
}

// A partly filled control keeps its dots, so 10 and 1 in the outer fields of four give "10...1".
// Only a wholly empty one gives an empty string.
QString CIpAddressEdit::text() const
{
    if (IsBlank())
        return {};
    QStringList parts;
    for (QLineEdit* field : m_fields)
        parts << field->text();
    return parts.join(QLatin1Char('.'));
}

// Surplus parts are ignored and fields without a part are emptied: "1.2.300" leaves 1 and 2
// followed by blanks.
void CIpAddressEdit::setText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < kFieldCount; ++i)
    {
        QString part = i < parts.size() ? parts[i] : QString();
        int position = 0;
        // QLineEdit::setText() does not apply the validator, so each part is checked here before
        // it is stored.
        if (Field(i)->validator()->validate(part, position) != QValidator::Acceptable)
            part.clear();
        Field(i)->setText(part);
    }
}
