// Moving documents into the archive database. The run has two phases: copying into the archive
// changes only the archive, so a failure there leaves the source whole and a later run picks up the
// copies already made; only then are the documents trashed and purged at the source, each after
// checking that the source still holds what the archive got, so no change made meanwhile is lost.

#include "store/KnowledgeBaseArchive.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "core/Sha256.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

namespace {

const char* const kArchiveStamps[] = {"$ArchivedAuthor", "$ArchivedChanged", "$Archived"};

// A document copied into the archive (or found there), waiting to leave the source.
struct CopiedDocument
{
    std::string uuid;
    // Of ContentText at the time of copying.
    std::string contentDigest;
    bool isResponse = false;
};

// What the archive must keep of a document, as canonical text: everything but the archive stamps and
// the readers, which the archive sets itself.
std::string ContentText(const KbdDocument& document)
{
    KbdDocument content = document;
    std::erase_if(content.fields, [](const KbdField& field) {
        return std::find(std::begin(kArchiveStamps), std::end(kArchiveStamps), field.name) != std::end(kArchiveStamps);
    });
    content.readers.clear();
    content.encrypted = false;
    return WriteKbdDocument(content);
}

// True when a selected document lies above `document` in its answer chain, so it goes with that one.
// A chain that leads back to `document` is a loop of answers: all of it goes with whichever member
// comes first in the selection, since responsesOf of any member reaches the others.
bool HasSelectedAncestor(const std::map<std::string, std::string>& links, const std::set<std::string>& selected,
                         const std::string& document)
{
    std::set<std::string> visited;
    bool found = false;
    auto link = links.find(document);
    std::string above = link != links.end() ? link->second : std::string();
    while (!above.empty()) {
        if (above == document) {
            return false;
        }
        if (!visited.insert(above).second) {
            break;
        }
        found = found || selected.contains(above);
        link = links.find(above);
        above = link != links.end() ? link->second : std::string();
    }
    return found;
}

bool IsEncryptedForOthers(const KbdDocument& document, const std::string& ownId)
{
    return !document.readers.empty() && !(document.readers.size() == 1 && document.readers.front() == ownId);
}

// The archive of the folder with this database UUID (the last in path order), or a new one.
std::unique_ptr<KnowledgeBase> OpenOrCreateArchive(KnowledgeBase& kb, const std::string& folder,
                                                   const std::string& archiveUuid, ArchiveResult& result,
                                                   std::string& error)
{
    for (const KbFileInfo& info : KbDirectory::scan(folder).files) {
        if (info.databaseUuid == archiveUuid) {
            result.archive = info.path;
        }
    }
    if (!result.archive.empty()) {
        return KnowledgeBase::open(result.archive, kb.identity(), error);
    }
    result.archive = NewDatabasePath(folder, result.title);
    std::unique_ptr<KnowledgeBase> archive =
        KnowledgeBase::create(result.archive, result.title, kb.identity(), error, archiveUuid, kb.isEncrypted());
    if (!archive) {
        return nullptr;
    }
    result.created = true;
    bool offered = false;
    try {
        offered = kb.netReplication();
    } catch (const std::exception& failure) {
        error = failure.what();
        return nullptr;
    }
    if (offered && !archive->setNetReplication(true, error)) {
        return nullptr;
    }
    return archive;
}

// Files the copy into folders of the same names as at the source, re-using those the archive has.
bool FileLikeSource(KnowledgeBase& kb, KnowledgeBase& archive, const std::map<std::string, KbFolder>& folderMap,
                    const std::string& documentUuid, std::string& error)
{
    for (const std::string& folderUuid : kb.foldersOf(documentUuid)) {
        const std::vector<std::string> names = FolderPathNames(folderMap, folderUuid);
        if (names.empty()) {
            continue; // the folder went away since the list was read
        }
        const std::string target = EnsureFolderPath(archive, names, error);
        if (target.empty() || !archive.addToFolder(target, documentUuid, error)) {
            return false;
        }
    }
    return true;
}

// Phase one: every planned document into the archive. `copiedSealedFiles` tells whether plain copies
// of encrypted documents' files went into the archive, also when the copying failed halfway.
bool CopyIntoArchive(KnowledgeBase& kb, KnowledgeBase& archive, const ArchivePlan& plan,
                     std::vector<CopiedDocument>& copied, std::vector<std::string>& kept, bool& copiedSealedFiles,
                     std::string& error)
{
    std::map<std::string, KbFolder> folderMap;
    for (const KbFolder& folder : kb.folders()) {
        folderMap[folder.folder_uuid] = folder;
    }
    const std::string now = NowUtcTimestamp();
    for (const std::string& uuid : plan.documents) {
        KbdDocument doc;
        KbDocumentInfo info;
        if (!kb.loadDocument(uuid, doc, info, error)) {
            return false;
        }
        if (doc.encrypted) {
            error = info.title + ": nicht für diese ID verschlüsselt";
            return false;
        }
        try {
            if (archive.isPurgedDocument(uuid)) {
                error = "Im Archiv endgültig gelöscht: " + info.title;
                return false;
            }
        } catch (const std::exception& failure) {
            error = failure.what();
            return false;
        }
        const std::string content = ContentText(doc);
        KbdDocument archived;
        KbDocumentInfo archivedInfo;
        std::string notThere;
        if (archive.loadDocument(uuid, archived, archivedInfo, notThere)) {
            // Copied by an earlier run that stopped before removing it here; a source changed since
            // then keeps its document.
            if (ContentText(archived) != content) {
                kept.push_back(info.title + ": seit dem Archivieren geändert, bleibt hier");
                continue;
            }
        } else {
            std::string createdAt = kb.createdAt(uuid);
            if (createdAt.empty()) {
                createdAt = info.changed_at;
            }
            const bool hasReaders = !doc.readers.empty();
            copiedSealedFiles = copiedSealedFiles || hasReaders;
            for (const std::string& blobId : doc.referencedBlobs()) {
                std::string data;
                std::string storedId;
                if (!kb.readBlob(blobId, data, error) || !archive.putBlob(data, storedId, error)) {
                    return false;
                }
                if (storedId != blobId) {
                    error = "Bild oder Anhang verändert: " + blobId;
                    return false;
                }
            }
            KbdDocument copy = doc;
            SetDocumentField(copy, "$ArchivedAuthor", "text", info.author);
            SetDocumentField(copy, "$ArchivedChanged", "datetime", info.changed_at);
            SetDocumentField(copy, "$Archived", "datetime", now);
            if (hasReaders) {
                copy.readers = {kb.identity().id};
            }
            if (!archive.createDocumentWithId(uuid, copy, createdAt, error) ||
                !FileLikeSource(kb, archive, folderMap, uuid, error)) {
                return false;
            }
        }
        copied.push_back(CopiedDocument{uuid, Sha256Hex(content), doc.findField("$Ref") != nullptr});
    }
    return true;
}

// Phase two: trash and purge at the source what the archive holds. A document whose content or heads
// changed after copying stays, with a message.
bool RemoveFromSource(KnowledgeBase& kb, const std::vector<CopiedDocument>& copied, ArchiveResult& result,
                      std::vector<std::string>& kept, std::string& error)
{
    std::vector<std::string> leaving;
    int responses = 0;
    for (const CopiedDocument& entry : copied) {
        KbdDocument doc;
        KbDocumentInfo info;
        if (!kb.loadDocument(entry.uuid, doc, info, error)) {
            return false;
        }
        if (info.conflict) {
            kept.push_back(info.title + ": Konflikt, erst lösen");
            continue;
        }
        if (doc.encrypted || Sha256Hex(ContentText(doc)) != entry.contentDigest) {
            kept.push_back(info.title + ": seit dem Archivieren geändert, bleibt hier");
            continue;
        }
        if (!info.deleted && !kb.moveToTrash(info.revision_uuid, error)) {
            return false;
        }
        leaving.push_back(entry.uuid);
        responses += entry.isResponse ? 1 : 0;
    }
    int purged = 0;
    if (!leaving.empty() && !kb.purgeDocuments(leaving, purged, error)) {
        return false;
    }
    result.archived = static_cast<int>(leaving.size());
    result.responses = responses;
    return true;
}

// `work` with an exception (a hash or JSON library failure) turned into false and its text.
template <typename Work> bool Guarded(std::string& error, Work&& work)
{
    try {
        return work();
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

} // namespace

std::string ArchiveTitle(const std::string& name)
{
    return name + " \u2013 Archiv";
}

std::string ArchiveDatabaseUuid(const std::string& databaseUuid)
{
    const std::string digest = Sha256Hex("tovix-archive:" + databaseUuid);
    Uuid uuid;
    for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
        uuid.bytes[i] = static_cast<unsigned char>(std::stoi(digest.substr(2 * i, 2), nullptr, 16));
    }
    uuid.bytes[6] = static_cast<unsigned char>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<unsigned char>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid.toString();
}

ArchivePlan PlanArchive(KnowledgeBase& kb, const std::vector<std::string>& selection)
{
    ArchivePlan plan;
    const std::map<std::string, std::string> links = kb.responseLinks();
    const std::set<std::string> selected(selection.begin(), selection.end());
    std::set<std::string> planned;
    for (const std::string& root : selection) {
        if (HasSelectedAncestor(links, selected, root) || planned.contains(root)) {
            continue;
        }
        std::vector<std::string> group = {root};
        for (std::string& response : kb.responsesOf(root)) {
            group.push_back(std::move(response));
        }
        std::vector<bool> forOthers;
        bool blocked = false;
        for (const std::string& uuid : group) {
            KbdDocument doc;
            KbDocumentInfo info;
            std::string message;
            const bool loaded = kb.loadDocument(uuid, doc, info, message);
            if (!loaded || info.deleted) {
                plan.problems.push_back((info.title.empty() ? uuid : info.title) + ": " +
                                        (message.empty() ? std::string("im Papierkorb") : message));
                blocked = true;
            } else if (doc.encrypted) {
                plan.problems.push_back(info.title + ": nicht für diese ID verschlüsselt");
                blocked = true;
            } else if (info.conflict) {
                plan.problems.push_back(info.title + ": Konflikt, erst lösen");
                blocked = true;
            }
            forOthers.push_back(loaded && IsEncryptedForOthers(doc, kb.identity().id));
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (!planned.insert(group[i]).second || blocked) {
                continue;
            }
            plan.documents.push_back(group[i]);
            plan.encryptedForOthers += forOthers[i] ? 1 : 0;
            plan.responses += (i > 0 || links.contains(group[i])) ? 1 : 0;
        }
    }
    return plan;
}

bool ArchiveDocuments(KnowledgeBase& kb, const std::string& folder, const ArchivePlan& plan, ArchiveResult& result,
                      std::string& error)
{
    result = ArchiveResult{};
    if (plan.documents.empty()) {
        error = "Nichts zu archivieren";
        return false;
    }
    if (!kb.isWritable()) {
        error = "Nur lesbar: zum Archivieren die ID entsperren";
        return false;
    }
    std::string archiveUuid;
    if (!Guarded(error, [&] {
            archiveUuid = ArchiveDatabaseUuid(kb.databaseUuid());
            return true;
        })) {
        return false;
    }
    result.title = ArchiveTitle(kb.name().empty() ? std::string("Datenbank") : kb.name());

    std::unique_ptr<KnowledgeBase> archive = OpenOrCreateArchive(kb, folder, archiveUuid, result, error);
    if (!archive) {
        return false;
    }
    std::vector<CopiedDocument> copied;
    std::vector<std::string> kept;
    bool copiedSealedFiles = false;
    const bool complete =
        Guarded(error, [&] { return CopyIntoArchive(kb, *archive, plan, copied, kept, copiedSealedFiles, error); });
    if (copiedSealedFiles) {
        // The plain copies of encrypted documents' files are referenced by no revision of the archive
        // (their revisions use the sealed copies); they must not stay in it, also after a failure.
        KbCleanupResult cleanup;
        std::string cleanupError;
        if (!archive->removeUnusedBlobs({}, cleanup, cleanupError) && complete) {
            error = cleanupError;
            return false;
        }
    }
    archive.reset();
    if (!complete || !Guarded(error, [&] { return RemoveFromSource(kb, copied, result, kept, error); })) {
        return false;
    }
    result.messages = plan.problems;
    result.messages.insert(result.messages.end(), kept.begin(), kept.end());
    return true;
}

std::string EnsureFolderPath(KnowledgeBase& kb, const std::vector<std::string>& names, std::string& error)
{
    std::string parent;
    for (const std::string& name : names) {
        std::string found;
        for (const KbFolder& folder : kb.folders()) {
            if (folder.parent == parent && folder.name == name) {
                found = folder.folder_uuid;
            }
        }
        if (found.empty() && !kb.createFolder(name, parent, found, error)) {
            return {};
        }
        parent = found;
    }
    return parent;
}

std::vector<std::string> FolderPathNames(const std::map<std::string, KbFolder>& folders, const std::string& folderUuid)
{
    std::vector<std::string> names;
    std::set<std::string> visited;
    for (auto current = folders.find(folderUuid); current != folders.end() && visited.insert(current->first).second;
         current = folders.find(current->second.parent)) {
        names.insert(names.begin(), current->second.name);
    }
    return names;
}

void SetDocumentField(KbdDocument& doc, const std::string& name, const std::string& type, const std::string& value)
{
    for (KbdField& field : doc.fields) {
        if (field.name == name) {
            field.type = type;
            field.values = {json(value)};
            return;
        }
    }
    doc.fields.push_back(KbdField{name, type, {json(value)}, json()});
}
