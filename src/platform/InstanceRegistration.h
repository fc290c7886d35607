#pragma once
#include "platform/WinTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// The running-instance registration shared with the recorder application.
//
// A registration is a listening Unix socket in the user's runtime folder,
// $XDG_RUNTIME_DIR (or, without it, /tmp/corvane-runtime-<uid>), named after
// the block name and the relocation root. The folder must belong to the user
// and be closed to everybody else, so no other local user can take the name.
// The registrant holds a lock on a file beside the socket for as long as it
// is registered. The kernel releases the lock when the registrant ends, even
// when it is killed, and a socket nobody listens on refuses connections and
// counts as absent; so the next registration, holding the lock, removes a
// socket left by a crash, and a crashed program never blocks a later start. The registering process serves
// requests on a thread of its own, one at a time:
//   "query\n"        answered with the recorded window handle, 4 bytes little-endian;
//   "close <code>\n" handed to the close handler, answered with "delivered\n" or
//                    "nowindow\n" once the handler has returned.
// Both sides check that the peer runs under the same user.
class InstanceRegistration
{
public:
    // Delivers a close request to the recorded window; false when it reached none.
    using CloseHandler = std::function<bool(HWND32 window, int code)>;

    enum class CloseResult
    {
        NotRegistered, // nobody registered under the name
        Delivered,     // the registered program handled the request
        NoWindow,      // the registered program has no window to close
        Unanswered,    // no answer within the reply timeout
        Busy,          // the registered program is still stuck on earlier requests
        Foreign        // the name is held by a program of another user: nothing sent
    };

    // How long a close request waits for the registered program's answer.
    static constexpr int kReplyTimeoutMs = 5000;

    // Registers under the block name; null when the name is taken or the
    // registration cannot be made. The handler runs on the serving thread.
    static std::unique_ptr<InstanceRegistration> Create(const std::string& blockName, HWND32 window,
                                                        CloseHandler onClose);

    // Ends the serving thread and withdraws the name; waits for a close
    // handler that is running.
    ~InstanceRegistration();

    InstanceRegistration(const InstanceRegistration&) = delete;
    InstanceRegistration& operator=(const InstanceRegistration&) = delete;

    HWND32 Window() const { return m_window; }

    // Gives the name up without waiting; safe from any thread, the close
    // handler included. Called from the handler, the name is gone before the
    // requester gets its answer, so it sees at once that this program left.
    void Withdraw();

    // True when a program of this user is registered under the name.
    static bool IsRegistered(const std::string& blockName);

    // The window handle recorded by the registered program.
    static bool QueryWindow(const std::string& blockName, HWND32& window);

    // Asks the registered program to close its window and waits for its answer,
    // at most the reply timeout.
    static CloseResult RequestClose(const std::string& blockName, int code);

    // The socket file that a block name maps to; empty when the user has no
    // runtime folder that only the user can enter.
    static std::string SocketPath(const std::string& blockName);

    // Shortens the reply timeout; 0 restores kReplyTimeoutMs.
    static void SetReplyTimeoutForTesting(int milliseconds);

private:
    InstanceRegistration(int listenFd, int lockFd, int wakeFd, std::string path, HWND32 window,
                         CloseHandler onClose);

    void Serve();
    void CloseListener();
    void ServeConnection(int connection);
    bool ReadRequest(int connection, std::string& request);

    int m_listenFd;
    int m_lockFd;
    int m_wakeFd;
    std::string m_path;
    HWND32 m_window;
    CloseHandler m_onClose;
    std::atomic<bool> m_withdrawn{false};
    std::thread m_thread;
};
