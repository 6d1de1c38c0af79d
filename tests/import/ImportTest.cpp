// The import of a manifest into a new database: what a full manifest becomes, every refusal with its
// message (and no database left behind), a target that exists already, progress, and the reader that
// holds one document entry at a time.
#include "import/ImportManifest.h"
#include "import/ImportManifestReader.h"

#include "core/Paths.h"
#include "core/Sha256.h"
#include "replication/FileReplication.h"
#include "replication/ReplicationFixture.h"
#include "replication/Replicator.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

using nlohmann::json;

// Builds small manifests as JSON, imports them into a new database and checks what comes out. On
// success the database is opened again and its documents, folders, blobs and links are read back;
// on refusal the message is compared and the target's folder is searched for remains. The helpers
// make the smallest valid pieces, which the tests then extend or spoil in one place. The last test
// calls the manifest reader directly, without a database.
const char* const kDoc1 = "11111111-1111-4111-8111-111111111111";
const char* const kDoc2 = "22222222-2222-4222-8222-222222222222";
const char* const kDoc3 = "33333333-3333-4333-8333-333333333333";
// Serves only as the target of a link that leads out of the new database, so it must differ from
// the UUID the import gives that database.
const char* const kOtherDatabase = "99999999-9999-4999-8999-999999999999";

json Kbd(const std::string& title, json body = json::array())
{
    return {{"format", "KBD"}, {"version", 1}, {"title", title}, {"body", std::move(body)}};
}

// A paragraph with a single link run. An empty database means "this database", which the import
// replaces by the new database's UUID; any other value has to survive unchanged.
json DocumentLink(const std::string& database, const std::string& document)
{
    return {
        {"type", "paragraph"},
        {"runs",
         json::array({{{"type", "documentlink"}, {"text", "siehe"}, {"database", database}, {"document", document}}})}};
}

// Carries the three keys the tests need for a valid entry. The refusal cases erase or spoil one of
// them in a copy, and the full import reads the time back exactly as written here.
json Entry(const std::string& uuid, const json& kbd)
{
    return {{"uuid", uuid}, {"kbd", kbd}, {"created_at", "2024-05-01T10:00:00.000Z"}};
}

// Each test gets its own folder, target path and unlocked ID. The result, the error and the
// progress list live as long as the test, so a test that imports several times has to clear what
// it compares afresh: progress, for one, is only ever appended to.
class ImportTest : public ::testing::Test
{
protected:
    // Writes the manifest and imports it into "Notizen.kb".
    bool import(const std::string& manifestText)
    {
        // The manifest lies in the same folder as the files from blobFile(), which is why a blob's
        // path can be a bare name such as "bild.png".
        const std::string manifest = folder.write("manifest.json", manifestText);
        return ImportManifest(manifest, database, owner, result, error,
                              [this](const std::string& text) { progress.push_back(text); });
    }
    // Goes through text as well, so that a manifest built in memory meets the same parser as one
    // written by hand.
    bool import(const json& manifest) { return import(manifest.dump()); }

    // A blob file beside the manifest and its identifier.
    std::string blobFile(const std::string& name, const std::string& content)
    {
        // The identifier is computed from the very bytes written, so the two match. A test that
        // wants a mismatch has to make up its own identifier.
        folder.write(name, content);
        return "sha256:" + Sha256Hex(content);
    }

    // No file of the target's name, nor of the name it is built under.
    bool nothingLeft() const { return FilesNamedLikeTheTarget().empty(); }

    // Compares only the start of each name, so it also finds "Notizen.kb-wal" or
    // "Notizen.kb.import-…". The prefix is fixed: a test that points the target at another name
    // gets no answer about that one. Sorted, because a directory is listed in no particular order.
    std::vector<std::string> FilesNamedLikeTheTarget() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(database).parent_path())) {
            if (entry.path().filename().string().rfind("Notizen.kb", 0) == 0) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Has to stay ahead of the target path, whose initializer asks this folder for it; members are
    // initialized in the order of their declaration.
    ScratchFolder folder;
    Identity owner = TestIdentity("Erika");
    std::string database = folder.path("Notizen.kb");
    ImportResult result;
    std::string error;
    std::vector<std::string> progress;
};

TEST_F(ImportTest, BuildsDocumentsFoldersBlobsAndLinks)
{
    const std::string image = blobFile("bild.png", "PNG-Bytes");
    const std::string pdf = blobFile("anhang.pdf", "PDF-Inhalt, etwas länger");

    json imageBlock = {{"type", "image"}, {"blob", image}, {"filename", "bild.png"}, {"mime_type", "image/png"}};
    // Names one blob relative to the manifest and the other by its absolute path, so both forms
    // are covered. The folder "Leer" is listed without any document in it and must be created all
    // the same.
    json manifest = {
        {"format", "Tovix-Import"},
        {"version", 1},
        {"blobs",
         json::array({{{"id", image}, {"path", "bild.png"}}, {{"id", pdf}, {"path", folder.path("anhang.pdf")}}})},
        {"folders", json::array({json::array({"Leer"})})},
        {"documents", json::array({Entry(kDoc1, Kbd("Erstes")),
                                   Entry(kDoc2, Kbd("Zweites", json::array({imageBlock, DocumentLink("", kDoc1)}))),
                                   Entry(kDoc3, Kbd("Drittes", json::array({DocumentLink(kOtherDatabase, kDoc1)})))})},
    };
    // Files the document both in Projekte/2024 and in its parent Projekte. Being on the way to a
    // deeper folder does not count as filed there, hence the second path.
    manifest["documents"][0]["folders"] = json::array({json::array({"Projekte", "2024"}), json::array({"Projekte"})});
    // json::array is spelled out at both levels: a path of two names in plain braces looks like a
    // key and its value, and the JSON library may turn a list of such pairs into an object.
    manifest["documents"][1]["folders"] = json::array({json::array({"Projekte", "2024"})});
    manifest["ignoriert"] = "unbekannte Schlüssel stören nicht";

    ASSERT_TRUE(import(manifest)) << error;
    EXPECT_EQ(result.documents, 3);
    EXPECT_EQ(result.blobs, 2);
    // Counts bytes, not characters: 9 for the first content and 25 for the second, whose "ä" takes
    // two in UTF-8, so 34 together.
    EXPECT_EQ(result.blobBytes, static_cast<std::int64_t>(std::string("PNG-Bytes").size() +
                                                          std::string("PDF-Inhalt, etwas länger").size()));
    EXPECT_EQ(result.folders, 3); // Leer, Projekte, Projekte/2024: each once

    std::unique_ptr<KnowledgeBase> kb = OpenExisting(database, owner);
    ASSERT_TRUE(kb);
    EXPECT_EQ(kb->databaseUuid(), result.databaseUuid);
    // The manifest has no "name", so the database is called after its file without the extension.
    EXPECT_EQ(kb->name(), "Notizen");
    EXPECT_EQ(Titles(*kb), (std::vector<std::string>{"Drittes", "Erstes", "Zweites"}));
    EXPECT_TRUE(kb->hasBlob(image));
    EXPECT_TRUE(kb->hasBlob(pdf));
    EXPECT_EQ(kb->createdAt(kDoc1), "2024-05-01T10:00:00.000Z");
    std::map<std::string, KbFolder> byName;
    for (const KbFolder& created : kb->folders()) {
        byName[created.name] = created;
    }
    // Checked before the lookups below: operator[] would add an empty folder for a missing name,
    // and the comparisons would then run on invented entries. The count also shows that no two
    // folders share a name, since one would have replaced the other in the map.
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName["2024"].parent, byName["Projekte"].folder_uuid);
    EXPECT_EQ(byName["Leer"].parent, "");
    std::vector<std::string> firstFolders = kb->foldersOf(kDoc1);
    // The UUIDs differ from run to run and the order of the returned list is not part of the
    // check, so both sides are sorted before they are compared.
    std::sort(firstFolders.begin(), firstFolders.end());
    std::vector<std::string> expected{byName["2024"].folder_uuid, byName["Projekte"].folder_uuid};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(firstFolders, expected);
    EXPECT_EQ(kb->foldersOf(kDoc2), std::vector<std::string>{byName["2024"].folder_uuid});

    // A link to "this database" names the new database; a link to another database stays as it was.
    KbdDocument second;
    KbDocumentInfo info;
    ASSERT_TRUE(kb->loadDocument(kDoc2, second, info, error)) << error;
    EXPECT_EQ(second.documentLinks(), (std::vector<std::pair<std::string, std::string>>{{result.databaseUuid, kDoc1}}));
    KbdDocument third;
    ASSERT_TRUE(kb->loadDocument(kDoc3, third, info, error)) << error;
    EXPECT_EQ(third.documentLinks(), (std::vector<std::pair<std::string, std::string>>{{kOtherDatabase, kDoc1}}));
    // Only the second document counts. The third one's link names the same document UUID, but in
    // another database.
    EXPECT_EQ(kb->documentsLinkingTo(kDoc1).size(), 1u);
}

// Each case spoils one thing in an otherwise valid manifest and expects both the exact message and
// an empty target. All cases share one target, so a refusal that left a file behind would also
// make the following cases fail, with the message for an existing database.
TEST_F(ImportTest, RefusalsLeaveNoDatabase)
{
    const std::string image = blobFile("bild.png", "PNG-Bytes");
    // Has the form of a real identifier, so the refusal must come from comparing it with the
    // content of the file and not from its spelling.
    const std::string wrongId = "sha256:" + std::string(64, 'a');
    const json doc = Entry(kDoc1, Kbd("Eins"));
    // Starts from a manifest with one good document and then sets a single key: an existing one
    // such as "version" is replaced, a new one such as "blobs" is added. Passing "documents"
    // therefore drops the good document.
    const auto with = [&](const char* key, const json& value) {
        json manifest = {{"format", "Tovix-Import"}, {"version", 1}, {"documents", json::array({doc})}};
        manifest[key] = value;
        return manifest.dump();
    };
    const auto withDocument = [&](const json& entry) { return with("documents", json::array({entry})); };
    json noUuid = doc;
    noUuid.erase("uuid");
    json noCreated = doc;
    noCreated.erase("created_at");
    json numberUuid = doc;
    numberUuid["uuid"] = 7;
    // Valid hexadecimal but for its capitals, so it shows that a UUID is accepted only in lower
    // case. The message also names the title: at this point the document itself has already been
    // read.
    json upperUuid = doc;
    upperUuid["uuid"] = "AAAAAAAA-1111-4111-8111-111111111111";
    json badTime = doc;
    badTime["created_at"] = "2024-05-01 10:00";
    json badKbd = doc;
    badKbd["kbd"] = "kein Dokument";
    json emptyFolderPath = doc;
    emptyFolderPath["folders"] = json::array({json::array()});
    // Takes the entry by value, so the shared good document stays without folders for the other
    // cases. In the last case the repeated UUID has to be reported although the second entry's
    // folder name is bad as well.
    const auto filed = [](json entry, const json& folders) {
        entry["folders"] = folders;
        return entry;
    };
    const auto withFolders = [](const json& listed, const json& documents) {
        return json({{"format", "Tovix-Import"}, {"version", 1}, {"folders", listed}, {"documents", documents}}).dump();
    };
    // 600 nested lists inside one object exceed the limit of 512 levels. The brackets are
    // balanced, so depth is the only thing wrong with the text.
    std::string deep(600, '[');
    deep += std::string(600, ']');

    struct Case
    {
        const char* name;
        std::string manifest;
        std::string error; // a prefix when it ends in "…"
    };
    const std::string missing = folder.path("fehlt.png");
    const std::string fifo = folder.path("fifo");
    // Nothing ever writes into this FIFO, so an import that opened it for reading in the ordinary
    // way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Messages count blobs, folders and documents from 1, so the first entry is "BLOB 1" or
    // "Dokument 1". Folder names are quoted as given, spaces included: the name " " yields
    // "Ordner", two spaces and a colon.
    const std::vector<Case> cases = {
        {"no JSON", "{\"format\": ", "kein gültiges JSON: …"},
        {"too deep", "{\"x\":" + deep + "}", "kein gültiges JSON: tiefer als 512 Ebenen verschachtelt"},
        {"not an object", "[1, 2]", "Manifest: cannot use value() with array"},
        {"other format", with("format", "KBD"), "Kein Import-Manifest (format \"Tovix-Import\", version 1)"},
        {"version 2", with("version", 2), "Kein Import-Manifest (format \"Tovix-Import\", version 1)"},
        {"version as text", with("version", "1"), "Kein Import-Manifest (format \"Tovix-Import\", version 1)"},
        {"name not a text", with("name", 5), "Manifest, \"name\": type must be string, but is number"},
        {"no documents", json({{"format", "Tovix-Import"}, {"version", 1}}).dump(),
         "Manifest: key 'documents' not found"},
        {"documents not a list", with("documents", json::object()),
         "Manifest, \"documents\": type must be array, but is object"},
        {"blobs not a list", with("blobs", "bild.png"), "Manifest, \"blobs\": type must be array, but is string"},
        {"blob without id", with("blobs", json::array({{{"path", "bild.png"}}})),
         "Manifest, BLOB 1: key 'id' not found"},
        {"blob path not a text", with("blobs", json::array({{{"id", image}, {"path", 1}}})),
         "Manifest, BLOB 1, \"path\": type must be string, but is number"},
        {"blob file missing", with("blobs", json::array({{{"id", image}, {"path", "fehlt.png"}}})),
         missing + ": Datei nicht gefunden: " + missing},
        {"blob without path", with("blobs", json::array({{{"id", image}}})), "Manifest, BLOB 1: key 'path' not found"},
        // Refused at once by what they are: reading a FIFO or a device could wait or run for ever.
        {"blob a FIFO", with("blobs", json::array({{{"id", image}, {"path", "fifo"}}})),
         fifo + ": keine gewöhnliche Datei (FIFO, Gerät oder Ordner): " + fifo},
        {"blob a device", with("blobs", json::array({{{"id", image}, {"path", "/dev/zero"}}})),
         "/dev/zero: keine gewöhnliche Datei (FIFO, Gerät oder Ordner): /dev/zero"},
        {"blob a folder", with("blobs", json::array({{{"id", image}, {"path", folder.path()}}})),
         folder.path() + ": keine gewöhnliche Datei (FIFO, Gerät oder Ordner): " + folder.path()},
        {"blob of another content", with("blobs", json::array({{{"id", wrongId}, {"path", "bild.png"}}})),
         "BLOB passt nicht zu seiner Kennung: " + folder.path("bild.png")},
        {"folder path not a list", with("folders", json::array({"Projekte"})),
         "Manifest, Ordner 1, Ordnerpfad: type must be array, but is string"},
        {"folder name not a text", with("folders", json::array({json::array({"A", 2})})),
         "Manifest, Ordner 1, Ordnerpfad: type must be string, but is number"},
        {"empty folder name", with("folders", json::array({json::array({" "})})), "Ordner  : …"},
        {"document not an object", withDocument("Eins"), "Manifest, Dokument 1: cannot use at() with string"},
        {"document without uuid", withDocument(noUuid), "Manifest, Dokument 1: key 'uuid' not found"},
        {"uuid not a text", withDocument(numberUuid),
         "Manifest, Dokument 1, \"uuid\": type must be string, but is number"},
        {"kbd refused", withDocument(badKbd), std::string("Dokument ") + kDoc1 + ": …"},
        {"document without time", withDocument(noCreated), "Manifest, Dokument 1: key 'created_at' not found"},
        {"uuid in capitals", withDocument(upperUuid),
         "Dokument AAAAAAAA-1111-4111-8111-111111111111 (Eins): Ungültige Dokument-UUID …"},
        {"time in another form", withDocument(badTime), std::string("Dokument ") + kDoc1 + " (Eins): Zeitpunkt …"},
        {"document twice", with("documents", json::array({doc, doc})),
         std::string("Dokument ") + kDoc1 + " (Eins): Dokument gibt es schon: " + kDoc1},
        {"empty folder path", withDocument(emptyFolderPath),
         std::string("Dokument ") + kDoc1 + " in Ordner: Ordner nicht gefunden"},
        // A document's folders are made ahead of its write, yet checked against every folder before.
        {"folder named like a listed one",
         withFolders(json::array({json::array({"Archiv"})}),
                     json::array({filed(doc, json::array({json::array({"archiv"})}))})),
         "Ordner archiv: Einen Ordner \"archiv\" gibt es hier schon"},
        {"folder named like one an earlier document made",
         withFolders(json::array(),
                     json::array({filed(doc, json::array({json::array({"Neu"})})),
                                  filed(Entry(kDoc2, Kbd("Zwei")), json::array({json::array({" Neu "})}))})),
         "Ordner  Neu : Einen Ordner \"Neu\" gibt es hier schon"},
        {"folder name with a slash", withDocument(filed(doc, json::array({json::array({"a/b"})}))),
         "Ordner a/b: Ein Ordnername darf kein \"/\" enthalten"},
        {"document twice, the second with a bad folder",
         with("documents", json::array({doc, filed(doc, json::array({json::array({"a/b"})}))})),
         std::string("Dokument ") + kDoc1 + " (Eins): Dokument gibt es schon: " + kDoc1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the message of the previous case could pass for the one expected now if an
        // import failed without setting any.
        error.clear();
        EXPECT_FALSE(import(c.manifest));
        const std::string ellipsis = "…";
        // All sizes are in bytes. "kein gültiges JSON: …" has 24, of which the ellipsis takes 3,
        // leaving a prefix of 21. The first condition keeps the subtraction from wrapping round
        // for a message shorter than the ellipsis.
        if (c.error.size() > ellipsis.size() &&
            c.error.compare(c.error.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
            const std::string prefix = c.error.substr(0, c.error.size() - ellipsis.size());
            // substr shortens itself to what is there, so a message shorter than the prefix simply
            // compares unequal.
            EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_TRUE(nothingLeft());
    }
}

// The next documents are prepared while one is written: the import fails with the first document that
// fails, whether the writer or the preparing thread meets it first, after writing all before it, and
// leaves nothing behind.
TEST_F(ImportTest, FirstFailingDocumentEndsTheImportWhileTheNextArePrepared)
{
    const json good = Entry(kDoc1, Kbd("Eins"));
    // Its "kbd" is a text, so it fails on its own content, whatever was written before it. The
    // good entry fails only when it appears a second time, which depends on the documents already
    // in the database.
    json bad = Entry(kDoc3, Kbd("Drei"));
    bad["kbd"] = "kein Dokument";
    // Puts 120 good documents before the failing ones and 30 after them, so that there is work on
    // both sides of the failure. Random UUIDs keep the filler from colliding with the entries
    // under test.
    const auto manifest = [](std::vector<json> failing) {
        json documents = json::array();
        for (int i = 0; i < 120; ++i) {
            documents.push_back(Entry(Uuid::random().toString(), Kbd("Dokument " + std::to_string(i))));
        }
        for (json& entry : failing) {
            documents.push_back(std::move(entry));
        }
        for (int i = 0; i < 30; ++i) {
            documents.push_back(Entry(Uuid::random().toString(), Kbd("Danach " + std::to_string(i))));
        }
        return json({{"format", "Tovix-Import"}, {"version", 1}, {"documents", documents}});
    };
    struct Case
    {
        const char* name;
        json manifest;
        int written;
        std::string error; // a prefix
    };
    const std::string twice = std::string("Dokument ") + kDoc1 + " (Eins): Dokument gibt es schon: " + kDoc1;
    // The expected count is the number of documents ahead of the failure. With the bad entry first
    // these are the 120 fillers; with the good entry given twice its first copy is written too,
    // making 121, and the second copy fails. In the middle case the later bad entry must not be
    // the one reported.
    const std::vector<Case> cases = {
        {"bad entry after good ones", manifest({bad}), 120, std::string("Dokument ") + kDoc3 + ": "},
        {"the writer's failure before a bad entry", manifest({good, good, bad}), 121, twice},
        {"the writer's failure while good ones are prepared", manifest({good, good}), 121, twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress.clear();
        EXPECT_FALSE(import(c.manifest));
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        // The result keeps the count reached before the failure, although the database itself is
        // gone.
        EXPECT_EQ(result.documents, c.written);
        // Both 120 and 121 lie between the first report at 100 and the next at 200, so exactly one
        // line is expected. Documents merely prepared must not be counted.
        EXPECT_EQ(progress, std::vector<std::string>{"100 Dokumente"});
        EXPECT_TRUE(nothingLeft());
    }
}

TEST_F(ImportTest, ManifestThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string fifo = folder.path("manifest.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Reading the FIFO would wait for a writer and reading /dev/zero would never end, so the
    // refusal has to come before any content is read.
    for (const std::string& manifest : {fifo, std::string("/dev/zero"), folder.path()}) {
        SCOPED_TRACE(manifest);
        EXPECT_FALSE(ImportManifest(manifest, database, owner, result, error, nullptr));
        EXPECT_EQ(error, "Manifest ist keine gewöhnliche Datei (FIFO, Gerät oder Ordner): " + manifest);
        EXPECT_TRUE(nothingLeft());
    }
}

// Many folders side by side and one long path: every level is created once, under the right parent,
// and documents are filed at the end of the path they name.
TEST_F(ImportTest, FlatAndDeepFolders)
{
    constexpr int kFlat = 300;
    constexpr int kDepth = 300;
    json deep = json::array();
    // Grows one single path of 300 names, E0 to E299, each folder lying inside the one before.
    for (int level = 0; level < kDepth; ++level) {
        deep.push_back("E" + std::to_string(level));
    }
    // The whole path is one element of the folder list. The loop below adds 300 further elements
    // of one name each, which all lie at the top level.
    json folders = json::array({deep});
    for (int f = 0; f < kFlat; ++f) {
        folders.push_back(json::array({"F" + std::to_string(f)}));
    }
    json first = Entry(kDoc1, Kbd("Tief"));
    first["folders"] = json::array({deep, json::array({"F7"})});
    json second = Entry(kDoc2, Kbd("Mitte"));
    // Takes the first 150 names, E0 to E149, so the document belongs in E149, halfway down a path
    // that already exists.
    const json middle(deep.begin(), deep.begin() + 150);
    second["folders"] = json::array({middle});
    ASSERT_TRUE(import(json{
        {"format", "Tovix-Import"}, {"version", 1}, {"folders", folders}, {"documents", json::array({first, second})}}))
        << error;
    // 300 flat and 300 nested folders make 600. The paths named by the two documents add nothing,
    // since every level of them is listed already.
    EXPECT_EQ(result.folders, kFlat + kDepth);

    std::unique_ptr<KnowledgeBase> kb = OpenExisting(database, owner);
    ASSERT_TRUE(kb);
    std::map<std::string, KbFolder> byName;
    for (const KbFolder& created : kb->folders()) {
        byName[created.name] = created;
    }
    ASSERT_EQ(byName.size(), static_cast<std::size_t>(kFlat + kDepth));
    EXPECT_EQ(byName["E0"].parent, "");
    EXPECT_EQ(byName["F299"].parent, "");
    // Starts at 1 because E0 has no parent. Asserts instead of expecting, so one broken link does
    // not bring up to 299 failures.
    for (int level = 1; level < kDepth; ++level) {
        ASSERT_EQ(byName["E" + std::to_string(level)].parent, byName["E" + std::to_string(level - 1)].folder_uuid);
    }
    std::vector<std::string> firstFolders = kb->foldersOf(kDoc1);
    std::sort(firstFolders.begin(), firstFolders.end());
    std::vector<std::string> expected{byName["E299"].folder_uuid, byName["F7"].folder_uuid};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(firstFolders, expected);
    EXPECT_EQ(kb->foldersOf(kDoc2), std::vector<std::string>{byName["E149"].folder_uuid});
}

// Folders that documents bring are made ahead of their writes: a path is made once however many
// documents name it, one listed or made by an earlier document is reused, a document is filed once per
// folder, and the records are signed as any other change (a replica takes them all).
TEST_F(ImportTest, FoldersOfDocumentsAreMadeOnceAndReplicate)
{
    // More than one commit's run of listed folders, the last one below a folder of the first run.
    constexpr int kListed = 1100;
    json listed = json::array({json::array({"Archiv"})});
    // Runs from L1 to L1098. With "Archiv" before and "Archiv/Alt" after them, the list creates
    // exactly 1100 folders.
    for (int f = 1; f < kListed - 1; ++f) {
        listed.push_back(json::array({"L" + std::to_string(f)}));
    }
    listed.push_back(json::array({"Archiv", "Alt"}));
    json first = Entry(kDoc1, Kbd("Eins"));
    // Names "Archiv" twice, which must file the document there once. "Neu/Sub" is not listed, so
    // this document brings both of its levels into being.
    first["folders"] = json::array({json::array({"Archiv"}), json::array({"Neu", "Sub"}), json::array({"Archiv"})});
    json second = Entry(kDoc2, Kbd("Zwei"));
    second["folders"] = json::array({json::array({"Neu", "Sub"})});
    json third = Entry(kDoc3, Kbd("Drei"));
    // "Neu" came into being only as the parent of "Sub" for the first document and has to be found
    // again here. "Archiv/Alt" comes from the list instead.
    third["folders"] = json::array({json::array({"Neu"}), json::array({"Archiv", "Alt"}), json::array({"Neu"})});
    ASSERT_TRUE(import(json{{"format", "Tovix-Import"},
                            {"version", 1},
                            {"folders", listed},
                            {"documents", json::array({first, second, third})}}))
        << error;
    // The 1100 listed folders plus "Neu" and "Sub", the only two that documents add.
    EXPECT_EQ(result.folders, kListed + 2);

    std::unique_ptr<KnowledgeBase> kb = OpenExisting(database, owner);
    ASSERT_TRUE(kb);
    // Every folder name in this test is unique, so a failed emplace means that some path was
    // created twice. It has to be EXPECT: a fatal assertion returns without a value and would not
    // compile in a lambda that returns the map.
    const auto byName = [](KnowledgeBase& base) {
        std::map<std::string, KbFolder> named;
        for (const KbFolder& each : base.folders()) {
            EXPECT_TRUE(named.emplace(each.name, each).second) << each.name;
        }
        return named;
    };
    const auto foldersOf = [](KnowledgeBase& base, const std::string& document) {
        std::vector<std::string> uuids = base.foldersOf(document);
        std::sort(uuids.begin(), uuids.end());
        return uuids;
    };
    const auto sorted = [](std::vector<std::string> uuids) {
        std::sort(uuids.begin(), uuids.end());
        return uuids;
    };
    std::map<std::string, KbFolder> folders = byName(*kb);
    ASSERT_EQ(folders.size(), static_cast<std::size_t>(kListed + 2));
    EXPECT_EQ(folders["Alt"].parent, folders["Archiv"].folder_uuid);
    EXPECT_EQ(folders["Sub"].parent, folders["Neu"].folder_uuid);
    EXPECT_EQ(folders["Neu"].parent, "");
    EXPECT_EQ(foldersOf(*kb, kDoc1), sorted({folders["Archiv"].folder_uuid, folders["Sub"].folder_uuid}));
    EXPECT_EQ(foldersOf(*kb, kDoc2), std::vector<std::string>{folders["Sub"].folder_uuid});
    EXPECT_EQ(foldersOf(*kb, kDoc3), sorted({folders["Neu"].folder_uuid, folders["Alt"].folder_uuid}));
    // Two, one and two filings for the three documents make five keys. The repeated "Archiv" and
    // "Neu" would bring it to seven if each mention were recorded.
    const std::vector<std::string> log = LogKeys(*kb);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& key) { return key.rfind("fent", 0) == 0; }),
              5);

    const std::string replicaPath = folder.path("Kopie.kb");
    // The copy is created under the UUID of the imported database and filled by replication alone,
    // so whatever it holds afterwards has come through as records.
    std::unique_ptr<KnowledgeBase> replica = NewKb(replicaPath, owner, result.databaseUuid);
    ASSERT_TRUE(replica);
    const ReplicationResult replicated = ReplicateFiles(*replica, database, ReplicationOptions());
    ASSERT_TRUE(replicated.ok) << replicated.error;
    // A record whose signature did not hold would be turned away here, even though the imported
    // database itself reads well.
    EXPECT_EQ(replicated.rejected, 0);
    std::map<std::string, KbFolder> copied = byName(*replica);
    ASSERT_EQ(copied.size(), folders.size());
    // Folders keep their UUIDs in the copy, which is why parents and filings there can be compared
    // directly with the values from the original.
    EXPECT_EQ(copied["Sub"].folder_uuid, folders["Sub"].folder_uuid);
    EXPECT_EQ(copied["Alt"].parent, folders["Archiv"].folder_uuid);
    for (const char* document : {kDoc1, kDoc2, kDoc3}) {
        EXPECT_EQ(foldersOf(*replica, document), foldersOf(*kb, document)) << document;
    }
}

// The refusals build on each other: first the target exists, then it is removed and the ID locked,
// and the ID stays locked to the end.
TEST_F(ImportTest, NeverTouchesAnExistingFile)
{
    // The content is no database at all. The mere existence of the file is enough for the refusal,
    // and its bytes must stay as they are.
    folder.write("Notizen.kb", "schon da");
    EXPECT_FALSE(import(json({{"format", "Tovix-Import"}, {"version", 1}, {"documents", json::array()}})));
    EXPECT_EQ(error, "Die Datenbank gibt es schon (der Import legt immer eine neue an): " + database);
    EXPECT_EQ(folder.read("Notizen.kb"), "schon da");

    // Without an unlocked ID nothing is created at all.
    RemoveFile(database);
    owner.lock();
    EXPECT_FALSE(import(json({{"format", "Tovix-Import"}, {"version", 1}, {"documents", json::array()}})));
    EXPECT_EQ(error, "Ohne entsperrte ID kann keine Datenbank angelegt werden");
    EXPECT_TRUE(nothingLeft());

    // The ID is still locked here, yet the unreadable manifest is what gets reported.
    EXPECT_FALSE(ImportManifest(folder.path("fehlt.json"), database, owner, result, error, nullptr));
    EXPECT_EQ(error, "Manifest nicht lesbar: " + folder.path("fehlt.json"));
}

// A killed import leaves its half-built file under a name of its own; the next import into the same
// target removes it when its process is gone, and keeps it while that process still runs.
TEST_F(ImportTest, BuildsBesideTheTargetAndClearsRemainsOfKilledImports)
{
    // The child ends at once, and waitpid then collects it; until that happens its number would
    // still belong to a process. _exit keeps the child from running the test program's exit
    // handlers or flushing its copied buffers.
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    waitpid(gone, nullptr, 0);
    const std::string dead = "Notizen.kb.import-" + std::to_string(gone) + "-0badf00d";
    // The parent of the test process is still running and is not the importing process itself, so
    // its file stands for another import under way. The process number is the part of the name
    // after "import-".
    const std::string alive = "Notizen.kb.import-" + std::to_string(getppid()) + "-0badf00d";
    for (const std::string& name : {dead, dead + "-wal", alive}) {
        folder.write(name, "halb fertig");
    }
    ASSERT_TRUE(import(
        json({{"format", "Tovix-Import"}, {"version", 1}, {"documents", json::array({Entry(kDoc1, Kbd("Eins"))})}})))
        << error;
    // The "-wal" companion of the dead import must go as well, while the file of the running
    // process stays. The finished database sorts first, because its name is the beginning of the
    // other.
    EXPECT_EQ(FilesNamedLikeTheTarget(), (std::vector<std::string>{"Notizen.kb", alive}));
    EXPECT_EQ(result.documents, 1);
}

TEST_F(ImportTest, EmptyManifestNamesTheDatabaseAfterItsFile)
{
    // The version is compared as a number: 1.0 is accepted here, while the text "1" is refused in
    // the table of refusals.
    ASSERT_TRUE(import(json({{"format", "Tovix-Import"}, {"version", 1.0}, {"documents", json::array()}}))) << error;
    EXPECT_EQ(result.documents, 0);
    std::unique_ptr<KnowledgeBase> kb = OpenExisting(database, owner);
    ASSERT_TRUE(kb);
    EXPECT_EQ(kb->name(), "Notizen");

    // A second import needs another target, since an existing one is refused. This time the
    // manifest's own "name" wins over the file name "zweite".
    database = folder.path("zweite.kb");
    ASSERT_TRUE(import(
        json({{"format", "Tovix-Import"}, {"version", 1}, {"name", "Archiv 2024"}, {"documents", json::array()}})))
        << error;
    EXPECT_EQ(OpenExisting(database, owner)->name(), "Archiv 2024");
}

// With 250 of each, blobs are reported at 200 and documents at 100 and 200. The remaining 50 bring
// no line of their own, and the order shows that the blobs are finished before documents are
// counted.
TEST_F(ImportTest, ReportsProgressEvery200BlobsAnd100Documents)
{
    json blobs = json::array();
    json documents = json::array();
    for (int i = 0; i < 250; ++i) {
        const std::string name = "b" + std::to_string(i) + ".bin";
        blobs.push_back({{"id", blobFile(name, "Inhalt " + std::to_string(i))}, {"path", name}});
        documents.push_back(Entry(Uuid::random().toString(), Kbd("Dokument " + std::to_string(i))));
    }
    ASSERT_TRUE(import(json({{"format", "Tovix-Import"}, {"version", 1}, {"blobs", blobs}, {"documents", documents}})))
        << error;
    EXPECT_EQ(progress, (std::vector<std::string>{"200 Bilder und Anhänge", "100 Dokumente", "200 Dokumente"}));
    EXPECT_EQ(result.documents, 250);
    EXPECT_EQ(result.blobs, 250);
}

TEST(ImportManifestReader, HandsOverOneEntryAtATimeFromTheLastDocumentsKey)
{
    // Holds "documents" twice at the top level and once more inside "z". Only the top-level keys
    // count, and the last of them supplies the entries, so the one with the UUID "alt" must never
    // turn up.
    const std::string text = R"({"documents":[{"uuid":"alt"}],"format":"Tovix-Import","documents":[{"uuid":"a"},7,)"
                             R"([1,[2]],{"uuid":"b","kbd":{"x":[{"y":{}}]}}],"z":{"documents":[1]}})";
    int keys = 0;
    // Returns the manifest with its document list emptied and reports how often the top-level key
    // occurred. The list inside "z" stays, being ordinary content. The count is then passed on, so
    // that the second pass can tell which occurrence is the last.
    const json skeleton = ParseManifestSkeleton(text, keys);
    EXPECT_EQ(keys, 2);
    EXPECT_EQ(skeleton, json::parse(R"({"documents":[],"format":"Tovix-Import","z":{"documents":[1]}})"));

    std::vector<std::string> seen;
    // Entries are numbered from 1 and handed over whatever their type, so the 7 and the nested
    // list arrive too and refusing them is left to the caller. In the last entry dump() puts "kbd"
    // before "uuid", because the library keeps object keys sorted.
    ForEachManifestDocument(text, keys, [&](const json& entry, int number) {
        seen.push_back(std::to_string(number) + "=" + entry.dump());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{R"(1={"uuid":"a"})", "2=7", "3=[1,[2]]",
                                              R"(4={"kbd":{"x":[{"y":{}}]},"uuid":"b"})"}));
}

} // namespace
