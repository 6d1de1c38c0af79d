// The ID file: JSON "Tovix-ID" version 1 with sorted members and two blanks of indentation. The writer
// never lets the clear private key reach a file other users could read or a path an attacker could
// redirect; the reader validates every field before an ID is handed out.
#include "core/IdFile.h"

#include "core/JsonText.h"

#include "core/Base64.h"
#include "core/Identity.h"
#include "core/IdentityName.h"
#include "core/Paths.h"
#include "core/SecretString.h"

#include <cerrno>
#include <exception>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr const char* kFormat = "Tovix-ID";
constexpr const char* kProtectionNone = "none";
constexpr const char* kProtectionPassword = "argon2id-aes256gcm";

// Wipes the Base64 private key held inside a JSON tree before the tree frees it.
void WipeMember(json& object, const char* key)
{
    if (object.is_object() && object.contains(key) && object[key].is_string()) {
        SecureWipe(object[key].get_ref<std::string&>());
    }
}

json SuccessionToJson(const IdentitySuccession& entry)
{
    json object = json::object();
    object["created_at"] = entry.createdAt;
    object["new_identity"] = entry.newIdentity;
    object["old_identity"] = entry.oldIdentity;
    object["old_name"] = entry.oldName;
    if (!entry.oldPrivateKey.empty()) {
        object["old_private_key"] = Base64Encode(entry.oldPrivateKey);
    }
    object["old_public_key"] = Base64Encode(entry.oldPublicKey);
    object["record"] = entry.record;
    object["signature_new"] = Base64Encode(entry.signatureNew);
    object["signature_old"] = Base64Encode(entry.signatureOld);
    return object;
}

enum class WriteResult
{
    Written,
    NotCreated,
    NotWritten,
};

// Writes all bytes to a fresh file that only the owner may read and puts it on the disk. A symbolic
// link or anything else already standing at `path` is not written through: a stale file is removed
// first and the new one must be created by this call.
WriteResult WritePrivateFile(const std::string& path, const std::string& text)
{
    std::string native;
    try {
        native = Utf8ToPath(path).native();
    } catch (const std::exception&) {
        return WriteResult::NotCreated;
    }
    if (::unlink(native.c_str()) != 0 && errno != ENOENT) {
        return WriteResult::NotCreated;
    }
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return WriteResult::NotCreated;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t result = ::write(fd, text.data() + written, text.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        ok = result > 0;
        if (ok) {
            written += static_cast<std::size_t>(result);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok ? WriteResult::Written : WriteResult::NotWritten;
}

// A required Argon2 number as a 32-bit value; fractions, negative and too large numbers are not
// truncated into range but refused.
bool ReadArgon2Value(const json& value, std::uint32_t& out)
{
    if (!value.is_number()) {
        out = value.get<std::uint32_t>(); // throws the reader's type error
        return false;
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        out = static_cast<std::uint32_t>(number);
        return true;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        out = static_cast<std::uint32_t>(number);
        return true;
    }
    return false;
}

IdentitySuccession SuccessionFromJson(const json& object, bool& wellFormed)
{
    IdentitySuccession entry;
    entry.record = object.at("record").get<std::string>();
    entry.oldIdentity = object.at("old_identity").get<std::string>();
    entry.oldName = object.at("old_name").get<std::string>();
    entry.newIdentity = object.at("new_identity").get<std::string>();
    entry.createdAt = object.at("created_at").get<std::string>();
    wellFormed = Base64Decode(object.at("old_public_key").get<std::string>(), entry.oldPublicKey) &&
                 Base64Decode(object.at("signature_old").get<std::string>(), entry.signatureOld) &&
                 Base64Decode(object.at("signature_new").get<std::string>(), entry.signatureNew);
    if (wellFormed && object.contains("old_private_key")) {
        wellFormed = Base64Decode(object.at("old_private_key").get<std::string>(), entry.oldPrivateKey) &&
                     entry.oldPrivateKey.size() == 60;
    }
    return entry;
}

// Reads the fields of a parsed ID file into `identity`. Returns the message without the file prefix;
// JSON errors of missing members or wrong types are thrown.
bool IdentityFromJson(json& root, Identity& identity, std::string& error)
{
    if (!root.is_object() || !root.contains("format") || !root["format"].is_string() ||
        root["format"].get_ref<const std::string&>() != kFormat) {
        error = "keine ID-Datei von Tovix";
        return false;
    }
    const json& version = root.at("version");
    if (!version.is_number_integer() || version.get<std::int64_t>() != 1) {
        error = "Version " + version.dump() + " wird nicht unterstützt";
        return false;
    }
    identity.name = CleanIdentityName(root.at("name").get<std::string>());
    identity.createdAt = root.at("created_at").get<std::string>();
    if (!Base64Decode(root.at("public_key").get<std::string>(), identity.publicKey) ||
        identity.publicKey.size() != 32) {
        error = "öffentlicher Schlüssel ungültig";
        return false;
    }
    identity.id = IdentityUuidFromKey(identity.publicKey);
    if (root.at("identity").get<std::string>() != identity.id) {
        error = "Identität passt nicht zum Schlüssel";
        return false;
    }
    json& protection = root.at("private_key");
    const std::string kind = protection.at("protection").get<std::string>();
    if (kind == kProtectionNone) {
        SecretString key;
        std::string derived;
        const json& keyText = protection.at("key");
        if (!keyText.is_string()) {
            keyText.get<std::string>(); // throws the reader's type error
        }
        const bool decoded = Base64Decode(keyText.get_ref<const std::string&>(), key.bytes());
        if (!decoded || !Ed25519PublicKey(key.bytes(), derived) || derived != identity.publicKey) {
            error = "privater Schlüssel passt nicht zum öffentlichen";
            return false;
        }
        identity.privateKey = key.bytes();
    } else if (kind == kProtectionPassword) {
        identity.isProtected = true;
        const bool inRange = ReadArgon2Value(protection.at("memcost"), identity.argon2.memcost) &&
                             ReadArgon2Value(protection.at("iterations"), identity.argon2.iterations) &&
                             ReadArgon2Value(protection.at("lanes"), identity.argon2.lanes);
        if (!inRange || !Argon2ParamsAccepted(identity.argon2)) {
            error = "Werte für Argon2 außerhalb der Grenzen";
            return false;
        }
        if (!Base64Decode(protection.at("salt").get<std::string>(), identity.salt) || identity.salt.size() != 16 ||
            !Base64Decode(protection.at("nonce").get<std::string>(), identity.nonce) || identity.nonce.size() != 12 ||
            !Base64Decode(protection.at("ciphertext").get<std::string>(), identity.ciphertext) ||
            identity.ciphertext.size() != 48) {
            error = "verschlüsselter Schlüssel ungültig";
            return false;
        }
    } else {
        error = "unbekannter Schutz \"" + kind + "\"";
        return false;
    }
    if (root.contains("successions")) {
        const json& list = root.at("successions");
        if (!list.is_array()) {
            list.get<std::vector<json>>(); // throws the reader's type error
        }
        // Walked in place: a copy of the list would recurse as deep as the file nests its arrays, and a
        // 64 KiB file can nest them deep enough to overflow the stack.
        for (const json& element : list) {
            bool wellFormed = false;
            identity.successions.push_back(SuccessionFromJson(element, wellFormed));
            if (!wellFormed) {
                error = "Übergang ungültig";
                return false;
            }
        }
    }
    return CheckIdentitySuccessions(identity.id, identity.publicKey, identity.successions, error);
}

} // namespace

std::string IdentityFilePath(const std::string& settingsFile, const std::string& configured)
{
    if (settingsFile.empty()) {
        return std::string();
    }
    try {
        const std::filesystem::path folder = Utf8ToPath(settingsFile).parent_path();
        if (configured.empty()) {
            return PathToUtf8(folder / "default.id");
        }
        // Joining keeps an absolute configured value as it is.
        return PathToUtf8(folder / Utf8ToPath(configured));
    } catch (const std::exception&) {
        return std::string();
    }
}

bool Identity::writeFile(const std::string& path, std::string& error) const
{
    if (id.empty()) {
        error = "keine Identität";
        return false;
    }
    json protection = json::object();
    if (isProtected) {
        protection["ciphertext"] = Base64Encode(ciphertext);
        protection["iterations"] = argon2.iterations;
        protection["lanes"] = argon2.lanes;
        protection["memcost"] = argon2.memcost;
        protection["nonce"] = Base64Encode(nonce);
        protection["protection"] = kProtectionPassword;
        protection["salt"] = Base64Encode(salt);
    } else if (privateKey.empty()) {
        error = "privater Schlüssel fehlt";
        return false;
    } else {
        protection["key"] = ""; // the key itself is put into the text afterwards
        protection["protection"] = kProtectionNone;
    }
    json root = json::object();
    root["created_at"] = createdAt;
    root["format"] = kFormat;
    root["identity"] = id;
    root["name"] = name;
    root["private_key"] = std::move(protection);
    root["public_key"] = Base64Encode(publicKey);
    if (!successions.empty()) {
        json list = json::array();
        for (const IdentitySuccession& entry : successions) {
            list.push_back(SuccessionToJson(entry));
        }
        root["successions"] = std::move(list);
    }
    root["version"] = 1;

    std::string serialised;
    try {
        serialised = root.dump(2) + "\n";
    } catch (const json::exception&) {
        error = "ID-Datei nicht geschrieben: " + path + ": Text ist kein gültiges UTF-8";
        return false;
    }
    SecretString text;
    if (isProtected) {
        text.bytes() = serialised;
    } else {
        // The key goes straight into a buffer of its final size, so that no growing copy of the text
        // leaves pieces of it in freed memory. Inside JSON strings quotes are escaped, so the empty key
        // member is found only where it stands.
        const std::string marker = "\"key\": \"\"";
        const std::size_t at = serialised.find(marker) + marker.size() - 1;
        SecretString key(Base64Encode(privateKey));
        text.bytes().reserve(serialised.size() + key.size());
        text.bytes().append(serialised, 0, at).append(key.bytes()).append(serialised, at, std::string::npos);
    }

    const std::string temporary = path + ".tmp";
    const WriteResult written = WritePrivateFile(temporary, text.bytes());
    if (written == WriteResult::NotCreated) {
        error = "ID-Datei nicht schreibbar: " + temporary;
        return false;
    }
    if (written != WriteResult::Written || !RenameFile(temporary, path)) {
        RemoveFile(temporary);
        error = "ID-Datei nicht geschrieben: " + path;
        return false;
    }
    SyncParentFolder(path);
    return true;
}

bool Identity::readFile(const std::string& path, Identity& out, std::string& error)
{
    // Opened once and checked on the handle: a FIFO or device is refused at once instead of hanging the
    // start, and size and mode belong to the file that is read.
    FileOpenFailure failure = FileOpenFailure::None;
    UniqueFile file(OpenRegularFile(path, failure));
    if (!file) {
        error = failure == FileOpenFailure::NotRegular
                    ? std::string("ID-Datei ist ") + FileOpenFailureText(failure) + ": " + path
                    : "ID-Datei " + std::string(FileOpenFailureText(failure)) + ": " + path;
        return false;
    }
    struct stat status = {};
    if (::fstat(::fileno(file.get()), &status) != 0) {
        error = "ID-Datei nicht lesbar: " + path;
        return false;
    }
    if (status.st_size > kIdFileMaxSize) {
        error = "ID-Datei zu groß: " + path;
        return false;
    }
    SecretString text(std::string(static_cast<std::size_t>(status.st_size), '\0'));
    if (std::fread(text.bytes().data(), 1, text.size(), file.get()) != text.size()) {
        error = "ID-Datei nicht lesbar: " + path;
        return false;
    }
    file.reset();
    const std::string prefix = "ID-Datei " + path + ": ";
    json root;
    std::string parseError;
    if (!ParseJsonText(text.bytes(), root, parseError)) {
        error = prefix + parseError;
        return false;
    }
    try {
        Identity read;
        std::string message;
        const bool ok = IdentityFromJson(root, read, message);
        if (root.is_object() && root.contains("private_key")) {
            WipeMember(root["private_key"], "key");
        }
        if (!ok) {
            error = prefix + message;
            return false;
        }
        // Loaded all the same: refusing would lock the user out of their own ID, and only they can fix
        // the mode.
        if (!read.isProtected && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.st_mode & 0777));
            read.fileWarning = "Warnung: Die ID-Datei " + path +
                               " hält den privaten Schlüssel ohne Passwort und ist für andere zugänglich (Rechte " +
                               mode + "); abhelfen mit: chmod 600 " + path;
        }
        out = read;
        return true;
    } catch (const std::exception& e) {
        if (root.is_object() && root.contains("private_key")) {
            WipeMember(root["private_key"], "key");
        }
        error = prefix + e.what();
        return false;
    }
}

bool Identity::loadOrCreate(const std::string& path, const std::string& name, Identity& out, bool& created,
                            std::string& error)
{
    created = false;
    if (PathExists(path)) {
        return readFile(path, out, error);
    }
    // A link whose target is missing names a file the user meant to have: a new ID must not replace
    // the link, nor be created at the place it points to.
    try {
        std::error_code failed;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(Utf8ToPath(path), failed))) {
            error = "ID-Datei nicht gefunden: " + path + " (Verknüpfung auf eine fehlende Datei)";
            return false;
        }
    } catch (const std::exception&) {
        error = "ID-Datei nicht schreibbar: " + path;
        return false;
    }
    std::string folder;
    try {
        folder = PathToUtf8(Utf8ToPath(path).parent_path());
    } catch (const std::exception&) {
        error = "ID-Datei nicht schreibbar: " + path;
        return false;
    }
    if (!folder.empty() && !CreateDirectories(folder)) {
        error = "Ordner nicht angelegt: " + folder;
        return false;
    }
    Identity made;
    if (!create(name, made, error) || !made.writeFile(path, error)) {
        return false;
    }
    out = made;
    created = true;
    return true;
}
