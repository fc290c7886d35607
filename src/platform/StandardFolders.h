#pragma once
#include <string>

// The standard folders of this platform, all relocatable below the directory
// named by the environment variable CORVANE_ROOT (sandboxes and tests).
//
// Folder kinds (relocated form in brackets, R = $CORVANE_ROOT, H = home):
//   0  roaming application data   $XDG_CONFIG_HOME or H/.config   [R/home/.config]
//   1  common application data    /var/lib                        [R/var/lib]
//   2  common desktop             /usr/share/applications         [R/usr/share/applications]
//   3  common documents           /srv                            [R/srv]
//   4  common start-up group      /etc/xdg/autostart              [R/etc/xdg/autostart]
//   5  user desktop               XDG desktop dir or H/Desktop    [R/home/Desktop]
//   6  local application data     $XDG_DATA_HOME or H/.local/share [R/home/.local/share]
//   7  user documents             XDG documents dir or H/Documents [R/home/Documents]
//   8  program files              /opt                            [R/opt]
//   9  program files (32-bit)     /opt                            [R/opt]
//   10 common program files       /usr/lib                        [R/usr/lib]
//   11 common program files (32)  /usr/lib                        [R/usr/lib]
//   12 user start-up group        <kind 0>/autostart              [R/home/.config/autostart]
//   13 operating system folder    /usr                            [R/usr]
//   14 system libraries           /usr/lib                        [R/usr/lib]
//   15 system libraries (32-bit)  /usr/lib                        [R/usr/lib]
// With CORVANE_ROOT set, H is R/home and the XDG variables are not consulted,
// so nothing outside the root is ever touched.

// The relocation root without a trailing separator; empty when not relocated.
std::string RelocationRoot();

// The user's home folder (R/home when relocated); empty when it is unknown.
std::string HomeFolder();

// The folder of a kind 0 to 15, without trailing separator; created together
// with its missing parents. False (path untouched) for an unknown kind, a folder
// that cannot be resolved or one that cannot be created.
bool LookupStandardFolder(int kind, std::string& path);

// System-wide configuration: /etc [R/etc]. No trailing separator, not created.
std::string SystemConfigurationFolder();

// The user's configuration: $XDG_CONFIG_HOME or H/.config [R/home/.config].
// No trailing separator, not created; empty when the home folder is unknown.
std::string UserConfigurationFolder();

// True when the path names an existing directory.
bool FolderExists(const std::string& path);

// Creates the folder with all missing parents; true when it exists afterwards.
bool CreateFolderTree(const std::string& path);
