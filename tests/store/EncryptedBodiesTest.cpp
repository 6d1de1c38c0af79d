// Encrypted bodies: the envelope field by field, the writer always among the readers, files sealed per
// document, content keys kept while the readers stay, and bodies that this ID cannot open loading as
// closed documents instead of failing.

#include <set>

#include <nlohmann/json.hpp>

#include "DocumentFixture.h"
#include "core/Crypto.h"
#include "core/Uuid.h"
#include "model/Json.h"

namespace {

// Seals documents for chosen readers in a knowledge base file and checks the result from several
// sides: the stored JSON, the content key and ciphertext opened by hand, and the document as
// another identity loads it. Most tests start from secret(), save it, change one thing and save
// again on top of the revision the previous save returned. The shared kb is replaced through
// OpenKb when a test switches identity, so from there on calls act as that reader.
// sealedEnvelope() works the other way round and wraps arbitrary content by hand, which lets the
// decoder be fed content that is no document at all.
class EncryptedBodies : public DocumentFixture
{
protected:
    // Bert and Clara are member initializers, so they exist before this body runs. Failures are
    // reported with EXPECT because gtest's fatal assertions cannot be used in a constructor.
    EncryptedBodies()
    {
        // Readers publish their keys by writing to the file once.
        for (const Identity* reader : {&bert, &clara}) {
            std::string error;
            // Each reader opens the same file under its own identity. Without a published key,
            // naming that reader in a document makes the save fail, as the test with Dora shows.
            EXPECT_TRUE(OpenKb(path, *reader)->publishProfile(error)) << error;
        }
        std::string error;
        // Fills pictureId, so it has to run before secret() is first called.
        EXPECT_TRUE(kb->putBlob(picture, pictureId, error)) << error;
    }

    // Title, tags, an answer link, a private note and the picture, for Bert.
    KbdDocument secret()
    {
        KbdDocument document = ImageDocument("Geheim", pictureId);
        document.tags = {{"Projekt", "A"}};
        // This field is also kept in the clear part, so outsiders see it; "Notiz" below ends up in
        // the ciphertext only.
        document.setField("$Ref", "text", {std::string("3f2c1a9e-1111-4222-8333-444455556666")});
        document.setField("Notiz", "text", {std::string("nur für Leser")});
        // The owner is not named here. Saving adds the writer, so the stored envelope has two
        // recipients.
        document.readers = {bert.id};
        return document;
    }

    // Returns the body as it lies in the table, before any decryption, so the clear part and the
    // envelope can be checked separately.
    json storedBody(const std::string& revision)
    {
        json body;
        std::string error;
        EXPECT_TRUE(
            ParseJsonText(text("SELECT body FROM revisions WHERE revision_uuid = '" + revision + "'"), body, error))
            << error;
        return body;
    }

    // The document's UUID is part of the unwrapping and must be the one the key was wrapped for.
    // Comparing the unwrapped keys tells whether two revisions share a content key.
    std::string contentKey(const Identity& reader, const std::string& document, const json& body)
    {
        std::string key;
        EXPECT_TRUE(UnwrapForIdentity(reader, body["encrypted"], document, key));
        return key;
    }

    // A set drops order and repetitions, so this answers only who can read; the tests on order or
    // duplicates look at the array itself.
    std::set<std::string> recipients(const json& body)
    {
        std::set<std::string> identities;
        for (const json& recipient : body["encrypted"]["recipients"]) {
            identities.insert(recipient["identity"].get<std::string>());
        }
        return identities;
    }

    // The envelope of `content` sealed for the owner, as the document "T" without tags.
    std::string sealedEnvelope(const std::string& document, const std::string& content)
    {
        std::string key;
        // 32 bytes make an AES-256 key.
        EXPECT_TRUE(RandomBytes(32, key));
        std::string privateKey;
        WrappedKey wrapped;
        wrapped.identity = owner.id;
        // The recipient's public key must be in place before WrapContentKey, which wraps for it
        // and supplies the ephemeral and wrapped values used below. The private key is merely the
        // call's other output.
        EXPECT_TRUE(owner.x25519KeyPair(privateKey, wrapped.recipientPublicKey));
        EXPECT_TRUE(WrapContentKey(key, document, wrapped));
        std::string sealed;
        // The title and the empty tag list are authenticated along with the content. They must
        // agree with the clear part written below, or the ciphertext will not open.
        EXPECT_TRUE(EncryptContent(key, EncryptedBodyAad(document, "T", json::array()), content, sealed));
        // The additional braces around the recipient make an array holding one object; without
        // them nlohmann would turn the pairs into the object itself. Key and ciphertext are raw
        // bytes and need Base64, since JSON strings hold text.
        const json body = {{"body", json::array()},
                           {"format", "KBD"},
                           {"title", "T"},
                           {"version", 2},
                           {"encrypted",
                            {{"ciphertext", Base64Encode(sealed)},
                             {"recipients",
                              {{{"identity", owner.id},
                                {"ephemeral", Base64Encode(wrapped.ephemeral)},
                                {"wrapped", Base64Encode(wrapped.wrapped)}}}},
                             {"scheme", "x25519-aes256gcm-v1"}}}};
        return CompactJson(body);
    }

    Identity bert = MakeIdentity("Bert");
    Identity clara = MakeIdentity("Clara");
    const std::string picture = "PNG-Bytes eines Bildes";
    // Set by putBlob in the constructor, and needed by secret() and every check on the picture.
    std::string pictureId;
};

TEST_F(EncryptedBodies, EnvelopeAsSpecified)
{
    const std::string document = create(secret());
    const std::string revision = currentRevision(document);
    const std::string stored = text("SELECT body FROM revisions WHERE revision_uuid = '" + revision + "'");
    const json body = storedBody(revision);

    // Parsing and writing again must give the identical text, so the stored form is the compact
    // one, without stray whitespace or another member order.
    EXPECT_EQ(stored, CompactJson(body));
    EXPECT_EQ(body["body"], json::array());
    EXPECT_EQ(body["format"], "KBD");
    EXPECT_EQ(body["version"], 2);
    EXPECT_EQ(body["title"], "Geheim");
    EXPECT_EQ(body["tags"], json::parse(R"([["Projekt","A"]])"));
    EXPECT_EQ(body["fields"].size(), 1u);
    EXPECT_TRUE(body["fields"].contains("$Ref"));
    // The seven are body, format, version, title, tags, fields and encrypted. The exact count
    // catches anything private that slips into the clear part.
    EXPECT_EQ(body.size(), 7u);

    const json& envelope = body["encrypted"];
    EXPECT_EQ(envelope.size(), 4u);
    EXPECT_EQ(envelope["scheme"], "x25519-aes256gcm-v1");
    ASSERT_EQ(envelope["recipients"].size(), 2u);
    // Maps an identity to the record that published its key, because a recipient entry names that
    // record in "ekey".
    std::map<std::string, std::string> keyRecords;
    for (const KbEncryptionKey& key : kb->encryptionKeys()) {
        keyRecords[key.identityUuid] = key.recordUuid;
    }
    // The writer comes first although only Bert was asked for.
    for (const auto& [index, identity] : {std::pair{0, owner.id}, std::pair{1, bert.id}}) {
        const json& recipient = envelope["recipients"][index];
        EXPECT_EQ(recipient.size(), 4u);
        EXPECT_EQ(recipient["identity"], identity);
        EXPECT_EQ(recipient["ekey"], keyRecords[identity]);
        // An X25519 public key has 32 bytes, which Base64 pads to 44 characters.
        EXPECT_EQ(recipient["ephemeral"].get<std::string>().size(), 44u);
        // 64 characters are 48 bytes: the 32-byte content key and the 16-byte GCM tag.
        EXPECT_EQ(recipient["wrapped"].get<std::string>().size(), 64u);
    }

    // Only the sealed copy of the picture is stored, and the revision names it.
    ASSERT_EQ(envelope["blobs"].size(), 1u);
    const std::string sealedId = envelope["blobs"][0];
    EXPECT_EQ(RawDb(path).rows("SELECT blob_id FROM revision_resources WHERE revision_uuid = '" + revision + "'"),
              (std::vector<std::string>{sealedId}));
    // The constructor stored the plain picture, so saving must have removed it and not just added
    // a sealed copy.
    EXPECT_FALSE(kb->hasBlob(pictureId));
    EXPECT_EQ(text("SELECT encryption FROM revisions WHERE revision_uuid = '" + revision + "'"), "x25519-aes256gcm-v1");

    // The content opens with Bert's key under the clear title and tags; the picture under its own binding.
    const std::string key = contentKey(bert, document, body);
    std::string sealed;
    ASSERT_TRUE(Base64Decode(envelope["ciphertext"], sealed));
    std::string inner;
    // The clear title and tags go into the check as stored, so the inner text opens only next to
    // exactly this clear part.
    ASSERT_TRUE(DecryptContent(key, EncryptedBodyAad(document, "Geheim", body["tags"]), sealed, inner));
    const json content = json::parse(inner);
    EXPECT_EQ(inner, CompactJson(content));
    EXPECT_FALSE(content.contains("title"));
    EXPECT_FALSE(content.contains("tags"));
    // The inner document keeps version 1; only the envelope around it is version 2.
    EXPECT_EQ(content["version"], 1);
    // Leads from the picture ID the document uses to the ID of its sealed copy. The clear envelope
    // lists only the sealed ID.
    EXPECT_EQ(content["blobs"], json({{pictureId, sealedId}}));
    EXPECT_TRUE(content["fields"].contains("Notiz"));
    EXPECT_TRUE(content["fields"].contains("$Ref"));
    std::string sealedPicture;
    std::string opened;
    // The last argument receives the error text; inner can be reused for it because content is
    // already parsed.
    ASSERT_TRUE(kb->readBlob(sealedId, sealedPicture, inner));
    // The binding joins the document and the plain picture ID, so a sealed copy cannot pass for
    // another picture or belong to another document.
    ASSERT_TRUE(DecryptContent(key, document + "|" + pictureId, sealedPicture, opened));
    EXPECT_EQ(opened, picture);
}

TEST_F(EncryptedBodies, ReadersOpenOthersSeeTheClearPart)
{
    const std::string document = create(secret());
    kb = OpenKb(path, bert);
    const KbdDocument opened = load(document);
    EXPECT_FALSE(opened.encrypted);
    EXPECT_EQ(opened.version, 1);
    // The owner is listed although secret() named Bert alone.
    EXPECT_EQ(opened.readers, (std::vector<std::string>{owner.id, bert.id}));
    ASSERT_TRUE(opened.findField("Notiz"));
    ASSERT_EQ(opened.body.blocks.size(), 1u);
    std::string bytes;
    std::string error;
    // The plain ID works although only the sealed copy is stored: loading the document told this
    // object which copy and key belong to it. The load therefore has to come first.
    ASSERT_TRUE(kb->readBlob(pictureId, bytes, error)) << error;
    EXPECT_EQ(bytes, picture);

    kb = OpenKb(path, clara);
    const KbdDocument closed = load(document);
    EXPECT_TRUE(closed.encrypted);
    EXPECT_EQ(closed.version, 2);
    EXPECT_EQ(closed.title, "Geheim");
    EXPECT_EQ(closed.tags, (std::vector<std::vector<std::string>>{{"Projekt", "A"}}));
    EXPECT_TRUE(closed.findField("$Ref"));
    EXPECT_FALSE(closed.findField("Notiz"));
    EXPECT_TRUE(closed.body.blocks.empty());
    // The recipients stand in the clear envelope, so even a closed document shows who may read it.
    EXPECT_EQ(closed.readers, (std::vector<std::string>{owner.id, bert.id}));
    EXPECT_FALSE(kb->readBlob(pictureId, bytes, error));

    // A closed document cannot be saved by an outsider.
    std::string revision;
    EXPECT_FALSE(kb->saveDocument(currentRevision(document), closed, revision, error));
    EXPECT_EQ(error, "Dokument aus einer neueren Version kann nicht gespeichert werden");

    // Holding Bert as a predecessor opens it.
    KnowledgeBaseTestAccess::setPredecessors(*kb, {bert});
    EXPECT_FALSE(load(document).encrypted);
}

TEST_F(EncryptedBodies, ReadersAreCheckedAndListedOnce)
{
    KbdDocument twice = secret();
    twice.readers = {bert.id, owner.id, bert.id};
    const std::string document = create(twice);
    // Three entries with Bert twice leave two recipients.
    EXPECT_EQ(storedBody(currentRevision(document))["encrypted"]["recipients"].size(), 2u);

    // Dora never published a profile to this file, so there is no key to wrap the content key for.
    const Identity stranger = MakeIdentity("Dora");
    KbdDocument unknown = secret();
    unknown.readers = {stranger.id};
    std::string uuid;
    std::string error;
    EXPECT_FALSE(kb->createDocument(unknown, uuid, error));
    EXPECT_EQ(error, "Für diese ID gibt es keinen Schlüssel zum Verschlüsseln: " + stranger.id);
}

TEST_F(EncryptedBodies, SameReadersKeepKeyAndSealedCopies)
{
    const std::string document = create(secret());
    const std::string first = currentRevision(document);
    const json firstBody = storedBody(first);
    // The baseline for showing that an edit under the same readers seals no further copy.
    const std::int64_t blobs = count("SELECT COUNT(*) FROM blobs");

    // Another order or a repeated reader is no change at all.
    KbdDocument reordered = secret();
    reordered.readers = {bert.id, owner.id, bert.id};
    // Saving without a change returns the base revision instead of creating a new one. Readers
    // count as a set: Bert, owner, Bert equals the stored owner and Bert.
    EXPECT_EQ(save(first, reordered), first);

    KbdDocument edited = secret();
    edited.setField("Notiz", "text", {std::string("geändert")});
    const std::string second = save(first, edited);
    const json secondBody = storedBody(second);
    // The owner is a recipient of both revisions, so its identity can unwrap both keys.
    EXPECT_EQ(contentKey(owner, document, secondBody), contentKey(owner, document, firstBody));
    EXPECT_EQ(secondBody["encrypted"]["blobs"], firstBody["encrypted"]["blobs"]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM blobs"), blobs);

    // Another reader: a new key and new sealed copies.
    edited.readers.push_back(clara.id);
    const json thirdBody = storedBody(save(second, edited));
    EXPECT_EQ(recipients(thirdBody), (std::set<std::string>{owner.id, bert.id, clara.id}));
    // With the old key Clara could also open the earlier revisions sealed under it, hence a fresh
    // one.
    EXPECT_NE(contentKey(owner, document, thirdBody), contentKey(owner, document, secondBody));
    EXPECT_NE(thirdBody["encrypted"]["blobs"], secondBody["encrypted"]["blobs"]);
}

// The picture's sealed copy goes with the revision that dropped the picture; putting the picture back
// under the same key seals it again instead of naming the copy that is gone.
TEST_F(EncryptedBodies, APictureTakenOutAndPutBackIsSealedAgain)
{
    const std::string document = create(secret());
    KbdDocument without = secret();
    // Relies on the picture being the last block of secret().
    without.body.blocks.pop_back();
    const std::string second = save(currentRevision(document), without);
    // Counts the whole table, so the first revision no longer holds on to the sealed copy either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revision_resources"), 0);
    std::string error;
    // The plain picture was removed when the first save sealed it, so it must be supplied again
    // before a document can name it.
    ASSERT_TRUE(kb->putBlob(picture, pictureId, error)) << error;
    const std::string third = save(second, secret());
    ASSERT_FALSE(third.empty());
    const json body = storedBody(third);
    ASSERT_EQ(body["encrypted"]["blobs"].size(), 1u);
    const std::string sealedId = body["encrypted"]["blobs"].begin()->get<std::string>();
    EXPECT_TRUE(kb->hasBlob(sealedId));
    EXPECT_EQ(count("SELECT COUNT(*) FROM revision_resources WHERE blob_id = '" + sealedId + "'"), 1);
}

TEST_F(EncryptedBodies, ChangedClearPartOpensClosed)
{
    const std::string document = create(secret());
    const std::string revision = currentRevision(document);
    json body = storedBody(revision);
    // Bert's key is still right, but the ciphertext is bound to "Geheim", so it no longer
    // authenticates. The load then yields a closed document showing the altered title, not an
    // error.
    body["title"] = "Anders";
    RawDb(path).exec("UPDATE revisions SET body = '" + CompactJson(body) + "' WHERE revision_uuid = '" + revision +
                     "'");
    kb = OpenKb(path, bert);
    const KbdDocument closed = load(document);
    EXPECT_TRUE(closed.encrypted);
    EXPECT_EQ(closed.title, "Anders");
    EXPECT_TRUE(closed.body.blocks.empty());
}

TEST_F(EncryptedBodies, DecryptingBringsThePlainPictureBack)
{
    const std::string document = create(secret());
    kb = OpenKb(path, bert);
    // Must be opened by a reader: the load yields the private content and the link to the sealed
    // picture, both of which the plain save needs.
    KbdDocument opened = load(document);
    // An empty list means no encryption at all, not a document for the writer alone.
    opened.readers.clear();
    const std::string plain = save(currentRevision(document), opened);

    EXPECT_EQ(text("SELECT encryption IS NULL FROM revisions WHERE revision_uuid = '" + plain + "'"), "1");
    // The plain picture was gone since the first save, so this save has to restore it from the
    // sealed copy.
    EXPECT_TRUE(kb->hasBlob(pictureId));
    EXPECT_EQ(RawDb(path).rows("SELECT blob_id FROM revision_resources WHERE revision_uuid = '" + plain + "'"),
              (std::vector<std::string>{pictureId}));
    // A fresh object, knowing no sealed copies, reads it plainly.
    kb = OpenKb(path, clara);
    std::string bytes;
    std::string error;
    ASSERT_TRUE(kb->readBlob(pictureId, bytes, error)) << error;
    EXPECT_EQ(bytes, picture);
}

TEST_F(EncryptedBodies, SealedContentThatIsNoDocument)
{
    // The document need not exist in the file; decoding uses the UUID only as the binding the
    // envelope was sealed with.
    const std::string document = Uuid::random().toString();
    KbdDocument out = MakeDoc("Vorher");
    std::string error;
    // The envelope itself is sound and opens, so the refusal comes from the content being an
    // array. A failed decode must leave out as it was.
    EXPECT_FALSE(KnowledgeBaseTestAccess::decodeBody(*kb, document, sealedEnvelope(document, "[1,2]"), out, error));
    EXPECT_EQ(error, "verschlüsselter Inhalt ist kein Dokument");
    EXPECT_EQ(out.title, "Vorher");
}

// Puts a body back together from what a reader is handed: the runs that come ahead of a block are its own.
class BodyCollector : public KbdBodyReader
{
public:
    void run(RtRun&& run) override { runs.push_back(std::move(run)); }
    void block(RtBlock&& block) override
    {
        // A block without preceding runs keeps those it carries itself.
        if (!runs.empty()) {
            block.runs = std::move(runs);
            // A moved-from vector has no guaranteed content, so it is emptied before the next
            // block's runs arrive.
            runs.clear();
        }
        blocks.push_back(std::move(block));
    }
    // The body is about to be delivered again from its beginning. Keeping what has arrived so far
    // would duplicate it.
    void restart() override
    {
        runs.clear();
        blocks.clear();
    }

    std::vector<RtRun> runs;
    std::vector<RtBlock> blocks;
};

// An encrypted body read block by block gives what its whole read gives: an honest document of a table and
// line breaks, and sealed contents of every shape, their own title, tags and file keys overruled by the
// clear part's, refusals with the same reason.
TEST_F(EncryptedBodies, ABodyReadAsItComesEqualsTheWholeRead)
{
    const auto written = [](const std::vector<RtBlock>& blocks) { return CompactJson(BlocksToJson(blocks)); };
    KbdDocument big = MakeDoc("Groß");
    big.readers = {owner.id};
    RtBlock table;
    table.type = RtBlock::kTable;
    // 300 rows of 8 cells and 3000 line breaks give a body far larger than the other documents
    // here, once as nested cells and once as a long series of runs.
    table.rows.resize(300);
    for (RtTableRow& row : table.rows) {
        row.cells.resize(8);
    }
    RtBlock lines;
    lines.runs.resize(3000);
    for (RtRun& run : lines.runs) {
        run.type = RtRun::kLineBreak;
    }
    big.body.blocks = {table, lines};
    const std::string bigId = create(big);
    KbdDocument whole;
    KbDocumentInfo info;
    std::string error;
    ASSERT_TRUE(kb->loadDocument(bigId, whole, info, error)) << error;
    BodyCollector collector;
    KbdDocument streamed;
    ASSERT_TRUE(kb->loadDocument(bigId, streamed, info, collector, error)) << error;
    EXPECT_FALSE(streamed.encrypted);
    // The blocks go to the collector only; the document receives everything else.
    EXPECT_TRUE(streamed.body.blocks.empty());
    EXPECT_EQ(written(collector.blocks), written(big.body.blocks));
    EXPECT_EQ(written(whole.body.blocks), written(big.body.blocks));
    // The streamed document has no blocks, so they are taken out here too and the rest can be
    // compared as text.
    whole.body.blocks.clear();
    EXPECT_EQ(WriteKbdDocument(streamed), WriteKbdDocument(whole));
    EXPECT_EQ(streamed.readers, whole.readers);

    const std::string paragraph = R"({"runs":[{"text":"a","type":"text"}],"type":"paragraph"})";
    std::string deepList = R"({"type":"paragraph","runs":[]})";
    // Every turn puts the previous text into a one-item list, giving 18 lists around one
    // paragraph.
    for (int depth = 0; depth < 18; ++depth) {
        deepList = R"({"type":"list","ordered":false,"items":[{"blocks":[)" + deepList + "]}]}";
    }
    // Ends in a comma, so each case continues with its next member.
    const std::string head = R"({"format":"KBD","version":1,)";
    struct Case
    {
        const char* name;
        std::string content;
    };
    for (const Case& c : {
             Case{"plain", head + R"("body":[)" + paragraph + "]}"},
             Case{"own title, tags and file keys",
                  head +
                      R"("title":{"x":[1]},"tags":7,"categories":[["c"]],"blobs":{"sha256:a":"sha256:b"},)"
                      R"("x-keep":[1],"body":[)" +
                      paragraph + "]}"},
             Case{"read again", head + R"("title":"own","body":[{"type":"paragraph","runs":[],"runs":[]}]})"},
             Case{"lists too deep", head + R"("body":[)" + deepList + "]}"},
             Case{"no body", head + R"("title":"own"})"},
             Case{"no version", R"({"format":"KBD","body":[]})"},
             Case{"no object", "[1,2]"},
             Case{"no JSON", R"({"format":"KBD",)"},
         }) {
        SCOPED_TRACE(c.name);
        const std::string document = Uuid::random().toString();
        // Both reads get the same envelope, so a difference can only come from the way of reading.
        const std::string envelope = sealedEnvelope(document, c.content);
        KbdDocument wholeRead;
        std::string wholeError;
        const bool wholeOk = KnowledgeBaseTestAccess::decodeBody(*kb, document, envelope, wholeRead, wholeError);
        BodyCollector blocks;
        KbdDocument streamedRead;
        std::string streamedError;
        const bool streamedOk =
            KnowledgeBaseTestAccess::decodeBody(*kb, document, envelope, streamedRead, blocks, streamedError);
        ASSERT_EQ(streamedOk, wholeOk) << streamedError;
        EXPECT_EQ(streamedError, wholeError);
        // A refused body is compared by result and reason only.
        if (!wholeOk) {
            continue;
        }
        // The clear title wins, even where the content brings "own" or an object as its title.
        EXPECT_EQ(wholeRead.title, "T");
        EXPECT_TRUE(wholeRead.tags.empty());
        // The content's own file keys must not survive as an unknown extra member either.
        EXPECT_EQ(JsonMember(wholeRead.body.extra, "blobs"), nullptr);
        EXPECT_EQ(written(blocks.blocks), written(wholeRead.body.blocks));
        wholeRead.body.blocks.clear();
        EXPECT_EQ(WriteKbdDocument(streamedRead), WriteKbdDocument(wholeRead));
    }
}

} // namespace
