#pragma once
#include <cstdio>
#include <sys/types.h>

#include <functional>
#include <string>

// The one way this program replaces a file: the new content goes to a
// temporary file of our own naming in the target's folder, created with the
// target's permissions (and its owner and group where we may keep them),
// is synced, optionally checked, and renamed over the target; then the folder
// is synced too, so after a crash or a power cut the target holds either the
// old or the new content, never a mix. Temporary files left by a killed
// writer are removed when that folder is next written.
//
// Thread and ownership: a free function, callable from any thread; writes in
// this process run one after another under a process-wide lock. It holds no
// file open after it returns.

struct SafeFileOptions
{
    // Permission bits of a file that does not exist yet; the umask applies,
    // as for any new file. An existing target keeps its own.
    mode_t newFileMode = 0666;
    // Called with the temporary file open, once it has the target's owner,
    // group and permissions and before anything is written to it, to give it
    // a mode of the caller's rule; returning false refuses the write.
    std::function<bool(int fd, std::string& error)> prepare;
    // Called with the bytes read back from the synced temporary file before
    // the rename; returning false refuses the write and keeps the old file.
    std::function<bool(const std::string& written, std::string& error)> verify;
};

// Replaces path with bytes. A path that names something other than a regular
// file (a symbolic link, a folder) is refused, never followed. On failure
// error says why and no temporary file is left; the old file is as it was,
// except when only the final sync of the folder failed (the new content is
// then in place but may not survive a power cut).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error,
                         const SafeFileOptions& options = SafeFileOptions());

// The save test: true when WriteFileAtomically may replace path, by the same
// rules (a safe folder that we may write; no file yet, or a regular file of
// one name that we may write). False with error saying why.
bool CanReplaceFile(const std::string& path, std::string& error);

// True for a name that WriteFileAtomically gives its temporary files.
bool IsSafeFileTemporaryName(const std::string& fileName);

// Folders and files shared by the members of the configuration group are
// reached only through these calls, so that no member can turn another
// member's (or root's) writer against a file of its choosing. The folder is
// resolved below the relocation root (CORVANE_ROOT, else /) without following
// any symbolic link (openat2 with RESOLVE_NO_SYMLINKS where the kernel has it,
// else one level at a time with O_NOFOLLOW), and every level must belong to
// root or to the caller and must not be writable by everybody.
//
// Thread and ownership: free functions, callable from any thread; a returned
// descriptor belongs to the caller, who closes it.

// The folder, open for reading and the *at calls; -1 with error set when it
// is missing, is reached through a link or belongs to someone else.
int OpenSafeFolder(const std::string& folder, std::string& error);

// Opens a file in a safe folder for writing, appending or emptying it. A new
// file gets mode 0660 and the folder's group (0600 where that group cannot be
// given); an existing one of ours gets them back. Refused, with error set: a
// last component that is a symbolic link, a hard link (more than one name) or
// anything but a regular file. The descriptor has O_CLOEXEC.
enum class SharedFileMode
{
    Append,
    Truncate,
};
int OpenSharedFile(const std::string& path, SharedFileMode mode, std::string& error);
// The same as a stdio stream ("a" or "w"); null with error set.
std::FILE* OpenSharedStream(const std::string& path, SharedFileMode mode, std::string& error);

// Creates the folder and its missing levels without following links. New
// levels are 0755; with shared set, a new last level is a folder of the
// configuration group, 2775: made so by root, while anybody else may make it
// only inside a folder of its own (a sandbox), else the installation is
// damaged and error says how to repair it. True when the folder is there and
// safe afterwards.
bool CreateSafeFolderTree(const std::string& path, bool shared, std::string& error);
