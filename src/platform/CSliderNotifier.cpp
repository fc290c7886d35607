/*
 * Listens to a slider in two ways: its actionTriggered signal gives the movement codes, and an
 * event filter tells when a button, a key or a loss of focus starts or ends a move. The flags join
 * the two, so that OnAction knows whether to end the move itself or leave that to the filter.
 * Codes go through Post, which queues them in order, and Deliver sends each with the slider's
 * position.
 */
#include "platform/CSliderNotifier.h"
#include "platform/CWnd.h"
#include "platform/CommonControls.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

void CSliderNotifier::Attach(QAbstractSlider* slider)
{
    if (slider && !slider->findChild<CSliderNotifier*>(QString(), Qt::FindDirectChildrenOnly))
        new CSliderNotifier(slider);
}

CSliderNotifier::CSliderNotifier(QAbstractSlider* slider) : QObject(slider), m_slider(slider)
{
    connect(slider, &QAbstractSlider::actionTriggered, this, &CSliderNotifier::OnAction);
    slider->installEventFilter(this);
}

void CSliderNotifier::OnAction(int action)
{
    // Steps that raise the value become the down codes and the minimum becomes TB_TOP, since a
    // trackbar's values grow from the top downwards.
    UINT code = TB_THUMBTRACK;
    switch (action)
    {
    case QAbstractSlider::SliderSingleStepAdd:
        code = TB_LINEDOWN;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = TB_LINEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = TB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = TB_PAGEUP;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = TB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = TB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        m_dragged = true;
        break;
    default:
        return;
    }
    Post(code);
    if (m_mouseDown || m_keyDown)
        m_moved = true;
    else
        Post(TB_ENDTRACK); // the wheel: every turn is a complete move
}

bool CSliderNotifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_slider)
        return false;
    switch (event->type())
    {
    // The filter sees the press before the slider acts on it, so the flags are ready when OnAction
    // runs.
    case QEvent::MouseButtonPress:
        m_mouseDown = true;
        m_moved = false;
        m_dragged = false;
        break;
    case QEvent::MouseButtonRelease:
        if (m_mouseDown)
        {
            m_mouseDown = false;
            if (m_dragged)
                Post(TB_THUMBPOSITION);
            if (m_moved || m_dragged)
                Post(TB_ENDTRACK);
            m_moved = false;
            m_dragged = false;
        }
        break;
    case QEvent::KeyPress:
        // Auto-repeat is left out so that a held key is one move: three steps give three
        // TB_LINEDOWN codes and one TB_ENDTRACK at the release.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
        {
            m_keyDown = true;
            m_moved = false;
        }
        break;
    case QEvent::KeyRelease:
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat() && m_keyDown)
        {
            m_keyDown = false;
            if (m_moved)
                Post(TB_ENDTRACK);
            m_moved = false;
        }
        break;
    case QEvent::FocusOut:
        // A key or button released elsewhere still ends the move.
        if ((m_keyDown || m_mouseDown) && (m_moved || m_dragged))
            Post(TB_ENDTRACK);
        m_keyDown = m_mouseDown = m_moved = m_dragged = false;
        break;
    default:
        break;
    }
    return false;
}

void CSliderNotifier::Post(UINT code)
{
    QPointer<CSliderNotifier> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, code]
        {
            if (self)
                self->Deliver(code);
        },
        Qt::QueuedConnection);
}

void CSliderNotifier::Deliver(UINT code)
{
    // The position is read on delivery, not when the code was posted, so codes queued together
    // carry the same, latest position.
    CWnd::SendScroll(m_slider, code, static_cast<UINT>(m_slider->sliderPosition()));
}
