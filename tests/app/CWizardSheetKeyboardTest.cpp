// The wizard by keyboard alone and through the accessibility interface: the
// focus starts on each page's first input (else on the default button), Tab
// follows the layout, mnemonics and Enter press buttons, Escape cancels, and
// every control that can be operated has a name and a fitting role for
// screen readers.

#include "PageTestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <map>
#include <vector>

#include "controls/CCallDetailsCtrl.h"
#include "controls/CDynamicLED.h"
#include "controls/CPeakMeter.h"
#include "pages/CAudioLevelsPage.h"
#include "pages/COffHookTestDlg.h"
#include "pages/CVoiceTriggerLevelsDlg.h"
#include "resources/CIpAddressEdit.h"

namespace
{

using namespace ShellTest;

class ShellKeyboardTest : public PageTest
{
protected:
    // The widgets Tab reaches from `start`, in order, until it comes back.
    static std::vector<QWidget*> TabChain(QWidget* start)
    {
        std::vector<QWidget*> chain;
        for (QWidget* widget = start->nextInFocusChain(); widget != start;
             widget = widget->nextInFocusChain())
            if (widget->isVisibleTo(start->window()) && widget->isEnabled() &&
                (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
                chain.push_back(widget);
        return chain;
    }

    QPushButton* Button(const QString& text)
    {
        for (QPushButton* button : Sheet().findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // A control of the active page by its number, or a wizard button by its text.
    QWidget* Control(const std::string& what)
    {
        if (what.empty() || !std::isdigit(static_cast<unsigned char>(what[0])))
            return Button(QString::fromStdString(what));
        return Sheet().GetActivePage()->GetDlgItem(std::stoi(what));
    }

    static std::string Describe(const QWidget* widget)
    {
        if (!widget)
            return "nothing";
        return widget->metaObject()->className() + std::string(" ") + widget->objectName().toStdString() +
               " " + widget->property("text").toString().toStdString();
    }

    static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
    }
};

TEST_F(ShellKeyboardTest, TabGoesThroughThePageThenTheButtons)
{
    UseConf({{"EtherMode", "true"}, {"EtherCard", "0"}});
    Run(
        [&]
        {
            Status(0);
            QWidget* combo = Sheet().GetIntroPage().GetDlgItem(1107);
            ASSERT_TRUE(combo);
            std::vector<std::string> chain;
            for (QWidget* widget : TabChain(combo))
                chain.push_back(widget == combo ? "combo"
                                                : widget->metaObject()->className() + std::string(" ") +
                                                      widget->property("text").toString().toStdString());
            // Back is disabled, Finish hidden; after Help the chain comes back to the list.
            const std::vector<std::string> expected = {"QPushButton &Next >", "QPushButton &Cancel",
                                                       "QPushButton &Help"};
            EXPECT_EQ(chain, expected);
        });
}

TEST_F(ShellKeyboardTest, EnterPressesTheFocusedButtonAndMnemonicsWork)
{
    Run(
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(1));
            // Enter with Back focused goes back, not on.
            QPushButton* back = Button("< &Back");
            ASSERT_TRUE(back && back->isEnabled());
            back->setFocus();
            Key(back, Qt::Key_Return);
            EXPECT_EQ(0, Sheet().GetActiveIndex());
            // Enter on the page itself is Next.
            Sheet().GetIntroPage().setFocus();
            Key(&Sheet().GetIntroPage(), Qt::Key_Return);
            EXPECT_EQ(1, Sheet().GetActiveIndex());
            // Alt with the underlined letter of Back.
            Sheet().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Sheet()));
            QTest::keyClick(Sheet().windowHandle(), Qt::Key_B, Qt::AltModifier);
            // A mnemonic clicks the button the way a mouse does, a moment later.
            EXPECT_TRUE(QTest::qWaitFor([&] { return Sheet().GetActiveIndex() == 0; }, 10000));
        });
}

TEST_F(ShellKeyboardTest, EscapeCancels)
{
    const int result = RunModal(
        Sheet(),
        [&]
        {
            Status(0);
            Key(&Sheet(), Qt::Key_Escape);
        },
        20000);
    EXPECT_EQ(IDCANCEL, result);
}

TEST_F(ShellKeyboardTest, EveryControlHasAnAccessibleName)
{
    UseConf({{"EtherMode", "true"}, {"EtherCard", "0"}});
    Run(
        [&]
        {
            Status(0);
            for (int index : {0, 1})
            {
                ASSERT_TRUE(Sheet().SetActivePage(index));
                for (QWidget* widget : Sheet().findChildren<QWidget*>())
                {
                    if (!widget->isVisibleTo(&Sheet()) || widget->focusPolicy() == Qt::NoFocus ||
                        widget->parentWidget() == nullptr || widget->inherits("QComboBoxPrivateContainer"))
                        continue;
                    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
                    ASSERT_TRUE(accessible) << widget->metaObject()->className();
                    // Named itself, or labelled by a label (how combo boxes are named on Linux).
                    EXPECT_TRUE(!accessible->text(QAccessible::Name).isEmpty() ||
                                !accessible->relations(QAccessible::Label).isEmpty())
                        << "page " << index << ": " << widget->metaObject()->className() << " "
                        << widget->objectName().toStdString();
                }
            }
            QAccessibleInterface* combo =
                QAccessible::queryAccessibleInterface(Sheet().GetIntroPage().GetDlgItem(1107));
            ASSERT_TRUE(combo);
            const auto labels = combo->relations(QAccessible::Label);
            ASSERT_EQ(1, labels.size());
            EXPECT_EQ("Network Card", labels[0].first->text(QAccessible::Name).toStdString());
            QAccessibleInterface* next = QAccessible::queryAccessibleInterface(Button("&Next >"));
            EXPECT_EQ("Next >", next->text(QAccessible::Name).toStdString());
        });
}

} // namespace

namespace
{

// Where the focus is when each page shows, in network mode: the first
// control that takes input, else the default button.
TEST_F(ShellKeyboardTest, FocusStartsOnTheFirstInputOfEachPage)
{
    UseConf({{"EtherMode", "true"}, {"EtherCard", "0"}});
    const std::map<int, std::string> expected = {
        {0, "1107"}, {1, "&Next >"}, {2, "1101"}, {3, "1012"},    {4, "1087"},
        {5, "1095"}, {6, "1096"},    {7, "1067"}, {8, "&Next >"}, {9, "&Finish"},
    };
    Run(
        [&]
        {
            Status(0);
            for (const auto& [index, control] : expected)
            {
                SCOPED_TRACE(index);
                ASSERT_TRUE(Sheet().SetActivePage(index));
                QWidget* target = Control(control);
                ASSERT_TRUE(target) << control;
                EXPECT_EQ(target, Sheet().focusWidget())
                    << "expected " << control << ", focus on " << Describe(Sheet().focusWidget());
            }
        });
}

TEST_F(ShellKeyboardTest, NextOrFinishIsTheDefaultButton)
{
    Run(
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(1));
            EXPECT_TRUE(Button("&Next >")->isDefault());
            EXPECT_FALSE(Button("&Finish")->isDefault());
            // The cloud page offers Finish on the first pass.
            ASSERT_TRUE(Sheet().SetActivePage(3));
            ASSERT_TRUE(Button("&Finish")->isVisible());
            EXPECT_TRUE(Button("&Finish")->isDefault());
            EXPECT_FALSE(Button("&Next >")->isDefault());
            for (const char* text : {"< &Back", "&Cancel", "&Help"})
                EXPECT_FALSE(Button(text)->isDefault()) << text;
        });
}

// Before the device is there, Next is off: Enter must not press Cancel.
TEST_F(ShellKeyboardTest, EnterOnTheWelcomePageBeforeTheDeviceCancelsNothing)
{
    Run(
        [&]
        {
            ASSERT_EQ(0, Sheet().GetActiveIndex());
            ASSERT_FALSE(Button("&Next >")->isEnabled());
            QWidget* focus = Sheet().focusWidget();
            EXPECT_NE(Button("&Cancel"), focus) << Describe(focus);
            Key(focus ? focus : &Sheet(), Qt::Key_Return);
            EXPECT_NE(0, Sheet().GetSafeHwnd());
            EXPECT_EQ(0, Sheet().GetActiveIndex());
            // The device arrives: the focus goes to Next, and Enter goes on.
            Status(0);
            EXPECT_EQ(Button("&Next >"), Sheet().focusWidget()) << Describe(Sheet().focusWidget());
            Key(Sheet().focusWidget(), Qt::Key_Return);
            EXPECT_EQ(1, Sheet().GetActiveIndex());
        });
}

// Enter on a check box is the default button's, as in any dialog.
TEST_F(ShellKeyboardTest, EnterOnACheckBoxGoesOn)
{
    Run(
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(5));
            QWidget* boost = Sheet().focusWidget();
            ASSERT_EQ(Control("1095"), boost);
            Key(boost, Qt::Key_Return);
            EXPECT_EQ(6, Sheet().GetActiveIndex());
        });
}

// The phone list is the first stop on its page, as it is the first control.
TEST_F(ShellKeyboardTest, TabOnThePhonePageFollowsTheLayout)
{
    Run(
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(2));
            QWidget* list = Control("1101");
            ASSERT_TRUE(list);
            std::vector<QWidget*> chain = TabChain(list);
            const std::vector<QWidget*> expected = {
                Control("1104"),    Control("1105"),    Control("1106"),    Control("1103"),
                Control("< &Back"), Control("&Next >"), Control("&Cancel"), Control("&Help")};
            std::vector<std::string> got, want;
            for (QWidget* widget : chain)
                got.push_back(Describe(widget));
            for (QWidget* widget : expected)
                if (widget->isEnabled() && widget->isVisible())
                    want.push_back(Describe(widget));
            EXPECT_EQ(8u, want.size() + (Control("< &Back")->isEnabled() ? 0 : 1));
            EXPECT_EQ(want, got);
        });
}

// Alt with a template's underlined letter operates that control; the
// buttons have theirs.
TEST_F(ShellKeyboardTest, MnemonicsOfThePagesAndTheButtons)
{
    const int result = RunModal(
        Sheet(),
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(3));
            Sheet().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Sheet()));
            auto* enable = qobject_cast<QCheckBox*>(Control("1012"));
            ASSERT_TRUE(enable);
            const bool before = enable->isChecked();
            QTest::keyClick(Sheet().windowHandle(), Qt::Key_E, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return enable->isChecked() != before; }, 10000));
            // Use proxy, use these settings, then a label's letter moves to the
            // control it names: the first part of the proxy address.
            auto* proxy = qobject_cast<QCheckBox*>(Control("1006"));
            auto* own = qobject_cast<QRadioButton*>(Control("1008"));
            ASSERT_TRUE(proxy && own);
            QTest::keyClick(Sheet().windowHandle(), Qt::Key_X, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return proxy->isChecked(); }, 10000));
            QTest::keyClick(Sheet().windowHandle(), Qt::Key_T, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return own->isChecked(); }, 10000));
            auto* address = dynamic_cast<CIpAddressEdit*>(Control("1009"));
            ASSERT_TRUE(address && address->isEnabled());
            QTest::keyClick(Sheet().windowHandle(), Qt::Key_A, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return Sheet().focusWidget() == address->Field(0); }, 10000))
                << Describe(Sheet().focusWidget());
            QTest::keyClick(Sheet().windowHandle(), Qt::Key_C, Qt::AltModifier);
        },
        20000);
    EXPECT_EQ(IDCANCEL, result);
}

// Every control a person can operate, on all ten pages, has a name and a
// role that says what it does.
TEST_F(ShellKeyboardTest, EveryOperableControlOfEveryPageHasANameAndARole)
{
    UseConf({{"EtherMode", "true"}, {"EtherCard", "0"}});
    TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "true"}}));
    // The names that matter most, by page and control.
    const std::map<std::pair<int, int>, std::string> names = {
        {{0, 1107}, "Network Card"}, {{2, 1106}, "Log"},      {{2, 1103}, "Start Logging"},
        {{4, 1087}, "Line Gain"},    {{5, 1019}, "Mic Gain"}, {{6, 1018}, "Ear Gain"},
        {{3, 1010}, "Port"},         {{3, 1000}, "Username"}, {{8, 1034}, "Dialled Digits"},
    };
    Run(
        [&]
        {
            Status(0);
            for (int index = 0; index < Sheet().GetPageCount(); ++index)
            {
                SCOPED_TRACE(index);
                ASSERT_TRUE(Sheet().SetActivePage(index));
                int checked = 0;
                for (QWidget* widget : Sheet().findChildren<QWidget*>())
                {
                    if (!widget->isVisibleTo(&Sheet()) ||
                        (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus ||
                        widget->inherits("QComboBoxPrivateContainer") || widget->focusProxy() ||
                        (widget->parentWidget() && widget->parentWidget()->inherits("QComboBox")))
                        continue;
                    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
                    ASSERT_TRUE(accessible) << Describe(widget);
                    ++checked;
                    // Combo boxes on Linux are named by their label (their own
                    // name is the current value).
                    QString name = accessible->text(QAccessible::Name);
                    if (qobject_cast<QComboBox*>(widget))
                    {
                        const auto labels = accessible->relations(QAccessible::Label);
                        ASSERT_EQ(1, labels.size()) << Describe(widget);
                        name = labels[0].first->text(QAccessible::Name);
                    }
                    EXPECT_FALSE(name.isEmpty()) << Describe(widget);
                    const int id = CWnd::GetDlgCtrlID(widget);
                    if (auto named = names.find({index, id}); named != names.end())
                    {
                        EXPECT_EQ(named->second, name.toStdString()) << Describe(widget);
                    }
                    QAccessible::Role role = QAccessible::NoRole;
                    if (auto* button = qobject_cast<QPushButton*>(widget))
                    {
                        role = QAccessible::Button;
                        EXPECT_EQ(button->isCheckable(), accessible->state().checkable) << Describe(widget);
                    }
                    else if (qobject_cast<QCheckBox*>(widget))
                        role = QAccessible::CheckBox;
                    else if (qobject_cast<QRadioButton*>(widget))
                        role = QAccessible::RadioButton;
                    else if (qobject_cast<QComboBox*>(widget))
                        role = QAccessible::ComboBox;
                    else if (qobject_cast<QLineEdit*>(widget))
                        role = QAccessible::EditableText;
                    else if (qobject_cast<QSlider*>(widget))
                        role = QAccessible::Slider;
                    else if (qobject_cast<QAbstractItemView*>(widget))
                        role = QAccessible::Table;
                    EXPECT_NE(QAccessible::NoRole, role) << "unexpected kind: " << Describe(widget);
                    EXPECT_EQ(role, accessible->role()) << Describe(widget);
                }
                EXPECT_GT(checked, 0);
            }
        });
}

TEST_F(ShellKeyboardTest, TheProxyAddressPartsAndTheRecordCellsAreNamed)
{
    TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "true"}}));
    Run(
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(3));
            auto* address = dynamic_cast<CIpAddressEdit*>(Control("1009"));
            ASSERT_TRUE(address);
            for (int part = 0; part < CIpAddressEdit::kFieldCount; ++part)
            {
                QAccessibleInterface* field = QAccessible::queryAccessibleInterface(address->Field(part));
                ASSERT_TRUE(field);
                EXPECT_EQ("Proxy address, part " + std::to_string(part + 1) + " of 4",
                          field->text(QAccessible::Name).toStdString());
                EXPECT_EQ(QAccessible::EditableText, field->role());
            }

            ASSERT_TRUE(Sheet().SetActivePage(2));
            Status(0);
            m_app.SendCallInfo7(2, "10.0.0.5:5060");
            m_app.SendCallInfo8(2, "sip:alice@pbx.example");
            m_app.SendCallInfo7(3, "10.0.0.6:5060");
            auto& phones = *static_cast<COffHookTestDlg*>(Sheet().GetPage(2));
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(phones.List());
            ASSERT_TRUE(list && list->tableInterface());
            EXPECT_TRUE(WaitFor([&] { return list->tableInterface()->rowCount() == 2; }))
                << list->tableInterface()->rowCount();
            std::vector<std::string> marks;
            for (int row = 0; row < list->tableInterface()->rowCount(); ++row)
            {
                QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
                ASSERT_TRUE(cell);
                marks.push_back(cell->text(QAccessible::Name).toStdString());
            }
            // The first phone alone with its URI is the one to record; the
            // other one is then left out.
            std::sort(marks.begin(), marks.end());
            EXPECT_EQ((std::vector<std::string>{"Ignore", "Record"}), marks);
        });
}

// Values that change while a page shows are there when the reader asks:
// the level as a value from 0 to 100, the lamp's state, the dialled digits.
TEST_F(ShellKeyboardTest, LiveValuesAreReadableOnRequest)
{
    Run(
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(5));
            auto* levels = dynamic_cast<CAudioLevelsPage*>(Sheet().GetActivePage());
            ASSERT_TRUE(levels);
            QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(&levels->Meter());
            ASSERT_TRUE(meter && meter->valueInterface());
            EXPECT_EQ(QAccessible::ProgressBar, meter->role());
            EXPECT_FALSE(meter->text(QAccessible::Name).isEmpty());
            EXPECT_EQ(100, meter->valueInterface()->maximumValue().toInt());
            // The page's worker sets its own meter; a meter of the test's own
            // shows a level set by hand.
            CPeakMeter own;
            own.SetLevel(16384);
            QAccessibleInterface* ownMeter = QAccessible::queryAccessibleInterface(&own);
            ASSERT_TRUE(ownMeter && ownMeter->valueInterface());
            EXPECT_EQ(50, ownMeter->valueInterface()->currentValue().toInt());
            EXPECT_EQ("50 %", ownMeter->text(QAccessible::Value).toStdString());

            ASSERT_TRUE(Sheet().SetActivePage(7));
            auto* voice = dynamic_cast<CVoiceTriggerLevelsDlg*>(Sheet().GetActivePage());
            ASSERT_TRUE(voice);
            QAccessibleInterface* led = QAccessible::queryAccessibleInterface(&voice->Led());
            ASSERT_TRUE(led);
            EXPECT_EQ(QAccessible::Indicator, led->role());
            EXPECT_EQ(voice->Led().IsBlinking() ? "Blinking" : "Off",
                      led->text(QAccessible::Value).toStdString());

            ASSERT_TRUE(Sheet().SetActivePage(8));
            m_app.SendCallerId(1, "01632960123");
            QAccessibleInterface* digits = QAccessible::queryAccessibleInterface(Control("1034"));
            ASSERT_TRUE(digits);
            EXPECT_EQ("Dialled Digits", digits->text(QAccessible::Name).toStdString());
            EXPECT_EQ("01632960123", digits->text(QAccessible::Value).toStdString());
        });
}

} // namespace
