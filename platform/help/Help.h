#pragma once
// Help-file viewer stand-in. The viewer is the command line of the platform
// settings, [Help] Viewer, e.g.  Viewer=firefox %1  or
// Viewer=/opt/chmview --topic %2 %1 : %1 becomes the help file (host path),
// %2 the topic or context number. Each placeholder stays inside its own
// argument; the viewer is started without a shell. Without a viewer set the
// help file (HTML under a ".chm" name) opens as an HTML document: xdg-open
// gets a copy named ".html" in the user's cache folder.
#include <QString>
#include <QStringList>

#include "platform/process/Process.h"

namespace help {

enum HelpCommand : int {
    HH_DISPLAY_TOPIC = 0, // data: topic path inside the file, or empty
    HH_HELP_CONTEXT = 15, // data: context number
    HH_CLOSE_ALL = 18,
};

// The argument vector the viewer gets (empty when no viewer is set or the
// file is empty). Exposed for tests.
QStringList ViewerArguments(const QString& helpFile, const QString& topic);
// The HTML document the default viewer is given for a help file (host path).
QString HtmlDocument(const QString& helpFile);

// Starts the viewer on a topic of the help file; false when there is no
// file, no viewer or the viewer did not start. xdg-open, the default, is
// given a few seconds to say it found no program. A viewer that cannot be
// started or failed fills *failure (when given; the caller shows its Text)
// and tells the prompter in force that the run failed (rt::RunFailed).
bool ShowTopic(const QString& helpFile, const QString& topic = {}, proc::OpenFailure* failure = nullptr);
bool ShowContext(const QString& helpFile, int contextId, proc::OpenFailure* failure = nullptr);
// The runtime's HtmlHelp call: display topic, help context, close all.
bool HtmlHelp(const QString& helpFile, int command, const QString& data = {}, proc::OpenFailure* failure = nullptr);
// Ends the viewers this program started; returns how many were running.
int CloseAll();
// Viewers started and still running.
int RunningViewers();

} // namespace help
