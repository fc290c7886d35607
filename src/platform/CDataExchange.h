#pragma once
#include "platform/WinTypes.h"
#include <cstdint>
#include <string>

class CWnd;
class QWidget;

// One run of a window's data exchange: members to controls (saving false)
// or controls to members with validation (saving true). The DDX_ functions
// below each bind one member to one control; in the saving direction the
// first failure shows its message, puts the focus on the control it names
// and marks the run failed, after which the later DDX_ calls do nothing.
//
// Thread use: the user-interface thread only. The object lives on the
// stack of UpdateData; it holds no ownership.
class CDataExchange
{
public:
    CDataExchange(CWnd* window, bool saveAndValidate) : m_window(window), m_saving(saveAndValidate) {}

    bool IsSaving() const { return m_saving; }
    bool Failed() const { return m_failed; }
    CWnd* Window() const { return m_window; }

    // The control with that identifier, remembered as the one a failure
    // names; null (and the run failed) when the window has no such control.
    QWidget* PrepareCtrl(int id);
    // Ends the run unsuccessfully and gives the focus to the last control
    // prepared. The caller has shown its message already.
    void Fail();
    // Shows `text` as an exclamation message box, then Fail().
    void FailWithMessage(const std::string& text);
    // Whether the DDX_ functions still have work: not failed.
    bool Active() const { return !m_failed; }

private:
    CWnd* m_window;
    bool m_saving;
    bool m_failed = false;
    QWidget* m_lastControl = nullptr;
};

// Check box or radio button: 0 clear, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* dx, int id, int& value);
// A group of radio buttons that starts at `firstId` and goes on with the
// identifiers that follow in the template while they are radio buttons:
// the index of the checked one, -1 when none is.
void DDX_Radio(CDataExchange* dx, int firstId, int& value);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
// Numeric fields: the text must be a decimal number that fits the member,
// else "Please enter an integer." and the focus goes to the field.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, std::uint16_t& value);
// Slider (trackbar) position.
void DDX_Slider(CDataExchange* dx, int id, int& position);
// IPv4 address control: the address with the first field in the top byte.
void DDX_IPAddress(CDataExchange* dx, int id, std::uint32_t& address);
