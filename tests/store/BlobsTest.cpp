// The blob store: content addressing, the 512 MiB limit, files streamed in and out in 1 MiB steps
// and checked against their SHA-256, sealed copies of encrypted documents' files, and the private
// temporary copies that hold plaintext outside the database.

#include <filesystem>
#include <random>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DerivedFixture.h"
#include "StoreTestSupport.h"
#include "core/Crypto.h"
#include "core/Sha256.h"
#include "model/Json.h"
#include "model/TestDocuments.h"
#include "store/KbPrivateCopy.h"

namespace {

// The largest size that is still accepted: 512 * 1048576 = 536870912. The limit test uses this
// value and the one above it.
constexpr std::int64_t kLimit = 536870912;

std::string ReadWhole(const std::string& file)
{
    std::string content;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            content.append(buffer, got);
        }
        std::fclose(in);
    }
    return content;
}

class BlobsTest : public ::testing::Test
{
protected:
    std::int64_t blobRows() { return RawDb(path).integer("SELECT COUNT(*) FROM blobs"); }

    // Bytes that differ in every megabyte, so a step written at the wrong offset shows.
    static std::string PatternBytes(std::size_t size)
    {
        std::string bytes(size, '\0');
        // The fixed seed gives the same bytes on every run, so a failure can be repeated. The cast
        // keeps the low 8 bits of each 32-bit number.
        std::mt19937 random(42);
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        return bytes;
    }

    // Order matters here: members are built from top to bottom, so path needs folder, and kb needs
    // path and owner. They are destroyed in reverse, so kb is gone before its folder.
    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::string path = folder.path("a.kb");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(path, owner);
    std::string error;
};

TEST_F(BlobsTest, SameBytesAreStoredOnce)
{
    std::string id;
    std::string again;
    ASSERT_TRUE(kb->putBlob("Hallo", id, error)) << error;
    ASSERT_TRUE(kb->putBlob("Hallo", again, error)) << error;
    EXPECT_EQ(id, "sha256:" + Sha256Hex("Hallo"));
    EXPECT_EQ(again, id);
    EXPECT_EQ(blobRows(), 1);
    EXPECT_TRUE(kb->hasBlob(id));
    EXPECT_EQ(kb->blobSize(id), 5);
    // A well-formed id without a row gives -1, which keeps it apart from the stored empty blob,
    // whose size is 0.
    EXPECT_EQ(kb->blobSize("sha256:" + std::string(64, '0')), -1);

    std::string empty;
    ASSERT_TRUE(kb->putBlob("", empty, error)) << error;
    EXPECT_EQ(empty, "sha256:" + Sha256Hex(""));
    EXPECT_EQ(kb->blobSize(empty), 0);
    // Filled beforehand, so the check fails if readBlob reports success for an empty blob but
    // leaves the old text in place or appends to it.
    std::string data = "alt";
    ASSERT_TRUE(kb->readBlob(empty, data, error)) << error;
    EXPECT_EQ(data, "");
}

// Of the blobs named, those no revision refers to go; one a revision uses and one not stored stay
// untouched, and only the deleted ones are counted.
TEST_F(BlobsTest, NamedBlobsGoOnlyWhenNoRevisionUsesThem)
{
    std::string used;
    std::string loose;
    std::string kept;
    ASSERT_TRUE(kb->putBlob("im Dokument", used, error)) << error;
    ASSERT_TRUE(kb->putBlob("lose", loose, error)) << error;
    ASSERT_TRUE(kb->putBlob("nicht genannt", kept, error)) << error;
    KbdDocument document = MakeDoc("Mit Bild");
    // The reference makes the difference: createDocument below stores a revision that names used,
    // while loose and kept stay without one.
    AddImage(document, used);
    std::string uuid;
    ASSERT_TRUE(kb->createDocument(document, uuid, error)) << error;

    int removed = -1;
    // Three ids are named: used is referred to, loose is not, and the all-zero id has no row. Only
    // loose goes, so removed changes from -1 to 1.
    ASSERT_TRUE(kb->removeBlobsNoRevisionUses({used, loose, "sha256:" + std::string(64, '0')}, removed, error))
        << error;
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(kb->hasBlob(used));
    EXPECT_FALSE(kb->hasBlob(loose));
    // Also without a revision, but not in the list: the call looks only at what it is given and is
    // no general clean-up.
    EXPECT_TRUE(kb->hasBlob(kept));
    ASSERT_TRUE(kb->removeBlobsNoRevisionUses({}, removed, error)) << error;
    EXPECT_EQ(removed, 0);
}

TEST_F(BlobsTest, FilesGoInAndOutWhole)
{
    // 3145851 bytes: three full steps of 1 MiB and a short fourth of 123 bytes, so both the step
    // boundaries and the incomplete end are covered.
    const std::string content = PatternBytes(3 * 1048576 + 123);
    const std::string source = folder.write("quelle.bin", content);
    std::string id;
    ASSERT_TRUE(kb->importBlobFile(source, id, error)) << error;
    EXPECT_EQ(id, "sha256:" + Sha256Hex(content));
    EXPECT_EQ(kb->blobSize(id), static_cast<std::int64_t>(content.size()));
    std::string read;
    ASSERT_TRUE(kb->readBlob(id, read, error)) << error;
    EXPECT_TRUE(read == content);
    ASSERT_TRUE(kb->exportBlob(id, folder.path("ziel.bin"), error)) << error;
    EXPECT_TRUE(folder.read("ziel.bin") == content);

    // The same file again stores nothing new.
    std::string again;
    ASSERT_TRUE(kb->importBlobFile(source, again, error)) << error;
    EXPECT_EQ(again, id);
    EXPECT_EQ(blobRows(), 1);

    std::string empty;
    // With no bytes there is no content to step through, yet a row has to be stored and, on
    // export, a file of length 0 created.
    ASSERT_TRUE(kb->importBlobFile(folder.write("leer.bin", ""), empty, error)) << error;
    EXPECT_EQ(empty, "sha256:" + Sha256Hex(""));
    ASSERT_TRUE(kb->exportBlob(empty, folder.path("leer-ziel.bin"), error)) << error;
    EXPECT_TRUE(std::filesystem::exists(folder.path("leer-ziel.bin")));
    EXPECT_EQ(std::filesystem::file_size(folder.path("leer-ziel.bin")), 0u);
}

TEST_F(BlobsTest, At512MiBTheLimitHolds)
{
    // One byte more is refused before anything is read or written.
    const std::string tooLarge = folder.path("zu-gross.bin");
    folder.write("zu-gross.bin", "");
    std::filesystem::resize_file(tooLarge, kLimit + 1);
    std::string id;
    EXPECT_FALSE(kb->importBlobFile(tooLarge, id, error));
    EXPECT_EQ(error, "Datei größer als 512 MiB: " + tooLarge);
    EXPECT_FALSE(kb->putBlob(std::string(static_cast<std::size_t>(kLimit) + 1, 'x'), id, error));
    EXPECT_EQ(error, "größer als 512 MiB");
    EXPECT_EQ(blobRows(), 0);

    // Exactly 512 MiB goes in and comes out whole.
    const std::string atLimit = folder.path("grenze.bin");
    std::filesystem::resize_file(tooLarge, kLimit);
    std::filesystem::rename(tooLarge, atLimit);
    ASSERT_TRUE(kb->importBlobFile(atLimit, id, error)) << error;
    EXPECT_EQ(kb->blobSize(id), kLimit);
    // The source goes first, so the size checked below can only belong to the file that exportBlob
    // wrote.
    std::filesystem::remove(atLimit);
    ASSERT_TRUE(kb->exportBlob(id, atLimit, error)) << error;
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(atLimit)), kLimit);
}

TEST_F(BlobsTest, FilesThatCannotBeStored)
{
    const std::string missing = folder.path("fehlt.bin");
    // The kernel reports a size of 0 for this file but hands out bytes: it changes while it is read.
    const std::string changing = "/proc/self/status";
    struct Case
    {
        std::string file;
        std::string message;
    };
    // Each case fails for a different reason: no file, a folder (folder.path() without a name is
    // the scratch folder itself), and a file whose reported length does not match the bytes read.
    for (const Case& c : {Case{missing, "Datei nicht gefunden: " + missing},
                          Case{folder.path(), "keine gewöhnliche Datei (FIFO, Gerät oder Ordner): " + folder.path()},
                          Case{changing, "Datei hat sich beim Einlesen geändert: " + changing}}) {
        SCOPED_TRACE(c.file);
        std::string id = "unverändert";
        EXPECT_FALSE(kb->importBlobFile(c.file, id, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(id, "unverändert");
    }
    EXPECT_EQ(blobRows(), 0);
}

TEST_F(BlobsTest, ExportFailuresLeaveNoFile)
{
    const std::string unknown = "sha256:" + std::string(64, 'a');
    EXPECT_FALSE(kb->exportBlob(unknown, folder.path("x.bin"), error));
    EXPECT_EQ(error, "BLOB nicht gefunden: " + unknown);
    EXPECT_FALSE(std::filesystem::exists(folder.path("x.bin")));

    std::string id;
    ASSERT_TRUE(kb->putBlob("Inhalt", id, error)) << error;
    // The folder fehlt does not exist, so the target cannot be created. The blob itself is stored,
    // which makes the target the only cause of the error.
    const std::string unwritable = folder.path("fehlt/x.bin");
    EXPECT_FALSE(kb->exportBlob(id, unwritable, error));
    EXPECT_EQ(error, "nicht schreibbar: " + unwritable);
}

// Bytes changed behind the store's back never leave it as the content their id names.
TEST_F(BlobsTest, DamagedRowIsRefused)
{
    std::string id;
    ASSERT_TRUE(kb->putBlob(PatternBytes(2 * 1048576), id, error)) << error;
    // 2097152 is the length of the original, so a comparison of sizes would not notice the change;
    // only the hash of the bytes differs from the id.
    RawDb(path).exec("UPDATE blobs SET data = zeroblob(2097152)");

    std::string data;
    EXPECT_FALSE(kb->readBlob(id, data, error));
    EXPECT_EQ(error, "BLOB beschädigt: " + id);
    EXPECT_FALSE(kb->exportBlob(id, folder.path("x.bin"), error));
    EXPECT_EQ(error, "BLOB beschädigt: " + id);
    EXPECT_FALSE(std::filesystem::exists(folder.path("x.bin")));
    KbPrivateCopy copy;
    copy.create("tovix-test-", "x.bin");
    // Taken before the export, because the failed export clears the copy away and the folder could
    // not be derived from it afterwards.
    const std::string copyFolder = std::filesystem::path(copy.path()).parent_path().string();
    EXPECT_FALSE(kb->exportBlobPrivately(id, copy, error));
    EXPECT_EQ(error, "BLOB beschädigt: " + id);
    EXPECT_FALSE(copy.exists());
    EXPECT_FALSE(std::filesystem::exists(copyFolder));
}

TEST_F(BlobsTest, SealedFileOpensOnlyThroughItsDocument)
{
    const std::string document = "0b5f0e0e-1f6c-4c55-9d0b-6a3d1c2e4f50";
    const std::string plain = "geheimer Anhang";
    const std::string plainId = "sha256:" + Sha256Hex(plain);
    std::string key;
    ASSERT_TRUE(RandomBytes(32, key));
    const std::string aad = document + "|" + plainId;
    std::string sealed;
    ASSERT_TRUE(EncryptContent(key, aad, plain, sealed));
    std::string sealedId;
    // Stored under the hash of the sealed bytes, so there is a row for sealedId and none for
    // plainId; the read below therefore finds nothing.
    ASSERT_TRUE(kb->putBlob(sealed, sealedId, error)) << error;

    std::string data;
    EXPECT_FALSE(kb->readBlob(plainId, data, error));
    EXPECT_EQ(error, "BLOB nicht gefunden: " + plainId);

    // From here plainId leads to the sealed row with its key and aad. The inner std::string(key)
    // hands over a copy, so key is still intact for the second entry below.
    KnowledgeBaseTestAccess::setBlobKey(*kb, plainId,
                                        EncryptedBlobEntry{sealedId, SecretString(std::string(key)), aad});
    ASSERT_TRUE(kb->readBlob(plainId, data, error)) << error;
    EXPECT_EQ(data, plain);
    // Exports write what is stored: the sealed copy under its own id, nothing under the plain one.
    ASSERT_TRUE(kb->exportBlob(sealedId, folder.path("versiegelt.bin"), error)) << error;
    EXPECT_EQ(folder.read("versiegelt.bin"), sealed);
    EXPECT_FALSE(kb->exportBlob(plainId, folder.path("klar.bin"), error));
    // A private copy is for opening, so it holds the opened content.
    KbPrivateCopy copy;
    copy.create("tovix-test-", "anhang.txt");
    ASSERT_TRUE(kb->exportBlobPrivately(plainId, copy, error)) << error;
    EXPECT_EQ(ReadWhole(copy.path()), plain);

    // Same key and same sealed bytes, but the aad lacks the part from the bar on. Authentication
    // fails, and the content that was readable a moment ago is refused.
    KnowledgeBaseTestAccess::setBlobKey(*kb, plainId,
                                        EncryptedBlobEntry{sealedId, SecretString(std::string(key)), document});
    EXPECT_FALSE(kb->readBlob(plainId, data, error));
    EXPECT_EQ(error, "BLOB nicht entschlüsselt: " + plainId);
}

TEST_F(BlobsTest, PrivateCopyIsTheOwnersAloneAndGoesAway)
{
    std::string id;
    ASSERT_TRUE(kb->putBlob("Bilddaten", id, error)) << error;
    std::string copyFolder;
    {
        KbPrivateCopy copy;
        copy.create("tovix-test-", "bild.png");
        ASSERT_TRUE(kb->exportBlobPrivately(id, copy, error)) << error;
        copyFolder = std::filesystem::path(copy.path()).parent_path().string();
        struct stat file
        {
        };
        struct stat dir
        {
        };
        // lstat does not follow a symbolic link, so the checks below apply to the entry at this
        // path itself.
        ASSERT_EQ(lstat(copy.path().c_str(), &file), 0);
        ASSERT_EQ(lstat(copyFolder.c_str(), &dir), 0);
        // 07777 also keeps the set-user-ID, set-group-ID and sticky bits, so 0600 means exactly
        // read and write for the owner and nothing more.
        EXPECT_EQ(file.st_mode & 07777, 0600u);
        EXPECT_EQ(dir.st_mode & 07777, 0700u);
        EXPECT_TRUE(S_ISREG(file.st_mode));
        EXPECT_EQ(std::filesystem::path(copyFolder).filename().string().rfind("tovix-test-", 0), 0u);
        EXPECT_EQ(std::filesystem::path(copyFolder).parent_path(), std::filesystem::temp_directory_path());

        // A moved copy keeps its file; the emptied one removes nothing.
        KbPrivateCopy moved = std::move(copy);
        EXPECT_FALSE(copy.exists());
        EXPECT_EQ(ReadWhole(moved.path()), "Bilddaten");
    }
    EXPECT_FALSE(std::filesystem::exists(copyFolder));

    KbPrivateCopy copy;
    // None of these is a plain file name inside the new folder: they are empty, name a folder or
    // contain a slash. Each is refused with an exception, and the same object can still be used
    // afterwards.
    for (const char* name : {"", ".", "..", "a/b", "../x"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(copy.create("tovix-test-", name), std::runtime_error);
        EXPECT_FALSE(copy.exists());
    }
    const std::string unknown = "sha256:" + std::string(64, 'b');
    copy.create("tovix-test-", "fehlt.bin");
    copyFolder = std::filesystem::path(copy.path()).parent_path().string();
    EXPECT_FALSE(kb->exportBlobPrivately(unknown, copy, error));
    EXPECT_EQ(error, "BLOB nicht gefunden: " + unknown);
    EXPECT_FALSE(std::filesystem::exists(copyFolder));
}

// Copies of a killed process hold plaintext and are removed later; those of running processes, and
// anything not named like a copy, stay.
TEST(PrivateCopyRemains, OnlyFoldersOfEndedProcessesGo)
{
    const pid_t ended = fork();
    if (ended == 0) {
        // _exit ends the child at once, without running the test program's exit handlers a second
        // time.
        _exit(0);
    }
    // Collects the child. Until then it would remain as a zombie whose process ID still counts as
    // existing, and its folder could be taken for one in use.
    waitpid(ended, nullptr, 0);
    ScratchFolder scratch;
    const std::string gone = "tovix-blob-" + std::to_string(ended) + "-a1B2c3";
    // One reason to stay for each: this process runs, its parent runs, the ending zu-lang has
    // seven characters instead of six, and the prefix andere is foreign.
    const std::vector<std::string> kept = {
        "tovix-blob-" + std::to_string(getpid()) + "-a1B2c3", "tovix-blob-" + std::to_string(getppid()) + "-a1B2c3",
        "tovix-blob-" + std::to_string(ended) + "-zu-lang", "andere-" + std::to_string(ended) + "-a1B2c3"};
    for (const std::string& name : kept) {
        std::filesystem::create_directories(scratch.path(name));
    }
    std::filesystem::create_directories(scratch.path(gone));
    scratch.write(gone + "/klartext.bin", "geheim");
    // A file of that name is no copy folder.
    scratch.write("tovix-net-" + std::to_string(ended) + "-a1B2c3", "x");

    KbPrivateCopy::removeRemainsOfEndedProcesses(scratch.path(""));
    EXPECT_FALSE(std::filesystem::exists(scratch.path(gone)));
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(scratch.path(name))) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(scratch.path("tovix-net-" + std::to_string(ended) + "-a1B2c3")));
}

TEST(EncryptedBodyAad, BindsDocumentTitleAndTags)
{
    // Three parts separated by line breaks, with the tags as compact JSON and the umlaut written
    // as it is, not as an escape.
    EXPECT_EQ(EncryptedBodyAad("d", "Titel", json::parse(R"([["A","Ä"]])")), "d\nTitel\n[[\"A\",\"Ä\"]]");
    // A null tag list counts as an empty one, and an empty title keeps its line, so each part
    // stays in its place.
    EXPECT_EQ(EncryptedBodyAad("d", "", json()), "d\n\n[]");
}

} // namespace
