/*
 * Fills a file-open request from the non-empty arguments and asks the current prompter for the
 * file.
 */
#include "lib/mdlComDlg32.h"

#include "platform/rt/Prompter.h"

namespace mdlComDlg32 {

QString ComDlg32ShowOpen(const QString& Title, const QString& Filter, const QString& InitDir, const QString& FileName,
                         const QString& DefaultExt, int32_t Flags) {
    try {
        rt::FileDialogRequest r;
        if (!Title.isEmpty()) r.title = Title;
        if (!DefaultExt.isEmpty()) r.defaultExt = DefaultExt;
        if (!InitDir.isEmpty()) r.initialDir = InitDir;
        if (!FileName.isEmpty()) r.fileName = FileName;
        if (!Filter.isEmpty()) r.filter = Filter;
        // Index 1 selects the first text|pattern pair of the filter.
        r.filterIndex = 1;
        (void)Flags; // the prompter's dialog has no name buffer to size
        return rt::CurrentPrompter().OpenFile(r);
    } catch (...) { return {}; }
}

} // namespace mdlComDlg32
