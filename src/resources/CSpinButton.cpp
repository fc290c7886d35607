#include "resources/CSpinButton.h"

#include <QToolButton>
#include <QVBoxLayout>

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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    for (QToolButton* button : {m_up, m_down})
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_up, &QToolButton::clicked, this, [this] { emit Step(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit Step(1); });
}

QSize CSpinButton::sizeHint() const
{
    return QSize(16, 22);
}
