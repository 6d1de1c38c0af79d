// Hand-overs between IDs: what the two signatures cover, how an ID file's chain of hand-overs is
// checked, and how an ID opens the old private keys sealed for it.
#include "IdentityTestSupport.h"
#include "ScratchFolder.h"

#include "core/Crypto.h"
#include "core/IdentitySuccession.h"

namespace {

// Exercises hand-overs between IDs: the bytes both sides sign, the refusal to sign with a locked
// ID, the check of a chain when an ID file is read back, and the opening of old private keys
// sealed in it. HandOver makes a signed record from two unlocked identities, Verifies rebuilds the
// signed bytes from that record's current fields, and ReadsBack sends an identity through a file.
// The refusal tests start from valid records and change one thing at a time. Sealing is separate
// from signing, so a test must put SealFor's result into oldPrivateKey before predecessors() can
// find anything.
bool Verifies(const IdentitySuccession& s, const std::string& publicKey, const std::string& signature)
{
    return VerifySignature(publicKey, SuccessionSignedBytes(s.record, s.oldIdentity, s.newIdentity, s.createdAt),
                           signature);
}

IdentitySuccession HandOver(const Identity& from, const Identity& to)
{
    IdentitySuccession succession;
    std::string error;
    // Does not stop the test: if signing fails, the message is reported and the record is returned
    // as makeSuccession left it.
    EXPECT_TRUE(from.makeSuccession(to, succession, error)) << error;
    return succession;
}

// Seals `old`'s private key for `owner` the way an ID file carries it.
std::string SealFor(const Identity& owner, const Identity& old, const std::string& claimedOldIdentity)
{
    std::string key;
    std::string sealed;
    // The owner's private key is the input and the owner's ID is part of the info text, so another
    // owner derives a different key.
    EXPECT_TRUE(HkdfSha256(owner.privateKey, std::string(), kPredecessorKeyInfo + owner.id, 32, key));
    // The claimed old ID is bound in as additional data, so only a reader expecting that same ID
    // can decrypt. Passing another ID here gives a sealed key that must not open.
    EXPECT_TRUE(EncryptContent(key, PredecessorKeyAad(claimedOldIdentity), old.privateKey, sealed));
    EXPECT_EQ(sealed.size(), 60u);
    return sealed;
}

bool ReadsBack(const Identity& identity, std::string& error)
{
    ScratchFolder folder;
    // False can come from writing or from reading, so tests that expect a refusal also look at the
    // error text.
    if (!identity.writeFile(folder.path("x.id"), error)) {
        return false;
    }
    Identity read;
    return Identity::readFile(folder.path("x.id"), read, error);
}

} // namespace

TEST(Succession, SignedBytesLayout)
{
    const std::string bytes =
        SuccessionSignedBytes(std::string(36, 'r'), std::string(36, 'o'), std::string(36, 'n'), std::string(24, 't'));
    // Each field is a four-byte length followed by its bytes: 18 for the tag, 8 for "succ", 4 for
    // an empty field, 3 × 40 for the IDs and 28 for the time make 178.
    EXPECT_EQ(bytes.size(), 178u);
    // The literals begin with zero bytes, so their lengths are given; without them the strings
    // would end at the first zero and be empty.
    EXPECT_EQ(bytes.substr(0, 18), std::string("\0\0\0\x0eTovix-Record-1", 18));
    EXPECT_EQ(bytes.substr(18, 8), std::string("\0\0\0\x04succ", 8));
    EXPECT_EQ(bytes.substr(26, 4), std::string("\0\0\0\0", 4));
}

TEST(Succession, BothSignaturesCoverIdsAndTimeButNotTheName)
{
    const Identity a = NewIdentity("A");
    const Identity b = NewIdentity("B");
    const IdentitySuccession s = HandOver(a, b);
    EXPECT_EQ(s.oldIdentity, a.id);
    EXPECT_EQ(s.newIdentity, b.id);
    EXPECT_EQ(s.oldPublicKey, a.publicKey);
    EXPECT_EQ(s.oldName, "A");
    EXPECT_TRUE(s.oldPrivateKey.empty());
    EXPECT_TRUE(Verifies(s, a.publicKey, s.signatureOld));
    EXPECT_TRUE(Verifies(s, b.publicKey, s.signatureNew));

    // Flips one bit in one signed field at a time, on a fresh copy. Both signatures must fail, so
    // neither side leaves any of the four out.
    for (std::string IdentitySuccession::*field : {&IdentitySuccession::record, &IdentitySuccession::oldIdentity,
                                                   &IdentitySuccession::newIdentity, &IdentitySuccession::createdAt}) {
        IdentitySuccession changed = s;
        (changed.*field)[0] ^= 1;
        EXPECT_FALSE(Verifies(changed, a.publicKey, changed.signatureOld));
        EXPECT_FALSE(Verifies(changed, b.publicKey, changed.signatureNew));
    }
    // The name is not among the signed bytes, so a valid signature says nothing about it.
    IdentitySuccession renamed = s;
    renamed.oldName = "Anders";
    EXPECT_TRUE(Verifies(renamed, a.publicKey, renamed.signatureOld));
    EXPECT_TRUE(Verifies(renamed, b.publicKey, renamed.signatureNew));
}

TEST(Succession, NeedsBothIdsUnlocked)
{
    const Identity a = NewIdentity("A");
    Identity b = NewIdentity("B");
    b.lock();
    IdentitySuccession out;
    // A marker that shows whether a refused hand-over leaves the output untouched.
    out.record = "unverändert";
    std::string error;
    EXPECT_FALSE(a.makeSuccession(b, out, error));
    EXPECT_EQ(error, "Beide IDs müssen entsperrt sein");
    EXPECT_EQ(out.record, "unverändert");
    EXPECT_FALSE(b.makeSuccession(a, out, error));
    EXPECT_EQ(error, "Beide IDs müssen entsperrt sein");
}

TEST(Succession, IdFileChecksItsHandOvers)
{
    const Identity a = NewIdentity("A");
    const Identity b = NewIdentity("B");
    Identity d = NewIdentity("D");
    std::string error;

    Identity direct = b;
    direct.successions.push_back(HandOver(a, b));
    EXPECT_TRUE(ReadsBack(direct, error)) << error;

    // A chain A → B → D kept in D's file: the first hand-over is checked with B's key.
    d.successions = {HandOver(a, b), HandOver(b, d)};
    EXPECT_TRUE(ReadsBack(d, error)) << error;

    struct Case
    {
        const char* what;
        std::vector<IdentitySuccession> successions;
        // The old ID the error text must name, or "?" if the record has none.
        std::string named;
    };
    IdentitySuccession redirected = HandOver(a, b);
    // Changed after signing, so the signatures no longer match and the record does not lead to B.
    redirected.newIdentity = NewIdentity("X").id;
    // Validly signed by both sides; what is wrong is its place in B's own file.
    IdentitySuccession fromItself = HandOver(b, NewIdentity("Y"));
    IdentitySuccession noOld = HandOver(a, b);
    noOld.oldIdentity.clear();
    IdentitySuccession wrongKey = HandOver(a, b);
    wrongKey.oldPublicKey = d.publicKey;
    // The second case repeats a valid hand-over: one old ID may appear only once in a file.
    for (const Case& c :
         {Case{"leads elsewhere", {redirected}, a.id}, Case{"twice from A", {HandOver(a, b), HandOver(a, b)}, a.id},
          Case{"from the ID itself", {fromItself}, b.id}, Case{"no old ID", {noOld}, "?"},
          Case{"old key of another ID", {wrongKey}, a.id}}) {
        SCOPED_TRACE(c.what);
        Identity holder = b;
        holder.successions = c.successions;
        EXPECT_FALSE(ReadsBack(holder, error));
        EXPECT_NE(error.find(": Übergang von " + c.named + " nicht gültig signiert"), std::string::npos) << error;
    }
}

TEST(Succession, PredecessorsFromSealedKeys)
{
    const Identity a = NewIdentity("Alt");
    const Identity c = NewIdentity("Älter");
    Identity b = NewIdentity("Neu");
    EXPECT_TRUE(b.predecessors().empty());

    IdentitySuccession older = HandOver(c, a);
    IdentitySuccession withKey = HandOver(a, b);
    // Stored oldest first, while predecessors() returns the newest first.
    b.successions = {older, withKey};
    EXPECT_TRUE(b.predecessors().empty()); // no sealed keys

    // Both keys are sealed for B, even that of C, which handed over to A: the current ID opens the
    // whole chain by itself.
    b.successions[1].oldPrivateKey = SealFor(b, a, a.id);
    b.successions[0].oldPrivateKey = SealFor(b, c, c.id);
    std::vector<Identity> found = b.predecessors();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, a.id); // most recent hand-over first
    EXPECT_EQ(found[0].name, "Alt");
    EXPECT_EQ(found[0].privateKey, a.privateKey);
    EXPECT_EQ(found[1].id, c.id);

    // Sealed as if for another old ID: skipped. Locked: nothing.
    b.successions[1].oldPrivateKey = SealFor(b, a, c.id);
    found = b.predecessors();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, c.id);
    b.lock();
    EXPECT_TRUE(b.predecessors().empty());
}

TEST(Succession, SealedKeySurvivesTheIdFile)
{
    ScratchFolder folder;
    const Identity a = NewIdentity("Alt");
    Identity b = NewIdentity("Neu");
    IdentitySuccession s = HandOver(a, b);
    s.oldPrivateKey = SealFor(b, a, a.id);
    b.successions = {s};
    std::string error;
    ASSERT_TRUE(b.writeFile(folder.path("b.id"), error)) << error;
    Identity read;
    ASSERT_TRUE(Identity::readFile(folder.path("b.id"), read, error)) << error;
    ASSERT_EQ(read.successions.size(), 1u);
    EXPECT_EQ(read.successions[0], s);
    ASSERT_EQ(read.predecessors().size(), 1u);
    EXPECT_EQ(read.predecessors()[0].id, a.id);
}
