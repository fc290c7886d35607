// QProcess wants an application object in the process.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class CQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv, so both must outlive it.
        static int argc = 1;
        static char name[] = "instance_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};

// The initialiser registers the environment before main starts; GoogleTest takes ownership and
// deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const g_qt = ::testing::AddGlobalTestEnvironment(new CQtEnvironment);

} // namespace
