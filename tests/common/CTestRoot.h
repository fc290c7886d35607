#pragma once
#include <QTemporaryDir>

#include <optional>
#include <string>

// A temporary relocation root, set as CORVANE_ROOT for its lifetime; the
// previous value comes back afterwards.
class CTestRoot
{
public:
    CTestRoot();
    ~CTestRoot();
    CTestRoot(const CTestRoot&) = delete;
    CTestRoot& operator=(const CTestRoot&) = delete;

    std::string Path() const;

private:
    QTemporaryDir m_dir;
    std::optional<std::string> m_previous;
};
