/*
 * Tests the spin button, the address field and the font lookup, partly through simulated clicks
 * and key presses. For the address field the dotted text and the 32-bit number are checked against
 * each other, and each key goes to the box that has the focus, so the moves from box to box are
 * tested too.
 */
#include "ResourcesTestSupport.h"
#include "resources/CIpAddressEdit.h"
#include "resources/CSpinButton.h"
#include "resources/Fonts.h"
#include <QLineEdit>
#include <QTest>

#include <QFontInfo>
#include <QSignalSpy>
#include <QToolButton>
#include <QValidator>
#include <gtest/gtest.h>

// Types each character into the field that has the edit's focus at that moment.
void TypeInto(CIpAddressEdit& edit, const char* keys)
{
    for (const char* key = keys; *key; ++key)
    {
        // Asked again for each key, because a dot or a full box moves the focus in the middle of
        // the string.
        QWidget* target = edit.focusWidget() ? edit.focusWidget() : edit.Field(0);
        QTest::keyClick(target, *key);
    }
}

class ControlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
};

TEST_F(ControlsTest, SpinArrowsAskForNegativeStepUpAndPositiveDown)
{
    CSpinButton spin;
    spin.resize(16, 24);
    QSignalSpy steps(&spin, &CSpinButton::Step);
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    // The arrow type tells the buttons apart; one without an up arrow is taken as the down button.
    for (auto* button : spin.findChildren<QToolButton*>())
        (button->arrowType() == Qt::UpArrow ? up : down) = button;
    ASSERT_TRUE(up && down);
    spin.show();
    up->click();
    down->click();
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps.at(0).at(0).toInt(), -1);
    EXPECT_EQ(steps.at(1).at(0).toInt(), 1);
    EXPECT_LT(up->geometry().top(), down->geometry().top());
}

TEST_F(ControlsTest, IpAddressReadsAndWritesTheDottedForm)
{
    CIpAddressEdit edit;
    // The first box is the highest byte: 0x0A, 0, 0 and 5 give 10.0.0.5.
    edit.SetAddress(0x0A000005);
    EXPECT_EQ(edit.text(), "10.0.0.5");
    EXPECT_EQ(edit.Address(), 0x0A000005u);

    const struct
    {
        const char* text;
        std::uint32_t address;
    } kTyped[] = {
        {"192.168.1.20", 0xC0A80114}, {"192.168.1", 0xC0A80100}, {"255.255.255.255", 0xFFFFFFFF}, {"", 0}};
    // A missing last box counts as 0, so 192.168.1 gives 0xC0A80100. The empty text has to stay
    // last, because the blank check after the loop looks at what it left.
    for (const auto& typed : kTyped)
    {
        edit.setText(typed.text);
        EXPECT_EQ(edit.Address(), typed.address) << typed.text;
    }
    EXPECT_TRUE(edit.IsBlank());

    // Typed by key: a value above 255 is refused, a dot moves on to the next field.
    edit.ClearAddress();
    edit.show();
    edit.Field(0)->setFocus();
    // After 25, both 6 and 9 are refused, as 256 and 259 are too large; after 30, the next 0 would
    // make 300.
    TypeInto(edit, "2569.1.300.4");
    EXPECT_EQ(edit.text(), "25.1.30.4");
    EXPECT_EQ(edit.Address(), 0x19011E04u);

    edit.ClearAddress();
    edit.Field(0)->setFocus();
    // 168 fills the second box and moves on, so the dot after it meets an empty third box and is
    // ignored.
    TypeInto(edit, "192168.1.20");
    EXPECT_EQ(edit.text(), "192.168.1.20"); // three digits move on by themselves

    edit.ClearAddress();
    edit.Field(0)->setFocus();
    TypeInto(edit, ".10..a-");
    EXPECT_EQ(edit.text(), "10...") << "a dot in an empty field and letters are refused";

    // Text set as a whole is not stopped key by key; the 256 counts as 0 and the other boxes keep
    // their values.
    edit.setText("256.1.2.3");
    EXPECT_EQ(edit.Address(), 0x00010203u);
}

TEST_F(ControlsTest, FontsByTheFaceNamesThePagesUse)
{
    const QFont title = MakeFont("Times New Roman", 23);
    EXPECT_EQ(title.pointSize(), 23);
    EXPECT_FALSE(QFontInfo(title).bold());
    const QFont text = MakeFont("Arial", 10);
    EXPECT_EQ(text.pointSize(), 10);
    EXPECT_FALSE(QFontInfo(text).bold());
    const QFont heading = MakeFont("Arial Bold", 13);
    EXPECT_EQ(heading.pointSize(), 13);
    EXPECT_TRUE(QFontInfo(heading).bold());
    // QFontInfo reports the font really found, so this shows that "Arial Bold" leads to the same
    // family as "Arial".
    EXPECT_EQ(QFontInfo(heading).family(), QFontInfo(text).family());
    EXPECT_NE(QFontInfo(title).family(), QFontInfo(text).family());
}
