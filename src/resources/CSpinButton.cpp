/*
 * Turns clicks on two stacked arrow buttons, and Up and Down keys pressed in a watched number box,
 * into the same Step signal. No value is kept here, so the receiver of Step has to apply limits
 * and update the box.
 */
#include "resources/CSpinButton.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // While an arrow is held down, clicked repeats, so Step keeps coming until release.
    button->setAutoRepeat(true);
    // Clicking an arrow leaves the keyboard focus where it was, for example in the number box.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    return button;
}
} // namespace

CSpinButton::CSpinButton(QWidget* parent)
    : QWidget(parent), m_up(MakeArrow(this, Qt::UpArrow)), m_down(MakeArrow(this, Qt::DownArrow))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    for (QToolButton* button : {m_up, m_down})
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_up, &QToolButton::clicked, this, [this] { emit Step(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit Step(1); });
    m_up->setAccessibleName(QStringLiteral("Up"));
    m_down->setAccessibleName(QStringLiteral("Down"));
}

void CSpinButton::SetBuddy(QWidget* buddy)
{
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

bool CSpinButton::eventFilter(QObject* watched, QEvent* event)
{
    // While this control is disabled, the keys go on to the box as usual.
    if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled())
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
        {
            emit Step(key == Qt::Key_Up ? -1 : 1);
            // Ends the key press here, so the box does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize CSpinButton::sizeHint() const
{
    return QSize(16, 22);
}
