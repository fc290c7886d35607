#pragma once
#include <string>
#include <vector>

// A prepared e-mail with attached files, handed to the user's own mail
// program through the desktop's mail opener (xdg-email): its compose window
// opens with recipient, subject, text and attachments filled in, and the
// user sends it from there.
//
// Thread use: the user-interface thread only. Ownership: a plain value the
// caller creates, fills, sends once and destroys; it holds no resource.
class CMailMessage
{
public:
    enum Status
    {
        StatusReady = 0,
        StatusNoMailProgram = 1, // xdg-email is not installed
        StatusNoSendEntry = 2,   // kept for the callers' sake: never set here
        StatusRecipientsFull = 3,
        StatusAttachmentsFull = 5
    };

    // Finds the mail opener; without one the user is told and the status is 1.
    CMailMessage();

    void SetSubject(const char* text);
    void SetNoteText(const char* text);
    // A primary recipient. False (status 3) for a text that is no plain mail
    // address: it must not reach the opener as an option or a mailto query.
    bool AddRecipient(const char* address);
    // A file to attach. The mail program shows the file's own name: the
    // opener cannot rename attachments, so fileName is not used.
    bool AddAttachment(const char* path, const char* fileName = nullptr);

    // Opens the compose window. The wizard takes no input until the opener
    // returns (most return once the mail program has started). True when
    // the opener took the message; false, after telling the user, when it
    // failed, and without trying when there is no opener. The flags are the
    // caller's; the opener always shows the compose window.
    bool Send(unsigned flags);

    int GetStatus() const { return m_status; }

    // The argument vector Send passes to the opener.
    std::vector<std::string> Arguments() const;

    // The maker's support address: the string "SupportMailAddress" under
    // kDefaultsKeyPath in the local-machine registry when it holds a plain
    // address, else kBuiltInSupportAddress.
    static std::string SupportAddress();
    static bool IsPlainAddress(const std::string& address);

    static constexpr const char* kProgramName = "xdg-email";
    static constexpr const char* kDefaultsKeyPath = "Software\\Brennisk\\Corvane Setup Wizard";
    static constexpr const char* kSupportAddressValue = "SupportMailAddress";
    static constexpr const char* kBuiltInSupportAddress = "support@brennisk.com";

    static constexpr const char* kNoMailProgramText =
        "Mail support is not available: the desktop's mail opener xdg-email (package xdg-utils) is "
        "not installed.";
    static constexpr const char* kSendFailedText =
        "The message could not be handed to your mail program. Please send it by hand.";

private:
    int m_status = StatusReady;
    std::string m_program;
    std::string m_subject;
    std::string m_noteText;
    std::vector<std::string> m_recipients;
    std::vector<std::string> m_attachments;
};
