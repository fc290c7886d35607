// Data exchange between a window's members and its controls, and
// notifications from controls to the window that holds them.

#include "platform/CDataExchange.h"
#include "platform/CMessageBoxRecorder.h"
#include "platform/CWnd.h"
#include "resources/CIpAddressEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace
{

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The application is made on the first call and never deleted.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "data-exchange-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The controlId property ties a control to the id used in the exchange. The parent owns the
// control, so Form deletes none itself.
template <class T> T* Add(QWidget* parent, int id)
{
    auto* control = new T(parent);
    control->setProperty("controlId", id);
    return control;
}

// Holds the members to exchange beside the controls they belong to. A radio value of -1 means that
// no button of the group is chosen.
class Form : public CWnd
{
public:
    Form()
    {
        check = Add<QCheckBox>(this, 10);
        first = Add<QRadioButton>(this, 20);
        second = Add<QRadioButton>(this, 21);
        name = Add<QLineEdit>(this, 30);
        port = Add<QLineEdit>(this, 31);
        count = Add<QLineEdit>(this, 32);
        slider = Add<QSlider>(this, 40);
        slider->setRange(0, 100);
        address = Add<CIpAddressEdit>(this, 50);
        CreateHandle();
    }

    int checked = 0;
    int radio = -1;
    std::string text;
    std::uint16_t portValue = 0;
    int countValue = 0;
    int position = 0;
    std::uint32_t ip = 0;
    std::vector<NMHDR> notes;

    QCheckBox* check;
    QRadioButton* first;
    QRadioButton* second;
    QLineEdit* name;
    QLineEdit* port;
    QLineEdit* count;
    QSlider* slider;
    CIpAddressEdit* address;

protected:
    // Serves both directions, with dx deciding whether members go to the controls or come back.
    // The order matters, because a field that fails ends the exchange: after a failure at 31, the
    // fields 32, 40 and 50 are not read.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Check(dx, 10, checked);
        DDX_Radio(dx, 20, radio);
        DDX_Text(dx, 30, text);
        DDX_Text(dx, 31, portValue);
        DDX_Text(dx, 32, countValue);
        DDX_Slider(dx, 40, position);
        DDX_IPAddress(dx, 50, ip);
    }
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        EXPECT_EQ(wParam, header->idFrom);
        // The header is copied, since the pointer leads to the sender's structure, which need not
        // outlive the call. The result 7 is what SendNotify must hand back.
        notes.push_back(*header);
        *result = 7;
        return true;
    }
};

class DataExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override { App(); }
};

TEST_F(DataExchangeTest, MembersReachControlsAndComeBack)
{
    Form form;
    form.checked = 1;
    form.radio = 1;
    form.text = "site 7";
    form.portValue = 8080;
    form.countValue = -12;
    form.position = 33;
    // The first part of the address sits in the highest byte: 0A 00 01 05 is 10.0.1.5.
    form.ip = 0x0A000105;
    ASSERT_TRUE(form.UpdateData(false));
    EXPECT_TRUE(form.check->isChecked());
    EXPECT_FALSE(form.first->isChecked());
    EXPECT_TRUE(form.second->isChecked());
    EXPECT_EQ(form.name->text().toStdString(), "site 7");
    EXPECT_EQ(form.port->text().toStdString(), "8080");
    EXPECT_EQ(form.count->text().toStdString(), "-12");
    EXPECT_EQ(form.slider->value(), 33);
    EXPECT_EQ(form.address->text().toStdString(), "10.0.1.5");

    form.check->setChecked(false);
    form.first->setChecked(true);
    form.name->setText("other");
    // Spaces around a number and a leading plus are accepted, and 65535 is the largest value the
    // 16-bit member can hold.
    form.port->setText(" 65535 ");
    form.count->setText("+4");
    form.slider->setValue(90);
    form.address->SetAddress(0xC0A80001);
    ASSERT_TRUE(form.UpdateData(true));
    EXPECT_EQ(form.checked, 0);
    EXPECT_EQ(form.radio, 0);
    EXPECT_EQ(form.text, "other");
    EXPECT_EQ(form.portValue, 65535);
    EXPECT_EQ(form.countValue, 4);
    EXPECT_EQ(form.position, 90);
    EXPECT_EQ(form.ip, 0xC0A80001u);
}

TEST_F(DataExchangeTest, RadioGroupWithNoneChecked)
{
    Form form;
    form.radio = 1;
    form.UpdateData(false);
    // The second button was checked above so that there is something to clear. A checked
    // QRadioButton in an exclusive group ignores a plain setChecked(false), so clearing the group
    // takes more than that.
    form.radio = -1;
    form.UpdateData(false);
    EXPECT_FALSE(form.first->isChecked());
    EXPECT_FALSE(form.second->isChecked());
    form.UpdateData(true);
    EXPECT_EQ(form.radio, -1);
}

// A numeric field that holds no number for its member stops the exchange
// at that field, with the message and the focus there.
TEST_F(DataExchangeTest, NumericFieldRefusesWhatIsNoNumberForTheMember)
{
    // Nothing, blanks only, one above the 16-bit range, one below zero, a letter after digits, and
    // hexadecimal notation.
    const char* refused[] = {"", "  ", "65536", "-1", "12a", "0x10"};
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        CMessageBoxRecorder boxes;
        Form form;
        form.show();
        // focusWidget() answers for the active window, so the form must be active for the last
        // check to mean anything.
        QApplication::setActiveWindow(&form);
        form.port->setText(text);
        form.count->setText("5");
        form.slider->setValue(70);
        form.portValue = 99;
        EXPECT_FALSE(form.UpdateData(true));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Please enter an integer.");
        EXPECT_EQ(boxes.Shown()[0].type & MB_ICONEXCLAMATION, MB_ICONEXCLAMATION);
        // The member keeps its old value and gets no partial result, such as 12 from "12a".
        EXPECT_EQ(form.portValue, 99);
        EXPECT_EQ(form.countValue, 0) << "fields after the failure stay unread";
        EXPECT_EQ(form.position, 0);
        EXPECT_EQ(QApplication::focusWidget(), form.port);
    }
}

TEST_F(DataExchangeTest, NotificationReachesTheHoldingWindow)
{
    Form form;
    NMHDR header;
    header.code = 42;
    // The test sets only the code. SendNotify fills in idFrom from the slider's control id, 40.
    EXPECT_EQ(CWnd::SendNotify(form.slider, header), 7);
    ASSERT_EQ(form.notes.size(), 1u);
    EXPECT_EQ(form.notes[0].idFrom, 40u);
    EXPECT_EQ(form.notes[0].code, 42u);
}

} // namespace
