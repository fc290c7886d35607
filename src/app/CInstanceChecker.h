#pragma once
#include "platform/WinTypes.h"

#include <mutex>
#include <string>

// The single-instance protocol shared with the recorder application: a program
// registers itself under a name together with its main window, and another
// program asks the registered one to close that window. The recorder's named
// mutex has no counterpart here: this program never waits on it, and the
// registration alone tells whether an instance runs.
class CInstanceChecker
{
public:
    explicit CInstanceChecker(const std::string& instanceName);
    virtual ~CInstanceChecker();

    CInstanceChecker(const CInstanceChecker&) = delete;
    CInstanceChecker& operator=(const CInstanceChecker&) = delete;

    // The instance name followed by "_CInstanceChecker_MMF".
    virtual std::string GetSharedBlockName() const;
    // The application's main window; 0 when there is none or it has no window yet.
    virtual HWND32 GetOwnWindow() const;

    bool IsOtherInstanceRegistered();

    // Registers this program with its current main window. The registration
    // stays until the program ends, beyond the life of this object. False when
    // another program is registered or the registration cannot be made.
    bool RegisterInstance();

    // Asks the registered program, if any, to close its last active pop-up
    // window and waits until it has (bounded for a program that does not answer).
    void RequestOtherInstanceClose(int code);

private:
    std::string m_instanceName;
    std::mutex m_dataLock; // serialises this process's own use of the registration
};
