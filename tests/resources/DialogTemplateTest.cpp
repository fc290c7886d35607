/*
 * Builds wizard pages from their numbered templates and checks the resulting widgets: their kinds,
 * texts, fonts, visibility and places. MakePage fills an empty widget through
 * CreateDialogControls; the tests then find controls by number with FindDialogControl, or walk the
 * page's direct children and read the number property. GetDialogTemplateInfo gives the facts about
 * the page as a whole, such as its size and header strings. The last tests feed malformed text to
 * the parser and swap a placeholder for another widget, which has to take over its number, place,
 * font and hidden state.
 */
#include "resources/DialogTemplate.h"
#include "ResourcesTestSupport.h"
#include "resources/CIpAddressEdit.h"
#include "resources/CSpinButton.h"
#include "resources/ResourceModule.h"
#include "resources/StringResources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
class DialogTemplateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    // Runs before each test, so that none depends on what an earlier one left in the resource
    // module.
    void SetUp() override { ReleaseResourceModule(); }

    // A page with the template's controls.
    static std::unique_ptr<QWidget> MakePage(unsigned templateId)
    {
        auto page = std::make_unique<QWidget>();
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this function
        // has to return the page.
        EXPECT_TRUE(CreateDialogControls(templateId, page.get())) << "template " << templateId;
        return page;
    }

    // Gives the text of a label or of any button, check boxes and radio buttons included. Another
    // kind of control and a number that is not on the page both give an empty string, so an empty
    // result does not show that the control exists.
    static QString Text(QWidget* page, int id)
    {
        QWidget* control = FindDialogControl(page, id);
        if (auto* label = qobject_cast<QLabel*>(control))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            return button->text();
        return QString();
    }

    // Expected texts come from the string table by number, so rewording a string does not break
    // these tests.
    static QString String(unsigned id) { return QString::fromStdString(LoadStringResource(id)); }
};

struct PageControls
{
    unsigned templateId;
    // Numbers are unique only within a page: 1045, for one, appears in three of the templates
    // below.
    std::vector<int> ids;
};

// Every control number the pages address, template by template.
const PageControls kPages[] = {
    {IDD_INTRO, {1000, 1001, 1002, 1003, 1041, 1109, 1107, 1006, 1004, 1005}},
    {IDD_MODE, {1011, 1012, 1013, 1045, 1046}},
    {IDD_OFF_HOOK_TEST, {1022, 1023, 1025, 1024, 1101, 1103, 1106, 1105, 1104}},
    {IDD_VOICE_TRIGGER, {1026, 1027, 1028, 1029, 1063, 1064, 1065, 1066, 1067, 1068, 1069,
                         1070, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1088}},
    {IDD_DTMF_CHECK, {1030, 1031, 1033, 1034}},
    {IDD_FINISH, {1035, 1036, 1037}},
    {IDD_MIC_LEVELS, {1045, 1019, 1095, 1053, 1080, 1089, 1090, 1091, 1092, 1093, 1094}},
    {IDD_EAR_LEVELS, {1083, 1018, 1096, 1085}},
    {IDD_LINE_LEVELS, {1045, 1087, 1097, 1053, 1061}},
    {IDD_CLOUD_SERVICE,
     {1012, 1011, 1021, 1003, 1004, 1006, 1007, 1008, 1009, 1010, 1019, 1020, 1000, 1001, 1013, 1014, 1113}},
};

// True for group boxes and plain frames, which other controls may lie on. QLabel derives from
// QFrame, so the cast alone would take in each label too; comparing the meta object accepts QFrame
// itself and none of its subclasses.
bool IsBackdrop(QWidget* widget)
{
    return qobject_cast<QGroupBox*>(widget) ||
           (qobject_cast<QFrame*>(widget) && widget->metaObject() == &QFrame::staticMetaObject);
}
} // namespace

TEST_F(DialogTemplateTest, WelcomePageHasItsControlsWithTheSaveTestPartHidden)
{
    auto page = MakePage(IDD_INTRO);
    for (int id : {1000, 1001, 1002, 1003, 1041, 1109, 1107})
    {
        ASSERT_NE(FindDialogControl(page.get(), id), nullptr) << id;
        // isHidden tells whether the control itself was hidden, so it works on a page that is not
        // shown, where isVisible would be false for all.
        EXPECT_FALSE(FindDialogControl(page.get(), id)->isHidden()) << id;
    }
    for (int id : {1006, 1004, 1005})
    {
        // Hidden controls are still created, so they can be found by number and shown later.
        ASSERT_NE(FindDialogControl(page.get(), id), nullptr) << id;
        EXPECT_TRUE(FindDialogControl(page.get(), id)->isHidden()) << id;
    }
    EXPECT_TRUE(qobject_cast<QComboBox*>(FindDialogControl(page.get(), 1107)));
    EXPECT_TRUE(qobject_cast<QPushButton*>(FindDialogControl(page.get(), 1005)));
    EXPECT_EQ(Text(page.get(), 1000), String(1));
    EXPECT_EQ(Text(page.get(), 1001), String(2));
    EXPECT_EQ(Text(page.get(), 1004), String(5));
    EXPECT_EQ(Text(page.get(), 1006), String(6));
    EXPECT_EQ(Text(page.get(), 1005), "Save Test");
    EXPECT_EQ(Text(page.get(), 1109), "Network Card");

    const QFont title = FindDialogControl(page.get(), 1000)->font();
    EXPECT_EQ(title.pointSize(), 23);
    // The machine may have a substitute for Times New Roman, so a family with Serif or Times in
    // its name will do.
    EXPECT_TRUE(QFontInfo(title).family().contains("Serif") || QFontInfo(title).family().contains("Times"))
        << QFontInfo(title).family().toStdString();
    const QFont status = FindDialogControl(page.get(), 1041)->font();
    EXPECT_EQ(status.pointSize(), 13);
    EXPECT_TRUE(QFontInfo(status).bold()) << "\"Arial Bold\" is Arial in bold";
    EXPECT_EQ(FindDialogControl(page.get(), 1002)->font().pointSize(), 10);
}

TEST_F(DialogTemplateTest, ExteriorPagesKeepTheirControlsRightOfTheWatermark)
{
    for (unsigned id : {IDD_INTRO, IDD_FINISH})
    {
        auto page = MakePage(id);
        CDialogTemplateInfo info;
        ASSERT_TRUE(GetDialogTemplateInfo(id, info));
        EXPECT_TRUE(info.exterior);
        EXPECT_EQ(info.size.height(), 314); // the watermark's height
        // Positions count from the page's left edge and the watermark is 164 wide, so no control
        // may start further left, not even a hidden one.
        for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_GE(control->geometry().left(), 164) << control->objectName().toStdString();
    }
}

TEST_F(DialogTemplateTest, ConnectionPageShowsHeadingHintAndBothLinks)
{
    auto page = MakePage(IDD_MODE);
    CDialogTemplateInfo info;
    ASSERT_TRUE(GetDialogTemplateInfo(IDD_MODE, info));
    EXPECT_FALSE(info.exterior);
    // The header texts are given as string numbers, not as text.
    EXPECT_EQ(info.titleString, 7u);
    EXPECT_EQ(info.subtitleString, 8u);

    EXPECT_EQ(Text(page.get(), 1013), String(10));
    EXPECT_TRUE(FindDialogControl(page.get(), 1013)->font().bold());
    EXPECT_EQ(FindDialogControl(page.get(), 1013)->font().pointSize(), 13);
    EXPECT_EQ(Text(page.get(), 1012), String(9));
    EXPECT_EQ(FindDialogControl(page.get(), 1011)->font().pointSize(), 10);
    for (int id : {1011, 1012, 1013, 1045, 1046})
        EXPECT_FALSE(FindDialogControl(page.get(), id)->isHidden()) << id;

    // Each link status sits on the row of its label.
    QStringList labels;
    bool picture = false;
    for (auto* label : page->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    {
        // Controls without a number of their own carry -1. Several can share it, so they are
        // reached only by walking the children.
        if (label->property(kControlIdProperty).toInt() != -1)
            continue;
        labels << label->text();
        picture = picture || !label->pixmap().isNull();
        for (int id : {1045, 1046})
        {
            // 1045 belongs to "Ethernet 0" and 1046 to "Ethernet 1".
            if (label->text() == QStringLiteral("Ethernet %1").arg(id - 1045))
            {
                // The centres are compared and not the tops, since the two labels may differ in
                // height.
                EXPECT_EQ(label->geometry().center().y(),
                          FindDialogControl(page.get(), id)->geometry().center().y());
            }
        }
    }
    // Without these two checks the row comparison above would also pass when it found no such
    // label.
    EXPECT_TRUE(labels.contains("Ethernet 0"));
    EXPECT_TRUE(labels.contains("Ethernet 1"));
    EXPECT_TRUE(picture) << "the connection picture";
}

TEST_F(DialogTemplateTest, EveryPageHasItsNumberedControlsInsideThePageWithoutOverlaps)
{
    for (const PageControls& expected : kPages)
    {
        SCOPED_TRACE("template " + std::to_string(expected.templateId));
        auto page = MakePage(expected.templateId);
        CDialogTemplateInfo info;
        ASSERT_TRUE(GetDialogTemplateInfo(expected.templateId, info));
        // The template's size becomes the page's minimum, so a layout cannot make the page too
        // small for its controls.
        EXPECT_EQ(page->minimumSize(), info.size);
        const QRect area(QPoint(0, 0), info.size);

        std::set<int> seen;
        std::vector<QWidget*> shown;
        for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        {
            const int id = control->property(kControlIdProperty).toInt();
            // Many controls may carry -1, so only real numbers have to be unique.
            if (id != -1)
            {
                EXPECT_TRUE(seen.insert(id).second) << "control " << id << " twice";
            }
            // This holds for hidden controls too, as they may be shown later.
            EXPECT_TRUE(area.contains(control->geometry())) << "control " << id << " outside the page";
            // The overlap check leaves out hidden controls, which may share a place with others,
            // and backdrops, which have controls on top of them.
            if (!control->isHidden() && !IsBackdrop(control))
                shown.push_back(control);
        }
        // Only a missing number fails here; a numbered control that the table does not list is
        // accepted.
        for (int id : expected.ids)
            EXPECT_TRUE(seen.count(id)) << "control " << id << " missing";
        for (size_t i = 0; i < shown.size(); ++i)
        {
            // Starting after i compares each pair once. Rectangles that lie edge to edge share no
            // pixel and pass.
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->property(kControlIdProperty).toInt() << " overlaps "
                    << shown[j]->property(kControlIdProperty).toInt();
        }
    }
}

TEST_F(DialogTemplateTest, InteriorPagesNameTheirHeaderTexts)
{
    const struct
    {
        // Both header fields are string resource numbers, so this test loads no text.
        unsigned id, title, subtitle;
    } kHeaders[] = {{IDD_OFF_HOOK_TEST, 23, 24}, {IDD_VOICE_TRIGGER, 26, 27}, {IDD_DTMF_CHECK, 31, 32},
                    {IDD_MIC_LEVELS, 38, 39},    {IDD_EAR_LEVELS, 45, 46},    {IDD_LINE_LEVELS, 49, 50},
                    {IDD_CLOUD_SERVICE, 96, 97}};
    for (const auto& expected : kHeaders)
    {
        CDialogTemplateInfo info;
        ASSERT_TRUE(GetDialogTemplateInfo(expected.id, info));
        EXPECT_FALSE(info.exterior) << expected.id;
        EXPECT_EQ(info.titleString, expected.title) << expected.id;
        EXPECT_EQ(info.subtitleString, expected.subtitle) << expected.id;
    }
}

TEST_F(DialogTemplateTest, ControlsAreTheKindsThePagesDriveThem)
{
    auto voice = MakePage(IDD_VOICE_TRIGGER);
    // The cast gives null for a missing control as well as for one of another kind, so one check
    // covers both.
    EXPECT_TRUE(qobject_cast<CSpinButton*>(FindDialogControl(voice.get(), 1076)));
    auto* idle = qobject_cast<QLineEdit*>(FindDialogControl(voice.get(), 1064));
    ASSERT_TRUE(idle);
    EXPECT_TRUE(idle->isReadOnly());
    for (int id : {1070, 1071, 1074, 1068, 1026})
        EXPECT_TRUE(FindDialogControl(voice.get(), id)->isHidden()) << id;
    EXPECT_FALSE(FindDialogControl(voice.get(), 1069)->isHidden());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(FindDialogControl(voice.get(), 1066)));

    auto line = MakePage(IDD_LINE_LEVELS);
    auto* slider = qobject_cast<QSlider*>(FindDialogControl(line.get(), 1087));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->orientation(), Qt::Vertical);
    // Qt puts the minimum of a vertical slider at the bottom; the inverted appearance turns the
    // picture round and leaves the values alone.
    EXPECT_TRUE(slider->invertedAppearance()) << "position 0 is at the top";
    EXPECT_TRUE(FindDialogControl(line.get(), 1097)->isHidden());
    EXPECT_EQ(Text(line.get(), 1053), String(79));

    auto mic = MakePage(IDD_MIC_LEVELS);
    for (int id : {1090, 1091, 1092, 1053})
        EXPECT_TRUE(FindDialogControl(mic.get(), id)->isHidden()) << id;

    auto phones = MakePage(IDD_OFF_HOOK_TEST);
    auto* logging = qobject_cast<QPushButton*>(FindDialogControl(phones.get(), 1103));
    ASSERT_TRUE(logging);
    // A checkable button stays down after a click, so it can show a state that is switched on and
    // off.
    EXPECT_TRUE(logging->isCheckable());
    EXPECT_EQ(logging->text(), String(88));
    auto* enable = qobject_cast<QCheckBox*>(FindDialogControl(phones.get(), 1104));
    ASSERT_TRUE(enable);
    EXPECT_FALSE(enable->isChecked());
    EXPECT_TRUE(qobject_cast<QTreeWidget*>(FindDialogControl(phones.get(), 1101)));

    auto cloud = MakePage(IDD_CLOUD_SERVICE);
    EXPECT_TRUE(qobject_cast<CIpAddressEdit*>(FindDialogControl(cloud.get(), 1009)));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(FindDialogControl(cloud.get(), 1008)));
    auto* password = qobject_cast<QLineEdit*>(FindDialogControl(cloud.get(), 1001));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    auto* port = qobject_cast<QLineEdit*>(FindDialogControl(cloud.get(), 1010));
    ASSERT_TRUE(port);
    // Stops the test here, since the validator is used through this pointer below.
    ASSERT_TRUE(port->validator());
    // validate takes the text and the position by reference and may change them, so both have to
    // be variables.
    QString typed = "80a";
    int position = 0;
    // Invalid makes the line edit refuse the key; Intermediate would let the letter stand while
    // typing.
    EXPECT_EQ(port->validator()->validate(typed, position), QValidator::Invalid);
    // A label's mnemonic leads to the box after it, and shows no ampersand.
    auto* address = qobject_cast<QLabel*>(FindDialogControl(cloud.get(), 1019));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->buddy(), FindDialogControl(cloud.get(), 1009));
    // text() gives the stored string, with the ampersand that marks the mnemonic letter.
    EXPECT_EQ(Text(cloud.get(), 1012), "&Enable Cloud Backup");
}

TEST_F(DialogTemplateTest, UnknownTemplateCreatesNothing)
{
    QWidget page;
    // 130 is the number of a bitmap, so a number used by another kind of resource must not pass
    // for a template.
    EXPECT_FALSE(CreateDialogControls(130, &page));
    // The refused call must leave the page as it was, with no controls half built.
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());
    CDialogTemplateInfo info;
    EXPECT_FALSE(GetDialogTemplateInfo(130, info));
}

TEST_F(DialogTemplateTest, BrokenTemplateTextIsRefusedWithAReason)
{
    // In turn: an unknown kind of control, a dialog without a height, elements that are never
    // closed, and a root element that is not a dialog.
    const char* broken[] = {
        "<dialog id='1' width='10' height='10'><control id='5' kind='knob'/></dialog>",
        "<dialog id='1' width='10'></dialog>",
        "<dialog id='1' width='10' height='10'><control id='5' kind='static'>",
        "<nothing/>",
    };
    for (const char* xml : broken)
    {
        // Parser and error text are new in each round, so a reason left by one text cannot pass
        // for the next one's.
        CDialogTemplate parsed;
        std::string error;
        EXPECT_FALSE(parsed.Parse(xml, error)) << xml;
        EXPECT_FALSE(error.empty()) << xml;
    }
}

TEST_F(DialogTemplateTest, ReplacedControlTakesThePlaceOfThePlaceholder)
{
    auto page = MakePage(IDD_MODE);
    QWidget* old = FindDialogControl(page.get(), 1045);
    ASSERT_TRUE(old);
    // Place and font are copied first, because the swap deletes the old control.
    const QRect place = old->geometry();
    const QFont font = old->font();
    // A QPointer turns null when its widget is deleted. That shows the swap destroys the
    // placeholder at once, where hiding it or deleting it later would leave the pointer set.
    QPointer<QWidget> watch(old);

    // Created without a parent; after the swap it belongs to the page, which deletes it.
    auto* meter = new QWidget;
    EXPECT_EQ(ReplaceDialogControl(page.get(), 1045, meter), meter);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(FindDialogControl(page.get(), 1045), meter);
    EXPECT_EQ(meter->parentWidget(), page.get());
    EXPECT_EQ(meter->geometry(), place);
    EXPECT_FALSE(meter->isHidden());
    // The template's font goes with the place, not the page's.
    EXPECT_TRUE(meter->testAttribute(Qt::WA_SetFont));
    // The attribute shows only that some font was set on the widget; this shows that it is the
    // placeholder's.
    EXPECT_EQ(font, meter->font());

    auto* stray = new QWidget;
    // The page has no control 4711, so nothing is replaced. The widget gets no owner and the
    // caller still has to delete it.
    EXPECT_EQ(ReplaceDialogControl(page.get(), 4711, stray), nullptr);
    delete stray;
}

TEST_F(DialogTemplateTest, HiddenPlaceholderStaysHiddenWhenReplaced)
{
    auto page = MakePage(IDD_INTRO);
    auto* button = new QPushButton;
    ReplaceDialogControl(page.get(), 1005, button);
    // Showing a page also shows its children, except those hidden explicitly. The new button
    // therefore stays hidden only if the swap hid it as the placeholder was; a new widget would
    // otherwise appear with the page.
    page->show();
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(FindDialogControl(page.get(), 1000)->isHidden());
}
