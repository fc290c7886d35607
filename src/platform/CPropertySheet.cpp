#include "platform/CPropertySheet.h"
#include "platform/CPropertyPage.h"
#include "platform/CWizardHeader.h"
#include "resources/DialogTemplate.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "resources/Bitmaps.h"

namespace
{
// Wizard proportions at 96 DPI, in device-independent pixels.
constexpr int kWatermarkWidth = 164;
constexpr int kWatermarkHeight = 314;
constexpr int kContentWidth = 476; // the usual wizard page area
constexpr int kContentHeight = 314;
constexpr int kHeaderHeight = 58;
constexpr int kInteriorMarginX = 11; // interior pages sit indented below the header
constexpr int kInteriorMarginY = 7;
constexpr int kButtonMargin = 7;
constexpr int kButtonGap = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

QFrame* EtchedLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* WizardButton(const QString& text, int id, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("controlId", id);
    button->setAutoDefault(false);
    button->setMinimumSize(kButtonWidth, kButtonHeight);
    return button;
}

// How much room a page needs: its minimum size (a template sets it), else
// the box around its controls with the same margin on the far sides as on
// the near ones.
QSize PageExtent(const QWidget* page)
{
    QRect box = page->childrenRect();
    QSize least = page->minimumSize();
    if (!least.isEmpty())
        return box.isEmpty() ? least : least.expandedTo(QSize(box.right() + 1, box.bottom() + 1));
    if (box.isEmpty())
        return QSize(0, 0);
    return QSize(box.right() + 1 + std::max(0, box.left()), box.bottom() + 1 + std::max(0, box.top()));
}

// What PageExtent will measure once the page's controls are built from its
// template: the template's size, grown to its visible controls.
QSize TemplateExtent(CPropertyPage& page)
{
    CDialogTemplate dialog;
    std::string error;
    if (page.GetTemplateId() == 0 || !CDialogTemplate::Load(page.GetTemplateId(), dialog, error))
    {
        page.CreateControls();
        return PageExtent(&page);
    }
    QSize extent = DialogUnitsToPixels(dialog.SizeDlu());
    for (const CDialogTemplate::Control& control : dialog.Controls())
    {
        if (!control.visible)
            continue;
        const QRect box = DialogUnitsToPixels(control.rect);
        extent = extent.expandedTo(QSize(box.right() + 1, box.bottom() + 1));
    }
    return extent;
}

QPixmap Bitmap(UINT id, qreal ratio)
{
    if (id != 0)
        return LoadBitmapResource(id, ratio);
    return QPixmap();
}
} // namespace

CPropertySheet::CPropertySheet(const std::string& caption, CWnd* parent, UINT selectPage)
    : CWnd(parent), m_caption(caption), m_startPage(selectPage)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(caption));
    BuildFrame();
    UpdateButtons();
}

CPropertySheet::~CPropertySheet()
{
    for (const auto& page : m_pages)
        if (page)
            page->SetSheet(nullptr);
}

void CPropertySheet::BuildFrame()
{
    m_content = new QWidget(this);
    m_header = new CWizardHeader(m_content);
    m_headerLine = EtchedLine(m_content);
    m_body = new QWidget(m_content);
    m_body->setAutoFillBackground(true);
    // The watermark lies behind the page: an exterior page covers the whole
    // body and keeps its controls right of the watermark.
    m_watermark = new QLabel(m_body);
    m_watermark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_watermark->setGeometry(0, 0, kWatermarkWidth, kWatermarkHeight);
    m_stack = new QStackedWidget(m_body);
    m_watermark->lower();

    auto* bodyLayout = new QHBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_stack, 1);

    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(m_header);
    contentLayout->addWidget(m_headerLine);
    contentLayout->addWidget(m_body, 1);

    m_back = WizardButton(QStringLiteral("< &Back"), ID_WIZBACK, this);
    m_next = WizardButton(QStringLiteral("&Next >"), ID_WIZNEXT, this);
    m_finish = WizardButton(QStringLiteral("&Finish"), ID_WIZFINISH, this);
    m_cancel = WizardButton(QStringLiteral("&Cancel"), IDCANCEL, this);
    m_help = WizardButton(QStringLiteral("&Help"), IDHELP, this);
    m_help->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(kButtonMargin, kButtonMargin, kButtonMargin + 4, kButtonMargin);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_finish);
    buttons->addSpacing(kButtonGap);
    buttons->addWidget(m_cancel);
    buttons->addSpacing(kButtonGap);
    buttons->addWidget(m_help);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_content);
    layout->addWidget(EtchedLine(this));
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel, m_help})
    {
        int id = GetDlgCtrlID(button);
        connect(button, &QPushButton::clicked, this,
                [this, id] { OnCommand(MAKEWPARAM(id, BN_CLICKED), 0); });
    }
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (!page || GetPageIndex(page) >= 0)
        return;
    page->SetSheet(this);
    m_pages.emplace_back(page);
    m_stack->addWidget(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const
{
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == page)
            return static_cast<int>(i);
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(m_active);
}

int CPropertySheet::IndexOfTemplate(UINT templateId) const
{
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] && m_pages[i]->GetTemplateId() == templateId)
            return static_cast<int>(i);
    return -1;
}

bool CPropertySheet::SetActivePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return false;
    if (GetSafeHwnd() == 0)
    {
        m_startPage = static_cast<UINT>(index);
        return true;
    }
    if (m_changing)
        return false;
    return ChangePage(index, index >= m_active ? 1 : -1);
}

bool CPropertySheet::SetActivePage(CPropertyPage* page)
{
    return SetActivePage(GetPageIndex(page));
}

bool CPropertySheet::ChangePage(int index, int direction)
{
    if (index == m_active)
        return true;
    int previous = m_active;
    if (CPropertyPage* current = GetActivePage())
    {
        m_changing = true;
        bool leaves = current->OnKillActive();
        m_changing = false;
        if (!leaves)
            return false;
    }
    for (int candidate = index; candidate >= 0 && candidate < GetPageCount(); candidate += direction)
        if (ActivateNew(candidate))
            return true;
    // No page in that direction would be shown: the old page comes back.
    if (previous >= 0)
        ActivateNew(previous);
    return false;
}

bool CPropertySheet::ActivateNew(int index)
{
    CPropertyPage* page = GetPage(index);
    if (!page)
        return false;
    int previous = m_active;
    m_active = index;
    page->CreatePageWindow(this);
    // Before the page's own say: its activation may enable Help itself.
    m_help->setEnabled(page->HasHelp());
    m_changing = true;
    bool accepted = page->OnSetActive();
    m_changing = false;
    if (!accepted)
    {
        m_active = previous;
        return false;
    }
    m_stack->setCurrentWidget(page);
    // Tab follows the layout: the page's controls, then the buttons below.
    std::vector<QWidget*> chain = page->TabStops();
    chain.insert(chain.end(), {m_back, m_next, m_finish, m_cancel, m_help});
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    UpdateFrame();
    FocusFirstControl();
    return true;
}

QPushButton* CPropertySheet::DefaultButton() const
{
    return m_finish->isVisibleTo(this) ? m_finish : m_next;
}

void CPropertySheet::FocusFirstControl()
{
    // The first control that takes input, else the default button.
    if (CPropertyPage* page = GetActivePage())
        if (QWidget* control = page->FirstInputControl())
        {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    // While the default button is off (the welcome page before the device
    // is there) the page holds the focus, so that Enter presses nothing
    // rather than Cancel; the button takes it once it is on.
    if (DefaultButton()->isEnabled())
        DefaultButton()->setFocus(Qt::TabFocusReason);
    else if (CPropertyPage* page = GetActivePage())
        page->setFocus(Qt::TabFocusReason);
}

void CPropertySheet::SetWizardButtons(DWORD flags)
{
    m_buttons = flags;
    UpdateButtons();
}

void CPropertySheet::UpdateButtons()
{
    // Qt moves the focus on by itself from a button that goes off (to
    // Cancel, say), so what held it is taken before.
    QWidget* focus = focusWidget();
    bool finish = (m_buttons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    m_back->setEnabled((m_buttons & PSWIZB_BACK) != 0);
    m_next->setVisible(!finish);
    m_next->setEnabled((m_buttons & PSWIZB_NEXT) != 0);
    m_finish->setVisible(finish);
    m_finish->setEnabled((m_buttons & PSWIZB_FINISH) != 0);
    // Next, or Finish in its place, is what Enter presses.
    m_next->setDefault(!finish);
    m_finish->setDefault(finish);
    // A wizard button that went away or off leaves the focus to the default
    // button, and so does a page that held it only while that was off.
    const bool lost = focus && (focus == m_next || focus == m_finish || focus == m_back) &&
                      (!focus->isVisibleTo(this) || !focus->isEnabled());
    if (!m_changing && m_active >= 0 &&
        (lost || focus == nullptr || focus == this || focus == GetActivePage()))
        FocusFirstControl();
}

void CPropertySheet::SetHelp(bool shown)
{
    m_help->setVisible(shown);
}

void CPropertySheet::UpdateFrame()
{
    CPropertyPage* page = GetActivePage();
    bool exterior = page && page->IsHeaderHidden();
    m_header->setVisible(!exterior);
    m_headerLine->setVisible(!exterior);
    m_watermark->setVisible(exterior);
    if (page && !exterior)
        m_header->SetTexts(page->GetHeaderTitle(), page->GetHeaderSubtitle());

    // Exterior pages have the colours of a text field, like the header band
    // of the interior ones: white on a light desktop, dark on a dark one.
    // The page's controls inherit the role, so their text contrasts with it.
    m_body->setBackgroundRole(exterior ? QPalette::Base : QPalette::Window);
    if (auto* layout = m_body->layout())
    {
        if (exterior)
            layout->setContentsMargins(0, 0, 0, 0);
        else
            layout->setContentsMargins(kInteriorMarginX, kInteriorMarginY, kInteriorMarginX,
                                       kInteriorMarginY);
    }
}

void CPropertySheet::UpdateBitmaps()
{
    qreal ratio = devicePixelRatioF();
    if (ratio == m_bitmapRatio)
        return;
    m_bitmapRatio = ratio;
    m_header->SetBitmap(Bitmap(m_headerBitmapId, ratio));
    QPixmap watermark = Bitmap(m_watermarkBitmapId, ratio);
    m_watermark->setPixmap(watermark);
    // Below the artwork, when the pages are taller, its last row continues.
    QImage image = watermark.toImage();
    if (!image.isNull())
    {
        QPalette colours = m_watermark->palette();
        colours.setColor(QPalette::Window, image.pixelColor(image.width() / 2, image.height() - 1));
        m_watermark->setPalette(colours);
        m_watermark->setAutoFillBackground(true);
    }
}

void CPropertySheet::SizeToPages()
{
    QSize exterior(0, 0);
    QSize interior(0, 0);
    for (const auto& page : m_pages)
    {
        if (!page)
            continue;
        // A page measures its controls once they exist, else its template,
        // so that no page builds its controls before it is first shown.
        QSize extent = page->m_controlsBuilt ? PageExtent(page) : TemplateExtent(*page);
        if (page->IsHeaderHidden())
            exterior = exterior.expandedTo(extent);
        else
            interior = interior.expandedTo(extent);
    }
    int width = std::max({kContentWidth, exterior.width(), 2 * kInteriorMarginX + interior.width()});

    // The header is as tall as the longest subtitle needs at that width.
    int header = kHeaderHeight;
    for (const auto& page : m_pages)
    {
        if (!page || page->IsHeaderHidden())
            continue;
        header =
            std::max(header, m_header->HeightFor(page->GetHeaderTitle(), page->GetHeaderSubtitle(), width));
    }
    m_header->setFixedHeight(header);

    int height =
        std::max({kContentHeight, exterior.height(), header + 2 + 2 * kInteriorMarginY + interior.height()});
    m_content->setFixedSize(width, height);
    m_watermark->setGeometry(0, 0, kWatermarkWidth, std::max(kWatermarkHeight, height));
}

bool CPropertySheet::OnInitDialog()
{
    int first = std::min<int>(static_cast<int>(m_startPage), GetPageCount() - 1);
    ChangePage(first, 1);
    return true;
}

int CPropertySheet::DoModal()
{
    if (m_shown || m_pages.empty())
        return -1;
    m_shown = true;
    m_ended = false;
    m_result = IDCANCEL;

    CreateHandle();
    SizeToPages();
    OnInitDialog();
    if (m_active < 0)
        ChangePage(std::min<int>(static_cast<int>(m_startPage), GetPageCount() - 1), 1);

    if (!m_ended)
    {
        setWindowModality(Qt::ApplicationModal);
        adjustSize();
        const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        QRect area =
            over ? over->geometry()
                 : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                     : QRect());
        if (area.isValid())
            move(area.center() - rect().center());
        show();
        QEventLoop loop;
        m_loop = &loop;
        if (!m_ended)
            loop.exec(QEventLoop::DialogExec);
        m_loop = nullptr;
        hide();
    }

    DestroyWindow();
    return m_result;
}

void CPropertySheet::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    if (m_loop)
        m_loop->exit(result);
}

bool CPropertySheet::OnCommand(WPARAM wParam, LPARAM)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    switch (static_cast<int>(LOWORD(wParam)))
    {
    case ID_WIZBACK:
        if (m_back->isEnabled())
            WizardStep(Step::Back);
        return true;
    case ID_WIZNEXT:
        if (m_next->isVisible() && m_next->isEnabled())
            WizardStep(Step::Next);
        return true;
    case ID_WIZFINISH:
        if (m_finish->isVisible() && m_finish->isEnabled())
            WizardFinish();
        return true;
    case IDCANCEL:
        WizardCancel();
        return true;
    case IDHELP:
        // The sheet's own help is what a derived sheet adds; pages have none.
        return true;
    default:
        return false;
    }
}

bool CPropertySheet::PressButton(int button)
{
    QPushButton* target = nullptr;
    switch (button)
    {
    case PSBTN_BACK:
        target = m_back;
        break;
    case PSBTN_NEXT:
        target = m_next;
        break;
    case PSBTN_FINISH:
        target = m_finish;
        break;
    case PSBTN_CANCEL:
        target = m_cancel;
        break;
    case PSBTN_HELP:
        target = m_help;
        break;
    default:
        return false;
    }
    if (!target->isVisibleTo(this) || !target->isEnabled())
        return false;
    OnCommand(MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID(target)), BN_CLICKED), 0);
    return true;
}

void CPropertySheet::WizardStep(Step step)
{
    CPropertyPage* page = GetActivePage();
    if (!page || m_changing)
        return;
    LRESULT answer = step == Step::Next ? page->OnWizardNext() : page->OnWizardBack();
    if (answer == -1)
        return;
    int direction = step == Step::Next ? 1 : -1;
    int target = -1;
    if (answer == 0)
        // Counted from the page that is active now: the handler may have
        // made another page active.
        target = m_active + direction;
    else
        target = IndexOfTemplate(static_cast<UINT>(answer));
    if (target < 0 || target >= GetPageCount())
        return;
    ChangePage(target, target >= m_active ? 1 : -1);
}

void CPropertySheet::WizardFinish()
{
    CPropertyPage* page = GetActivePage();
    if (!page || m_changing)
        return;
    if (page->OnWizardFinish())
        EndDialog(ID_WIZFINISH);
}

void CPropertySheet::WizardCancel()
{
    if (m_ended || GetSafeHwnd() == 0)
        return;
    if (CPropertyPage* page = GetActivePage(); page && !page->OnQueryCancel())
        return;
    for (const auto& page : m_pages)
        if (page && page->GetSafeHwnd() != 0)
            page->OnCancel();
    EndDialog(IDCANCEL);
}

void CPropertySheet::closeEvent(QCloseEvent* event)
{
    // The window stays until the modal display ends; closing asks for Cancel.
    event->ignore();
    if (m_loop && !m_ended)
        OnCommand(MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void CPropertySheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_Escape:
        PressButton(PSBTN_CANCEL);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button is the one Enter presses; otherwise Next or Finish.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled() && button->isVisible())
        {
            button->click();
            event->accept();
            return;
        }
        DefaultButton()->click();
        event->accept();
        return;
    default:
        CWnd::keyPressEvent(event);
    }
}

void CPropertySheet::showEvent(QShowEvent* event)
{
    CWnd::showEvent(event);
    UpdateBitmaps();
    if (QWindow* window = windowHandle(); window && !m_screenWatched)
    {
        m_screenWatched = true;
        connect(window, &QWindow::screenChanged, this, [this] { UpdateBitmaps(); });
    }
}
