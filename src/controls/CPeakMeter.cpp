#include "controls/CPeakMeter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace
{

// The level as a screen reader reads it on request: a bar from 0 to 100 %.
// The meter sends no change events, so the reader is not flooded at the
// meter's refresh rate.
class CPeakMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit CPeakMeterAccessible(CPeakMeter* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        QString text = QAccessibleWidget::text(type);
        if (type == QAccessible::Name && text.isEmpty())
            text = QStringLiteral("Level");
        if (type == QAccessible::Value)
            text = QStringLiteral("%1 %").arg(Percent());
        return text;
    }
    QVariant currentValue() const override { return Percent(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    int Percent() const { return static_cast<CPeakMeter*>(object())->GetLevel() * 100 / 32767; }
};

QAccessibleInterface* PeakMeterFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CPeakMeter"))
        if (auto* meter = qobject_cast<CPeakMeter*>(object))
            return new CPeakMeterAccessible(meter);
    return nullptr;
}

} // namespace

namespace
{
constexpr int kNoPeak = 1000;
}

CPeakMeter::CPeakMeter(QWidget* parent) : CStatic(parent)
{
    // Repainted twice a second: the frame around it must not repaint too.
    SetOpaque(true);
    static const bool installed = []
    {
        QAccessible::installFactory(PeakMeterFactory);
        return true;
    }();
    (void)installed;
}

CPeakMeter::~CPeakMeter() = default;

void CPeakMeter::SetLevel(int level)
{
    m_level.store(level, std::memory_order_relaxed);
    if (level < 1000 && m_darkShown.load(std::memory_order_relaxed))
        return;
    Invalidate(true);
}

void CPeakMeter::Layout()
{
    const QRect client = GetClientRect();
    m_gap = 1;
    // Half up: 100 px give 15, 101 px give 15.15 -> 15, 110 px 16.5 -> 17.
    m_leftMargin = (client.width() * 15 + 50) / 100;
    m_barWidth = client.width() - 2 * m_leftMargin;
    m_segmentHeight = client.height() / m_segmentCount - m_gap;
}

void CPeakMeter::Draw(QPainter& painter)
{
    if (!m_layoutDone)
    {
        Layout();
        m_layoutDone = true;
    }

    const int top = m_segmentCount - m_level.load(std::memory_order_relaxed) / 1000 - 1;
    if (top < m_peakIndex)
    {
        m_peakIndex = top;
        m_holdCount = 0;
    }
    else if (m_holdCount < 2)
        ++m_holdCount;
    else
    {
        m_holdCount = 0;
        m_peakIndex = kNoPeak;
    }

    for (int i = 0; i < m_segmentCount; ++i)
    {
        const bool red = i < m_redZoneEnd;
        const bool green = !red && i < m_greenZoneEnd;
        const QColor& on = red ? m_redOn : green ? m_greenOn : m_yellowOn;
        const QColor& off = red ? m_redOff : green ? m_greenOff : m_yellowOff;
        bool lit = i > top;
        // The bottom segment shows a peak only when it is lit anyway.
        if (i == m_peakIndex && i != m_segmentCount - 1)
            lit = true;
        painter.fillRect(m_leftMargin, i * (m_segmentHeight + m_gap) + m_gap, m_barWidth, m_segmentHeight,
                         lit ? on : off);
    }
    // The bottom segment's marker never shows, so holding it shows nothing.
    const int bottom = m_segmentCount - 1;
    m_darkShown.store(top >= bottom && (m_peakIndex == kNoPeak || m_peakIndex >= bottom),
                      std::memory_order_relaxed);
}

void CPeakMeter::OnPaint(QPainter& painter)
{
    Draw(painter);
}
