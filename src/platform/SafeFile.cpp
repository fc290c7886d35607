#include "platform/SafeFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{

// ".<target>.corvane-save-<pid>-<random>": hidden beside the target, with the
// writer's process id so that a later writer can tell a dead writer's file.
const char kMarker[] = ".corvane-save-";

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
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The process id a temporary name carries, or 0.
pid_t WriterOf(const std::string& name)
{
    const std::size_t at = name.rfind(kMarker);
    if (at == std::string::npos)
        return 0;
    std::size_t i = at + sizeof(kMarker) - 1;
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
    std::string name(1, '.');
    name.append(target, 0, 200)
        .append(kMarker)
        .append(std::to_string(::getpid()))
        .append(1, '-')
        .append(suffix);
    return name;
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

// The package's group of the shared folders; in a sandbox (CORVANE_ROOT) the
// group of the sandbox itself, so that tests and trials need no system group.
const char kPackageGroup[] = "corvane";

const char kRepairAdvice[] = "the installation is damaged; as root, run "
                             "\"dpkg-reconfigure corvane-setup-wizard\" (or reinstall the package)";

std::string SafeRoot()
{
    const char* value = std::getenv("CORVANE_ROOT");
    std::string root = value ? value : "";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root == "/" ? std::string() : root;
}

// Splits path into the trusted start (the relocation root, "/" or ".") and
// the levels below it; false for a ".." level, which could climb out.
bool SplitBelowRoot(const std::string& path, std::string& start, std::vector<std::string>& levels)
{
    const std::string root = SafeRoot();
    std::string rest;
    if (!root.empty() && (path == root || path.compare(0, root.size() + 1, root + "/") == 0))
    {
        start = root;
        rest = path.substr(root.size());
    }
    else
    {
        start.assign(1, !path.empty() && path.front() == '/' ? '/' : '.');
        rest = path;
    }
    levels.clear();
    std::size_t at = 0;
    while (at <= rest.size())
    {
        std::size_t end = rest.find('/', at);
        if (end == std::string::npos)
            end = rest.size();
        const std::string level = rest.substr(at, end - at);
        if (level == "..")
            return false;
        if (!level.empty() && level != ".")
            levels.push_back(level);
        at = end + 1;
    }
    return true;
}

// A level may belong to root or to us, and nobody else may write it unless it
// is sticky (as /tmp, where only owners remove names).
bool TrustedFolder(const struct stat& info, const std::string& path, std::string& error)
{
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
    {
        error = path + ": refused: the folder belongs to user " + std::to_string(info.st_uid) +
                ", neither root nor you";
        return false;
    }
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0)
    {
        error = path + ": refused: every user may change the folder";
        return false;
    }
    return true;
}

std::string JoinLevels(const std::string& start, const std::vector<std::string>& levels, std::size_t count)
{
    std::string path = start == "/" ? std::string() : start;
    for (std::size_t i = 0; i < count; ++i)
        path += "/" + levels[i];
    return path.empty() ? "/" : path;
}

int OpenStart(const std::string& start, std::string& error)
{
    const int fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        error = SystemError(start, errno);
    return fd;
}

int OpenLevel(int parent, const std::string& name)
{
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string LevelError(const std::string& path, int code)
{
    if (code == ELOOP || code == ENOTDIR)
        return path + ": refused: not a folder (a symbolic link or a file)";
    return SystemError(path, code);
}

gid_t SharedGroup()
{
    const std::string root = SafeRoot();
    if (!root.empty())
    {
        struct stat info = {};
        return ::stat(root.c_str(), &info) == 0 ? info.st_gid : static_cast<gid_t>(-1);
    }
    const group* entry = ::getgrnam(kPackageGroup);
    return entry ? entry->gr_gid : static_cast<gid_t>(-1);
}

// Walks the levels one at a time, creating missing ones when asked.
int WalkLevels(const std::string& start, const std::vector<std::string>& levels, bool create, bool shared,
               std::string& error)
{
    FileDescriptor current(OpenStart(start, error));
    if (!current.Valid())
        return -1;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const std::string path = JoinLevels(start, levels, i + 1);
        const bool last = i + 1 == levels.size();
        int next = OpenLevel(current.Get(), levels[i]);
        bool made = false;
        if (next < 0 && errno == ENOENT && create)
        {
            const mode_t mode = last && shared ? 02775 : 0755;
            if (::mkdirat(current.Get(), levels[i].c_str(), mode) != 0 && errno != EEXIST)
            {
                const int code = errno;
                error = code == EACCES || code == EPERM || code == EROFS
                            ? path + ": missing and cannot be made: " + kRepairAdvice
                            : SystemError(path, code);
                return -1;
            }
            made = true;
            next = OpenLevel(current.Get(), levels[i]);
        }
        if (next < 0)
        {
            error = LevelError(path, errno);
            return -1;
        }
        FileDescriptor level(next);
        struct stat info = {};
        if (::fstat(level.Get(), &info) != 0)
        {
            error = SystemError(path, errno);
            return -1;
        }
        if (made && info.st_uid == ::geteuid())
        {
            // The umask must not narrow what the package gives these folders.
            if (last && shared)
            {
                const gid_t groupId = SharedGroup();
                if (::geteuid() == 0 && groupId != static_cast<gid_t>(-1) &&
                    ::fchown(level.Get(), 0, groupId) != 0)
                {
                    // Checked below like any folder.
                }
                ::fchmod(level.Get(), 02775);
            }
            else
                ::fchmod(level.Get(), 0755);
            ::fstat(level.Get(), &info);
        }
        if (!TrustedFolder(info, path, error))
            return -1;
        current.Adopt(level.Release());
    }
    return current.Release();
}

// openat2 with RESOLVE_NO_SYMLINKS, or -2 where the kernel (or a seccomp
// filter) does not offer it.
int OpenWithoutLinks(int start, const std::string& relative)
{
#ifdef SYS_openat2
    open_how how = {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, start, relative.c_str(), &how, sizeof how);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG))
        return -2;
    return static_cast<int>(fd);
#else
    (void)start;
    (void)relative;
    return -2;
#endif
}

int OpenFolderBelowRoot(const std::string& folder, std::string& error)
{
    std::string start;
    std::vector<std::string> levels;
    if (!SplitBelowRoot(folder, start, levels))
    {
        error = folder + ": refused: the path climbs with \"..\"";
        return -1;
    }
    if (levels.empty())
        return OpenStart(start, error);
    FileDescriptor base(OpenStart(start, error));
    if (!base.Valid())
        return -1;
    std::string relative;
    for (const std::string& level : levels)
        relative += (relative.empty() ? "" : "/") + level;
    const int fd = OpenWithoutLinks(base.Get(), relative);
    if (fd == -2)
        return WalkLevels(start, levels, false, false, error);
    if (fd < 0)
    {
        error = LevelError(folder, errno);
        return -1;
    }
    // One answer for the folder itself; the levels above it belong to the
    // installation (root, 0755) and are checked by the walk where it is used.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !TrustedFolder(info, folder, error))
    {
        if (error.empty())
            error = SystemError(folder, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder and the last component of a file's path; false with error set
// when the last component names no file.
bool SplitFilePath(const std::string& path, std::string& folderPath, std::string& name, std::string& error)
{
    const std::size_t slash = path.rfind('/');
    folderPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
    {
        error = path + ": not a file name";
        return false;
    }
    return true;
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
    std::string folderPath;
    std::string name;
    if (!SplitFilePath(path, folderPath, name, error))
        return false;

    std::lock_guard<std::mutex> guard(WriteLock());
    // All steps work relative to the folder, so it cannot be swapped under us.
    FileDescriptor folder(OpenFolderBelowRoot(folderPath, error));
    if (!folder.Valid())
        return false;
    struct stat folderInfo = {};
    if (::fstat(folder.Get(), &folderInfo) != 0)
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
        if (target.st_nlink > 1)
        {
            error = path + ": refused: a hard link to another file";
            return false;
        }
        exists = true;
        // In a shared folder the file is the group's, whatever an older file had.
        if ((folderInfo.st_mode & S_ISGID) != 0)
            target.st_gid = folderInfo.st_gid;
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

int OpenSafeFolder(const std::string& folder, std::string& error)
{
    error.clear();
    return OpenFolderBelowRoot(folder, error);
}

bool CreateSafeFolderTree(const std::string& path, bool shared, std::string& error)
{
    error.clear();
    std::string start;
    std::vector<std::string> levels;
    if (!SplitBelowRoot(path, start, levels))
    {
        error = path + ": refused: the path climbs with \"..\"";
        return false;
    }
    FileDescriptor folder(WalkLevels(start, levels, true, shared, error));
    return folder.Valid();
}

int OpenSharedFile(const std::string& path, SharedFileMode mode, std::string& error)
{
    error.clear();
    std::string folderPath;
    std::string name;
    if (!SplitFilePath(path, folderPath, name, error))
        return -1;
    FileDescriptor folder(OpenFolderBelowRoot(folderPath, error));
    if (!folder.Valid())
        return -1;
    struct stat folderInfo = {};
    if (::fstat(folder.Get(), &folderInfo) != 0)
    {
        error = SystemError(folderPath, errno);
        return -1;
    }

    // O_NONBLOCK: a planted FIFO must not hang us before the check below.
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                      (mode == SharedFileMode::Append ? O_APPEND : 0);
    bool created = true;
    FileDescriptor file(::openat(folder.Get(), name.c_str(), flags | O_CREAT | O_EXCL, 0660));
    if (!file.Valid() && errno == EEXIST)
    {
        created = false;
        file.Adopt(::openat(folder.Get(), name.c_str(), flags));
    }
    if (!file.Valid())
    {
        const int code = errno;
        if (code == ELOOP)
            error = path + ": refused: a symbolic link";
        else if (code == EISDIR || code == ENXIO)
            error = path + ": refused: not a regular file";
        else
            error = SystemError(path, code);
        return -1;
    }
    struct stat info = {};
    if (::fstat(file.Get(), &info) != 0)
    {
        error = SystemError(path, errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode))
    {
        error = path + ": refused: not a regular file";
        return -1;
    }
    if (info.st_nlink > 1)
    {
        error = path + ": refused: a hard link to another file";
        return -1;
    }
    ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);

    // Ours (new, or one that an older run left with the umask's mode): the
    // folder's group may read and write it, nobody else.
    if (created || info.st_uid == ::geteuid())
    {
        if (info.st_gid != folderInfo.st_gid &&
            ::fchown(file.Get(), static_cast<uid_t>(-1), folderInfo.st_gid) != 0)
        {
            // Checked below.
        }
        struct stat now = {};
        const bool groupGiven = ::fstat(file.Get(), &now) == 0 && now.st_gid == folderInfo.st_gid;
        ::fchmod(file.Get(), groupGiven ? 0660 : 0600);
    }
    if (mode == SharedFileMode::Truncate && ::ftruncate(file.Get(), 0) != 0)
    {
        error = SystemError(path + ": emptying", errno);
        return -1;
    }
    return file.Release();
}

std::FILE* OpenSharedStream(const std::string& path, SharedFileMode mode, std::string& error)
{
    const int fd = OpenSharedFile(path, mode, error);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, mode == SharedFileMode::Append ? "a" : "w");
    if (!file)
    {
        error = path + ": " + std::strerror(errno);
        ::close(fd);
    }
    return file;
}

bool CanReplaceFile(const std::string& path, std::string& error)
{
    error.clear();
    std::string folderPath;
    std::string name;
    if (!SplitFilePath(path, folderPath, name, error))
        return false;
    FileDescriptor folder(OpenFolderBelowRoot(folderPath, error));
    if (!folder.Valid())
        return false;
    if (::faccessat(folder.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    {
        error = SystemError(folderPath, errno);
        return false;
    }
    struct stat target = {};
    if (::fstatat(folder.Get(), name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno == ENOENT)
            return true;
        error = SystemError(path, errno);
        return false;
    }
    if (!S_ISREG(target.st_mode))
    {
        error = path + ": refused: not a regular file";
        return false;
    }
    if (target.st_nlink > 1)
    {
        error = path + ": refused: a hard link to another file";
        return false;
    }
    if (::faccessat(folder.Get(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
    {
        error = SystemError(path, errno);
        return false;
    }
    return true;
}
