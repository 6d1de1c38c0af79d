// Signatures of stored records: the signer's key comes from its latest profile in the same
// database and the signed bytes include the database UUID, so records without a known signer,
// changed records and records moved into another database all fail the check. Profiles are
// written once per change of the ID, hand-overs are checked with both keys and followed.

#include "StoreTestSupport.h"
#include "core/BlockedIdentities.h"
#include "core/CanonicalBytes.h"
#include "core/Sha256.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"

namespace {

// Stores signed records in s.kb and asks checkSignature what it makes of them. The owner's own
// records come from the KnowledgeBase, while storeSigned lets any identity sign a record and puts
// it in directly, which allows strangers, false claims and missing profiles. Raw SQL then changes
// rows behind the signatures. Whether a signature holds depends on the profiles present at the
// time of the check, so several tests check the same record before and after a profile arrives, or
// reopen the file under another identity. The list of blocked IDs is shared by the whole process
// and is emptied after each test.
class Signatures : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ended the test early, so a blocked ID cannot leak into the next
    // test.
    void TearDown() override { BlockedIdentities::install({}); }

    // Stores a record of `kind` signed by `signer` over this database's UUID.
    KbRecord storeSigned(const Identity& signer, const std::string& kind,
                         const std::vector<std::pair<std::string, std::string>>& columns,
                         const std::vector<std::string>& signedFields)
    {
        KbRecord rec{kind, Uuid::random().toString(), {}, {}};
        // The map is keyed by column name, so the order of `columns` is free. The order of
        // `signedFields` is not: it goes into the signed bytes and must be the one the kind uses.
        for (const auto& [column, value] : columns) {
            rec.fields[column] = value;
        }
        std::string error;
        std::string signature;
        // An ASSERT returns without a value and would not compile in a function that returns a
        // record, hence EXPECT.
        EXPECT_TRUE(
            signer.sign(CanonicalRecordBytes(kind, kb->databaseUuid(), rec.uuid, signedFields), signature, error));
        rec.fields["signature"] = signature;
        KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::storeRecord(*kb, rec); });
        return rec;
    }

    // A database name signed by `signer`, who need not be the owner. The time is read once because
    // the column and the signed bytes must carry the same text.
    KbRecord storeNameBy(const Identity& signer)
    {
        const std::string time = NowUtcTimestamp();
        return storeSigned(signer, "kbnm",
                           {{"name", "Fremd"},
                            {"identity_uuid", signer.id},
                            {"replica_uuid", kb->replicaUuid()},
                            {"created_at", time}},
                           {"Fremd", signer.id, kb->replicaUuid(), time});
    }

    // The claimed UUID stands both in the column and in the signed bytes, so the signature itself
    // is right. If the profile is refused, the reason is that the UUID and the public key do not
    // belong together.
    KbRecord storeProfileOf(const Identity& signer, const std::string& claimedUuid)
    {
        const std::string time = NowUtcTimestamp();
        return storeSigned(signer, "prof",
                           {{"identity_uuid", claimedUuid},
                            {"public_key", signer.publicKey},
                            {"name", signer.name},
                            {"has_password", "0"},
                            {"created_at", time}},
                           {claimedUuid, signer.publicKey, signer.name, "0", time});
    }

    // Opens its own connection for each call and so sees what kb has committed.
    std::int64_t rows(const std::string& sql) { return RawDb(folder.path("s.kb")).integer(sql); }

    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(folder.path("s.kb"), owner);
};

TEST_F(Signatures, OwnRecordsCheckAndDescribeTheSigner)
{
    const std::string revision = WriteRevision(*kb, Uuid::random().toString(), {}, "Brief", NowUtcTimestamp());
    // Covers the revision just written and also the profile, encryption key and name that the new
    // database logged itself.
    for (const KbLogEntry& entry : kb->logSince(0)) {
        SCOPED_TRACE(entry.kind);
        const KbSignatureInfo info = kb->checkSignature(entry.kind, entry.recordUuid);
        EXPECT_EQ(info.status, KbSignatureStatus::Valid);
        EXPECT_EQ(info.signerId, owner.id);
        // The note about the missing password comes from the profile, whose has_password is 0 for
        // this owner.
        EXPECT_EQ(DescribeSignature(info),
                  "signiert von Erika (" + Fingerprint(owner.publicKey) + "), ID ohne Passwort");
    }
    BlockedIdentities::install({owner.id});
    const KbSignatureInfo blocked = kb->checkSignature("rev", revision);
    EXPECT_TRUE(blocked.blockedHere);
    // The note about blocking takes the place of the one about the password.
    EXPECT_EQ(DescribeSignature(blocked),
              "signiert von Erika (" + Fingerprint(owner.publicKey) + "), ID auf diesem Rechner gesperrt");
}

TEST_F(Signatures, ChangedMovedOrUnsignedRecordsFail)
{
    const std::string revision = WriteRevision(*kb, Uuid::random().toString(), {}, "Brief", NowUtcTimestamp());
    const std::string name = kb->logSince(0)[2].recordUuid;
    KbRecord exported;
    std::string error;
    // Exported before anything is changed, so the copy stored in the other database at the end
    // still has its genuine name and signature.
    ASSERT_TRUE(kb->exportRecord("kbnm", name, exported, error));

    RawDb raw(folder.path("s.kb"));
    raw.exec("UPDATE kb_names SET name = 'Gefälscht'");
    // The signature column was left alone, but the bytes to check are built from the current
    // columns and no longer match it.
    EXPECT_EQ(kb->checkSignature("kbnm", name).status, KbSignatureStatus::Invalid);
    EXPECT_EQ(DescribeSignature(kb->checkSignature("kbnm", name)), "Signatur ungültig");

    raw.exec("UPDATE revisions SET author_id = NULL, signature = NULL");
    // With neither signer nor signature a record counts as unsigned, which is kept apart from a
    // signature that fails.
    EXPECT_EQ(kb->checkSignature("rev", revision).status, KbSignatureStatus::Unsigned);
    EXPECT_EQ(DescribeSignature(kb->checkSignature("rev", revision)), "unsigniert");
    raw.exec("UPDATE revisions SET signature = zeroblob(64)");
    // author_id is still NULL from the update above. A signature without a signer is therefore
    // invalid and does not fall back to unsigned.
    EXPECT_EQ(kb->checkSignature("rev", revision).status, KbSignatureStatus::Invalid);

    EXPECT_EQ(kb->checkSignature("rev", Uuid::random().toString()).status, KbSignatureStatus::NotFound);
    // An unknown kind ends in the same answer as an unknown UUID, even though this UUID exists
    // under "kbnm".
    EXPECT_EQ(DescribeSignature(kb->checkSignature("xyz", name)), "nicht gefunden");

    // The same name record in another database of the same ID no longer verifies there.
    auto other = CreateKb(folder.path("b.kb"), owner);
    KnowledgeBaseTestAccess::inTransaction(*other, [&] { KnowledgeBaseTestAccess::storeRecord(*other, exported); });
    // The other database has a profile of the same owner, so the key is known there. What differs
    // is the database UUID inside the signed bytes.
    EXPECT_EQ(other->checkSignature("kbnm", name).status, KbSignatureStatus::Invalid);
}

// Every kind is signed and checked through the one table of record kinds. The items each kind signs
// are written out here a second time on purpose: they are inside every stored signature, so the table
// may never reorder or change them. "*" marks a flag, "parents" the parent list, "#" a digest.
TEST_F(Signatures, EveryKindSignsAndVerifiesThroughTheTable)
{
    // Gives the "rev" record below a parent that exists in this database.
    const std::string parent = WriteRevision(*kb, Uuid::random().toString(), {}, "Brief", NowUtcTimestamp());
    const std::map<std::string, std::vector<std::string>> signedItems = {
        {"prof", {"identity_uuid", "public_key", "name", "*has_password", "created_at"}},
        {"rev",
         {"document_uuid", "parents", "author_id", "author", "replica_uuid", "created_at", "*deleted", "encryption",
          "#body"}},
        {"frev",
         {"folder_uuid", "parent_folder", "name", "*deleted", "author_id", "author", "replica_uuid", "created_at"}},
        {"fent", {"folder_uuid", "document_uuid", "author_id", "author", "replica_uuid", "created_at"}},
        {"frem", {"author_id", "author", "replica_uuid", "created_at"}},
        {"kbnm", {"name", "identity_uuid", "replica_uuid", "created_at"}},
        {"purg", {"document_uuid", "identity_uuid", "replica_uuid", "created_at"}},
        {"ekey", {"identity_uuid", "public_key", "created_at"}},
        {"prge", {"document_uuid", "revisions", "identity_uuid", "replica_uuid", "created_at"}},
        {"mark", {"identity_uuid", "document_uuid", "kind", "value", "created_at", "replica_uuid"}},
    };
    // Carries the UUID from the "fent" round to the "frem" round, so "fent" has to come before
    // "frem" in the table.
    std::string entryUuid;
    std::size_t signedKinds = 0;
    for (const KbRecordKind& kind : KbRecordKinds()) {
        SCOPED_TRACE(kind.kind);
        // A hand-over carries signatures of two keys instead of one over a field list, so it has
        // no signed fields here and is tested separately below.
        if (kind.signedFields.empty()) {
            EXPECT_EQ(kind.kind, "succ");
            continue;
        }
        ++signedKinds;
        // A removal names the entry it removes by its own UUID.
        KbRecord rec{kind.kind, kind.kind == "frem" ? entryUuid : Uuid::random().toString(), {}, {}};
        if (kind.kind == "rev") {
            rec.parents = {parent};
        }
        // Gives each column a recognisable value: "created_at" becomes "Wert created_at", so two
        // swapped items show up in the comparison. Integer columns get "1". The signer's ID and
        // public key must be real, because the check looks up the key by the ID and requires the
        // two to match.
        for (const KbRecordColumn& column : kind.columns) {
            rec.fields[column.name] = column.name == kind.signerColumn || column.name == "identity_uuid" ? owner.id
                                      : column.name == "public_key" ? owner.publicKey
                                      : column.type == 'I'          ? "1"
                                                                    : "Wert " + column.name;
        }
        // The loop filled this column too. It must be gone before signing, since the signature is
        // computed from the other fields and added afterwards.
        rec.fields.erase("signature");
        if (kind.kind == "fent") {
            entryUuid = rec.uuid;
        }

        std::vector<std::string> expected;
        // Translates the handwritten items into the texts to be signed: "*deleted" gives "1",
        // "#body" gives the SHA-256 of "Wert body" in hex, "parents" gives the canonical list, and
        // a plain name gives its field. at() throws for a kind that is missing from the map, so a
        // new kind fails until it is listed above.
        for (const std::string& item : signedItems.at(kind.kind)) {
            expected.push_back(item == "parents" ? CanonicalStringList(rec.parents)
                               : item[0] == '*'  ? "1"
                               : item[0] == '#'  ? Sha256Hex(rec.fields.at(item.substr(1)))
                                                 : rec.fields.at(item));
        }
        EXPECT_EQ(SignedFieldTexts(kind, rec), expected);

        // Signs with the identity that opened kb, here the owner, while storeSigned takes any
        // identity.
        rec.fields["signature"] = KnowledgeBaseTestAccess::signRecord(*kb, rec);
        KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::storeRecord(*kb, rec); });
        const KbSignatureInfo info = kb->checkSignature(kind.kind, rec.uuid);
        EXPECT_EQ(info.status, KbSignatureStatus::Valid);
        EXPECT_EQ(info.signerId, owner.id);
    }
    // at() above finds kinds without a list; this count finds lists whose kind is no longer in the
    // table.
    EXPECT_EQ(signedKinds, signedItems.size());
}

TEST_F(Signatures, SignerNeedsAProfileWhoseKeyMatchesItsId)
{
    const Identity stranger = MakeIdentity("Fremd");
    const KbRecord name = storeNameBy(stranger);
    // The signature is correct, but the stranger has no profile in this database and so there is
    // no key to check it with.
    EXPECT_EQ(kb->checkSignature("kbnm", name.uuid).status, KbSignatureStatus::Invalid);

    // A profile that claims another ID's UUID for the stranger's key counts for nobody.
    const KbRecord claimed = storeProfileOf(stranger, Uuid::random().toString());
    EXPECT_EQ(kb->checkSignature("prof", claimed.uuid).status, KbSignatureStatus::Invalid);

    const KbRecord profile = storeProfileOf(stranger, stranger.id);
    EXPECT_EQ(kb->checkSignature("prof", profile.uuid).status, KbSignatureStatus::Valid);
    // The name record itself was not touched. It becomes valid because the key is looked up at
    // each check, so a profile may arrive after the records it vouches for.
    const KbSignatureInfo info = kb->checkSignature("kbnm", name.uuid);
    EXPECT_EQ(info.status, KbSignatureStatus::Valid);
    EXPECT_EQ(info.signerName, "Fremd");
}

TEST_F(Signatures, ProfileIsWrittenOncePerChangeOfTheId)
{
    std::string error;
    EXPECT_TRUE(kb->publishProfile(error)) << error;
    // Creating the database already wrote this profile, and the ID has not changed since.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM identity_profiles"), 1);

    Identity renamed = owner;
    renamed.name = "Erika M.";
    kb = OpenKb(folder.path("s.kb"), renamed);
    EXPECT_TRUE(kb->publishProfile(error)) << error;
    EXPECT_TRUE(kb->publishProfile(error)) << error;
    // Two calls after the new name add one row: the second finds the latest profile already up to
    // date.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM identity_profiles"), 2);

    // Setting a password changes the has_password flag of the profile, while the key pair and the
    // UUID stay as they are.
    ASSERT_TRUE(renamed.setPassword("geheim", error, Argon2Params{8, 1, 1})) << error;
    kb = OpenKb(folder.path("s.kb"), renamed);
    EXPECT_TRUE(kb->publishProfile(error)) << error;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM identity_profiles"), 3);
    // The key derives from the private key alone, so it was published once.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM encryption_keys"), 1);
    const KbSignatureInfo info = kb->checkSignature("kbnm", kb->logSince(0)[2].recordUuid);
    // The name record dates from before both changes, yet it is described with the newest profile:
    // the new name, and no note about a missing password.
    EXPECT_EQ(DescribeSignature(info), "signiert von Erika M. (" + Fingerprint(owner.publicKey) + ")");
}

TEST_F(Signatures, HandOversAreCheckedWithBothKeysAndFollowed)
{
    Identity successor = MakeIdentity("Erika neu");
    IdentitySuccession handOver;
    std::string error;
    ASSERT_TRUE(owner.makeSuccession(successor, handOver, error)) << error;
    // The new ID carries the hand-over with it; adoptSuccessions takes it from there into
    // whichever database is open.
    successor.successions = {handOver};

    // Without the successor's profile here the hand-over is kept back.
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::adoptSuccessions(*kb, successor); });
    EXPECT_FALSE(kb->hasRecord("succ", handOver.record));

    // Opening the file as the successor is the one thing that changes between the two attempts to
    // adopt.
    kb = OpenKb(folder.path("s.kb"), successor);
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::adoptSuccessions(*kb, successor); });
    ASSERT_TRUE(kb->hasRecord("succ", handOver.record));
    const KbSignatureInfo info = kb->checkSignature("succ", handOver.record);
    EXPECT_EQ(info.status, KbSignatureStatus::Valid);
    // Both IDs sign a hand-over, and the new one is reported as the signer.
    EXPECT_EQ(info.signerId, successor.id);
    EXPECT_EQ(kb->currentSuccessor(owner.id), successor.id);
    // An ID that was not handed over is its own current successor, so callers need no special
    // case.
    EXPECT_EQ(kb->currentSuccessor(successor.id), successor.id);

    BlockedIdentities::install({successor.id});
    // A hand-over to a blocked ID is not followed, and the answer falls back to the ID that was
    // asked about.
    EXPECT_EQ(kb->currentSuccessor(owner.id), owner.id);
    BlockedIdentities::install({});

    // A second valid hand-over of the old ID to a third one: only the own ID is a clear answer.
    Identity third = MakeIdentity("Dritte");
    IdentitySuccession fork;
    ASSERT_TRUE(owner.makeSuccession(third, fork, error)) << error;
    // Without this profile the second hand-over could not be checked, and there would be no
    // conflict to resolve.
    storeProfileOf(third, third.id);
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::insertSuccession(*kb, fork); });
    // The file is still open as the first successor, which is one of the two candidates and
    // therefore wins.
    EXPECT_EQ(kb->currentSuccessor(owner.id), successor.id);
    kb = OpenKb(folder.path("s.kb"), third);
    EXPECT_EQ(kb->currentSuccessor(owner.id), third.id);
    kb = OpenKb(folder.path("s.kb"), MakeIdentity("Unbeteiligt"));
    // Whoever opened the file is neither candidate, so the fork stays undecided and the old ID is
    // returned unchanged.
    EXPECT_EQ(kb->currentSuccessor(owner.id), owner.id);
}

TEST_F(Signatures, HandOverFromAnIdWithoutProfileIsInvalid)
{
    const Identity unknown = MakeIdentity("Unbekannt");
    IdentitySuccession handOver;
    std::string error;
    // The owner is the receiving side here. Its profile exists, so what is missing is the key of
    // the ID that hands over.
    ASSERT_TRUE(unknown.makeSuccession(owner, handOver, error)) << error;
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::insertSuccession(*kb, handOver); });
    // insertSuccession stores the record without the profile that adoptSuccessions waits for, so
    // it is the check that has to reject it.
    EXPECT_EQ(kb->checkSignature("succ", handOver.record).status, KbSignatureStatus::Invalid);
    // An invalid hand-over has no effect: the unknown ID still leads to itself, not to the owner,
    // even though the owner has the file open.
    EXPECT_EQ(kb->currentSuccessor(unknown.id), unknown.id);
}

} // namespace
