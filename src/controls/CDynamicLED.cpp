/*
 * Draws a lamp whose blinking is driven by a timer and whose paint handler decides the state
 * shown. A tick records lit or unlit and requests a repaint; the paint uses that record once and
 * then falls back to unlit. Blink sets colour, shape and interval, while Stop hands the interval
 * to Resume through m_savedInterval. An accessibility factory, installed with the first lamp, lets
 * screen readers ask for the blinking state.
 */
#include "controls/CDynamicLED.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace
{

// The lamp as a screen reader reads it on request: blinking or off. No
// events at the blink rate.
class CDynamicLEDAccessible : public QAccessibleWidget
{
public:
    explicit CDynamicLEDAccessible(CDynamicLED* led) : QAccessibleWidget(led, QAccessible::Indicator) {}

    QString text(QAccessible::Text type) const override
    {
        QString text = QAccessibleWidget::text(type);
        if (type == QAccessible::Name && text.isEmpty())
            text = QStringLiteral("Lamp");
        if (type == QAccessible::Value)
            text = static_cast<CDynamicLED*>(object())->IsBlinking() ? QStringLiteral("Blinking")
                                                                     : QStringLiteral("Off");
        return text;
    }
};

// Null leaves the object to Qt's other factories, as this one is asked about widgets of other
// classes too.
QAccessibleInterface* DynamicLEDFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CDynamicLED"))
        if (auto* led = qobject_cast<CDynamicLED*>(object))
            return new CDynamicLEDAccessible(led);
    return nullptr;
}

} // namespace

namespace
{

struct LampColours
{
    int id;
    QColor lit;
    QColor unlit;
};

const LampColours kColours[] = {
    {CDynamicLED::Red, QColor(250, 0, 0), QColor(150, 0, 0)},
    {CDynamicLED::Green, QColor(0, 250, 0), QColor(0, 150, 0)},
    {CDynamicLED::Blue, QColor(0, 0, 250), QColor(0, 0, 150)},
    {CDynamicLED::Yellow, QColor(200, 200, 0), QColor(150, 150, 0)},
};

// Null for an unknown id, such as the 0 a lamp holds before its first Blink; Draw then leaves out
// the fill.
const LampColours* FindColours(int id)
{
    for (const LampColours& colours : kColours)
        if (colours.id == id)
            return &colours;
    return nullptr;
}

} // namespace

CDynamicLED::CDynamicLED(QWidget* parent) : CStatic(parent)
{
    static const bool installed = []
    {
        QAccessible::installFactory(DynamicLEDFactory);
        return true;
    }();
    (void)installed;
}

CDynamicLED::~CDynamicLED() = default;

bool CDynamicLED::Attach(CWnd* parent, int controlId, int colour, int shape, int interval)
{
    if (!SubclassDlgItem(controlId, parent))
        return false;
    // Blink does not touch the saved interval, so it is set here. After Attach with 500 and Blink
    // with 200, Resume without a Stop goes back to 500.
    m_savedInterval = interval;
    Blink(colour, shape, interval);
    return true;
}

void CDynamicLED::Blink(int colour, int shape, int interval)
{
    m_colour = colour;
    m_shape = shape;
    m_interval = interval;
    if (interval > 0)
        SetTimer(kTimerId, static_cast<UINT>(interval));
    else
        KillTimer(kTimerId);
}

void CDynamicLED::Resume()
{
    m_interval = m_savedInterval;
    Blink(m_colour, m_shape, m_interval);
}

void CDynamicLED::Stop()
{
    // Saved before it is cleared, or Resume would find 0. The zero makes OnTimer ignore a late
    // tick, and dropping the pending tick makes the repaint unlit.
    m_savedInterval = m_interval;
    m_interval = 0;
    KillTimer(kTimerId);
    m_tickPending = false;
    update();
}

void CDynamicLED::OnTimer(UINT id)
{
    if (id != kTimerId || m_interval == 0)
        return;
    // m_nextLit starts false, so a new lamp's first tick shows unlit and its second lit; at 500 ms
    // a full cycle takes one second.
    m_tickLit = m_nextLit;
    m_nextLit = !m_nextLit;
    m_tickPending = true;
    update();
}

void CDynamicLED::OnPaint(QPainter& painter)
{
    const bool lit = m_tickPending && m_tickLit;
    // Cleared so that a repaint between ticks, for instance after being uncovered, draws unlit
    // until a later tick.
    m_tickPending = false;
    Draw(painter, lit);
}

void CDynamicLED::Draw(QPainter& painter, bool lit)
{
    const QRect client = GetClientRect();
    const LampColours* colours = FindColours(m_colour);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (colours)
    {
        const QColor& colour = lit ? colours->lit : colours->unlit;
        painter.setPen(QPen(colour, 1));
        painter.setBrush(colour);
    }
    else
    {
        // An unknown colour has no pen or brush: only the frame shows.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::NoBrush);
    }

    if (m_shape == Round)
    {
        // Qt's outline reaches one pixel past the rectangle's width and height, hence the smaller
        // box.
        const QRect box = client.adjusted(0, 0, -1, -1);
        painter.drawEllipse(box);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(128, 128, 128), 2));
        painter.drawEllipse(box);
        painter.setPen(QPen(QColor(192, 192, 192), 1));
        painter.drawEllipse(box);
        // Highlight: from the bottom, counter-clockwise, to the top right.
        painter.setPen(QPen(Qt::white, 1));
        // Qt takes sixteenths of a degree: the arc starts at 270 and runs 135 further to 405,
        // which is 45 degrees.
        painter.drawArc(box, 270 * 16, 135 * 16);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRect(client.left() + 4, client.top() + 4, 2, 2));
    }
    else if (m_shape == Square)
    {
        if (colours)
            painter.fillRect(client, lit ? colours->lit : colours->unlit);
        // QRect::right() is left plus width minus 1, so a client 16 pixels wide starting at 0 gets
        // its line at 15, inside the widget.
        const int right = client.right();
        const int bottom = client.bottom();
        painter.setPen(QPen(QColor(128, 128, 128), 1));
        painter.drawLine(client.left(), bottom, client.left(), client.top());
        painter.drawLine(client.left(), client.top(), right, client.top());
        painter.setPen(QPen(QColor(192, 192, 192), 1));
        painter.drawLine(right, client.top(), right, bottom);
        painter.drawLine(right, bottom, client.left(), bottom);
    }
    painter.restore();
}
