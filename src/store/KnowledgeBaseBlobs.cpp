// The blob store: images and attachments kept once per database under the SHA-256 of their bytes.
// Files move in and out through SQLite's incremental blob I/O in 1 MiB steps with one reused buffer,
// so a blob of up to 512 MiB is never held in memory whole, and a stored id always matches the
// stored bytes.

#include <algorithm>
#include <memory>

#include <sqlite3.h>

#include "core/Crypto.h"
#include "core/Paths.h"
#include "core/SecretString.h"
#include "core/Sha256.h"
#include "model/Json.h"
#include "store/KbPrivateCopy.h"
#include "store/KnowledgeBase.h"

namespace {

// Bytes moved per read or write, 1 MiB. It stays well inside the int lengths that SQLite's blob
// calls take.
constexpr std::size_t kBlobStep = 1048576;

// Lets the unique_ptr close a handle on every way out, including the throws in the middle of a
// copy loop.
struct BlobHandleCloser
{
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobHandleCloser>;

// Opens the data column of one row for incremental access, read-only unless forWriting is set.
// Such a handle can change bytes but not the length of the value, so a row to be written must
// already have its full size. Throws SqliteError instead of returning an empty handle.
BlobHandle OpenBlobHandle(sqlite3* db, std::int64_t rowid, bool forWriting)
{
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db, "main", "blobs", "data", rowid, forWriting ? 1 : 0, &blob) != SQLITE_OK) {
        // Closing a null handle does nothing, so this is right whether or not the failed open left
        // one behind.
        sqlite3_blob_close(blob);
        throw SqliteError(db, "blob_open");
    }
    return BlobHandle(blob);
}

} // namespace

// Joins the three parts with newlines, so the text changes with the document, its title or its
// tags. Null tags are written as an empty list: "d1", "Plan" and null give "d1", "Plan" and "[]"
// on three lines.
std::string EncryptedBodyAad(const std::string& documentUuid, const std::string& title, const nlohmann::json& tags)
{
    return documentUuid + "\n" + title + "\n" + (tags.is_null() ? std::string("[]") : CompactJson(tags));
}

// Looks at stored rows only. A file known just through blobKeys, whose row lies under its sealed
// id, is reported as absent.
bool KnowledgeBase::hasBlob(const std::string& blobId)
{
    Stmt stmt(statements, "SELECT 1 FROM blobs WHERE blob_id = ?");
    stmt.bindText(1, blobId);
    return stmt.step();
}

// The size column, or -1 without a row; 0 is a valid answer for an empty blob, so callers must
// test for a negative value.
std::int64_t KnowledgeBase::blobSize(const std::string& blobId)
{
    Stmt stmt(statements, "SELECT size FROM blobs WHERE blob_id = ?");
    stmt.bindText(1, blobId);
    return stmt.step() ? stmt.columnInt64(0) : -1;
}

// Stores bytes already in memory and hands back their id. Equal bytes give an equal id, which
// CopyIntoArchive uses to check that a file arrived unchanged. blobId is set only on success.
bool KnowledgeBase::putBlob(const std::string& data, std::string& blobId, std::string& error)
{
    try {
        if (data.size() > static_cast<std::size_t>(kMaxBlobBytes)) {
            throw std::runtime_error("größer als 512 MiB");
        }
        const std::string id = "sha256:" + Sha256Hex(data);
        // Content already present is not inserted again; the call still succeeds with the existing
        // id.
        if (!hasBlob(id)) {
            Stmt insert(statements, "INSERT INTO blobs (blob_id, size, data) VALUES (?, ?, ?)");
            insert.bindText(1, id);
            insert.bindInt64(2, static_cast<std::int64_t>(data.size()));
            insert.bindBlob(3, data);
            insert.run();
        }
        blobId = id;
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

// Tries the row stored under blobId first, then the sealed copy that blobKeys names for it. data
// is assigned only after the digest check or the decryption has succeeded, so a failure leaves it
// as it was.
bool KnowledgeBase::readBlob(const std::string& blobId, std::string& data, std::string& error)
{
    try {
        {
            Stmt stmt(statements, "SELECT data FROM blobs WHERE blob_id = ?");
            stmt.bindText(1, blobId);
            if (stmt.step()) {
                std::string stored = stmt.columnBlob(0);
                if (IsBlobReference(blobId) && "sha256:" + Sha256Hex(stored) != blobId) {
                    throw std::runtime_error("BLOB beschädigt: " + blobId);
                }
                data = std::move(stored);
                return true;
            }
        }
        // blobKeys leads from the id of the plain content to the sealed row's id, the content key
        // and the aad needed to open it.
        const auto known = blobKeys.find(blobId);
        if (known == blobKeys.end()) {
            throw std::runtime_error("BLOB nicht gefunden: " + blobId);
        }
        std::string sealed;
        {
            Stmt stmt(statements, "SELECT data FROM blobs WHERE blob_id = ?");
            stmt.bindText(1, known->second.sealedId);
            if (!stmt.step()) {
                throw std::runtime_error("BLOB nicht entschlüsselt: " + blobId);
            }
            sealed = stmt.columnBlob(0);
        }
        std::string plain;
        if (!DecryptContent(known->second.contentKey.bytes(), known->second.aad, sealed, plain)) {
            // A failed decryption may have left part of the content in the buffer, so it is wiped
            // before the throw.
            SecureWipe(plain);
            throw std::runtime_error("BLOB nicht entschlüsselt: " + blobId);
        }
        data = std::move(plain);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

// Reports failure by throwing, and inserts the row before its bytes are confirmed. It therefore
// has to run inside a write transaction, as importBlobFile does, so that a throw does not leave a
// row whose id and bytes disagree.
std::string KnowledgeBase::storeFileBlob(const std::string& filePath)
{
    const std::int64_t size = FileSize(filePath);
    if (size < 0) {
        // A FIFO, device or folder is named as such instead of being opened, where reading could wait
        // for ever.
        FileOpenFailure failure = FileOpenFailure::None;
        const UniqueFile probe(OpenRegularFile(filePath, failure));
        if (failure == FileOpenFailure::NotRegular) {
            throw std::runtime_error(std::string(FileOpenFailureText(failure)) + ": " + filePath);
        }
        throw std::runtime_error("Datei nicht gefunden: " + filePath);
    }
    if (size > kMaxBlobBytes) {
        throw std::runtime_error("Datei größer als 512 MiB: " + filePath);
    }
    // The id must be known before the row is made, so the file is read twice: once for the hash
    // and once for the copy, whose own hash catches a file that changed in between.
    std::string hex;
    std::string hashError;
    if (!Sha256File(filePath, hex, hashError)) {
        throw std::runtime_error(hashError);
    }
    const std::string id = "sha256:" + hex;
    // Known content ends here, before the second read and without a new row.
    if (hasBlob(id)) {
        return id;
    }
    {
        // zeroblob reserves the full length at once, because the incremental writes below cannot
        // lengthen the value.
        Stmt insert(statements, "INSERT INTO blobs (blob_id, size, data) VALUES (?, ?, zeroblob(?))");
        insert.bindText(1, id);
        insert.bindInt64(2, size);
        insert.bindInt64(3, size);
        insert.run();
    }
    // Must directly follow the insert: another insert on this connection would replace the value.
    const std::int64_t rowid = sqlite3_last_insert_rowid(handle());
    FileOpenFailure failure = FileOpenFailure::None;
    const UniqueFile in(OpenRegularFile(filePath, failure));
    if (!in) {
        throw std::runtime_error(failure == FileOpenFailure::NotRegular
                                     ? std::string(FileOpenFailureText(failure)) + ": " + filePath
                                     : "nicht lesbar: " + filePath);
    }
    const std::string changed = "Datei hat sich beim Einlesen geändert: " + filePath;
    BlobHandle blob;
    // An empty file needs no handle. Should it have grown meanwhile, the length check in the loop
    // throws before the null handle is used.
    if (size > 0) {
        blob = OpenBlobHandle(handle(), rowid, true);
    }
    std::string buffer(kBlobStep, '\0');
    Sha256 copied;
    std::int64_t total = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got == 0) {
            if (std::ferror(in.get())) {
                throw std::runtime_error("Lesefehler: " + filePath);
            }
            break;
        }
        // Checked before writing, since the row holds exactly size bytes. With size 10 and 12
        // bytes read, 0 + 12 > 10 stops the import.
        if (total + static_cast<std::int64_t>(got) > size) {
            throw std::runtime_error(changed);
        }
        copied.update(buffer.data(), got);
        if (sqlite3_blob_write(blob.get(), buffer.data(), static_cast<int>(got), static_cast<int>(total)) !=
            SQLITE_OK) {
            throw SqliteError(handle(), "blob_write");
        }
        total += static_cast<std::int64_t>(got);
    }
    // The length catches a file that shrank, the digest one rewritten at the same length.
    if (total != size || copied.finishHex() != hex) {
        throw std::runtime_error(changed);
    }
    return id;
}

// Runs storeFileBlob in a write transaction; blobId is changed only once that has succeeded.
bool KnowledgeBase::importBlobFile(const std::string& filePath, std::string& blobId, std::string& error)
{
    std::string id;
    if (!inWriteTransaction(error, [&] { id = storeFileBlob(filePath); })) {
        return false;
    }
    blobId = id;
    return true;
}

// Deletes those of the given blobs that no row of revision_resources refers to; the others stay
// without an error. removed is 0 on failure, whatever was counted before it.
bool KnowledgeBase::removeBlobsNoRevisionUses(const std::set<std::string>& blobIds, int& removed, std::string& error)
{
    removed = 0;
    int count = 0;
    if (blobIds.empty()) {
        return true;
    }
    if (!inWriteTransaction(error, [&] {
            // The usage test is part of the DELETE, so each blob is judged at the moment it would
            // go.
            Stmt remove(statements, "DELETE FROM blobs WHERE blob_id = ? AND NOT EXISTS "
                                    "(SELECT 1 FROM revision_resources r WHERE r.blob_id = blobs.blob_id)");
            for (const std::string& blobId : blobIds) {
                remove.bindText(1, blobId);
                remove.run();
                // Counts the latest DELETE alone: 1 for a removed blob, 0 for one still used or
                // not there.
                count += sqlite3_changes(handle());
                remove.reset();
            }
        })) {
        return false;
    }
    removed = count;
    return true;
}

// Returns false only when there is no row, and then nothing has been written, so a caller can
// still fill the file another way. Every other failure throws, possibly after part of the content
// went out.
bool KnowledgeBase::writeStoredBlob(const std::string& blobId, std::FILE* out, const std::string& filePath)
{
    std::int64_t rowid = 0;
    std::int64_t size = 0;
    {
        Stmt stmt(statements, "SELECT rowid, size FROM blobs WHERE blob_id = ?");
        stmt.bindText(1, blobId);
        if (!stmt.step()) {
            return false;
        }
        rowid = stmt.columnInt64(0);
        size = stmt.columnInt64(1);
    }
    // The bytes are checked against their id on the way out, so a damaged row never leaves as content.
    Sha256 written;
    BlobHandle blob;
    if (size > 0) {
        blob = OpenBlobHandle(handle(), rowid, false);
    }
    std::string buffer(kBlobStep, '\0');
    for (std::int64_t offset = 0; offset < size;) {
        // The last step is cut to what remains: 2.5 MiB goes out as 1048576, 1048576 and 524288
        // bytes.
        const int step = static_cast<int>(std::min<std::int64_t>(size - offset, kBlobStep));
        if (sqlite3_blob_read(blob.get(), buffer.data(), step, static_cast<int>(offset)) != SQLITE_OK) {
            throw SqliteError(handle(), "blob_read");
        }
        written.update(buffer.data(), static_cast<std::size_t>(step));
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(step), out) != static_cast<std::size_t>(step)) {
            throw std::runtime_error("Schreibfehler: " + filePath);
        }
        offset += step;
    }
    // The digest is complete only after the last byte was written, so callers must discard the
    // output when this throws; both export methods do.
    if (IsBlobReference(blobId) && "sha256:" + written.finishHex() != blobId) {
        throw std::runtime_error("BLOB beschädigt: " + blobId);
    }
    return true;
}

bool KnowledgeBase::exportBlob(const std::string& blobId, const std::string& filePath, std::string& error)
{
    try {
        // Asked before opening, because "wb" empties an existing file; an unknown id leaves the
        // target alone. Files that exist only as sealed copies are refused here too, and
        // exportBlobPrivately handles those.
        if (blobSize(blobId) < 0) {
            throw std::runtime_error("BLOB nicht gefunden: " + blobId);
        }
        UniqueFile out(OpenFile(filePath, "wb"));
        if (!out) {
            throw std::runtime_error("nicht schreibbar: " + filePath);
        }
        try {
            if (!writeStoredBlob(blobId, out.get(), filePath)) {
                throw std::runtime_error("BLOB nicht gefunden: " + blobId);
            }
            // Closing flushes buffered bytes, so a full disk may show only now. release() gives up
            // ownership first, which keeps the handler below from closing the file twice.
            if (std::fclose(out.release()) != 0) {
                throw std::runtime_error("Schreibfehler: " + filePath);
            }
        } catch (...) {
            // A cut-off export must not pass for the whole content, even when only the close failed.
            out.reset();
            RemoveFile(filePath);
            throw;
        }
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

// Writes into the file that copy already holds open. Any failure, including a copy without an open
// file, removes the copy.
bool KnowledgeBase::exportBlobPrivately(const std::string& blobId, KbPrivateCopy& copy, std::string& error)
{
    try {
        if (!copy.file()) {
            throw std::runtime_error("nicht schreibbar: " + copy.path());
        }
        if (!writeStoredBlob(blobId, copy.file(), copy.path())) {
            // Only a file of a decoded encrypted document is known without a stored row; it is
            // written opened, which is what the copy is for.
            std::string plain;
            std::string readError;
            if (!readBlob(blobId, plain, readError)) {
                throw std::runtime_error(readError);
            }
            const bool whole = std::fwrite(plain.data(), 1, plain.size(), copy.file()) == plain.size();
            // Wiped before the result is looked at, so the opened content is cleared after a short
            // write as well.
            SecureWipe(plain);
            if (!whole) {
                throw std::runtime_error("Schreibfehler: " + copy.path());
            }
        }
        copy.finish();
        return true;
    } catch (const std::exception& failure) {
        copy.remove();
        error = failure.what();
        return false;
    }
}
