#pragma once
#include <QWidget>

class QToolButton;

// An up-down arrow pair beside a number box. Like the platform's up-down
// control it only asks: the up arrow requests a step of -1, the down arrow +1;
// the owner changes and shows the value.
//
// Thread use: the user-interface thread only. Ownership: a child of its
// dialog; it owns its arrows and only watches its buddy.
class CSpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit CSpinButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The number box beside it: its Up and Down keys step as the arrows do.
    void SetBuddy(QWidget* buddy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void Step(int delta);

private:
    QToolButton* m_up;
    QToolButton* m_down;
    QWidget* m_buddy = nullptr;
};
