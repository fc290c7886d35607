#pragma once
#include "platform/CStatic.h"

#include <QColor>

// A small lamp, round or square, in red, green, blue or yellow, steady
// (unlit) or blinking between lit and unlit with its own timer 1001.
//
// User-interface thread only. The lamp belongs to its page (a member) and
// takes the place of a placeholder of the page's template through Attach.
// The drawing happens in the paint handler: a timer tick stores lit or
// unlit and repaints; a repaint that no tick caused draws the lamp unlit.
class CDynamicLED : public CStatic
{
    Q_OBJECT

public:
    enum Colour
    {
        Red = 2001,
        Green = 2002,
        Blue = 2003,
        Yellow = 2004
    };
    enum Shape
    {
        Round = 3001,
        Square = 3002
    };
    static constexpr UINT kTimerId = 1001;

    explicit CDynamicLED(QWidget* parent = nullptr);
    ~CDynamicLED() override;

    // Takes the place of the control in `parent` that has the identifier of
    // `control` (or is `control`), then blinks with that interval, which is
    // also kept as the interval Resume uses.
    bool Attach(CWnd* parent, int controlId, int colour, int shape, int interval);
    void Blink(int colour, int shape, int interval);
    void Resume();
    // Steady and unlit; the interval is kept for Resume.
    void Stop();

    int GetInterval() const { return m_interval; }
    // Blinking (not stopped, with an interval).
    bool IsBlinking() const { return m_interval > 0; }

    // The lamp as the platform draws it, lit or unlit, into any painter
    // (client coordinates).
    void Draw(QPainter& painter, bool lit);

protected:
    void OnTimer(UINT id) override;
    void OnPaint(QPainter& painter) override;

private:
    int m_colour = 0;
    int m_shape = 0;
    bool m_nextLit = false;
    int m_interval = 0;
    int m_savedInterval = 0;
    bool m_tickPending = false; // the next paint shows the tick's state
    bool m_tickLit = false;
};
