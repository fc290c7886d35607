#include "platform/SafeFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// ".<target>.corvane-save-<pid>-<random>": hidden beside the target, with the
// writer's process id so that a later writer can tell a dead writer's file.
const char Marker[] = ".corvane-save-";

std::mutex& WriteLock()
{
    static std::mutex lock;
    return lock;
}

std::string SystemError(const std::string& what, int code)
{
    return what + ": " + std::strerror(code);
}

// Closes a descriptor at scope end.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Closes now; false with errno set when the close reports an error.
    bool Reset()
    {
        if (m_fd < 0)
            return true;
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0;
    }
    void Adopt(int fd)
    {
        Reset();
        m_fd = fd;
    }

private:
    int m_fd;
};

// The process id a temporary name carries, or 0.
pid_t WriterOf(const std::string& name)
{
    const std::size_t at = name.rfind(Marker);
    if (at == std::string::npos)
        return 0;
    std::size_t i = at + sizeof(Marker) - 1;
    long long pid = 0;
    std::size_t digits = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10)
    {
        pid = pid * 10 + (name[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || i >= name.size() || name[i] != '-' || pid <= 0 || pid > 0x7FFFFFFF)
        return 0;
    return static_cast<pid_t>(pid);
}

bool WriterIsGone(pid_t pid)
{
    // Our own id: another thread of ours would hold the write lock, so the
    // file is from an earlier process that had the same id.
    if (pid == ::getpid())
        return true;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporary files of writers that no longer run.
void RemoveStaleTemporaries(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr)
    {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(directory))
    {
        const std::string name = entry->d_name;
        if (!IsSafeFileTemporaryName(name))
            continue;
        struct stat info = {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (WriterIsGone(WriterOf(name)))
            ::unlinkat(folder, name.c_str(), 0);
    }
    ::closedir(directory);
}

std::string TemporaryName(const std::string& target)
{
    static const char symbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += symbols[random() % (sizeof(symbols) - 1)];
    // Leave room for the rest within the 255 bytes a name may have.
    return "." + target.substr(0, 200) + Marker + std::to_string(::getpid()) + "-" + suffix;
}

bool WriteAll(int fd, const std::string& bytes, int& code)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            code = errno;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadBack(int fd, std::size_t size, std::string& bytes, int& code)
{
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            code = got < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Gives the temporary file the target's owner, group and permissions. Where
// the group cannot be kept, the group bits are dropped: they would open the
// content to another group than the target's.
void MatchTarget(int fd, const struct stat& target)
{
    mode_t mode = target.st_mode & 07777;
    struct stat own = {};
    if (::fstat(fd, &own) == 0 && (own.st_uid != target.st_uid || own.st_gid != target.st_gid))
    {
        if (::fchown(fd, target.st_uid, target.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), target.st_gid) != 0)
        {
            // Not ours to give; the check below handles the group.
        }
        if (::fstat(fd, &own) == 0 && own.st_gid != target.st_gid)
            mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    ::fchmod(fd, mode);
}

} // namespace

bool IsSafeFileTemporaryName(const std::string& fileName)
{
    return fileName.size() > 1 && fileName[0] == '.' && WriterOf(fileName) != 0;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error,
                         const SafeFileOptions& options)
{
    error.clear();
    const std::size_t slash = path.rfind('/');
    const std::string folderPath =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
    {
        error = path + ": not a file name";
        return false;
    }

    std::lock_guard<std::mutex> guard(WriteLock());
    // All steps work relative to the folder, so it cannot be swapped under us.
    FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid())
    {
        error = SystemError(folderPath, errno);
        return false;
    }

    struct stat target = {};
    bool exists = false;
    if (::fstatat(folder.Get(), name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (!S_ISREG(target.st_mode))
        {
            error = path + ": not a regular file";
            return false;
        }
        exists = true;
    }
    else if (errno != ENOENT)
    {
        error = SystemError(path, errno);
        return false;
    }

    RemoveStaleTemporaries(folder.Get());

    // Until it has the target's permissions the file is private to us.
    const mode_t createMode = exists ? 0600 : (options.newFileMode & 0777);
    std::string temporary;
    FileDescriptor file;
    for (int attempt = 0; attempt < 8 && !file.Valid(); ++attempt)
    {
        temporary = TemporaryName(name);
        file.Adopt(::openat(folder.Get(), temporary.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode));
        if (!file.Valid() && errno != EEXIST)
            break;
    }
    if (!file.Valid())
    {
        error = SystemError(folderPath + "/" + temporary, errno);
        return false;
    }

    auto fail = [&](const std::string& why)
    {
        file.Reset();
        ::unlinkat(folder.Get(), temporary.c_str(), 0);
        error = why;
        return false;
    };

    if (exists)
        MatchTarget(file.Get(), target);
    if (options.prepare)
    {
        std::string why;
        if (!options.prepare(file.Get(), why))
            return fail(path + ": " + why);
    }
    int code = 0;
    if (!WriteAll(file.Get(), bytes, code))
        return fail(SystemError(path + ": writing", code));
    if (::fsync(file.Get()) != 0)
        return fail(SystemError(path + ": syncing", errno));
    if (options.verify)
    {
        std::string written;
        if (!ReadBack(file.Get(), bytes.size(), written, code))
            return fail(SystemError(path + ": reading back", code));
        std::string why;
        if (!options.verify(written, why))
            return fail(path + ": refused: " + why);
    }
    if (!file.Reset())
        return fail(SystemError(path + ": closing", errno));
    if (::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) != 0)
        return fail(SystemError(path + ": replacing", errno));
    // The rename lives in the folder; without this a power cut may undo it.
    if (::fsync(folder.Get()) != 0 && errno != EINVAL && errno != EROFS)
    {
        error = SystemError(folderPath + ": syncing the folder", errno);
        return false;
    }
    return true;
}
