/*
 * Paints a framed text control that can take a placeholder's place in a dialog. The text lives in
 * the window title and the frame in members that SetFrame fills, also on behalf of
 * SubclassDlgItem; paintEvent draws the frame and then lets OnPaint draw inside it. FrameWidth
 * gives both the painter's offset and the client area, so it has to agree with what DrawFrame
 * draws.
 */
#include "platform/CStatic.h"
#include "resources/DialogTemplate.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <qdrawutil.h>

CStatic::CStatic(QWidget* parent) : CWnd(parent) {}

CStatic::~CStatic() = default;

bool CStatic::SubclassDlgItem(int id, CWnd* parent)
{
    if (!parent)
        return false;
    QWidget* placeholder = parent->GetDlgItem(id);
    if (placeholder == this)
    {
        CreateHandle();
        return true;
    }
    // A placeholder that is already a CWnd is refused; only plain Qt widgets are replaced.
    if (!placeholder || qobject_cast<CWnd*>(placeholder))
        return false;

    QWidget* holder = placeholder->parentWidget();
    // Only a font set on the placeholder itself is copied; otherwise the control goes on
    // inheriting its parent's.
    if (placeholder->testAttribute(Qt::WA_SetFont))
        setFont(placeholder->font());
    setToolTip(placeholder->toolTip());
    if (auto* frame = qobject_cast<QFrame*>(placeholder))
        SetFrame(frame->frameShape(), frame->frameShadow(), frame->lineWidth());
    if (auto* label = qobject_cast<QLabel*>(placeholder))
    {
        setWindowTitle(label->text());
        m_alignment = label->alignment();
    }
    if (!ReplaceDialogControl(holder, id, this))
        return false;
    CreateHandle();
    return true;
}

bool CStatic::Create(const std::string& text, const QRect& rect, CWnd* parent, int id)
{
    if (!parent || GetSafeHwnd() != 0)
        return false;
    // setParent hides the widget, hence the show() below, and comes before setGeometry because
    // rect is in the parent's coordinates.
    setParent(parent);
    setGeometry(rect);
    setWindowTitle(QString::fromStdString(text));
    setProperty("controlId", id);
    show();
    CreateHandle();
    return true;
}

void CStatic::SetFrame(QFrame::Shape shape, QFrame::Shadow shadow, int lineWidth)
{
    m_frameShape = shape;
    m_frameShadow = shadow;
    m_lineWidth = std::max(1, lineWidth);
    update();
}

void CStatic::SetOpaque(bool opaque)
{
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    update();
}

int CStatic::FrameWidth() const
{
    switch (m_frameShape)
    {
    case QFrame::NoFrame:
    case QFrame::HLine:
    case QFrame::VLine:
        return 0;
    case QFrame::WinPanel:
        return 2;
    case QFrame::Box:
        // A shaded box is two nested lines: with a line width of 1 the frame takes 2 pixels, and a
        // 100 x 20 control keeps a 96 x 16 client area.
        return m_frameShadow == QFrame::Plain ? m_lineWidth : 2 * m_lineWidth;
    default:
        return m_lineWidth;
    }
}

QRect CStatic::GetClientRect() const
{
    int frame = FrameWidth();
    QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    // A control smaller than its frame gets an empty area, not a negative one: 3 pixels less 2 on
    // each side is -1, raised to 0.
    return QRect(QPoint(0, 0), inner.size().expandedTo(QSize(0, 0)));
}

void CStatic::DrawFrame(QPainter& painter) const
{
    bool sunken = m_frameShadow == QFrame::Sunken;
    switch (m_frameShape)
    {
    case QFrame::Box:
        if (m_frameShadow == QFrame::Plain)
            qDrawPlainRect(&painter, rect(), palette().color(QPalette::WindowText), m_lineWidth);
        else
            qDrawShadeRect(&painter, rect(), palette(), sunken, m_lineWidth);
        break;
    case QFrame::Panel:
    case QFrame::StyledPanel:
        qDrawShadePanel(&painter, rect(), palette(), sunken, m_lineWidth);
        break;
    case QFrame::WinPanel:
        qDrawWinPanel(&painter, rect(), palette(), sunken);
        break;
    default:
        break;
    }
}

void CStatic::OnPaint(QPainter& painter)
{
    QString text = windowTitle();
    if (text.isEmpty())
        return;
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(GetClientRect(), static_cast<int>(m_alignment) | Qt::TextWordWrap, text);
}

void CStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Background and frame use the whole control's coordinates, so both are drawn before the
    // painter is moved and clipped for OnPaint.
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(rect(), palette().brush(backgroundRole()));
    DrawFrame(painter);
    int frame = FrameWidth();
    painter.translate(frame, frame);
    painter.setClipRect(GetClientRect());
    OnPaint(painter);
}

bool CStatic::event(QEvent* event)
{
    // Qt does not repaint a widget for a new title, but here the title is the text shown.
    if (event->type() == QEvent::WindowTitleChange)
        update();
    return CWnd::event(event);
}
