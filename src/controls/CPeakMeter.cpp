#include "controls/CPeakMeter.h"

#include <QPainter>

namespace
{
constexpr int kNoPeak = 1000;
}

CPeakMeter::CPeakMeter(QWidget* parent) : CStatic(parent) {}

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
