// --import seen from outside: a manifest with documents, folders, an image and document links becomes
// a database, progress and the final counts are logged, and every kind of bad call or bad manifest ends
// with its message and exit code, leaving no database behind and no existing file changed.
#include "HeadlessModeFixture.h"

#include "core/Sha256.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <filesystem>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Fixed UUIDs, so that a test can name the same document in the manifest, inside a link and in the
// queries on the finished database.
const char* const kFirst = "0a000000-0000-4000-8000-000000000001";
const char* const kSecond = "0a000000-0000-4000-8000-000000000002";

// Builds one manifest entry without folders; a test that wants some sets the "folders" key on the
// result. The fixed created_at lets a test tell a date taken from the manifest from the time of
// the import.
json Document(const std::string& uuid, const std::string& title, json body = json::array())
{
    return {{"uuid", uuid},
            {"created_at", "2023-01-02T03:04:05.678Z"},
            {"kbd", {{"format", "KBD"}, {"version", 1}, {"title", title}, {"body", std::move(body)}}}};
}

class ImportMode : public HeadlessModeFixture
{
protected:
    // Takes the manifest as JSON, while importText also takes text that need not be JSON. Both
    // return the exit code of the run.
    int importManifest(const json& manifest) { return importText(manifest.dump()); }
    int importText(const std::string& text)
    {
        folder.write("manifest.json", text);
        return runLogged({"--import", "manifest.json", "neu.kb"});
    }

    // Full path of the "neu.kb" that the runs name relatively, in the form the messages print it.
    // The initialiser may use folder because that member is inherited and so already built.
    std::string database = folder.path("neu.kb");
};

TEST_F(ImportMode, ImportsDocumentsFoldersImagesAndLinks)
{
    // Only the PNG signature followed by plain words, 8 + 17 = 25 bytes. The import is expected to
    // take it, so a blob has to match its hash but need not be a picture that can be decoded.
    const std::string png = "\x89PNG\r\n\x1a\n-ein-kleines-Bild";
    std::filesystem::create_directories(folder.path("bilder"));
    folder.write("bilder/bild.png", png);
    // A blob's ID is derived from its bytes. The image block, the "blobs" list and the later
    // hasBlob query must all use this same string.
    const std::string image = "sha256:" + Sha256Hex(png);

    json documents = json::array();
    documents.push_back(Document(
        kFirst, "Erstes",
        json::array({{{"type", "image"}, {"blob", image}, {"filename", "bild.png"}, {"mime_type", "image/png"}}})));
    documents.push_back(Document(
        kSecond, "Zweites",
        json::array(
            {{{"type", "paragraph"},
              {"runs",
               json::array(
                   {{{"type", "documentlink"}, {"text", "zum ersten"}, {"database", ""}, {"document", kFirst}}})}}})));
    // Each entry is a path of folder names from the outside in. These two paths share "Projekte",
    // so together with "Leer" from the manifest's own list they make three folders: Projekte, 2024
    // and Leer.
    documents[0]["folders"] = json::array({json::array({"Projekte", "2024"})});
    documents[1]["folders"] = json::array({json::array({"Projekte"})});
    // Adds 98 documents to the two above, which makes exactly 100, the count at which the test
    // expects its one progress line. With another number the expectations on the log and on
    // listDocuments have to change too.
    for (int i = 3; i <= 100; ++i) {
        documents.push_back(Document(Uuid::random().toString(), "Füller " + std::to_string(i)));
    }
    ASSERT_EQ(importManifest({{"format", "Tovix-Import"},
                              {"version", 1},
                              {"name", "Wissen"},
                              {"blobs", json::array({{{"id", image}, {"path", "bilder/bild.png"}}})},
                              {"folders", json::array({json::array({"Leer"})})},
                              {"documents", documents}}),
              0)
        << describe();
    // The colon in the prefix keeps the closing "Importiert: ..." line out of this list, so
    // exactly one progress line is allowed.
    EXPECT_EQ(linesStartingWith("Import: "), std::vector<std::string>{"Import: 100 Dokumente"});
    EXPECT_EQ(messages.back(), "Importiert: 100 Dokumente, 1 Bilder und Anhänge (" + std::to_string(png.size()) +
                                   " Byte), 3 Ordner -> " + database)
        << describe();

    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(database, owner, error);
    // Must be an ASSERT: the lines below dereference kb, which would be null after a failed open.
    ASSERT_TRUE(kb) << error;
    EXPECT_EQ(kb->name(), "Wissen");
    EXPECT_EQ(kb->listDocuments(kKbListAll).size(), 100u);
    EXPECT_TRUE(kb->hasBlob(image));
    EXPECT_EQ(kb->folders().size(), 3u);
    // The document lies in Projekte/2024 but counts as held by the innermost folder alone, hence
    // one and not two.
    EXPECT_EQ(kb->foldersOf(kFirst).size(), 1u);
    // Asks from the target's side: the link stands in the body of the second document, and the
    // import must have made it findable from the first.
    const std::vector<KbDocumentInfo> linking = kb->documentsLinkingTo(kFirst);
    ASSERT_EQ(linking.size(), 1u);
    EXPECT_EQ(linking.front().title, "Zweites");
    KbdDocument second;
    KbDocumentInfo info;
    ASSERT_TRUE(kb->loadDocument(kSecond, second, info, error)) << error;
    // The stored link carries the UUID of the database the import has just made, a value the
    // manifest could not know beforehand.
    EXPECT_EQ(second.documentLinks().front().first, kb->databaseUuid());
    EXPECT_EQ(kb->createdAt(kFirst), "2023-01-02T03:04:05.678Z");
}

TEST_F(ImportMode, BadCallsAndManifestsLeaveNothingBehind)
{
    const std::string png = "PNG";
    folder.write("bild.png", png);
    // Valid as it stands, so a case built on it fails for the one thing it changes or for its
    // arguments.
    const json good = {{"format", "Tovix-Import"}, {"version", 1}, {"documents", json::array()}};
    // Returns the text of a copy of the good manifest with one key replaced or added; the original
    // stays as it is for the next case.
    const auto with = [&](const char* key, const json& value) {
        json manifest = good;
        manifest[key] = value;
        return manifest.dump();
    };
    struct Case
    {
        const char* name;
        std::string manifest; // written as manifest.json unless empty
        std::vector<std::string> arguments;
        int exitCode;
        std::string lastMessage; // a prefix when it ends in "…"
    };
    const std::vector<std::string> normal = {"--import", "manifest.json", "neu.kb"};
    const std::string missingBlob = folder.path("fehlt.png");
    const std::string fifo = folder.path("fifo.json");
    // Without the FIFO its case would end with "Manifest nicht gefunden" and test something else,
    // so a failure here stops the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string danglingId = folder.path("weg.id");
    // The target is relative to the link's own folder, and no "usb" exists there, so the link
    // dangles. Creating a symlink does not check its target.
    std::filesystem::create_symlink("usb/weg.id", danglingId);
    // Exit code 2 stands for a call refused for its arguments, or because the manifest is absent
    // or no regular file. Code 1 stands for a run that fails on the manifest's content or on the
    // ID.
    const std::vector<Case> cases = {
        {"no target", good.dump(), {"--import", "manifest.json"}, 2, "Aufruf: tovix --import MANIFEST.json NEUE.kb"},
        {"two targets",
         good.dump(),
         {"--import", "manifest.json", "a.kb", "b.kb"},
         2,
         "Aufruf: tovix --import MANIFEST.json NEUE.kb"},
        {"no manifest value", good.dump(), {"neu.kb", "--import"}, 2, "Aufruf: tovix --import MANIFEST.json NEUE.kb"},
        {"manifest missing",
         "",
         {"--import", "fehlt.json", "neu.kb"},
         2,
         "Manifest nicht gefunden: \"" + folder.path("fehlt.json") + "\""},
        {"not JSON", "{\"format\":", normal, 1, "Import fehlgeschlagen: kein gültiges JSON: …"},
        {"version 2", with("version", 2), normal, 1,
         "Import fehlgeschlagen: Kein Import-Manifest (format \"Tovix-Import\", version 1)"},
        {"no documents", json({{"format", "Tovix-Import"}, {"version", 1}}).dump(), normal, 1,
         "Import fehlgeschlagen: Manifest: key 'documents' not found"},
        {"blob of another content",
         with("blobs", json::array({{{"id", "sha256:" + std::string(64, '0')}, {"path", "bild.png"}}})), normal, 1,
         "Import fehlgeschlagen: BLOB passt nicht zu seiner Kennung: " + folder.path("bild.png")},
        {"blob file missing", with("blobs", json::array({{{"id", "sha256:" + Sha256Hex(png)}, {"path", "fehlt.png"}}})),
         normal, 1, "Import fehlgeschlagen: " + missingBlob + ": Datei nicht gefunden: " + missingBlob},
        {"document refused", with("documents", json::array({Document("nicht-klein", "X")})), normal, 1,
         "Import fehlgeschlagen: Dokument nicht-klein (X): Ungültige Dokument-UUID …"},
        // Refused at once: reading a FIFO or a device would wait or run for ever.
        {"manifest a FIFO",
         "",
         {"--import", "fifo.json", "neu.kb"},
         2,
         "Manifest ist keine gewöhnliche Datei (FIFO, Gerät oder Ordner): \"" + fifo + "\""},
        {"manifest a device",
         "",
         {"--import", "/dev/zero", "neu.kb"},
         2,
         "Manifest ist keine gewöhnliche Datei (FIFO, Gerät oder Ordner): \"/dev/zero\""},
        // A new ID is never written over a link whose file is missing.
        {"ID a dangling link",
         good.dump(),
         {"--import", "manifest.json", "neu.kb", "--id", "weg.id"},
         1,
         "ID nicht geladen: ID-Datei nicht gefunden: " + danglingId + " (Verknüpfung auf eine fehlende Datei)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty text the manifest.json of an earlier case stays in the folder. That does
        // no harm, since those cases name another file in their arguments.
        if (!c.manifest.empty()) {
            folder.write("manifest.json", c.manifest);
        }
        EXPECT_EQ(runLogged(c.arguments), c.exitCode) << describe();
        ASSERT_FALSE(messages.empty());
        const std::string ellipsis = "…";
        // The ellipsis takes several bytes in UTF-8, so its size() is used and not 1. The length
        // check comes first because the subtraction would wrap round for a shorter text and
        // compare() would then throw. For "kein gültiges JSON: …" only the part before the
        // ellipsis is compared.
        if (c.lastMessage.size() >= ellipsis.size() &&
            c.lastMessage.compare(c.lastMessage.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
            const std::string prefix = c.lastMessage.substr(0, c.lastMessage.size() - ellipsis.size());
            EXPECT_EQ(messages.back().substr(0, prefix.size()), prefix) << describe();
        } else {
            EXPECT_EQ(messages.back(), c.lastMessage) << describe();
        }
        // The "-wal" and "-shm" names are the files SQLite keeps beside a database in WAL mode.
        // "a.kb" and "b.kb" belong to the case with two targets.
        for (const char* leftover : {"neu.kb", "neu.kb-wal", "neu.kb-shm", "a.kb", "b.kb"}) {
            EXPECT_FALSE(std::filesystem::exists(folder.path(leftover))) << leftover;
        }
    }

    // is_symlink looks at the link itself, while exists would follow it and report false. The
    // check on "usb" then shows that the import did not create the link's target folder either.
    EXPECT_TRUE(std::filesystem::is_symlink(danglingId));
    EXPECT_FALSE(std::filesystem::exists(folder.path("usb")));

    // An existing file is never replaced.
    folder.write("neu.kb", "meine Daten");
    // The manifest is good again, so the existing target is the only reason left for the run to
    // fail.
    folder.write("manifest.json", good.dump());
    EXPECT_EQ(runLogged(normal), 1);
    EXPECT_EQ(messages.back(), "Import fehlgeschlagen: Die Datenbank gibt es schon (der Import legt immer eine neue "
                               "an): " +
                                   database);
    EXPECT_EQ(folder.read("neu.kb"), "meine Daten");
}

// A file-size limit (ulimit -f) that the database outgrows ends the run with 1 and a word about the
// limit, not with a silent death by signal; nothing is left behind.
TEST_F(ImportMode, FileSizeLimitEndsTheRunWithOne)
{
    // 512 KiB, twice the limit of 256 * 1024 handed to RunTovixIn below, so the database cannot
    // hold the blob and stay within it.
    std::string blob(512 * 1024, '\0');
    for (std::size_t i = 0; i < blob.size(); ++i) {
        // A fixed pattern instead of zeros: the values start 0, 138, 25 and repeat after 251
        // bytes, a length that does not line up with blocks of a power of two.
        blob[i] = static_cast<char>(i * 7919 % 251);
    }
    folder.write("gross.bin", blob);
    folder.write("manifest.json",
                 json({{"format", "Tovix-Import"},
                       {"version", 1},
                       {"blobs", json::array({{{"id", "sha256:" + Sha256Hex(blob)}, {"path", "gross.bin"}}})},
                       {"documents", json::array()}})
                     .dump());
    // Started through RunTovixIn because the limit is passed as an argument of its own. The test
    // therefore adds --log itself and fills messages by hand, which describe() and
    // linesStartingWith() are used on below.
    const TovixRun run = RunTovixIn(folder.path(), {"--import", "manifest.json", "neu.kb", "--log", "log.txt"},
                                    TOVIX_BINARY, 256 * 1024);
    messages = LogMessages(folder.path("log.txt"));
    EXPECT_EQ(run.exitCode, 1) << describe();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Abgebrochen: Die Grenze für die Dateigröße (ulimit -f) ist erreicht") << describe();
    // The import's own failure must be logged as well. As the last line is the one about the
    // limit, this one has to stand before it.
    EXPECT_FALSE(linesStartingWith("Import fehlgeschlagen: ").empty()) << describe();
    EXPECT_FALSE(std::filesystem::exists(database));
}

} // namespace
