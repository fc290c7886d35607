#pragma once
#include "platform/CStatic.h"

#include <QColor>
#include <atomic>

// A vertical level meter of 32 segments: red at the top, green in the
// middle, yellow at the bottom, lit from the bottom up to the level, with a
// peak marker held for two further paints.
//
// Thread use: SetLevel from any thread (the pages' workers); everything
// else, painting included, on the user-interface thread. The meter belongs
// to its page (a member) and takes the place of the page's placeholder
// through SubclassDlgItem. Draw paints into any painter, so a meter that no
// dialog holds can render into an image.
class CPeakMeter : public CStatic
{
    Q_OBJECT

public:
    static constexpr int kSegmentCount = 32;

    explicit CPeakMeter(QWidget* parent = nullptr);
    ~CPeakMeter() override;

    // A peak sample magnitude, 0 to 32767; asks for a repaint, except when
    // the meter shows all dark with no marker and the level keeps it so
    // (a silent line then costs no paints).
    void SetLevel(int level);
    int GetLevel() const { return m_level.load(std::memory_order_relaxed); }

    // One paint of the meter's client area (width() x height() less the
    // frame) into the painter; advances the peak hold like a repaint does.
    void Draw(QPainter& painter);

protected:
    void OnPaint(QPainter& painter) override;

private:
    void Layout();

    const QColor m_redOff{150, 0, 0};
    const QColor m_redOn{255, 0, 0};
    const QColor m_greenOff{0, 150, 0};
    const QColor m_greenOn{0, 255, 0};
    const QColor m_yellowOff{150, 150, 0};
    const QColor m_yellowOn{255, 255, 0};
    const int m_segmentCount = kSegmentCount;
    int m_gap = 0;
    int m_leftMargin = 0;
    int m_barWidth = 0;
    int m_segmentHeight = 0;
    std::atomic<int> m_level{0};
    const int m_redZoneEnd = 7;
    const int m_greenZoneEnd = 22;
    bool m_layoutDone = false;
    int m_holdCount = 0;
    int m_peakIndex = 1000;
    // The last paint lit nothing and left no marker that a later paint
    // would take away: another paint of a level below 1000 changes nothing.
    std::atomic<bool> m_darkShown{false};
};
