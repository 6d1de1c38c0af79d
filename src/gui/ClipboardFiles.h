// Files another program put on the clipboard as files (a file manager's copy). Only a file-list
// target counts: plain text that merely names paths never turns into files to be read.
#pragma once

#include <string>

namespace zumbra {

// The URI list of the first file-list target the clipboard offers ("text/uri-list", else a file
// manager's "x-special/gnome-copied-files" without its copy or cut line), one URI per line, comment
// lines dropped; false when no such target is offered or it cannot be read.
bool ReadClipboardFileList(std::string& uriList);

} // namespace zumbra
