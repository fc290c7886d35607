#pragma once
#include <QWidget>

class QToolButton;

// An up-down arrow pair beside a number box. Like the platform's up-down
// control it only asks: the up arrow requests a step of -1, the down arrow +1;
// the owner changes and shows the value.
class CSpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit CSpinButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

signals:
    void Step(int delta);

private:
    QToolButton* m_up;
    QToolButton* m_down;
};
