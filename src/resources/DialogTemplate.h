#pragma once
#include <QRect>
#include <QSize>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

// Dialog templates by number, with their controls by number, as the pages
// know them. A template is an XML file (":/templates/<id>.xml", or the
// selected resources module's replacement); README.md describes the format.
enum : unsigned
{
    IDD_INTRO = 129,         // page 0, welcome (exterior)
    IDD_MODE = 133,          // page 1, connection mode
    IDD_OFF_HOOK_TEST = 135, // page 2, phone identification
    IDD_VOICE_TRIGGER = 136, // page 7, voice trigger levels
    IDD_DTMF_CHECK = 137,    // page 8, dialled digits
    IDD_FINISH = 138,        // page 9, finish (exterior)
    IDD_MIC_LEVELS = 139,    // page 5, mic audio levels
    IDD_EAR_LEVELS = 140,    // page 6, ear audio levels
    IDD_LINE_LEVELS = 146,   // page 4, line audio levels
    IDD_CLOUD_SERVICE = 157, // page 3, cloud backup
};

// The widget property that carries a control's number (-1 for unnumbered labels).
inline constexpr char kControlIdProperty[] = "controlId";
// The widget property that carries a control's place in its template: the
// order Tab follows, as the platform's dialogs take it from the template.
inline constexpr char kTemplateOrderProperty[] = "templateOrder";

class CDialogTemplate
{
public:
    struct Control
    {
        int id = -1;
        std::string kind; // static, picture, frame, group, button, check, radio, edit,
                          // combo, slider, spin, list, ipaddress, custom
        QRect rect;       // dialog units
        std::string text; // literal text, used when no string id is given
        unsigned stringId = 0;
        std::string fontName;
        int fontPoints = 0;
        bool visible = true;
        bool enabled = true;
        unsigned bitmapId = 0;
        std::vector<std::string> styles;
        std::vector<std::string> items; // combo box entries
        std::string controlClass;       // custom: the class that takes the place over
        std::string name;               // for screen readers, where no label before it names it

        bool HasStyle(const std::string& style) const;
    };

    // The template from the selected module, else the program's own.
    static bool Load(unsigned templateId, CDialogTemplate& result, std::string& error);
    bool Parse(const std::string& xml, std::string& error);

    // Makes the widget of a control in place of the template's own kind, or
    // answers null to leave the control to the template. The layers above
    // give their own classes to kinds this way (the list view of "list").
    using ControlFactory = std::function<QWidget*(const Control& control, QWidget* parent)>;

    // Creates the controls as children of `parent` and makes the parent at
    // least as large as the template.
    bool CreateControls(QWidget* parent, const ControlFactory& factory = {}) const;

    unsigned Id() const { return m_id; }
    bool IsExterior() const { return m_exterior; }
    unsigned TitleString() const { return m_titleString; }
    unsigned SubtitleString() const { return m_subtitleString; }
    QSize SizeDlu() const { return m_size; }
    const std::vector<Control>& Controls() const { return m_controls; }

private:
    unsigned m_id = 0;
    bool m_exterior = false;
    unsigned m_titleString = 0;
    unsigned m_subtitleString = 0;
    QSize m_size;
    std::string m_fontName = "Arial";
    int m_fontPoints = 9;
    std::vector<Control> m_controls;
};

// What a sheet needs to place a page: its kind, header texts and size.
struct CDialogTemplateInfo
{
    unsigned id = 0;
    bool exterior = false;    // drawn with the watermark and without the header
    unsigned titleString = 0; // header title and subtitle (interior pages), 0 when none
    unsigned subtitleString = 0;
    QSize sizeDlu;
    QSize size; // device-independent pixels
};

// Builds the controls of template `templateId` inside `parent` (once per parent).
bool CreateDialogControls(unsigned templateId, QWidget* parent,
                          const CDialogTemplate::ControlFactory& factory = {});

bool GetDialogTemplateInfo(unsigned templateId, CDialogTemplateInfo& info);

// Dialog units to device-independent pixels (the nominal 8 pt dialog font).
QRect DialogUnitsToPixels(const QRect& dialogUnits);
QSize DialogUnitsToPixels(const QSize& dialogUnits);

// The direct child of `parent` that carries the control number, or nullptr.
QWidget* FindDialogControl(const QWidget* parent, int controlId);

// The direct children of `parent` that Tab stops at, in the template's order
// (children that are not from the template follow in their own order).
std::vector<QWidget*> DialogTabStops(const QWidget* parent);

// Puts `replacement` in the place of control `controlId`: same parent,
// geometry, number, visibility, enabled state, stacking and tab position;
// the old widget is deleted. Returns the replacement, or nullptr (and leaves
// `replacement` alone) when there is no such control.
QWidget* ReplaceDialogControl(QWidget* parent, int controlId, QWidget* replacement);
