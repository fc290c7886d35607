/*
 * Lays out and paints a title, an indented subtitle and a fixed-size bitmap, and predicts the
 * height they need. The constructor and HeightFor use the same spacing constants, one to build the
 * layout and the other to do its arithmetic by hand. A change to the margins, spacing or fonts in
 * the constructor must therefore be matched in HeightFor, or the predicted height no longer fits
 * the real one.
 */
#include "platform/CWizardHeader.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
// Wizard proportions at 96 DPI, in device-independent pixels.
constexpr int kTitleLeft = 22;
constexpr int kSubtitleIndent = 16;
constexpr int kTopMargin = 9;
constexpr int kRightMargin = 8;
constexpr int kBitmapSide = 49;
constexpr int kBottomMargin = 4;
constexpr int kRowSpacing = 8;
constexpr int kTextSpacing = 3;
} // namespace

CWizardHeader::CWizardHeader(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_subtitle(new QLabel(this)), m_bitmap(new QLabel(this))
{
    // The band has the colours of a text field (white on a light desktop,
    // dark on a dark one), as the platform's wizards draw it; its labels
    // take the matching text colour from it.
    setBackgroundRole(QPalette::Base);

    QFont bold = font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Plain text keeps characters such as < and & in a title from being read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_bitmap->setFixedSize(kBitmapSide, kBitmapSide);
    m_bitmap->setAlignment(Qt::AlignCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(kTextSpacing);
    texts->addWidget(m_title);
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(kSubtitleIndent, 0, 0, 0);
    indented->addWidget(m_subtitle);
    texts->addLayout(indented);
    // Takes up the spare height, which keeps both texts at the top of the band.
    texts->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kTitleLeft, kTopMargin, kRightMargin, kBottomMargin);
    row->setSpacing(kRowSpacing);
    row->addLayout(texts, 1);
    row->addWidget(m_bitmap, 0, Qt::AlignVCenter);
}

void CWizardHeader::SetTexts(const std::string& title, const std::string& subtitle)
{
    m_title->setText(QString::fromStdString(title));
    m_subtitle->setText(QString::fromStdString(subtitle));
}

void CWizardHeader::SetBitmap(const QPixmap& bitmap)
{
    m_bitmap->setPixmap(bitmap);
}

int CWizardHeader::HeightFor(const std::string& title, const std::string& subtitle, int width) const
{
    // Without a subtitle nothing wraps: the band asks for no height of its own.
    if (subtitle.empty())
        return -1;
    const QFontMetrics titleMetrics(m_title->font());
    const QFontMetrics subtitleMetrics(m_subtitle->font());
    // What the row leaves for the texts: at width 400 that is 400 - 22 - 8 - 8 - 49 = 313, and 297
    // for the subtitle after its indent.
    const int column = width - kTitleLeft - kRightMargin - kRowSpacing - kBitmapSide;
    const int titleHeight = title.empty() ? 0 : titleMetrics.height();
    const int subtitleHeight =
        subtitleMetrics
            .boundingRect(QRect(0, 0, std::max(1, column - kSubtitleIndent), 2000),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(subtitle))
            .height();
    // The taller of bitmap and texts decides. With a title 16 high and a subtitle of 32, the texts
    // need 16 + 3 + 32 = 51, more than 49, so the band is 9 + 51 + 4 = 64.
    return kTopMargin + std::max(kBitmapSide, titleHeight + kTextSpacing + subtitleHeight) + kBottomMargin;
}

QString CWizardHeader::Title() const
{
    return m_title->text();
}

void CWizardHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
}
