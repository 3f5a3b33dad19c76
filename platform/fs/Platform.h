#pragma once
// The platform settings: an INI file named by NCSUITE_PLATFORM, else
// ~/.config/ncsuite/platform.ini. It stands in for what Windows knows about
// the machine: drive letters and network shares, special folders, the
// environment values the suite reads, drive types.
//
//   [Drives]         C=/srv/c        \\Server\Share=/mnt/share   (host folders;
//                    "~/" is the home folder, relative values are relative to
//                    the settings file's folder)
//   [DriveTypes]     D=2             (0 unknown, 2 removable, 3 fixed, 4 network,
//                    5 CD-ROM, 6 RAM disk; default 3, 4 for shares)
//   [Folders]        CommonDocuments=..., ProgramFiles=..., CommonAppData=...,
//                    AppData, LocalAppData, Personal, Desktop, Profile,
//                    Windows, System, CommonProgramFiles, ProgramFilesX86,
//                    or a shell folder number: 0x2E=...
//   [Environment]    SystemRoot=C:\Windows, Temp=..., Username=...
//
// The file is UTF-8 (a file that is not valid UTF-8 is read as Windows-1252,
// as older ones were written). The file is read again when it changes. Missing entries have defaults that
// work for a normal user (folders under ~/.local/share/ncsuite).
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

#include "platform/ini/Profile.h"

namespace fs {

QString PlatformSettingsFile();
// Empty when the settings can be read: NCSUITE_PLATFORM is unset (the
// user's own file may be missing: defaults) or names a file. Else the line
// that says so: "NCSUITE_PLATFORM names <file>, which does not exist".
QString PlatformSettingsProblem();
// At a program's start: 0 when the settings can be read; else the problem
// went to standard error as "<program>: <problem>" and the program ends
// with the code returned (65, something it needs is not there).
int CheckPlatformSettings(const char* program);
// A raw value of the platform settings (empty when not set).
QString PlatformValue(const QString& section, const QString& key);
// The platform settings as they are now: one check of the file for a caller
// that needs several values.
std::shared_ptr<const ini::Document> PlatformDocument();

// Host folder of a drive ("D", "D:", "D:\") or share ("\\Server\Share"),
// empty when the drive table does not hold it.
QString DriveRoot(const QString& drive);
// Drives of the table as the suite writes them ("C:", "\\Server\Share").
QStringList Drives();
// Windows drive type number of a drive of the table, 1 (no root) for others.
int DriveType(const QString& drive);

// Shell folder by number (CSIDL, flags masked off); empty when unknown.
QString SpecialFolder(int csidl);
// Windows environment value (name without regard to case); empty when unset.
QString Environ(const QString& name);

// Folder for the suite's own default data (~/.local/share/ncsuite).
QString DataHome();

} // namespace fs
