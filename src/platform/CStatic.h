#pragma once
#include "platform/CWnd.h"
#include <QFrame>
#include <string>

class QPainter;

// A static control: shows its text, or whatever a derived control paints in
// OnPaint (level meter, lamp). A page puts one in place of a template's
// placeholder with SubclassDlgItem; the control then has the placeholder's
// identifier, geometry, frame, font, text and visibility, and its window.
class CStatic : public CWnd
{
    Q_OBJECT

public:
    explicit CStatic(QWidget* parent = nullptr);
    ~CStatic() override;

    // Replaces the parent's control with that identifier by this control.
    // Calling it again for the control already in place succeeds at once.
    bool SubclassDlgItem(int id, CWnd* parent);
    // Makes a new static control in the parent at rect (parent coordinates).
    bool Create(const std::string& text, const QRect& rect, CWnd* parent, int id);

    // The area inside the frame, with its origin at (0, 0): what OnPaint
    // paints on.
    QRect GetClientRect() const;

    void SetFrame(QFrame::Shape shape, QFrame::Shadow shadow, int lineWidth = 1);
    // An opaque control paints its whole rectangle itself, the background
    // (its palette's) first, so its repaints never repaint the windows behind it.
    void SetOpaque(bool opaque);

protected:
    // Paints the client area; the painter's origin is the client area's
    // top left and it is clipped to it. The default draws the text.
    virtual void OnPaint(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int FrameWidth() const;
    void DrawFrame(QPainter& painter) const;

    QFrame::Shape m_frameShape = QFrame::NoFrame;
    QFrame::Shadow m_frameShadow = QFrame::Plain;
    int m_lineWidth = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
};
