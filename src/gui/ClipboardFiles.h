// Files another program put on the clipboard as files (a file manager's copy). Only a file-list
// target counts: plain text that merely names paths never turns into files to be read.
#pragma once

#include <cstdint>
#include <string>

namespace zumbra {

// The most a file list may hold, wherever it is pasted: a file manager's copy of some ten thousand
// files, far below what would make its reading a wait.
inline constexpr uint64_t kMaxClipboardFileListBytes = uint64_t(4) << 20;

// The URI list of the first file-list target the clipboard offers ("text/uri-list", else a file
// manager's "x-special/gnome-copied-files" without its copy or cut line), one URI per line, comment
// lines dropped; false when no such target is offered, it holds more than kMaxClipboardFileListBytes or it
// cannot be read.
bool ReadClipboardFileList(std::string& uriList);

} // namespace zumbra
