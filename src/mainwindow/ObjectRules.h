// Rules for what leaves the program from a document: the names and folders of the temporary copies
// of attachments, the addresses a link may hand to the system, the file types that must not open
// without a question, and the texts that count a document's objects. Pure functions, so each rule is
// tested with a table.
#pragma once

#include <string>

// The name a copy of an attachment gets: the stored file name's last component without direction
// controls and invisible characters, with every character a file system or a shell treats specially
// replaced, no leading dots, dashes or blanks (no hidden
// file, no option), at most 200 bytes (the extension kept), and "Anhang" when nothing is left.
std::string AttachmentCopyName(const std::string& storedName);

// The folder of a blob's copies: up to 16 letters and digits of the identifier after "sha256:";
// never empty, never a path.
std::string AttachmentCopyPiece(const std::string& blobId);

enum class LinkVerdict
{
    Open,
    // Not http://, https:// or mailto: (case matters: the handler's own rules may differ).
    OtherScheme,
    // A blank or a control character: what the user read need not be what the handler gets.
    UnsafeCharacters,
};
LinkVerdict CheckLinkAddress(const std::string& url);

// Whether opening the file may run it: scripts, desktop entries and programs by the extension of the
// name its copy gets (ASCII case ignored), or by its first bytes ("#!", an ELF or a DOS program
// header, a desktop entry's group after blank and comment lines).
bool IsExecutableFileType(const std::string& fileName, const std::string& firstBytes);

// "2 Bilder, 1 Anhang"; empty when both are 0.
std::string ObjectsText(int images, int attachments);

// The file name of a copy of a blob no document uses, by the kind text the database guessed.
std::string UnusedBlobFileName(const std::string& kindText);
