#pragma once
#include "platform/WinTypes.h"
#include <QObject>

class QAbstractSlider;

// Turns a Qt slider's actions into the scroll notifications of the
// platform's trackbar, delivered to the nearest window that holds the
// slider (CWnd::OnVScroll for vertical sliders, OnHScroll otherwise):
// line, page, top/bottom and thumb-track codes as the slider moves, then
// TB_THUMBPOSITION after a drag and TB_ENDTRACK once the move is complete
// (mouse release, key release, each wheel turn). Positions set by the
// program notify nothing.
//
// Ownership: a child of its slider, gone with it. User-interface thread.
class CSliderNotifier : public QObject
{
    Q_OBJECT

public:
    // Attaches a notifier to the slider unless it has one.
    static void Attach(QAbstractSlider* slider);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CSliderNotifier(QAbstractSlider* slider);
    void OnAction(int action);
    // Delivered after the slider has taken its new value.
    void Post(UINT code);
    void Deliver(UINT code);

    QAbstractSlider* m_slider;
    bool m_mouseDown = false;
    bool m_keyDown = false;
    bool m_moved = false;   // an action since the button or key went down
    bool m_dragged = false; // the thumb was dragged
};
