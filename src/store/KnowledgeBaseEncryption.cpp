// Encrypted document bodies ("x25519-aes256gcm-v1"): the content sealed under a random content key
// that is wrapped once per reader, the files sealed as separate blobs under the same key. Title, tags
// and four system fields stay in the clear and are bound to the sealed content, so every replica can
// list and file the document while only its readers can open it. The writer is always a reader.

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/Base64.h"
#include "core/Crypto.h"
#include "core/SecretString.h"
#include "model/Json.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

namespace {

// The fields an encrypted document keeps readable: its answer link and what an archive copy says
// about its origin.
const char* const kClearFields[] = {"$Ref", "$ArchivedAuthor", "$ArchivedChanged", "$Archived"};

// The "tags" member of a document's KBD text; an empty array when it has none.
json TagsValue(const json& kbd)
{
    const json* tags = JsonMember(kbd, "tags");
    return tags ? *tags : json::array();
}

// The set of reader IDs an earlier envelope was written for; empty when the text is none.
std::set<std::string> EnvelopeReaders(const json& envelope)
{
    std::set<std::string> readers;
    const json* encrypted = JsonMember(envelope, "encrypted");
    const json* recipients = encrypted && encrypted->is_object() ? JsonMember(*encrypted, "recipients") : nullptr;
    if (!recipients || !recipients->is_array()) {
        return readers;
    }
    for (const json& recipient : *recipients) {
        std::string identity;
        if (recipient.is_object() && GetOptionalString(recipient, "identity", identity)) {
            readers.insert(identity);
        }
    }
    return readers;
}

} // namespace

std::string KnowledgeBase::encryptBody(const std::string& documentUuid, const std::vector<std::string>& parents,
                                       const KbdDocument& document, std::vector<std::string>& sealedBlobs)
{
    sealedBlobs.clear();

    std::map<std::string, KbEncryptionKey> keys;
    for (KbEncryptionKey& entry : encryptionKeys()) {
        keys.emplace(entry.identityUuid, std::move(entry));
    }
    std::vector<std::string> readers;
    const auto addReader = [&](const std::string& identity) {
        if (std::find(readers.begin(), readers.end(), identity) == readers.end()) {
            readers.push_back(identity);
        }
    };
    for (const std::string& reader : document.readers) {
        const std::string successor = currentSuccessor(reader);
        addReader(successor != reader && keys.count(successor) ? successor : reader);
    }
    if (std::find(readers.begin(), readers.end(), signer.id) == readers.end()) {
        readers.insert(readers.begin(), signer.id);
    }
    for (const std::string& reader : readers) {
        if (!keys.count(reader)) {
            throw std::runtime_error("Für diese ID gibt es keinen Schlüssel zum Verschlüsseln: " + reader);
        }
    }

    // The same readers keep the parent's key, so unchanged files keep their sealed copies.
    SecretString contentKey;
    if (!parents.empty()) {
        json parent;
        std::string ignored;
        if (ParseJsonText(contentBody(parents.front()), parent, ignored) &&
            EnvelopeReaders(parent) == std::set<std::string>(readers.begin(), readers.end())) {
            try {
                contentKey.bytes() = unwrapContentKey(documentUuid, parent["encrypted"]);
            } catch (const json::exception&) {
                // A damaged entry in the parent's envelope only costs the reuse of its key.
                contentKey.wipe();
            }
        }
    }
    if (contentKey.empty() && !RandomBytes(kContentKeySize, contentKey.bytes())) {
        throw std::runtime_error("kein Zufall für den Schlüssel");
    }

    json innerBlobs = json::object();
    for (const std::string& plainId : document.referencedBlobs()) {
        const auto known = blobKeys.find(plainId);
        // The sealed copy goes when the last revision naming it is emptied; then it is sealed anew.
        if (known != blobKeys.end() && known->second.contentKey.bytes() == contentKey.bytes() &&
            hasBlob(known->second.sealedId)) {
            innerBlobs[plainId] = known->second.sealedId;
            sealedBlobs.push_back(known->second.sealedId);
            continue;
        }
        SecretString plain;
        std::string failure;
        if (!readBlob(plainId, plain.bytes(), failure)) {
            throw std::runtime_error(failure);
        }
        const std::string aad = documentUuid + "|" + plainId;
        std::string sealed;
        std::string sealedId;
        if (!EncryptContent(contentKey.bytes(), aad, plain.bytes(), sealed)) {
            throw std::runtime_error("Bild oder Anhang nicht verschlüsselt: ");
        }
        plain.wipe();
        if (!putBlob(sealed, sealedId, failure)) {
            throw std::runtime_error("Bild oder Anhang nicht verschlüsselt: " + failure);
        }
        blobKeys[plainId] = EncryptedBlobEntry{sealedId, contentKey, aad};
        innerBlobs[plainId] = sealedId;
        sealedBlobs.push_back(sealedId);
    }

    const json clear = json::parse(WriteKbdDocument(document));
    const json tags = TagsValue(clear);

    SecretString inner;
    {
        KbdDocument content = document;
        content.title.clear();
        content.tags.clear();
        content.readers.clear();
        json innerJson = json::parse(WriteKbdDocument(content));
        innerJson.erase("title");
        innerJson.erase("tags");
        innerJson["blobs"] = innerBlobs;
        inner.bytes() = CompactJson(innerJson);
    }
    std::string sealedContent;
    if (!EncryptContent(contentKey.bytes(), EncryptedBodyAad(documentUuid, document.title, tags), inner.bytes(),
                        sealedContent)) {
        throw std::runtime_error("Inhalt nicht verschlüsselt");
    }
    inner.wipe();

    json recipients = json::array();
    for (const std::string& reader : readers) {
        const KbEncryptionKey& key = keys.at(reader);
        WrappedKey entry;
        entry.identity = reader;
        entry.ekey = key.recordUuid;
        entry.recipientPublicKey = key.publicKey;
        if (!WrapContentKey(contentKey.bytes(), documentUuid, entry)) {
            throw std::runtime_error("Schlüssel nicht verpackt");
        }
        recipients.push_back({{"ekey", entry.ekey},
                              {"ephemeral", Base64Encode(entry.ephemeral)},
                              {"identity", reader},
                              {"wrapped", Base64Encode(entry.wrapped)}});
    }
    contentKey.wipe();

    json envelope = {{"body", json::array()},
                     {"encrypted",
                      {{"blobs", sealedBlobs},
                       {"ciphertext", Base64Encode(sealedContent)},
                       {"recipients", std::move(recipients)},
                       {"scheme", kKbEncryptionScheme}}},
                     {"format", "KBD"},
                     {"tags", tags},
                     {"title", document.title},
                     {"version", 2}};
    KbdDocument clearFields;
    for (const char* name : kClearFields) {
        if (const KbdField* field = document.findField(name)) {
            clearFields.fields.push_back(*field);
        }
    }
    if (!clearFields.fields.empty()) {
        envelope["fields"] = json::parse(WriteKbdDocument(clearFields))["fields"];
    }
    return CompactJson(envelope);
}

bool KnowledgeBase::decodeBody(const std::string& documentUuid, const std::string& body, KbdDocument& document,
                               std::string& error, KbdBodyReader* reader)
{
    if (!decodeStoredBody(documentUuid, body, document, error, reader)) {
        return false;
    }
    if (document.body.extra.is_object()) {
        document.body.extra.erase(kRestoredMember);
    }
    return true;
}

bool KnowledgeBase::decodeStoredBody(const std::string& documentUuid, const std::string& body, KbdDocument& document,
                                     std::string& error, KbdBodyReader* reader)
{
    KbdDocument clear;
    if (!(reader ? ParseKbdDocument(body, clear, error, *reader) : ParseKbdDocument(body, clear, error))) {
        return false;
    }
    const json* encrypted = JsonMember(clear.body.extra, "encrypted");
    if (!encrypted || !encrypted->is_object()) {
        document = std::move(clear);
        return true;
    }

    std::vector<std::string> readers;
    if (const json* recipients = JsonMember(*encrypted, "recipients"); recipients && recipients->is_array()) {
        for (const json& recipient : *recipients) {
            std::string identity;
            if (recipient.is_object() && GetOptionalString(recipient, "identity", identity) && !identity.empty()) {
                readers.push_back(identity);
            }
        }
    }
    // Only the stored tags are wanted of the envelope, whose ciphertext runs to megabytes.
    json stored;
    std::string ignored;
    ParseJsonText(body, stored, ignored, [](int depth, json::parse_event_t event, json& parsed) {
        return depth != 1 || event != json::parse_event_t::key || parsed == "tags";
    });
    const json tags = TagsValue(stored);

    SecretString contentKey(unwrapContentKey(documentUuid, *encrypted));
    const json* ciphertext = JsonMember(*encrypted, "ciphertext");
    SecretString inner;
    bool decrypted = false;
    if (!contentKey.empty() && ciphertext && ciphertext->is_string()) {
        std::string sealed;
        decrypted = Base64Decode(ciphertext->get_ref<const std::string&>(), sealed) &&
                    DecryptContent(contentKey.bytes(), EncryptedBodyAad(documentUuid, clear.title, tags), sealed,
                                   inner.bytes());
    }
    if (!decrypted) {
        // Not for this ID: the clear part only, closed.
        clear.body.blocks.clear();
        if (reader) {
            reader->restart();
        }
        clear.readers = std::move(readers);
        clear.encrypted = true;
        document = std::move(clear);
        return true;
    }
    clear.body.extra.erase("encrypted");

    // The content is read as the document it completes, its body block by block where a reader takes it:
    // its title and tags are the clear part's, its "blobs" the keys of its sealed files.
    bool isObject = false;
    const KbdTopLevelAdjust complete = [&](json& content) {
        if (!content.is_object()) {
            return;
        }
        isObject = true;
        if (const json* blobs = JsonMember(content, "blobs"); blobs && blobs->is_object()) {
            for (auto entry = blobs->begin(); entry != blobs->end(); ++entry) {
                if (entry->is_string()) {
                    blobKeys[entry.key()] =
                        EncryptedBlobEntry{entry->get<std::string>(), contentKey, documentUuid + "|" + entry.key()};
                }
            }
        }
        content.erase("blobs");
        content["title"] = clear.title;
        content["tags"] = tags;
    };
    KbdDocument opened;
    if (reader) {
        // The blocks of the clear part give way to those of the content.
        reader->restart();
    }
    if (!(reader ? ParseKbdDocument(inner.bytes(), opened, error, *reader, complete)
                 : ParseKbdDocument(inner.bytes(), opened, error, complete))) {
        if (!isObject) {
            error = "verschlüsselter Inhalt ist kein Dokument";
        }
        return false;
    }
    opened.readers = std::move(readers);
    document = std::move(opened);
    return true;
}
