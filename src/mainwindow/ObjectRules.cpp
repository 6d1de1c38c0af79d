// The rules are deliberately narrower than what a desktop handler accepts: a copy's name and a link's
// address come from other authors' documents, so anything unusual is refused or asked about rather
// than interpreted.
#include "mainwindow/ObjectRules.h"

#include "model/Attachments.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

constexpr std::size_t kMaxCopyNameBytes = 200;

// The cut that keeps a UTF-8 sequence whole.
std::size_t Utf8Boundary(const std::string& text, std::size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

std::string LowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::string AttachmentCopyName(const std::string& storedName)
{
    std::string name = SafeFileName(storedName);
    const std::size_t first = name.find_first_not_of(".- ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.size() > kMaxCopyNameBytes) {
        const std::size_t dot = name.rfind('.');
        const std::string extension = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
        name = name.substr(0, Utf8Boundary(name, kMaxCopyNameBytes - extension.size())) + extension;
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
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = LowerAscii(fileName.substr(dot + 1));
        if (std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end()) {
            return true;
        }
    }
    return firstBytes.rfind("#!", 0) == 0 || firstBytes.rfind("\x7f" "ELF", 0) == 0 || firstBytes.rfind("MZ", 0) == 0;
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
