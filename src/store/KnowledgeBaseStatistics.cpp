// What a database file holds and the clean-up of blobs no revision refers to any more. Unused blobs
// arise when the revisions that used them are purged or a document drops an image; they are only
// ever deleted after being selected inside the deleting transaction, so a blob that became referenced
// after the user saw the list survives.

#include <sqlite3.h>

#include "core/Paths.h"
#include "store/KnowledgeBase.h"

namespace {

// What an unused blob probably is, from its first bytes (at most 16); the first matching rule wins.
std::string UnusedBlobKind(const std::string& head)
{
    const auto startsWith = [&head](const char* bytes, std::size_t length, std::size_t offset = 0) {
        return head.size() >= offset + length && head.compare(offset, length, bytes, length) == 0;
    };
    if (startsWith("\x89PNG\r\n\x1a\n", 8)) {
        return "PNG-Bild";
    }
    if (startsWith("\xff\xd8\xff", 3)) {
        return "JPEG-Bild";
    }
    if (startsWith("GIF8", 4)) {
        return "GIF-Bild";
    }
    if (startsWith("RIFF", 4) && startsWith("WEBP", 4, 8)) {
        return "WebP-Bild";
    }
    if (startsWith("BM", 2)) {
        return "BMP-Bild";
    }
    if (startsWith("<svg", 4) || startsWith("<?xml", 5)) {
        return "SVG/XML";
    }
    if (startsWith("%PDF", 4)) {
        return "PDF";
    }
    if (startsWith("PK\x03\x04", 4)) {
        return "ZIP (auch Office)";
    }
    return "Datei";
}

std::int64_t SizeOrZero(const std::string& path)
{
    const std::int64_t size = FileSize(path);
    return size > 0 ? size : 0;
}

std::int64_t CountOf(sqlite3* db, const char* sql)
{
    Stmt stmt(db, sql);
    return stmt.step() ? stmt.columnInt64(0) : 0;
}

} // namespace

bool KnowledgeBase::statistics(KbStatistics& out, std::string& error)
{
    out = KbStatistics{};
    out.encrypted = encrypted;
    out.fileBytes = SizeOrZero(filePath);
    out.walBytes = SizeOrZero(filePath + "-wal");
    return attempt(error, [&] {
        out.freeBytes = CountOf(handle(), "PRAGMA freelist_count") * CountOf(handle(), "PRAGMA page_size");
        out.liveDocuments = CountOf(handle(), "SELECT COUNT(*) FROM documents WHERE deleted = 0");
        out.trashedDocuments = CountOf(handle(), "SELECT COUNT(*) FROM documents WHERE deleted != 0");
        out.conflictDocuments = CountOf(handle(), "SELECT COUNT(*) FROM documents WHERE deleted = 0 AND conflict != 0");
        out.revisions = CountOf(handle(), "SELECT COUNT(*) FROM revisions WHERE body IS NOT NULL OR deleted != 0");

        Stmt blobs(statements, "SELECT b.blob_id, b.size, "
                               "EXISTS (SELECT 1 FROM revision_resources r JOIN heads h ON h.revision_uuid = "
                               "r.revision_uuid JOIN documents d ON d.document_uuid = h.document_uuid "
                               "WHERE r.blob_id = b.blob_id AND d.deleted = 0), "
                               "EXISTS (SELECT 1 FROM revision_resources r WHERE r.blob_id = b.blob_id), "
                               "substr(b.data, 1, 16) "
                               "FROM blobs b ORDER BY b.size DESC, b.blob_id");
        while (blobs.step()) {
            const std::int64_t size = blobs.columnInt64(1);
            ++out.blobCount;
            out.blobBytes += size;
            if (blobs.columnInt64(2) != 0) {
                ++out.liveBlobCount;
                out.liveBlobBytes += size;
            } else if (blobs.columnInt64(3) != 0) {
                ++out.oldBlobCount;
                out.oldBlobBytes += size;
            } else {
                out.unused.push_back(KbUnusedBlob{blobs.columnText(0), size, UnusedBlobKind(blobs.columnBlob(4))});
            }
        }
    });
}

bool KnowledgeBase::removeUnusedBlobs(const std::set<std::string>& keep, KbCleanupResult& out, std::string& error)
{
    out = KbCleanupResult{};
    const auto bytesOnDisk = [this] { return SizeOrZero(filePath) + SizeOrZero(filePath + "-wal"); };
    out.sizeBefore = bytesOnDisk();

    std::int64_t deleted = 0;
    std::int64_t deletedBytes = 0;
    bool done = inWriteTransaction(error, [&] {
        std::vector<std::pair<std::string, std::int64_t>> unused;
        {
            Stmt select(statements,
                        "SELECT blob_id, size FROM blobs b "
                        "WHERE NOT EXISTS (SELECT 1 FROM revision_resources r WHERE r.blob_id = b.blob_id)");
            while (select.step()) {
                std::string blobId = select.columnText(0);
                if (!keep.contains(blobId)) {
                    unused.emplace_back(std::move(blobId), select.columnInt64(1));
                }
            }
        }
        Stmt remove(statements, "DELETE FROM blobs WHERE blob_id = ?");
        for (const auto& [blobId, size] : unused) {
            remove.bindText(1, blobId);
            remove.run();
            remove.reset();
            ++deleted;
            deletedBytes += size;
        }
        Stmt(statements, "INSERT INTO search_index (search_index) VALUES ('optimize')").run();
    });
    if (done) {
        out.blobsDeleted = deleted;
        out.bytesDeleted = deletedBytes;
        // The optimizer may write statistics, so it runs before the last checkpoint: afterwards the
        // "-wal" file is empty and the sizes after show what the file really takes.
        done = attempt(error, [&] {
            exec("PRAGMA wal_checkpoint(TRUNCATE)");
            exec("VACUUM");
            exec("PRAGMA optimize");
            exec("PRAGMA wal_checkpoint(TRUNCATE)");
        });
    }
    out.sizeAfter = bytesOnDisk();
    return done;
}
