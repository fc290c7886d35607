// The wizard by keyboard alone and through the accessibility interface, on
// the welcome and connection pages: Tab follows the layout, mnemonics and
// Enter press buttons, Escape cancels, and every control that can take the
// focus has a name for screen readers from its caption or its label.

#include "PageTestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <vector>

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
            const std::vector<std::string> expected = {"QPushButton &Next >", "QPushButton Cancel",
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
