// The rules are deliberately narrower than what a desktop handler accepts: a copy's name and a link's
// address come from other authors' documents, so anything unusual is refused or asked about rather
// than interpreted.
#include "mainwindow/ObjectRules.h"

#include "core/TextHelpers.h"
#include "core/Utf8.h"
#include "model/Attachments.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

constexpr std::size_t kMaxCopyNameBytes = 200;

// Characters that change how a name is shown but are no visible part of it: the direction controls
// (which can make "gpj.sh" read as "hs.jpg") and the zero-width and other invisible characters (which
// can hide an extension from a comparison while the desktop still sees it), and the C1 controls.
bool IsInvisibleCodePoint(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F || c == 0x1160 ||
           c == 0x17B4 || c == 0x17B5 || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
           (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// The text without invisible characters; bytes that are no well-formed UTF-8 are kept as they are.
std::string WithoutInvisibleCharacters(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // An ill-formed byte reads as U+FFFD of length 1, which is visible: it is kept.
        const Utf8Step step = DecodeUtf8(text, i);
        if (step.length == 1 || !IsInvisibleCodePoint(step.codePoint)) {
            kept.append(text, i, step.length);
        }
        i += step.length;
    }
    return kept;
}

// Whether the first lines, past blank lines and comments, open a desktop entry: the desktop runs
// such a file's command whatever its name.
bool IsDesktopEntry(const std::string& firstBytes)
{
    const std::size_t bom = firstBytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (std::string_view line : TextLines(std::string_view(firstBytes).substr(bom))) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#') {
            return line.substr(first).rfind("[Desktop Entry]", 0) == 0;
        }
    }
    return false;
}

} // namespace

std::string AttachmentCopyName(const std::string& storedName)
{
    std::string name = SafeFileName(WithoutInvisibleCharacters(storedName));
    const std::size_t first = name.find_first_not_of(".- ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.size() > kMaxCopyNameBytes) {
        const std::size_t dot = name.rfind('.');
        const std::string extension = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
        name = name.substr(0, Utf8CharacterStart(name, kMaxCopyNameBytes - extension.size())) + extension;
    }
    return name.empty() ? "Anhang" : name;
}

std::string AttachmentCopyPiece(const std::string& blobId)
{
    const std::string_view id = blobId.rfind("sha256:", 0) == 0 ? std::string_view(blobId).substr(7) : blobId;
    std::string piece;
    for (char c : id) {
        if (piece.size() == 16) {
            break;
        }
        if (std::isalnum(static_cast<unsigned char>(c))) {
            piece += c;
        }
    }
    return piece.empty() ? "0" : piece;
}

LinkVerdict CheckLinkAddress(const std::string& url)
{
    for (char c : url) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return LinkVerdict::UnsafeCharacters;
        }
    }
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        if (url.rfind(scheme, 0) == 0) {
            return LinkVerdict::Open;
        }
    }
    return LinkVerdict::OtherScheme;
}

bool IsExecutableFileType(const std::string& fileName, const std::string& firstBytes)
{
    static const std::array<std::string_view, 31> kExtensions = {
        "sh",  "bash", "zsh", "csh", "ksh",      "fish",    "command", "py",  "pyw", "pl",  "rb",
        "php", "lua",  "tcl", "js",  "jar",      "desktop", "exe",     "com", "bat", "cmd", "msi",
        "ps1", "vbs",  "run", "bin", "appimage", "elf",     "so",      "deb", "rpm"};
    // Judged by the name the copy gets, so no hidden or trailing character can shield the extension.
    const std::string name = AttachmentCopyName(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = AsciiLower(name.substr(dot + 1));
        if (std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end()) {
            return true;
        }
    }
    return firstBytes.rfind("#!", 0) == 0 ||
           firstBytes.rfind("\x7f"
                            "ELF",
                            0) == 0 ||
           firstBytes.rfind("MZ", 0) == 0 || IsDesktopEntry(firstBytes);
}

std::string ObjectsText(int images, int attachments)
{
    std::string text;
    if (images > 0) {
        text = std::to_string(images) + (images == 1 ? " Bild" : " Bilder");
    }
    if (attachments > 0) {
        text += (text.empty() ? "" : ", ") + std::to_string(attachments) + (attachments == 1 ? " Anhang" : " Anhänge");
    }
    return text;
}

std::string UnusedBlobFileName(const std::string& kindText)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 8> kExtensions = {{
        {"PNG-Bild", ".png"},
        {"JPEG-Bild", ".jpg"},
        {"GIF-Bild", ".gif"},
        {"WebP-Bild", ".webp"},
        {"BMP-Bild", ".bmp"},
        {"SVG/XML", ".svg"},
        {"PDF", ".pdf"},
        {"ZIP (auch Office)", ".zip"},
    }};
    for (const auto& [kind, extension] : kExtensions) {
        if (kind == kindText) {
            return "ohne Dokument" + std::string(extension);
        }
    }
    return "ohne Dokument.bin";
}
