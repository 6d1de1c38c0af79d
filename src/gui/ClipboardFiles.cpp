// File lists on the clipboard, read through the X11 clipboard layer.
#include "gui/ClipboardFiles.h"

#include "core/TextHelpers.h"
#include "gui/X11Clipboard.h"

namespace zumbra {

namespace {

// Picks one of two clipboard targets, reads it within the size limit and copies its URI lines to
// the output.
const char* const kUriList = "text/uri-list";
const char* const kCopiedFiles = "x-special/gnome-copied-files";

} // namespace

bool ReadClipboardFileList(std::string& uriList)
{
    uriList.clear();
    const std::string target = X11ClipboardFirstOffered({kUriList, kCopiedFiles});
    std::vector<uint8_t> data;
    if (target.empty() || !X11ClipboardRead(target, kMaxClipboardFileListBytes, data)) {
        return false;
    }
    const std::string text(data.begin(), data.end());
    bool first = true;
    for (std::string_view line : TextLines(text)) {
        // Only the very first line can be the operation: a later "cut" is kept as an entry, as is
        // any in "text/uri-list".
        const bool operation = first && target == kCopiedFiles && (line == "copy" || line == "cut");
        first = false;
        if (line.empty() || line[0] == '#' || operation) {
            continue;
        }
        uriList.append(line).append("\n");
    }
    // A list of nothing but comments and blank lines counts as none.
    return !uriList.empty();
}

} // namespace zumbra
