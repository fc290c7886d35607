/*
 * Moves values between a window's controls and the variables bound to them, in the direction the
 * shared CDataExchange object gives. Each DDX_ function checks Active(), has PrepareCtrl find and
 * record the control, then copies one way. The order of calls matters: the control recorded last
 * is the one Fail() focuses, and once a run has failed the later calls leave their variables
 * alone. Values saved before the failure stay saved. Numeric text goes through ParseNumber, whose
 * range comes from the type of the bound variable.
 */
#include "platform/CDataExchange.h"

#include "platform/CWnd.h"
#include "platform/MessageBox.h"
#include "resources/CIpAddressEdit.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <limits>

namespace
{

constexpr char kIntegerMessage[] = "Please enter an integer.";

// The decimal number in a numeric field: optional white space around, an
// optional minus sign where the member allows it, digits only.
bool ParseNumber(const std::string& text, long long lowest, long long highest, long long& value)
{
    // Only spaces and tabs are trimmed; an empty or blank field has no first character and is
    // refused here.
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    std::string digits = text.substr(begin, end - begin + 1);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
    {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    // A sign alone leaves no digits. Eighteen digits reach at most 999,999,999,999,999,999, which
    // fits a long long, so the loop below cannot overflow; leading zeros count towards the limit.
    if (digits.empty() || digits.size() > 18)
        return false;
    long long number = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (negative)
        number = -number;
    // For a std::uint16_t, 65535 passes while 65536 and -1 are refused; value is written only on
    // success.
    if (number < lowest || number > highest)
        return false;
    value = number;
    return true;
}

template <class T> void ExchangeNumber(CDataExchange* dx, int id, T& value)
{
    if (!dx->Active() || !dx->PrepareCtrl(id))
        return;
    CWnd* window = dx->Window();
    if (!dx->IsSaving())
    {
        window->SetDlgItemText(id, std::to_string(value));
        return;
    }
    long long parsed = 0;
    if (!ParseNumber(window->GetDlgItemText(id), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                     parsed))
    {
        dx->FailWithMessage(kIntegerMessage);
        return;
    }
    value = static_cast<T>(parsed);
}

} // namespace

QWidget* CDataExchange::PrepareCtrl(int id)
{
    QWidget* control = m_window ? m_window->GetDlgItem(id) : nullptr;
    if (!control)
    {
        // The run fails without a message here, and the control recorded earlier stays recorded.
        m_failed = true;
        return nullptr;
    }
    m_lastControl = control;
    return control;
}

void CDataExchange::Fail()
{
    m_failed = true;
    if (m_lastControl)
    {
        // Selecting the text lets the user type over the refused entry at once.
        m_lastControl->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(m_lastControl))
            edit->selectAll();
    }
}

void CDataExchange::FailWithMessage(const std::string& text)
{
    ::MessageBox(m_window, text, {}, MB_OK | MB_ICONEXCLAMATION);
    Fail();
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    if (!dx->Active() || !dx->PrepareCtrl(id))
        return;
    if (dx->IsSaving())
        value = dx->Window()->IsDlgButtonChecked(id);
    else
        dx->Window()->CheckDlgButton(id, value);
}

void DDX_Radio(CDataExchange* dx, int firstId, int& value)
{
    if (!dx->Active() || !dx->PrepareCtrl(firstId))
        return;
    CWnd* window = dx->Window();
    // -1 is both the answer when no button is checked and the "none found yet" mark that makes the
    // first checked button win.
    if (dx->IsSaving())
        value = -1;
    int index = 0;
    // The first identifier that is not a radio button ends the group: with buttons at 100 to 102
    // and a label at 103, the indexes are 0 to 2.
    for (int id = firstId;; ++id, ++index)
    {
        auto* radio = qobject_cast<QRadioButton*>(window->GetDlgItem(id));
        if (!radio)
            break;
        if (dx->IsSaving())
        {
            if (radio->isChecked() && value < 0)
                value = index;
        }
        else
        {
            // Each button on its own, so that none stays checked for -1.
            const bool exclusive = radio->autoExclusive();
            // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is
            // lifted for the change and then put back as it was.
            radio->setAutoExclusive(false);
            radio->setChecked(index == value);
            radio->setAutoExclusive(exclusive);
        }
    }
}

void DDX_Text(CDataExchange* dx, int id, std::string& value)
{
    if (!dx->Active() || !dx->PrepareCtrl(id))
        return;
    if (dx->IsSaving())
        value = dx->Window()->GetDlgItemText(id);
    else
        dx->Window()->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    ExchangeNumber(dx, id, value);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    ExchangeNumber(dx, id, value);
}

void DDX_Text(CDataExchange* dx, int id, std::uint16_t& value)
{
    ExchangeNumber(dx, id, value);
}

void DDX_Slider(CDataExchange* dx, int id, int& position)
{
    if (!dx->Active())
        return;
    auto* slider = qobject_cast<QSlider*>(dx->PrepareCtrl(id));
    // Null for a missing control, which has failed the run, and for a control of another type,
    // which has not; position stays as it was in both cases.
    if (!slider)
        return;
    if (dx->IsSaving())
        position = slider->value();
    else
        slider->setValue(position);
}

void DDX_IPAddress(CDataExchange* dx, int id, std::uint32_t& address)
{
    if (!dx->Active())
        return;
    auto* edit = qobject_cast<CIpAddressEdit*>(dx->PrepareCtrl(id));
    if (!edit)
        return;
    if (dx->IsSaving())
        address = edit->Address();
    else
        edit->SetAddress(address);
}
