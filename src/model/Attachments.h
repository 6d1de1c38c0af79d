// Helpers around the images and attachments that documents embed: image MIME types, file base names and
// names safe to save under, MIME types by extension, size texts, the file lists of pasted clipboard text
// and the construction of image and attachment blocks. Pure functions apart from the file checks of the
// clipboard list.
#pragma once

#include "model/RtBody.h"

#include <cstdint>
#include <string>
#include <vector>

// One of the five image types the program shows, ASCII case ignored; parameters after ";" never match.
bool IsImageMimeType(const std::string& mimeType);

// The part after the last slash or backslash.
std::string FileBaseName(const std::string& path);

// By extension, ASCII case ignored; "application/octet-stream" for anything unknown.
std::string MimeTypeForFile(const std::string& path);

// The base name with control characters and <>:"/\|?* replaced by "_", trailing dots and blanks removed;
// "Anhang" when nothing is left.
std::string SafeFileName(const std::string& name);

// "%.1f MB", "%.1f KB" (powers of two) or "%lld Byte", always with a decimal point.
std::string SizeText(int64_t bytes);

// URI lists and plain paths, one per line, every one an existing regular file; false with `paths` empty
// as soon as one line is not.
bool ParseClipboardFileList(const std::string& text, std::vector<std::string>& paths);

RtBlock MakeImageBlock(const std::string& blob, const std::string& filename, const std::string& mimeType);
RtBlock MakeAttachmentBlock(const std::string& blob, const std::string& filename, const std::string& mimeType,
                            int64_t size);
