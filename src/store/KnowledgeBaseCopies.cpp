// Copies of a database file and changes of its page key. A copy as replica keeps the database and
// its key and only becomes a replica of its own; a copy as a new database is cut loose from the source
// and owned by the copying ID. A copy is made under a name the folder scan skips and takes the
// target's name only when it is complete; one that fails on the way removes whatever it wrote, and
// one killed on the way is removed by the next start, so a half-made file never passes for a database.

#include <exception>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/DatabaseKeyCache.h"
#include "core/Paths.h"
#include "core/SecretString.h"
#include "core/Uuid.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"
#include "store/Sqlite.h"

namespace {

const char* const kPasswordNeeded = "Zum Verschlüsseln braucht die ID ein Passwort (Extras → ID ... → Passwort)";

void RemoveCopyFiles(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        RemoveFile(path + suffix);
    }
}

// The file a copy is made in, beside its target, locked while this process makes it: a start removes
// such a file only when no running copy holds its lock. Removed with its companions unless published.
class UnfinishedCopy
{
public:
    explicit UnfinishedCopy(const std::string& target) : target(target), path(target + kKbUnfinishedCopySuffix) {}
    UnfinishedCopy(const UnfinishedCopy&) = delete;
    UnfinishedCopy& operator=(const UnfinishedCopy&) = delete;
    ~UnfinishedCopy()
    {
        if (lock && !published) {
            RemoveCopyFiles(path);
        }
    }

    // Creates the file for this copy alone; a leftover of a killed copy is cleared first.
    bool claim(std::string& error)
    {
        KbDirectory::removeUnfinishedCopy(path);
        lock.reset(OpenFile(path, "wbx"));
        if (!lock || flock(fileno(lock.get()), LOCK_EX | LOCK_NB) != 0) {
            lock.reset();
            error = "Datei nicht angelegt: " + target;
            return false;
        }
        return true;
    }

    // Gives the finished copy (closed, so without companions) the target's name, never over a file
    // that took that name meanwhile.
    bool publish(std::string& error)
    {
        bool moved = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
        // A file system without the no-replace rename takes a second name, which fails just as well
        // when the target exists.
        if (!moved && (errno == EINVAL || errno == ENOSYS) && link(path.c_str(), target.c_str()) == 0) {
            moved = true;
            RemoveFile(path);
        }
        if (!moved) {
            error = (errno == EEXIST ? "Datei gibt es schon: " : "Datei nicht angelegt: ") + target;
            return false;
        }
        published = true;
        return true;
    }

    const std::string target;
    const std::string path;

private:
    UniqueFile lock;
    bool published = false;
};

// Copies every page of `from` into `to` in one step.
void CopyPages(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        throw SqliteError(to, "backup_init");
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) {
        throw SqliteError(to, "backup_step");
    }
}

} // namespace

bool KnowledgeBase::copyAsReplica(const std::string& source, const std::string& target, std::string& error)
{
    if (PathExists(target)) {
        error = "Datei gibt es schon: " + target;
        return false;
    }
    UnfinishedCopy copy(target);
    return copy.claim(error) && copyReplicaPages(source, copy.path, error) && copy.publish(error);
}

bool KnowledgeBase::copyReplicaPages(const std::string& source, const std::string& target, std::string& error)
{
    KbFileInfo info;
    if (!readFileInfo(source, info, error)) {
        return false;
    }
    bool sourceEncrypted = false;
    SecretString sourceKey;
    SqliteConnection from =
        openConnection(source, SQLITE_OPEN_READONLY, nullptr, {}, sourceEncrypted, sourceKey.bytes(), error);
    if (!from) {
        return false;
    }
    try {
        bool targetEncrypted = false;
        SecretString targetKey;
        SqliteConnection to = openConnection(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr,
                                             sourceKey.bytes(), targetEncrypted, targetKey.bytes(), error);
        sourceKey.wipe();
        targetKey.wipe();
        if (!to) {
            throw std::runtime_error(error);
        }
        CopyPages(from.get(), to.get());
        from.reset();
        configureConnection(to.get());
        Transaction transaction(to.get());
        {
            Stmt stmt(to.get(), "UPDATE metadata SET value = ? WHERE key = 'replica_uuid'");
            stmt.bindText(1, Uuid::random().toString());
            stmt.run();
        }
        Stmt(to.get(), "DELETE FROM replication_partners").run();
        transaction.commit();
    } catch (const std::exception& failure) {
        error = failure.what();
        from.reset();
        RemoveCopyFiles(target);
        return false;
    }
    return true;
}

bool KnowledgeBase::copyAsNewDatabase(const std::string& source, const std::string& target, const std::string& name,
                                      const Identity& identity, std::string& error, int encryption)
{
    if (!checkName(name, error)) {
        return false;
    }
    if (identity.id.empty() || identity.privateKey.empty()) {
        error = "Nur lesbar: zum Kopieren die ID entsperren";
        return false;
    }
    if (encryption == kKbCopyEncrypted && !identity.isProtected) {
        error = kPasswordNeeded;
        return false;
    }
    rememberIdentityKey(identity);
    if (PathExists(target)) {
        error = "Datei gibt es schon: " + target;
        return false;
    }
    UnfinishedCopy unfinished(target);
    if (!unfinished.claim(error) || !copyReplicaPages(source, unfinished.path, error)) {
        return false;
    }
    std::unique_ptr<KnowledgeBase> copy = open(unfinished.path, identity, error);
    if (!copy) {
        return false;
    }
    try {
        copy->reassignToIdentity(name);
        const bool wanted = encryption == kKbCopyPlain       ? false
                            : encryption == kKbCopyEncrypted ? true
                                                             : copy->encrypted;
        SecretString identityKey;
        identity.databaseKey(identityKey.bytes());
        std::string failure;
        bool keyed = false;
        if (!wanted || copy->key.bytes() == identityKey.bytes()) {
            keyed = copy->setEncrypted(wanted, failure);
        } else if (copy->encrypted) {
            keyed = copy->rekeyToIdentity(identity, failure);
        } else {
            keyed = copy->setEncrypted(true, failure);
        }
        if (!keyed) {
            throw std::runtime_error(failure);
        }
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    copy.reset();
    return unfinished.publish(error);
}

namespace {

// Switches the file to a rollback journal; false when it stays in write-ahead-log mode, which SQLite
// answers when another connection has the file open.
bool LeaveWriteAheadLog(sqlite3* db)
{
    try {
        Stmt stmt(db, "PRAGMA journal_mode = DELETE");
        return stmt.step() && stmt.columnText(0) == "delete";
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool KnowledgeBase::setEncrypted(bool on, std::string& error)
{
    if (on == encrypted) {
        return true;
    }
    if (!isWritable()) {
        error = "Nur lesbar: dazu die ID entsperren";
        return false;
    }
    SecretString newKey;
    if (on) {
        if (!signer.isProtected) {
            error = kPasswordNeeded;
            return false;
        }
        if (!signer.databaseKey(newKey.bytes()) || !ConfigureCipher(handle())) {
            error = "Schlüssel der ID nicht verfügbar";
            return false;
        }
    }
    listReader.reset();
    int result = SQLITE_OK;
    if (on) {
        // SQLite cannot start encrypting a file in write-ahead-log mode, so the file leaves that mode
        // for the change (possible only while no other connection has it open) and returns to it.
        if (!LeaveWriteAheadLog(handle())) {
            error = "Nicht verschlüsselt: Die Datei ist noch anderswo geöffnet (ein zweites Tovix, eine "
                    "Replikation oder ein Server); erst dort schließen";
            return false;
        }
        result = sqlite3_rekey(handle(), newKey.bytes().data(), static_cast<int>(newKey.size()));
        sqlite3_exec(handle(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    } else {
        result = sqlite3_rekey(handle(), nullptr, 0);
    }
    if (result != SQLITE_OK) {
        error =
            std::string(on ? "Nicht verschlüsselt: " : "Verschlüsselung nicht aufgehoben: ") + sqlite3_errmsg(handle());
        return false;
    }
    if (on) {
        sqlite3_exec(handle(), "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
        DatabaseKeyCache::remember(newKey.bytes());
    }
    encrypted = on;
    key = std::move(newKey);
    return true;
}

bool KnowledgeBase::rekeyToIdentity(const Identity& identity, std::string& error)
{
    if (!encrypted) {
        return true;
    }
    SecretString newKey;
    if (!identity.databaseKey(newKey.bytes())) {
        error = "Schlüssel der neuen ID nicht verfügbar";
        return false;
    }
    if (newKey.bytes() == key.bytes()) {
        return true;
    }
    listReader.reset();
    if (sqlite3_rekey(handle(), newKey.bytes().data(), static_cast<int>(newKey.size())) != SQLITE_OK) {
        error = std::string("Nicht neu verschlüsselt: ") + sqlite3_errmsg(handle());
        return false;
    }
    DatabaseKeyCache::remember(newKey.bytes());
    key = std::move(newKey);
    return true;
}
