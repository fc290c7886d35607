#include "resources/CSpinButton.h"

#include <QResizeEvent>
#include <QToolButton>

namespace
{
QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    return button;
}
} // namespace

CSpinButton::CSpinButton(QWidget* parent)
    : QWidget(parent), m_up(MakeArrow(this, Qt::UpArrow)), m_down(MakeArrow(this, Qt::DownArrow))
{
    connect(m_up, &QToolButton::clicked, this, [this] { emit Step(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit Step(1); });
}

QSize CSpinButton::sizeHint() const
{
    return QSize(16, 22);
}

void CSpinButton::resizeEvent(QResizeEvent* event)
{
    const int width = event->size().width();
    const int upper = event->size().height() / 2;
    m_up->setGeometry(0, 0, width, upper);
    m_down->setGeometry(0, upper, width, event->size().height() - upper);
}
