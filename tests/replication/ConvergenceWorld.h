// Three replicas of one database used at random by their people and replicated between random pairs:
// two of them as files, the third with the second over the network server on loopback. The world
// keeps an oracle of every revision its people wrote (with the parents the writer gave it) and, after
// the replicas have replicated until nothing moves, checks that they all hold the same thing and that
// every document's heads are the oracle's. A hostile fourth replica may join: it replicates like the
// others and, besides, offers records that the program's own commands never write.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/Identity.h"
#include "replication/NetServer.h"
#include "store/KbRecord.h"
#include "store/KnowledgeBase.h"

// What the hostile replica may send; each kind can be left out while the fix it needs is pending.
enum class Forgery
{
    // A revision of its own document naming another document's head as its parent.
    ForeignParent,
    // A purge of a document that is live at the honest replicas.
    LivePurge,
    // An edit of an honest document that carries neither signer nor signature.
    UnsignedEdit,
    // A validly signed revision of its own document claiming an honest author's name.
    BorrowedName,
    // A record it sent before, listed again.
    Twice,
    // A child listed before its parent, once; afterwards in order.
    OutOfOrder,
};

struct ConvergenceSettings
{
    std::uint32_t seed = 1;
    int steps = 300;
    // Where the replicas live; empty: a scratch folder removed at the end.
    std::string folder;
    // Empty: no hostile replica.
    std::set<Forgery> forgeries;
    // Whether people purge documents from the trash.
    bool purges = true;
    // A line on standard output after every so many steps (none when 0), so that a run stopped
    // early says how far it got.
    int progressEvery = 0;
};

struct ConvergenceReplica
{
    std::string name;
    std::string folder;
    std::string path;
    Identity id;
    std::unique_ptr<KnowledgeBase> kb;
    // The log entries before this one have been read into the oracle.
    std::int64_t seenSeq = 0;
    // Documents with records logged here since their heads were last checked, and each document's
    // heads as then checked. A document's heads change only with records of that document, which
    // are logged (emptied and purged ones with the record that did it).
    std::set<std::string> touched;
    std::map<std::string, std::vector<std::string>> checkedHeads;
};

class ConvergenceServer : public NetServer
{
public:
    ~ConvergenceServer() override { stop(); }
};

class ForgingSource;

class ConvergenceWorld
{
public:
    explicit ConvergenceWorld(const ConvergenceSettings& settings);
    ~ConvergenceWorld();

    // Runs the steps, then lets every pair replicate until nothing moves, then checks. Every failure
    // is reported with the seed and the step ("Startwert S, Schritt N: …").
    void run();

private:
    void setUp();
    void step();
    // What one person does on replica `r`.
    void createDocument(ConvergenceReplica& r);
    void saveDocuments(ConvergenceReplica& r);
    void changeFolders(ConvergenceReplica& r);
    void setMarks(ConvergenceReplica& r);
    void trash(ConvergenceReplica& r);
    void restore(ConvergenceReplica& r);
    void purge(ConvergenceReplica& r);
    void resolve(ConvergenceReplica& r);
    void prune(ConvergenceReplica& r);
    void forge();
    // Replicates the pair `pair` (0: first and second file, 1: first and third file, 2: third with
    // the second over the network, 3: the hostile one with the first); the count of records that
    // moved, -1 when the run failed.
    std::int64_t replicate(int pair);
    std::int64_t pullFromHostile(ConvergenceReplica& target);
    // No head of `r` has a child stored in `r`: of the documents touched since the last check, or
    // of every document when `everything`.
    void checkHeads(ConvergenceReplica& r, bool everything = false);
    // The heads of `document` in `r` as last checked.
    const std::vector<std::string>& checkedHeads(ConvergenceReplica& r, const std::string& document);
    void settle();
    void check();

    void reopen(ConvergenceReplica& r);
    void learn(ConvergenceReplica& r);
    // The documents of the oracle in `r`'s list `list` (KbListKind), in creation order.
    std::vector<std::string> listed(ConvergenceReplica& r, int list);
    // Those that `r` holds live (not in the trash).
    std::vector<std::string> liveDocuments(ConvergenceReplica& r);
    bool hasLiveHead(ConvergenceReplica& r, const std::string& document);
    std::string imageBlob(ConvergenceReplica& r, int which);
    KbdDocument randomContent(ConvergenceReplica& r, const std::string& title);
    std::string describe(ConvergenceReplica& r);
    std::string where() const;
    std::size_t pick(std::size_t count);
    bool chance(int percent);

    ConvergenceSettings settings;
    std::mt19937 random;
    int stepNumber = 0;
    std::string root;
    bool removeRoot = false;
    std::vector<ConvergenceReplica> replicas;
    bool hostile = false;
    ConvergenceServer server;
    std::string address;
    std::unique_ptr<ForgingSource> forging;
    std::string databaseUuid;
    // The oracle: every document in creation order, every revision's document and parents.
    std::vector<std::string> documents;
    std::map<std::string, std::string> documentOf;
    std::map<std::string, std::vector<std::string>> parentsOf;
    std::map<std::string, std::vector<std::string>> childrenOf;
    // Revisions that some replica's own commands wrote (the hostile one's too), and the records that
    // the hostile replica forged.
    std::set<std::string> honestRevisions;
    std::set<std::string> forged;
    // Documents purged from the trash by a replica's own command.
    std::set<std::string> purgedByCommand;
    // The revisions that put their document into the trash.
    std::set<std::string> tombstones;
    // What the last pull from the hostile replica logged in its target.
    std::string lastFromHostile;
    std::string lastToHostile;
    int documentCounter = 0;
    int folderCounter = 0;
    // While settling, every replication checks the heads of every document.
    bool checkEverything = false;
};
