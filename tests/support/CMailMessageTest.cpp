// Mail with attachments through the desktop's mail opener, run for real
// against a stand-in that records its argument vector.

#include "support/CMailMessage.h"
#include "MailStandIn.h"
#include "TempRoot.h"
#include "platform/CMessageBoxRecorder.h"
#include "platform/Registry.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace
{

// Built on the first call, then shared by all tests and never deleted. QApplication keeps a
// reference to argc and uses argv for its whole life, so both are static.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "mail-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

class MailMessageTest : public ::testing::Test
{
protected:
    void SetUp() override { App(); }

    TempRoot m_root;
    MailStandIn m_standIn{m_root};
    CMessageBoxRecorder m_boxes;
};

TEST_F(MailMessageTest, HandsEveryPartToTheOpenerAsSeparateArguments)
{
    CMailMessage mail;
    EXPECT_EQ(CMailMessage::StatusReady, mail.GetStatus());
    // Texts a shell would read as commands reach the opener as they are.
    EXPECT_TRUE(mail.AddAttachment("/tmp/log folder/1_log.pcap", nullptr));
    // Only the path reaches the opener; the display name given as second argument does not appear
    // in the expected list.
    EXPECT_TRUE(mail.AddAttachment("/tmp/$(touch x)/VOIP.txt", "VOIP.txt"));
    EXPECT_TRUE(mail.AddRecipient("support@brennisk.com"));
    mail.SetSubject("Corvane Log File");
    mail.SetNoteText("Corvane Log File for unit: 3\r\nCustomer Name: `id`\r\n");
    EXPECT_TRUE(mail.Send(8));
    EXPECT_EQ(0u, m_boxes.Count());
    // The order is fixed by the message, not by the calls: subject and body come before the
    // attachments although those were added first, and the recipient stands last. Each value is
    // one argument, so spaces, backquotes and line ends need no quoting.
    const std::vector<std::string> expected = {"--utf8",
                                               "--subject",
                                               "Corvane Log File",
                                               "--body",
                                               "Corvane Log File for unit: 3\r\nCustomer Name: `id`\r\n",
                                               "--attach",
                                               "/tmp/log folder/1_log.pcap",
                                               "--attach",
                                               "/tmp/$(touch x)/VOIP.txt",
                                               "support@brennisk.com"};
    EXPECT_EQ(expected, m_standIn.Arguments());
}

TEST_F(MailMessageTest, OpenerFailuresAreToldAndAnswerFalse)
{
    for (int code : {1, 2, 3, 4, 5})
    {
        SCOPED_TRACE(code);
        m_standIn.ExitWith(code);
        // The recorder lives across the loop, so without this the second exit code would already
        // count two boxes.
        m_boxes.Clear();
        CMailMessage mail;
        mail.AddRecipient("support@brennisk.com");
        EXPECT_FALSE(mail.Send(8));
        ASSERT_EQ(1u, m_boxes.Count());
        EXPECT_EQ(CMailMessage::kSendFailedText, m_boxes.Shown()[0].text);
    }
}

TEST_F(MailMessageTest, WithoutAnOpenerTheUserIsToldOnceAndNothingRuns)
{
    // Has to happen before the message is built, so that it finds no opener. The one box has
    // appeared by the time the status is read, and Send then fails without adding another.
    m_standIn.Uninstall();
    CMailMessage mail;
    EXPECT_EQ(CMailMessage::StatusNoMailProgram, mail.GetStatus());
    ASSERT_EQ(1u, m_boxes.Count());
    EXPECT_EQ(CMailMessage::kNoMailProgramText, m_boxes.Shown()[0].text);
    mail.AddRecipient("support@brennisk.com");
    EXPECT_FALSE(mail.Send(8));
    EXPECT_EQ(1u, m_boxes.Count());
    EXPECT_FALSE(m_standIn.Ran());
}

TEST_F(MailMessageTest, RecipientsThatCouldReadAsOptionsAreRefused)
{
    CMailMessage mail;
    // The recipient follows the options with no switch of its own, so a leading dash would read as
    // an option. The others contain a space, a mailto query or an ampersand, are empty, or lack
    // the at sign.
    for (const char* address :
         {"--attach=/etc/shadow", "-x@y", "a b@c", "mailto:a@b?attach=/etc/passwd", "a@b&c", "", "nobody"})
        EXPECT_FALSE(mail.AddRecipient(address)) << address;
    EXPECT_EQ(CMailMessage::StatusRecipientsFull, mail.GetStatus());
    // Earlier refusals do not block a later valid address, and dots and a plus sign are allowed.
    EXPECT_TRUE(mail.AddRecipient("first.last+log@example.co.uk"));
}

TEST_F(MailMessageTest, SupportAddressIsASettingWithADefault)
{
    EXPECT_EQ("support@brennisk.com", CMailMessage::SupportAddress());
    const char* key = "Software\\Brennisk\\Corvane Setup Wizard";
    ASSERT_TRUE(
        CRegistryKey::WriteString(Hive::LocalMachine, key, "SupportMailAddress", "help@dealer.example"));
    EXPECT_EQ("help@dealer.example", CMailMessage::SupportAddress());
    // A stored address that starts with a dash is passed over for the default. Each change shows
    // at the next call, so the setting is read anew.
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, key, "SupportMailAddress", "-oops"));
    EXPECT_EQ("support@brennisk.com", CMailMessage::SupportAddress());
}

} // namespace
