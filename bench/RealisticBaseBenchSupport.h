// A knowledge base as users make theirs, for the benchmarks of what a person feels in the main window:
// German and English text, most documents made with the form "Auftrag" (Status, Kunde, Nummer, Datum),
// tags, 30 folders two levels deep, links between documents, read marks, favourites and a categorised
// view by customer and status. Revisions, folder records and the owner's marks go in as raw rows, far
// faster than the writers would, and the storage code derives every list row, value, index and local
// mark from them; the build checks that the marks it wrote are what the lists then show. Built once per
// number of documents into the build tree's "bench-fixtures" folder with the ID that owns it, then
// copied for each run, since building 100,000 documents takes most of a minute. Each failure throws.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "core/Identity.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include "StoreBenchSupport.h"

// Raised whenever what the builder makes changes, so that no older cached base is measured.
constexpr int kRealisticBaseVersion = 2;
// Must equal the number of UUIDs writeFolders collects: 6 top folders, each followed by its 4
// subfolders, gives 6 * (1 + 4) = 30. writeDocuments draws an index below this number and looks it
// up in folderUuids unchecked, so a larger value would read past the end and a smaller one would
// leave the last folders empty.
constexpr int kRealisticFolders = 30;
// The view's title, as the navigation shows it.
constexpr const char* kRealisticViewName = "Aufträge nach Kunde";

namespace realistic_base {

// Ordered by how often they are used: words are drawn with weights falling as 1/rank.
const char* const kGermanWords[] = {
    "die",        "der",        "und",      "das",        "ist",
    "nicht",      "mit",        "für",      "auf",        "eine",
    "den",        "wir",        "Sie",      "bitte",      "noch",
    "bis",        "zum",        "nach",     "über",       "Angebot",
    "Rechnung",   "Lieferung",  "Kunde",    "Termin",     "Besprechung",
    "Projekt",    "Änderung",   "Prüfung",  "Vertrag",    "Bestellung",
    "Woche",      "Montag",     "morgen",   "heute",      "Übersicht",
    "Ergebnis",   "Frage",      "Antwort",  "müssen",     "können",
    "wurde",      "werden",     "schon",    "wegen",      "Größe",
    "Qualität",   "Preis",      "Menge",    "Lager",      "Versand",
    "Unterlagen", "Abstimmung", "Freigabe", "Zeichnung",  "Muster",
    "Kosten",     "Anfrage",    "Rückruf",  "dringend",   "geprüft",
    "vereinbart", "verschoben", "erhalten", "geschickt",  "Ansprechpartner",
    "Abteilung",  "Zahlung",    "Mahnung",  "Gutschrift", "Reklamation",
    "Ersatzteil", "Wartung",
};
// Position is weight here too: with 36 words, "the" is drawn 36 times as often as "support".
// Moving a word changes how common it is in the text.
const char* const kEnglishWords[] = {
    "the",     "and",     "of",      "to",       "is",       "in",       "for",      "with",    "we",
    "please",  "meeting", "notes",   "customer", "order",    "invoice",  "delivery", "review",  "update",
    "project", "team",    "next",    "week",     "report",   "draft",    "schedule", "budget",  "issue",
    "release", "agreed",  "pending", "shipped",  "received", "contract", "quote",    "payment", "support",
};
// Unlike the words, titles are drawn evenly, so their order has no effect on how often each
// appears.
const char* const kGermanTitles[] = {
    "Angebot", "Rechnung", "Lieferschein", "Besprechung", "Reklamation", "Auftragsbestätigung",
    "Wartung", "Anfrage",  "Protokoll",    "Mahnung"};
const char* const kEnglishTitles[] = {"Meeting notes", "Quote",        "Invoice",
                                      "Status report", "Support case", "Order confirmation"};
// Combined with the 7 company forms by customer(), these 28 names give 196 possible customers,
// which is also the upper limit of customer categories in the view.
const char* const kSurnames[] = {"Müller",   "Schmidt", "Schneider", "Fischer",    "Weber",   "Meyer",  "Wagner",
                                 "Becker",   "Schulz",  "Hoffmann",  "Koch",       "Richter", "Klein",  "Wolf",
                                 "Schröder", "Neumann", "Schwarz",   "Zimmermann", "Braun",   "Krüger", "Hofmann",
                                 "Hartmann", "Lange",   "Werner",    "Krause",     "Lehmann", "Köhler", "Huber"};
const char* const kCompanyForms[] = {"GmbH", "AG", "KG", "& Söhne", "Ltd", "GmbH & Co. KG", "e.K."};
// The same four values stand in the form's choices in writeDesign, and the view leaves out
// "storniert" by its spelling. A change here has to be made there as well.
const char* const kStatuses[] = {"offen", "in Arbeit", "erledigt", "storniert"};
const char* const kTopFolders[] = {"Vertrieb", "Einkauf", "Technik", "Verwaltung", "Personal", "Projekte"};
const char* const kSubFolders[] = {"2023", "2024", "2025", "Archiv"};
const char* const kProjects[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta"};
const char* const kFlatTags[] = {"wichtig", "Entwurf", "Archiv", "intern", "extern", "Rückfrage"};

// Takes the array by reference so that its length comes from its type; a plain pointer does not
// compile. The result is an int to suit the signed index arithmetic around it.
template <typename T, std::size_t N> constexpr int Count(const T (&)[N])
{
    return static_cast<int>(N);
}

// Draws indices 0..n-1 with weights 1/(index+1).
class RankedChoice
{
public:
    // Keeps running sums of the weights: n = 3 gives 1, 1.5 and 1.833. n must be at least 1, since
    // drawing reads the last sum.
    explicit RankedChoice(int n)
    {
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += 1.0 / (i + 1);
            cumulative.push_back(sum);
        }
    }
    int operator()(std::mt19937& random) const
    {
        // The draw falls on the line from 0 to the total, and the first sum not below it names the
        // index. With sums 1, 1.5 and 1.833 a draw of 1.2 gives index 1. A draw that rounds up to
        // the total itself still finds the last entry, so the index stays below n.
        const double at = std::uniform_real_distribution<double>(0, cumulative.back())(random);
        return static_cast<int>(std::lower_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin());
    }

private:
    std::vector<double> cumulative;
};

// "2019-01-01T00:00:00.000Z" plus `seconds`.
inline std::string Timestamp(std::int64_t seconds)
{
    // Breaking the time down as UTC keeps the trailing Z true whatever time zone the machine is
    // in. Timestamp(100) is "2019-01-01T00:01:40.000Z"; the milliseconds are fixed text, so times
    // are exact to the second only.
    const std::time_t at = static_cast<std::time_t>(1546300800 + seconds);
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
    return text;
}

inline std::string Sentence(std::mt19937& random, bool german, const RankedChoice& germanWords,
                            const RankedChoice& englishWords)
{
    // Six to fourteen words, as the remainder runs from 0 to 8. Each word is a separate draw, so
    // the text has realistic word frequencies but no grammar.
    const int words = 6 + static_cast<int>(random() % 9);
    std::string text;
    for (int w = 0; w < words; ++w) {
        text += w ? " " : "";
        text += german ? kGermanWords[germanWords(random)] : kEnglishWords[englishWords(random)];
    }
    return text + ".";
}

// Fills one new base in three steps: the storage code creates the file, raw rows go in through a
// plain SQLite connection, and the storage code opens it again to derive the rest and check it.
// The owner is held by reference and must outlive the builder.
class Builder
{
public:
    Builder(const std::string& path, const Identity& owner, int documents)
        : path(path), owner(owner), documents(documents)
    {
    }

    void build()
    {
        std::string error;
        if (!KnowledgeBase::create(path, "Realistisch", owner, error)) {
            throw std::runtime_error(error);
        }
        {
            // Opened only to learn the UUID that document links have to name. The block ends the
            // object's life before the raw connection below starts writing to the same file.
            std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, owner, error);
            if (!kb) {
                throw std::runtime_error(error);
            }
            databaseUuid = kb->databaseUuid();
        }
        // All document UUIDs exist before the first document is written, so a link can point
        // forward to one that comes later. They do not come from the seeded generator, so two
        // builds agree in their content but not in their UUIDs.
        for (int d = 0; d < documents; ++d) {
            documentUuids.push_back(Uuid::random().toString());
        }
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
            throw std::runtime_error("Die Datenbank lässt sich nicht öffnen: " + path);
        }
        try {
            // One transaction around all rows spares a commit for each insert, which would
            // dominate the time at 100,000 documents. Folders come before documents because
            // writeDocuments files into the UUIDs that writeFolders collects.
            BenchExec(db, "BEGIN");
            writeFolders(db);
            writeDesign(db);
            writeDocuments(db);
            BenchExec(db, "COMMIT");
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
        sqlite3_close_v2(db);
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, owner, error);
        int prunedDocuments = 0;
        int prunedRevisions = 0;
        // The order matters: the rows must be indexed before the counts below can be asked for,
        // and pruning is done here so that copies of the base arrive with it behind them. The
        // chain stops at the first failure, whose message is then in error.
        if (!kb || !kb->rebuildIndex(error) || !kb->pruneOldRevisionsOnce(prunedDocuments, prunedRevisions, error)) {
            throw std::runtime_error(error);
        }
        // The local marks are derived from the mark records at every rebuild: a base whose marks went
        // missing there would be measured as all unread and without favourites.
        const KbListCounts all = kb->countDocuments(kKbListAll);
        const KbListCounts favourites = kb->countDocuments(kKbListFavorites);
        // Every document has a single revision, so a read mark on it leaves it read: 1,000
        // documents with 600 marks must show 400 unread. The form and the view are revisions too,
        // and the sum only holds as long as the list does not count them.
        if (all.unread != documents - readDocuments || favourites.total != favouriteDocuments) {
            throw std::runtime_error("Die Lesezeichen der Bank stimmen nicht: " + std::to_string(all.unread) +
                                     " ungelesen statt " + std::to_string(documents - readDocuments) + ", " +
                                     std::to_string(favourites.total) + " Favoriten statt " +
                                     std::to_string(favouriteDocuments));
        }
    }

private:
    // The new revision's UUID.
    std::string writeRevision(sqlite3_stmt* insert, sqlite3* db, const std::string& documentUuid,
                              const KbdDocument& doc, const std::string& createdAt)
    {
        std::string revision = Uuid::random().toString();
        // The order follows the placeholders in prepareRevisionInsert; author, deletion flag and
        // signature are fixed in the statement and take no value here.
        BenchRun(db, insert, {revision, documentUuid, replica, createdAt, WriteKbdDocument(doc), owner.id});
        return revision;
    }

    void writeFolders(sqlite3* db)
    {
        // Values are bound as text, so a top folder passes an empty parent and NULLIF turns it
        // into the NULL that marks a folder without one.
        sqlite3_stmt* insert = BenchPrepare(
            db, "INSERT INTO folder_revisions (revision_uuid, folder_uuid, parent_folder, name, author, replica_uuid, "
                "created_at, deleted, author_id, signature) VALUES (?, ?, NULLIF(?, ''), ?, 'Bank', ?, ?, 0, ?, "
                "zeroblob(64))");
        for (int top = 0; top < Count(kTopFolders); ++top) {
            const std::string topUuid = Uuid::random().toString();
            BenchRun(db, insert,
                     {Uuid::random().toString(), topUuid, "", kTopFolders[top], replica, Timestamp(top), owner.id});
            // Each top folder is followed directly by its subfolders: index 0 is "Vertrieb", 1 to
            // 4 its subfolders, 5 "Einkauf". As the ranked draw favours low indices, "Vertrieb"
            // and its subfolders receive more than half of all filings.
            folderUuids.push_back(topUuid);
            for (int sub = 0; sub < Count(kSubFolders); ++sub) {
                const std::string subUuid = Uuid::random().toString();
                // Subfolders are dated from second 100 on and top folders from 0 to 5, so a parent
                // is always older than its children.
                BenchRun(db, insert,
                         {Uuid::random().toString(), subUuid, topUuid, kSubFolders[sub], replica, Timestamp(100 + sub),
                          owner.id});
                folderUuids.push_back(subUuid);
            }
        }
        sqlite3_finalize(insert);
    }

    // Stores the form and the view as revisions like any document, told apart by the $Design
    // field. The name "Auftrag" ties three places together: the form's title, the view's "form"
    // entry and the $Form field writeDocuments sets.
    void writeDesign(sqlite3* db)
    {
        sqlite3_stmt* insert = prepareRevisionInsert(db);
        KbdDocument form;
        form.title = "Auftrag";
        form.setField("$Design", "text", {"form"});
        form.setField("$Definition", "text",
                      {"{\"version\": 1, \"name\": \"Auftrag\", \"fields\": ["
                       "{\"name\": \"Status\", \"type\": \"text\", \"show\": \"edit\", \"default\": \"offen\", "
                       "\"choices\": {\"values\": [\"offen\", \"in Arbeit\", \"erledigt\", \"storniert\"]}}, "
                       "{\"name\": \"Kunde\", \"type\": \"text\", \"show\": \"edit\"}, "
                       "{\"name\": \"Nummer\", \"type\": \"number\", \"show\": \"edit\"}, "
                       "{\"name\": \"Datum\", \"type\": \"date\", \"show\": \"edit\"}]}"});
        writeRevision(insert, db, Uuid::random().toString(), form, Timestamp(0));
        KbdDocument view;
        view.title = kRealisticViewName;
        view.setField("$Design", "text", {"view"});
        // Groups by customer, then by status within the customer. About 80 percent of the
        // documents use the form and a quarter of those are "storniert", so some 60,000 of 100,000
        // documents are selected.
        view.setField("$Definition", "text",
                      {std::string("{\"version\": 1, \"name\": \"") + kRealisticViewName +
                       "\", \"form\": \"Auftrag\", \"select\": {\"field\": \"Status\", \"ne\": \"storniert\"}, "
                       "\"categorize\": [\"Kunde\", \"Status\"], \"columns\": ["
                       "{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 300}, "
                       "{\"field\": \"Nummer\", \"title\": \"Nummer\", \"width\": 80}, "
                       "{\"field\": \"Datum\", \"title\": \"Datum\", \"width\": 100, \"sort\": \"descending\"}]}"});
        writeRevision(insert, db, Uuid::random().toString(), view, Timestamp(0));
        sqlite3_finalize(insert);
    }

    // Shared by design and ordinary documents, so both are written the same way. The caller owns
    // the statement and finalizes it.
    static sqlite3_stmt* prepareRevisionInsert(sqlite3* db)
    {
        return BenchPrepare(db, "INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, "
                                "created_at, deleted, body, author_id, signature) "
                                "VALUES (?, ?, 'Bank', ?, ?, 0, ?, ?, zeroblob(64))");
    }

    std::string customer(std::mt19937& random) const
    {
        // One draw picks both parts: the remainder chooses the surname and the quotient the
        // company form. 100 gives 100 % 28 = 16 and 100 / 28 = 3, which is "Schwarz & Söhne".
        const int at = static_cast<int>(random() % (Count(kSurnames) * Count(kCompanyForms)));
        return std::string(kSurnames[at % Count(kSurnames)]) + " " + kCompanyForms[at / Count(kSurnames)];
    }

    void writeDocuments(sqlite3* db)
    {
        sqlite3_stmt* insert = prepareRevisionInsert(db);
        sqlite3_stmt* filing = BenchPrepare(
            db, "INSERT INTO folder_entries (entry_uuid, folder_uuid, document_uuid, author, replica_uuid, "
                "created_at, author_id, signature) VALUES (?, ?, ?, 'Bank', ?, ?, ?, zeroblob(64))");
        // The owner's mark records; a read mark names the revision read.
        sqlite3_stmt* mark = BenchPrepare(
            db, "INSERT INTO personal_marks (record_uuid, identity_uuid, document_uuid, kind, value, created_at, "
                "replica_uuid, signature) VALUES (?, ?, ?, ?, ?, ?, ?, zeroblob(64))");
        // The fixed seed makes every build draw the same sequence. Adding, removing or moving a
        // single draw shifts everything after it, and so changes the content and calls for a
        // higher kRealisticBaseVersion.
        std::mt19937 random(52);
        const RankedChoice germanWords(Count(kGermanWords));
        const RankedChoice englishWords(Count(kEnglishWords));
        const RankedChoice folders(kRealisticFolders);
        // Eight years of 365 days, so creation times run from the start of 2019 to late December
        // 2026.
        constexpr std::int64_t kSpan = 8LL * 365 * 24 * 3600;
        for (int d = 0; d < documents; ++d) {
            const bool german = random() % 100 < 68;
            const std::string client = customer(random);
            // Unique per document and used in both the title and the Nummer field. It rises with d
            // while the creation time is random, so sorting by number and by date gives different
            // orders.
            const int number = 10000 + d;
            KbdDocument doc;
            const std::string kind = german ? kGermanTitles[random() % Count(kGermanTitles)]
                                            : kEnglishTitles[random() % Count(kEnglishTitles)];
            doc.title = kind + " " + client + " " + std::to_string(number);
            const int paragraphs = 1 + static_cast<int>(random() % 4);
            for (int p = 0; p < paragraphs; ++p) {
                RtBlock paragraph;
                RtRun run;
                const int sentences = 1 + static_cast<int>(random() % 4);
                for (int s = 0; s < sentences; ++s) {
                    run.text += (s ? " " : "") + Sentence(random, german, germanWords, englishWords);
                }
                paragraph.runs.push_back(run);
                doc.body.blocks.push_back(paragraph);
            }
            // A quarter refer to one or two others.
            if (random() % 4 == 0 && documents > 1) {
                // All links share one paragraph, each as its own run. Targets are drawn from the
                // whole list, so a document may link to itself or name the same target twice.
                RtBlock paragraph;
                const int links = 1 + static_cast<int>(random() % 2);
                for (int l = 0; l < links; ++l) {
                    RtRun link;
                    link.type = RtRun::kDocumentLink;
                    link.database = databaseUuid;
                    link.document = documentUuids[random() % documentUuids.size()];
                    link.text = german ? "siehe auch" : "see also";
                    paragraph.runs.push_back(link);
                }
                doc.body.blocks.push_back(paragraph);
            }
            // One draw decides both kinds of tag, which fixes their overlap: 0 to 29 gets a
            // project only, 30 to 49 both, 50 to 84 a flat tag only, 85 to 99 none.
            const int tagDraw = static_cast<int>(random() % 100);
            if (tagDraw < 50) {
                doc.tags.push_back({"Projekt", kProjects[random() % Count(kProjects)]});
            }
            if (tagDraw >= 30 && tagDraw < 85) {
                doc.tags.push_back({kFlatTags[random() % Count(kFlatTags)]});
            }
            // Drawn for every document, with or without the form, because the filing and the marks
            // below are dated from it: filed after 60 seconds, read after 120, made a favourite
            // after 180.
            const std::int64_t created = static_cast<std::int64_t>(random() % kSpan);
            if (random() % 100 < 80) {
                doc.setField("$Form", "text", {"Auftrag"});
                doc.setField("Status", "text", {kStatuses[random() % Count(kStatuses)]});
                doc.setField("Kunde", "text", {client});
                doc.setField("Nummer", "number", {number});
                // The first ten characters of the timestamp are the date alone, such as
                // "2019-01-01", so the field always agrees with the creation day.
                doc.setField("Datum", "date", {Timestamp(created).substr(0, 10)});
            }
            const std::string& uuid = documentUuids[std::size_t(d)];
            const std::string revision = writeRevision(insert, db, uuid, doc, Timestamp(created));
            // Seven in ten are filed, one in twenty of those twice.
            const int fileDraw = static_cast<int>(random() % 100);
            // A draw of 0 to 3 gives two entries, 4 to 69 one, and 70 to 99 none. The two folders
            // are drawn independently and can be the same.
            for (int f = 0; f < (fileDraw < 70 ? 1 : 0) + (fileDraw < 4 ? 1 : 0); ++f) {
                BenchRun(db, filing,
                         {Uuid::random().toString(), folderUuids[std::size_t(folders(random))], uuid, replica,
                          Timestamp(created + 60), owner.id});
            }
            if (random() % 100 < 60) {
                BenchRun(
                    db, mark,
                    {Uuid::random().toString(), owner.id, uuid, "read", revision, Timestamp(created + 120), replica});
                // Counted beside the insert, like the favourites below, because build() compares
                // these totals with what the lists show. A new way of writing marks has to keep
                // the counts in step.
                ++readDocuments;
            }
            // One in 200, so about 500 favourites in 100,000 documents.
            if (random() % 200 == 0) {
                BenchRun(
                    db, mark,
                    {Uuid::random().toString(), owner.id, uuid, "favorite", "1", Timestamp(created + 180), replica});
                ++favouriteDocuments;
            }
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(filing);
        sqlite3_finalize(mark);
    }

    std::string path;
    const Identity& owner;
    int documents;
    // All raw rows carry this one replica UUID, as if a single replica had written them.
    std::string replica = Uuid::random().toString();
    std::string databaseUuid;
    // Position d belongs to the d-th document written, and links draw from the same list, so no
    // link points to a document that does not exist.
    std::vector<std::string> documentUuids;
    std::vector<std::string> folderUuids;
    int readDocuments = 0;
    int favouriteDocuments = 0;
};

} // namespace realistic_base

// The cached base of `documents` documents and its owner, built first when missing: the base at
// `cachedBase`, the owner's ID beside it. The working directory must be the program's folder.
inline void CachedRealisticBase(int documents, std::string& cachedBase, Identity& owner)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "bench-fixtures";
    // Size and version are both part of the name, for example "Realistisch-100000-v2", so bases of
    // different sizes lie side by side and a raised version misses the old file.
    const std::string stem = "Realistisch-" + std::to_string(documents) + "-v" + std::to_string(kRealisticBaseVersion);
    cachedBase = (folder / (stem + ".kb")).string();
    const std::string idPath = (folder / (stem + ".id")).string();
    std::string error;
    // Both files are needed, since the base is opened with the ID that owns it. If either is
    // missing, both are made anew.
    if (std::filesystem::exists(cachedBase) && std::filesystem::exists(idPath)) {
        if (!Identity::readFile(idPath, owner, error)) {
            throw std::runtime_error(error);
        }
        return;
    }
    std::filesystem::create_directories(folder);
    owner = BenchIdentity();
    // Built under another name and renamed when whole, so that a run broken off leaves no half base.
    const std::string building = cachedBase + ".entsteht";
    // Clears what a broken-off run may have left under this name; nothing happens when there is
    // none.
    std::filesystem::remove(building);
    realistic_base::Builder(building, owner, documents).build();
    // Written before the rename, so that a base under its final name already has its ID beside it.
    // A stop between the two steps leaves the base missing, and the next run builds again.
    if (!owner.writeFile(idPath, error)) {
        throw std::runtime_error(error);
    }
    // By now build() has returned and released its last KnowledgeBase, so nothing here still holds
    // the file when it gets its final name.
    std::filesystem::rename(building, cachedBase);
}

// A copy of the cached base at `path` for one run, owned by `owner`.
inline void CopyRealisticBase(const std::string& path, int documents, Identity& owner)
{
    std::string cached;
    CachedRealisticBase(documents, cached, owner);
    // Runs work on the copy, so whatever they change leaves the cached base as it was for the next
    // one. The copy keeps the database UUID, and with it the links between documents stay valid.
    std::filesystem::copy_file(cached, path, std::filesystem::copy_options::overwrite_existing);
}
