// Attachment and MIME helpers. The extension table is searched in order, so where two rows could match
// the first one decides.
#include "model/Attachments.h"

#include "core/Paths.h"
#include "core/TextHelpers.h"
#include "model/FieldValues.h"
#include "model/NumberText.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>

namespace {

// Extensions are written in lower case and without the dot, because MimeTypeForFile lowers the
// file's extension before comparing; a row with a capital letter would never match.
const std::pair<const char*, const char*> kMimeTypes[] = {
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ico", "image/vnd.microsoft.icon"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tgz", "application/gzip"},
    {"bz2", "application/x-bzip2"},
    {"xz", "application/x-xz"},
    {"7z", "application/x-7z-compressed"},
    {"tar", "application/x-tar"},
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"conf", "text/plain"},
    {"cfg", "text/plain"},
    {"ini", "text/plain"},
    {"md", "text/markdown"},
    {"org", "text/plain"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"mht", "message/rfc822"},
    {"mhtml", "message/rfc822"},
    {"xml", "application/xml"},
    {"json", "application/json"},
    {"tex", "application/x-tex"},
    {"sh", "application/x-sh"},
    {"py", "text/x-python"},
    {"c", "text/x-c"},
    {"h", "text/x-c"},
    {"cpp", "text/x-c++"},
    {"hpp", "text/x-c++"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mkv", "video/x-matroska"},
};

const char* const kDefaultMimeType = "application/octet-stream";

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Trims each line and leaves out blank ones and those starting with "#", which are comments in a
// URI list.
std::vector<std::string> ClipboardLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::string_view piece : TextLines(text)) {
        std::string line = Trimmed(std::string(piece));
        if (!line.empty() && line[0] != '#') {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// The path a "file://" URI names; false when the host is not local or an escape is broken.
bool FileUriPath(const std::string& line, std::string& path)
{
    std::string rest = line.substr(7);
    if (rest.rfind("localhost", 0) == 0) {
        rest.erase(0, 9);
    }
    if (rest.empty() || rest[0] != '/') {
        return false;
    }
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // A digit missing at the end of the text counts as -1 and refuses the URI just as a wrong
        // one does. "%20" gives 2 * 16 + 0 = 32, a blank.
        const int high = i + 1 < rest.size() ? HexDigitValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexDigitValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        path += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    if (path.size() >= 4 && path[0] == '/' && IsAsciiLetter(path[1]) && path[2] == ':') {
        path.erase(0, 1);
    }
    return true;
}

bool LinePath(std::string line, std::string& path)
{
    // The length check keeps a single quote character from counting as both the opening and the
    // closing one.
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
        line = line.substr(1, line.size() - 2);
    }
    if (line.rfind("file://", 0) == 0) {
        return FileUriPath(line, path);
    }
    // Only full paths count. A relative one such as "notes.txt" is refused, so that ordinary
    // copied words are not looked up in the current directory.
    const bool isAbsolute = !line.empty() && line[0] == '/';
    const bool isDrivePath =
        line.size() > 2 && IsAsciiLetter(line[0]) && line[1] == ':' && (line[2] == '/' || line[2] == '\\');
    const bool isNetworkPath = line.size() > 2 && line[0] == '\\' && line[1] == '\\';
    if (!isAbsolute && !isDrivePath && !isNetworkPath) {
        return false;
    }
    path = line;
    return true;
}

bool IsRegularFile(const std::string& path)
{
    // Clipboard text may hold bytes that are no UTF-8 or a decoded NUL; such a path names no file we
    // could take, and a NUL would let the check look at a shorter path than the one returned.
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    // An exception counts as "no such file", so ParseClipboardFileList answers false for odd
    // clipboard text instead of throwing at its caller.
    try {
        return FileSize(path) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool IsImageMimeType(const std::string& mimeType)
{
    const std::string lower = AsciiLower(mimeType);
    return lower == "image/png" || lower == "image/jpeg" || lower == "image/gif" || lower == "image/bmp" ||
           lower == "image/svg+xml";
}

std::string FileBaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string MimeTypeForFile(const std::string& path)
{
    const std::string base = FileBaseName(path);
    const size_t dot = base.rfind('.');
    // A leading dot marks a hidden file, not an extension, so ".png" gets the default type. Only
    // the last dot counts: "a.tar.gz" is looked up as "gz".
    if (dot == std::string::npos || dot == 0) {
        return kDefaultMimeType;
    }
    const std::string extension = AsciiLower(base.substr(dot + 1));
    for (const auto& [known, mimeType] : kMimeTypes) {
        if (extension == known) {
            return mimeType;
        }
    }
    return kDefaultMimeType;
}

std::string SafeFileName(const std::string& name)
{
    // Folders are cut off before the replacement, so "../x/a:b.txt" becomes "a_b.txt" and not a
    // name with underscores for its slashes.
    std::string safe = FileBaseName(name);
    for (char& c : safe) {
        // Where char is signed, the bytes of a UTF-8 umlaut are negative; without the cast they
        // would count as below 32 and be replaced.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    // Windows drops dots and blanks at the end of a name itself. A name made only of them, such as
    // "..", becomes empty here and takes the fallback below.
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) {
        safe.pop_back();
    }
    return safe.empty() ? "Anhang" : safe;
}

std::string SizeText(int64_t bytes)
{
    // The larger unit is tested first: 1572864 gives "1.5 MB", 1536 gives "1.5 KB", and 1023 stays
    // "1023 Byte".
    if (bytes >= 1048576) {
        return FormatDouble("%.1f MB", static_cast<double>(bytes) / 1048576.0);
    }
    if (bytes >= 1024) {
        return FormatDouble("%.1f KB", static_cast<double>(bytes) / 1024.0);
    }
    return std::to_string(bytes) + " Byte";
}

bool ParseClipboardFileList(const std::string& text, std::vector<std::string>& paths)
{
    paths.clear();
    const std::vector<std::string> lines = ClipboardLines(text);
    if (lines.empty()) {
        return false;
    }
    size_t first = 0;
    if (lines[0] == "x-special/nautilus-clipboard") {
        if (lines.size() == 1) {
            return false;
        }
        // The marker line may be followed by the operation, which is no path either. With it the
        // files start at index 2, without it at index 1.
        first = lines[1] == "copy" || lines[1] == "cut" ? 2 : 1;
    }
    for (size_t i = first; i < lines.size(); ++i) {
        std::string path;
        if (!LinePath(lines[i], path) || !IsRegularFile(path)) {
            // The list is taken whole or not at all: one line that is no file makes the text
            // ordinary text, and the paths found before it are dropped.
            paths.clear();
            return false;
        }
        paths.push_back(std::move(path));
    }
    // Still empty when only the marker and its operation were there, since the loop then had no
    // line to read.
    return !paths.empty();
}

RtBlock MakeImageBlock(const std::string& blob, const std::string& filename, const std::string& mimeType)
{
    RtBlock block;
    block.type = RtBlock::kImage;
    block.blob = blob;
    block.filename = filename;
    block.mime_type = mimeType;
    block.extra = json::object();
    return block;
}

RtBlock MakeAttachmentBlock(const std::string& blob, const std::string& filename, const std::string& mimeType,
                            int64_t size)
{
    // Starts from an image block, so a field filled there reaches attachments too; only the type
    // and the size differ.
    RtBlock block = MakeImageBlock(blob, filename, mimeType);
    block.type = RtBlock::kAttachment;
    block.size = size;
    return block;
}
