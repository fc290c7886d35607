/*
 * Turns a numbered XML template into live child widgets of a dialog page. Load picks the XML
 * source and Parse fills a list of plain control records; CreateControls then walks that list in
 * order, asking the caller's factory first and the built-in kinds second. Order matters
 * throughout: labels name the control after them, a spin button serves the widget before it, and
 * Tab follows the template. The widgets carry their number and place as dynamic properties, which
 * the free functions at the end use to find, order and replace them.
 */
#include "resources/DialogTemplate.h"

#include "resources/Bitmaps.h"
#include "resources/CIpAddressEdit.h"
#include "resources/CSpinButton.h"
#include "resources/CToggleButton.h"
#include "resources/EmbeddedFiles.h"
#include "resources/Fonts.h"
#include "resources/ResourceModule.h"
#include "resources/StringResources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace
{
// Dialog units of the nominal 8 pt dialog font: 1/4 of its average character
// width and 1/8 of its height, at 96 dots per inch.
constexpr double kPixelsPerDluX = 1.5;
// Eight vertical units make 13 pixels, and four horizontal units make 6.
constexpr double kPixelsPerDluY = 1.625;

// Halves round away from zero: 1 unit is 1.5 and gives 2 pixels, 3 units are 4.5 and give 5.
int ToPixelsX(int dlu)
{
    return static_cast<int>(std::lround(dlu * kPixelsPerDluX));
}

int ToPixelsY(int dlu)
{
    return static_cast<int>(std::lround(dlu * kPixelsPerDluY));
}

// A picture control that draws its bitmap for the screen it is shown on.
class CPictureLabel : public QLabel
{
public:
    CPictureLabel(unsigned bitmapId, QWidget* parent) : QLabel(parent), m_bitmapId(bitmapId)
    {
        setAlignment(Qt::AlignCenter);
        Refresh();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The constructor may run before the widget is on its final screen, so the pixel ratio is
        // checked again at each paint and the bitmap reloaded when it differs.
        if (m_ratio != devicePixelRatioF())
            Refresh();
        QLabel::paintEvent(event);
    }

private:
    void Refresh()
    {
        // Stored before setPixmap, which asks for another paint; that paint then finds the ratio
        // unchanged and does not reload.
        m_ratio = devicePixelRatioF();
        setPixmap(LoadBitmapResource(m_bitmapId, m_ratio));
    }

    unsigned m_bitmapId;
    qreal m_ratio = 0;
};

// Windows shows "&x" as an underlined x and "&&" as "&"; a label without a
// buddy would show the ampersand itself.
QString WithoutMnemonic(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        // Skips the mark and copies the character after it, so "&Port" gives "Port" and "A && B"
        // gives "A & B". A lone ampersand at the very end has nothing to mark and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        result.append(text[i]);
    }
    return result;
}

// A label's text as a name: without the mnemonic mark and the closing colon.
QString LabelName(const QString& text)
{
    // Trimmed before the colon test, so "&Port: " still ends in a colon and becomes "Port".
    QString name = WithoutMnemonic(text).trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

// When a control has both styles, "center" wins over "right"; with neither it is left-aligned.
Qt::Alignment HorizontalAlignment(const CDialogTemplate::Control& control)
{
    if (control.HasStyle("center"))
        return Qt::AlignHCenter;
    if (control.HasStyle("right"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QWidget* CreateStatic(const CDialogTemplate::Control& control, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Keeps Qt from detecting markup in the text and showing it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(!control.HasStyle("nowrap"));
    label->setAlignment(HorizontalAlignment(control) |
                        (control.HasStyle("vcenter") ? Qt::AlignVCenter : Qt::AlignTop));
    if (control.HasStyle("sunken"))
    {
        // A shaded panel, as the platform's sunken edge: its lines lie on
        // whole logical pixels, so they stay at fractional scales, where the
        // style's panel loses its top and left edges.
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setMargin(2);
    }
    else if (control.HasStyle("border"))
    {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setMargin(2);
    }
    label->setText(text);
    return label;
}

QWidget* CreateFrame(const CDialogTemplate::Control& control, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    if (control.HasStyle("hline"))
        frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    else if (control.HasStyle("vline"))
        frame->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    else if (control.HasStyle("etched"))
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    else
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return frame;
}

QWidget* CreateEdit(const CDialogTemplate::Control& control, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly(control.HasStyle("readonly"));
    if (control.HasStyle("password"))
        edit->setEchoMode(QLineEdit::Password);
    // The pattern also matches the empty string, so the box can be cleared, and it sets no limit
    // on length or value. It restrains typing, not text that code puts in with setText. The edit
    // owns the validator.
    if (control.HasStyle("number"))
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setAlignment(HorizontalAlignment(control) | Qt::AlignVCenter);
    return edit;
}

QWidget* CreateSlider(const CDialogTemplate::Control& control, QWidget* parent)
{
    const bool vertical = control.HasStyle("vertical");
    auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parent);
    slider->setRange(0, 100);
    // The platform's vertical trackbar has its lowest position at the top.
    slider->setInvertedAppearance(vertical);
    // Goes together with the inverted appearance: the Up key now lowers the value, which moves the
    // handle up. Without it the handle would move against the key.
    slider->setInvertedControls(vertical);
    if (control.HasStyle("ticks"))
        slider->setTickPosition(QSlider::TicksBothSides);
    return slider;
}

QWidget* CreateList(QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    // A tree widget serves as a flat list here, so the space for expand marks at the left is
    // dropped.
    list->setRootIsDecorated(false);
    // Lets Qt measure one row and use its height for the rest, which requires rows of equal
    // height.
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    // Starts without columns; whoever fills the list has to set them up first.
    list->setColumnCount(0);
    return list;
}

QWidget* CreatePlaceholder(const CDialogTemplate::Control& control, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    if (control.HasStyle("sunken"))
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Leaves the wanted class name on the frame, where code that puts the real widget in its place
    // can read it.
    frame->setProperty("controlClass", QString::fromStdString(control.controlClass));
    return frame;
}

// Makes the built-in widget for a kind. The kinds handled here must match the list in IsKnownKind:
// one accepted there but not handled here yields null, and CreateControls then leaves the control
// out.
QWidget* CreateWidget(const CDialogTemplate::Control& control, const QString& text, QWidget* parent)
{
    const std::string& kind = control.kind;
    if (kind == "static")
        return CreateStatic(control, text, parent);
    if (kind == "picture")
        return new CPictureLabel(control.bitmapId, parent);
    if (kind == "frame")
        return CreateFrame(control, parent);
    if (kind == "group")
        return new QGroupBox(text, parent);
    if (kind == "button")
    {
        auto* button = new QPushButton(text, parent);
        // In a QDialog a push button is otherwise an automatic default button, which Enter presses
        // when it has the focus.
        button->setAutoDefault(false);
        return button;
    }
    if (kind == "check")
    {
        if (!control.HasStyle("pushlike"))
            return new QCheckBox(text, parent);
        return new CToggleButton(text, parent);
    }
    if (kind == "radio")
        return new QRadioButton(text, parent);
    if (kind == "edit")
        return CreateEdit(control, text, parent);
    if (kind == "combo")
    {
        auto* combo = new QComboBox(parent);
        combo->setEditable(control.HasStyle("editable"));
        for (const std::string& item : control.items)
            combo->addItem(QString::fromStdString(item));
        return combo;
    }
    if (kind == "slider")
        return CreateSlider(control, parent);
    if (kind == "spin")
        return new CSpinButton(parent);
    if (kind == "list")
        return CreateList(parent);
    if (kind == "ipaddress")
        return new CIpAddressEdit(parent);
    if (kind == "custom")
        return CreatePlaceholder(control, parent);
    return nullptr;
}

// Controls that screen readers name by their own text; the others (edits,
// lists, sliders, ...) take the label before them.
bool HasOwnCaption(const CDialogTemplate::Control& control)
{
    for (const char* kind : {"static", "picture", "frame", "group", "button", "check", "radio"})
        if (control.kind == kind)
            return true;
    return false;
}

// Kinds that may enclose other controls and so must lie beneath them.
bool IsBackdrop(const CDialogTemplate::Control& control)
{
    return control.kind == "group" || control.kind == "frame";
}

// Writes to value just when the attribute is a valid integer. A missing, empty or malformed one
// leaves the caller's value as it was, so callers set their default beforehand and may ignore the
// result.
bool ReadInt(const QXmlStreamAttributes& attributes, const char* name, int& value)
{
    const QStringView text = attributes.value(QLatin1String(name));
    if (text.isEmpty())
        return false;
    bool ok = false;
    const int parsed = text.toInt(&ok);
    if (ok)
        value = parsed;
    return ok;
}

bool ReadBool(const QXmlStreamAttributes& attributes, const char* name, bool fallback)
{
    const QStringView text = attributes.value(QLatin1String(name));
    if (text.isEmpty())
        return fallback;
    // The comparison is exact: other text, such as "yes" or "TRUE", counts as false and not as the
    // fallback.
    return text == QLatin1String("true") || text == QLatin1String("1");
}

// A missing attribute and an empty one both give the empty string; use hasAttribute where the
// difference matters.
std::string ReadText(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name)).toString().toStdString();
}

bool IsKnownKind(const std::string& kind)
{
    static const char* const kKinds[] = {"static", "picture",   "frame", "group", "button",
                                         "check",  "radio",     "edit",  "combo", "slider",
                                         "spin",   "ipaddress", "list",  "custom"};
    for (const char* known : kKinds)
    {
        if (kind == known)
            return true;
    }
    return false;
}
} // namespace

bool CDialogTemplate::Control::HasStyle(const std::string& style) const
{
    for (const std::string& present : styles)
    {
        if (present == style)
            return true;
    }
    return false;
}

// Tries the selected module first. If its XML does not parse, that is logged and the built-in
// template is used, so a bad replacement does not cost the page its controls. After such a
// fallback error can still hold the module's message, so it has meaning just when the result is
// false.
bool CDialogTemplate::Load(unsigned templateId, CDialogTemplate& result, std::string& error)
{
    std::string xml;
    if (FindModuleTemplate(templateId, xml))
    {
        if (result.Parse(xml, error))
            return true;
        qWarning("Resources module template %u is unusable (%s); using the program's own", templateId,
                 error.c_str());
    }
    RegisterEmbeddedFiles();
    QFile file(QStringLiteral(":/templates/%1.xml").arg(templateId));
    if (!file.open(QIODevice::ReadOnly))
    {
        error = "no dialog template " + std::to_string(templateId);
        return false;
    }
    return result.Parse(file.readAll().toStdString(), error);
}

// Reads the XML as a stream in one pass. On failure the object may be partly filled and must not
// be used; the next Parse starts again from the defaults, so nothing of a failed attempt carries
// over.
bool CDialogTemplate::Parse(const std::string& xml, std::string& error)
{
    *this = CDialogTemplate();
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    bool inDialog = false;
    Control* current = nullptr;
    while (!reader.atEnd())
    {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // After a control ends, a stray item element has no control to join and is skipped.
        if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("control"))
            current = nullptr;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == QLatin1String("dialog"))
        {
            int id = 0;
            int width = 0;
            int height = 0;
            if (!ReadInt(attributes, "id", id) || !ReadInt(attributes, "width", width) ||
                !ReadInt(attributes, "height", height) || id <= 0 || width <= 0 || height <= 0)
            {
                error = "dialog element without id, width and height";
                return false;
            }
            m_id = static_cast<unsigned>(id);
            m_size = QSize(width, height);
            m_exterior = ReadBool(attributes, "exterior", false);
            int number = 0;
            // The number is used just when this very read succeeded, so a value left from an
            // earlier attribute cannot slip in. Zero and negative numbers leave the id at 0,
            // meaning none.
            if (ReadInt(attributes, "title", number) && number > 0)
                m_titleString = static_cast<unsigned>(number);
            if (ReadInt(attributes, "subtitle", number) && number > 0)
                m_subtitleString = static_cast<unsigned>(number);
            // Tested first because ReadText gives an empty string for a missing attribute, which
            // would wipe out the default font name.
            if (attributes.hasAttribute(QLatin1String("font")))
                m_fontName = ReadText(attributes, "font");
            ReadInt(attributes, "size", m_fontPoints);
            inDialog = true;
        }
        else if (reader.name() == QLatin1String("control") && inDialog)
        {
            Control control;
            // Without an id attribute the control keeps -1, the mark of an unnumbered one.
            ReadInt(attributes, "id", control.id);
            control.kind = ReadText(attributes, "kind");
            // One unknown kind fails the whole template; for a module's template this makes Load
            // fall back to the built-in one.
            if (!IsKnownKind(control.kind))
            {
                error = "control " + std::to_string(control.id) + " has the unknown kind \"" + control.kind +
                        "\"";
                return false;
            }
            int x = 0, y = 0, w = 0, h = 0;
            ReadInt(attributes, "x", x);
            ReadInt(attributes, "y", y);
            ReadInt(attributes, "w", w);
            ReadInt(attributes, "h", h);
            control.rect = QRect(x, y, w, h);
            control.text = ReadText(attributes, "text");
            int number = 0;
            if (ReadInt(attributes, "string", number) && number > 0)
                control.stringId = static_cast<unsigned>(number);
            if (ReadInt(attributes, "bitmap", number) && number > 0)
                control.bitmapId = static_cast<unsigned>(number);
            control.fontName = ReadText(attributes, "font");
            ReadInt(attributes, "size", control.fontPoints);
            control.visible = ReadBool(attributes, "visible", true);
            control.enabled = ReadBool(attributes, "enabled", true);
            control.controlClass = ReadText(attributes, "class");
            control.name = ReadText(attributes, "name");
            std::istringstream styles(ReadText(attributes, "style"));
            // Splits at white space, so "center  sunken" gives two styles, and an empty attribute
            // gives none.
            for (std::string style; styles >> style;)
                control.styles.push_back(style);
            m_controls.push_back(std::move(control));
            // The pointer leads into the vector, whose storage can move when it grows. It is set
            // again after each push_back, so it refers to the newest control.
            current = &m_controls.back();
        }
        else if (reader.name() == QLatin1String("item") && current)
        {
            // Reads on to the end tag of the item. A nested element there is an XML error, which
            // ends the loop and is reported below.
            current->items.push_back(reader.readElementText().toStdString());
        }
    }
    // atEnd() is also true after an error, so leaving the loop does not yet mean that the document
    // was complete.
    if (reader.hasError())
    {
        error = "line " + std::to_string(reader.lineNumber()) + ": " + reader.errorString().toStdString();
        return false;
    }
    if (!inDialog)
    {
        error = "no dialog element";
        return false;
    }
    return true;
}

// Walks the controls once, carrying two kinds of pending label: those whose mnemonic still needs a
// target that takes the focus, and the last one that can name a control. Stacking and leftover
// mnemonics are settled afterwards, when the whole set exists. Calling it twice for one parent
// would create a second set with the same numbers.
bool CDialogTemplate::CreateControls(QWidget* parent, const ControlFactory& factory) const
{
    if (!parent)
        return false;
    const QFont dialogFont = MakeFont(m_fontName, m_fontPoints);
    std::vector<std::pair<const Control*, QWidget*>> created;
    std::vector<QPointer<QLabel>> waitingForBuddy;
    QPointer<QLabel> lastLabel; // names the next control that has no caption of its own
    for (const Control& control : m_controls)
    {
        // A string id wins over literal text. The text goes to the built-in widgets; a factory
        // gets just the control record and has to fetch the text itself.
        const QString text =
            QString::fromStdString(control.stringId ? LoadStringResource(control.stringId) : control.text);
        QWidget* widget = factory ? factory(control, parent) : nullptr;
        if (!widget)
            widget = CreateWidget(control, text, parent);
        if (!widget)
            continue;
        widget->setProperty(kControlIdProperty, control.id);
        // Counts the widgets made so far, so a control that yielded none leaves no gap: the first
        // gets 0, the next 1.
        widget->setProperty(kTemplateOrderProperty, static_cast<int>(created.size()));
        if (control.id != -1)
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
        widget->setGeometry(DialogUnitsToPixels(control.rect));
        // A placeholder gets no font of its own, so ReplaceDialogControl has none to hand on and
        // the replacement keeps its own. For the others, a point size of their own counts only
        // together with a font name.
        if (control.kind != "custom")
            widget->setFont(control.fontName.empty() ? dialogFont
                                                     : MakeFont(control.fontName, control.fontPoints));
        widget->setEnabled(control.enabled);
        // An explicit hide() keeps the control hidden when the parent is shown later.
        if (!control.visible)
            widget->hide();

        // A label's mnemonic moves the focus to the next control that takes it.
        if (widget->focusPolicy() != Qt::NoFocus)
        {
            for (const QPointer<QLabel>& label : waitingForBuddy)
            {
                if (label)
                    label->setBuddy(widget);
            }
            waitingForBuddy.clear();
        }
        // The kind is checked as well as the class, because a picture is a QLabel too and a
        // factory may return some other widget for a static.
        if (auto* label = qobject_cast<QLabel*>(widget); label && control.kind == "static" &&
                                                         text.contains(QLatin1Char('&')) &&
                                                         !control.HasStyle("noprefix"))
        {
            waitingForBuddy.emplace_back(label);
        }
        // Screen readers name a control without a caption of its own by the
        // label before it: the label's buddy, and its accessible name. A
        // name the template gives wins (a slider between its Max and Min).
        if (!control.name.empty())
            widget->setAccessibleName(QString::fromStdString(control.name));
        if (auto* label = qobject_cast<QLabel*>(widget); label && control.kind == "static" && !text.isEmpty())
            lastLabel = label;
        else if (!HasOwnCaption(control) && lastLabel)
        {
            // The mnemonic step above may have given the label a buddy already, and that one
            // stays.
            if (!lastLabel->buddy())
                lastLabel->setBuddy(widget);
            if (widget->accessibleName().isEmpty())
                widget->setAccessibleName(LabelName(lastLabel->text()));
            // One label names one control; a second edit after it needs its own label or a name in
            // the template.
            lastLabel = nullptr;
        }
        // Comes after the naming steps, because the names of the fields are built from the
        // finished accessible name.
        if (auto* address = qobject_cast<CIpAddressEdit*>(widget))
            address->SetFieldNames(widget->accessibleName());

        // An up-down control steps with the arrow keys of the box before it.
        if (auto* spin = qobject_cast<CSpinButton*>(widget); spin && !created.empty())
            spin->SetBuddy(created.back().second);
        created.emplace_back(&control, widget);
    }
    // Without a control to move to, show the label's text as it reads.
    for (const QPointer<QLabel>& label : waitingForBuddy)
    {
        if (label)
            label->setText(WithoutMnemonic(label->text()));
    }
    // Group boxes and frames are drawn behind the controls they enclose.
    for (const auto& [control, widget] : created)
    {
        if (IsBackdrop(*control))
            widget->lower();
    }

    // Both sizes can grow but not shrink: a parent already larger than the template keeps its
    // size.
    const QSize size = DialogUnitsToPixels(m_size);
    parent->setMinimumSize(parent->minimumSize().expandedTo(size));
    parent->resize(parent->size().expandedTo(size));
    return true;
}

bool CreateDialogControls(unsigned templateId, QWidget* parent,
                          const CDialogTemplate::ControlFactory& factory)
{
    CDialogTemplate dialog;
    std::string error;
    if (!CDialogTemplate::Load(templateId, dialog, error))
    {
        qWarning("Dialog template %u: %s", templateId, error.c_str());
        return false;
    }
    return dialog.CreateControls(parent, factory);
}

// Reads the template anew on each call but creates no widgets, so a page can be measured before it
// is built. On failure info is left untouched.
bool GetDialogTemplateInfo(unsigned templateId, CDialogTemplateInfo& info)
{
    CDialogTemplate dialog;
    std::string error;
    if (!CDialogTemplate::Load(templateId, dialog, error))
        return false;
    info.id = dialog.Id();
    info.exterior = dialog.IsExterior();
    info.titleString = dialog.TitleString();
    info.subtitleString = dialog.SubtitleString();
    info.sizeDlu = dialog.SizeDlu();
    info.size = DialogUnitsToPixels(dialog.SizeDlu());
    return true;
}

// Converts the edges and not the width, so neighbours that touch in dialog units touch in pixels
// too. Two controls of width 1 at x 0 and 1 cover pixels 0 to 2 and 2 to 3; a width rounded by
// itself would be 2 each and make them overlap.
QRect DialogUnitsToPixels(const QRect& dialogUnits)
{
    const int left = ToPixelsX(dialogUnits.x());
    const int top = ToPixelsY(dialogUnits.y());
    const int right = ToPixelsX(dialogUnits.x() + dialogUnits.width());
    const int bottom = ToPixelsY(dialogUnits.y() + dialogUnits.height());
    return QRect(left, top, right - left, bottom - top);
}

QSize DialogUnitsToPixels(const QSize& dialogUnits)
{
    return QSize(ToPixelsX(dialogUnits.width()), ToPixelsY(dialogUnits.height()));
}

QWidget* FindDialogControl(const QWidget* parent, int controlId)
{
    if (!parent)
        return nullptr;
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
    {
        const QVariant id = child->property(kControlIdProperty);
        // The validity check matters for number 0: a child without the property would convert to 0
        // and match. Number -1 finds the first unnumbered control.
        if (id.isValid() && id.toInt() == controlId)
            return child;
    }
    return nullptr;
}

// Hidden and disabled controls are listed as well, since just the focus policy is tested.
std::vector<QWidget*> DialogTabStops(const QWidget* parent)
{
    std::vector<QWidget*> stops;
    if (!parent)
        return stops;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if ((child->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !child->isWindow())
            stops.push_back(child);
    const auto order = [](const QWidget* widget)
    {
        const QVariant place = widget->property(kTemplateOrderProperty);
        return place.isValid() ? place.toInt() : std::numeric_limits<int>::max();
    };
    // Children without a place compare equal at the highest number; the stable sort puts them last
    // and keeps their order among themselves.
    std::stable_sort(stops.begin(), stops.end(),
                     [&](const QWidget* a, const QWidget* b) { return order(a) < order(b); });
    return stops;
}

// Copies what the old widget carries before deleting it, so the order of the steps matters. The
// old widget is destroyed at once: pointers to it end here, and the call must not come from one of
// its own event handlers.
QWidget* ReplaceDialogControl(QWidget* parent, int controlId, QWidget* replacement)
{
    QWidget* old = FindDialogControl(parent, controlId);
    if (!old || !replacement || old == replacement)
        return nullptr;
    // Must come first: geometry is relative to the parent, and stackUnder needs both widgets to be
    // siblings. Changing the parent also hides the widget, which setVisible below makes up for.
    replacement->setParent(parent);
    replacement->setGeometry(old->geometry());
    replacement->setProperty(kControlIdProperty, controlId);
    replacement->setObjectName(old->objectName());
    replacement->setProperty(kTemplateOrderProperty, old->property(kTemplateOrderProperty));
    replacement->setEnabled(old->isEnabled());
    // The template's font for the control stays the control's font.
    if (old->testAttribute(Qt::WA_SetFont) && !replacement->testAttribute(Qt::WA_SetFont))
        replacement->setFont(old->font());
    // Placed directly beneath the old widget, it has the same neighbours in the stack once that
    // one is gone.
    replacement->stackUnder(old);
    // The label that named the old control names this one.
    if (replacement->accessibleName().isEmpty())
        replacement->setAccessibleName(old->accessibleName());
    // Has to happen while the old widget exists, because a label loses its buddy when that widget
    // is destroyed.
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == old)
            label->setBuddy(replacement);
    // isHidden() tells whether the control itself was hidden. isVisible() would be false for each
    // control of a page not shown yet, and the replacement would then stay hidden.
    replacement->setVisible(!old->isHidden());
    delete old;
    return replacement;
}
