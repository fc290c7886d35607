/*
 * Registers the running program under a shared block name and sends close requests to whichever
 * program holds that name. Registering, looking up and requesting all build the name through
 * GetSharedBlockName, so an override changes them together. Registrations go into a process-wide
 * list, while incoming requests arrive through DeliverToWindow.
 */
#include "app/CInstanceChecker.h"

#include "platform/InstanceRegistration.h"
#include "platform/WindowHandles.h"

#include <memory>
#include <vector>

namespace
{

// Registrations live until the program's static objects are torn down.
std::vector<std::unique_ptr<InstanceRegistration>>& ProgramRegistrations()
{
    static std::vector<std::unique_ptr<InstanceRegistration>> registrations;
    return registrations;
}

bool DeliverToWindow(HWND32 window, int code)
{
    // A registration made before the main window existed records 0: such a
    // request reaches no window.
    return window != 0 && DeliverCloseRequest(window, code);
}

} // namespace

CInstanceChecker::CInstanceChecker(const std::string& instanceName) : m_instanceName(instanceName) {}

CInstanceChecker::~CInstanceChecker() = default;

std::string CInstanceChecker::GetSharedBlockName() const
{
    return m_instanceName + "_CInstanceChecker_MMF";
}

HWND32 CInstanceChecker::GetOwnWindow() const
{
    return MainWindowHandle();
}

bool CInstanceChecker::IsOtherInstanceRegistered()
{
    return InstanceRegistration::IsRegistered(GetSharedBlockName());
}

bool CInstanceChecker::RegisterInstance()
{
    if (IsOtherInstanceRegistered())
        return false;
    std::lock_guard<std::mutex> lock(m_dataLock);
    // The window handle is read once, here, so the main window should exist before this call.
    // Create can still fail after the check above has passed.
    auto registration = InstanceRegistration::Create(GetSharedBlockName(), GetOwnWindow(), DeliverToWindow);
    if (!registration)
        return false;
    // Without this move the registration would be destroyed on return.
    ProgramRegistrations().push_back(std::move(registration));
    return true;
}

void CInstanceChecker::RequestOtherInstanceClose(int code)
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    InstanceRegistration::RequestClose(GetSharedBlockName(), code);
}
