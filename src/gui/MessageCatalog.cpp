// Message catalogs: the MO reader, the registry of tables by domain and language, the language from
// the locale variables, and the registration of the built-in catalogs before main.
#include "gui/MessageCatalog.h"

#include "gui/BuiltInCatalogs.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace zumbra {

namespace {

// The toolkit's own texts live under this domain, apart from the default domain a program sets, so
// Translate and RegisterBuiltIns must use the same name.
const char* const kToolkitDomain = "zumbragui";

// Puts the word together byte by byte, so neither the host's byte order nor the alignment of the
// offset matters. It checks no bounds: the caller must know that four bytes exist at the offset.
uint32_t ReadWord(const unsigned char* data, size_t offset, bool bigEndian)
{
    const unsigned char* p = data + offset;
    if (bigEndian) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

// Reads descriptor i of a string table; false when it or its string lies outside the data.
bool ReadString(const unsigned char* data, size_t size, uint64_t table, uint32_t i, bool bigEndian, std::string& out)
{
    // Computed in 64 bits, since a 32-bit index times 8 could wrap and pass the bounds check
    // below.
    uint64_t descriptor = table + uint64_t(i) * 8;
    if (descriptor + 8 > size) {
        return false;
    }
    uint32_t length = ReadWord(data, size_t(descriptor), bigEndian);
    uint32_t offset = ReadWord(data, size_t(descriptor) + 4, bigEndian);
    // Written as a subtraction so that no sum can overflow: with size 100 and offset 90, a length
    // of 20 exceeds the remaining 10 and is refused.
    if (offset > size || length > size - offset) {
        return false;
    }
    out.assign(reinterpret_cast<const char*>(data) + offset, length);
    return true;
}

// Text without a NUL comes back whole, because find then gives npos.
std::string CutAtNul(const std::string& text)
{
    return text.substr(0, text.find('\0'));
}

// A header's charset must be UTF-8 when it names one.
bool HeaderCharsetIsUtf8(const std::string& header)
{
    size_t found = header.find("charset=");
    if (found == std::string::npos) {
        return true;
    }
    size_t start = found + 8;
    // The name ends at a blank, a newline or a semicolon, so "charset=UTF-8\n" yields "UTF-8",
    // which is lowered to "utf-8" before the comparison.
    size_t end = header.find_first_of(" \n;", start);
    std::string charset = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : charset) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return charset == "utf-8" || charset == "utf8";
}

bool RegisterBuiltIns()
{
    // The array ends with an entry whose language is null. A catalog that fails to parse is
    // skipped and the others are still registered.
    for (const BuiltInCatalog* catalog = kBuiltInCatalogs; catalog->language; ++catalog) {
        MessageCatalog::addCatalogData(kToolkitDomain, catalog->language, catalog->data, catalog->size);
    }
    return true;
}

// Exists for its initializer, which runs the registration; the value itself carries nothing.
[[maybe_unused]] const bool kBuiltInsRegistered = RegisterBuiltIns();

} // namespace

// Builds into a local table and hands it over only after every entry was read, so a failure leaves
// the caller's table as it was.
bool ParseMoImage(const unsigned char* data, size_t size, MessageTable& table)
{
    if (!data || size < 4) {
        return false;
    }
    bool bigEndian = false;
    // The magic is read as little-endian on purpose: a big-endian file then shows it with its
    // bytes reversed, which tells the order of all later words.
    uint32_t magic = ReadWord(data, 0, false);
    if (magic == 0xde120495u) {
        bigEndian = true;
    } else if (magic != 0x950412deu) {
        return false;
    }
    // The five words read from here on, magic included, take 20 bytes.
    if (size < 20) {
        return false;
    }
    uint32_t revision = ReadWord(data, 4, bigEndian);
    // Only the major revision in the upper half must be 0; a minor one such as 0x00000001 is
    // accepted.
    if ((revision >> 16) != 0) {
        return false;
    }
    uint32_t count = ReadWord(data, 8, bigEndian);
    uint64_t msgids = ReadWord(data, 12, bigEndian);
    uint64_t msgstrs = ReadWord(data, 16, bigEndian);
    // Both descriptor tables must fit in the data, which also bounds the loop below by the real
    // size rather than by a claimed count.
    if (uint64_t(count) * 8 + msgids > size || uint64_t(count) * 8 + msgstrs > size) {
        return false;
    }
    MessageTable parsed;
    std::string msgid;
    std::string msgstr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadString(data, size, msgids, i, bigEndian, msgid) ||
            !ReadString(data, size, msgstrs, i, bigEndian, msgstr)) {
            return false;
        }
        // The entry with the empty msgid is the catalog's header: its charset is checked, but it
        // is never stored as a translation.
        if (msgid.empty()) {
            if (!HeaderCharsetIsUtf8(msgstr)) {
                return false;
            }
            continue;
        }
        // Plural entries keep their first form; a context prefix stays part of the msgid.
        std::string key = CutAtNul(msgid);
        std::string translation = CutAtNul(msgstr);
        // An untranslated entry is left out, so that a lookup goes on to an older table, the base
        // language or the msgid instead of showing empty text.
        if (!translation.empty()) {
            parsed[key] = translation;
        }
    }
    table = std::move(parsed);
    return true;
}

// Gives every spelling one key: "de-at.UTF-8" becomes "de_AT", and "C.UTF-8" becomes empty, which
// means no translation. Registration and lookup both rely on this form.
std::string NormalizeLanguage(const std::string& language)
{
    std::string result = language.substr(0, language.find_first_of(".@"));
    if (result.empty() || result == "C" || result == "POSIX") {
        return std::string();
    }
    bool afterSeparator = false;
    for (char& c : result) {
        if (c == '-') {
            c = '_';
        }
        if (c == '_') {
            afterSeparator = true;
        } else if (afterSeparator && c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        } else if (!afterSeparator && c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return result;
}

std::string SystemLanguage()
{
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string first(list);
        // Only the first entry of the list counts; when it is empty, as in ":de", the locale
        // variables decide.
        first = first.substr(0, first.find(':'));
        if (!first.empty()) {
            return NormalizeLanguage(first);
        }
    }
    // The first variable that is set and not empty decides, even when it means no translation:
    // LC_ALL=C gives an empty language whatever LANG says.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return NormalizeLanguage(value);
        }
    }
    return std::string();
}

// "de_AT" gives "de"; a language without a region gives an empty string, so callers don't search
// the same key twice.
std::string BaseLanguage(const std::string& language)
{
    size_t separator = language.find('_');
    return separator == std::string::npos ? std::string() : language.substr(0, separator);
}

MessageCatalog* MessageCatalog::instance()
{
    // Never destroyed: translations handed out stay valid through static destruction too.
    static MessageCatalog* catalog = new MessageCatalog();
    return catalog;
}

void MessageCatalog::setLanguage(const std::string& language)
{
    MessageCatalog* self = instance();
    const MutexLock guard(self->lock);
    self->currentLanguage = NormalizeLanguage(language);
    // Set even when the language is empty, so that choosing "C" turns translation off instead of
    // falling back to the environment.
    self->languageResolved = true;
}

// The caller must hold the lock. The environment is read once and the result kept until reset.
void MessageCatalog::resolveLanguageLocked()
{
    if (!languageResolved) {
        currentLanguage = SystemLanguage();
        languageResolved = true;
    }
}

std::string MessageCatalog::language()
{
    MessageCatalog* self = instance();
    const MutexLock guard(self->lock);
    self->resolveLanguageLocked();
    return self->currentLanguage;
}

void MessageCatalog::setDefaultDomain(const std::string& domain)
{
    MessageCatalog* self = instance();
    const MutexLock guard(self->lock);
    self->defaultDomain = domain;
}

// Drops the built-in catalogs from the index too. The tables themselves stay owned, so pointers
// handed out by translate remain valid.
void MessageCatalog::reset()
{
    MessageCatalog* self = instance();
    const MutexLock guard(self->lock);
    self->currentLanguage.clear();
    self->languageResolved = false;
    self->defaultDomain.clear();
    self->index.clear();
}

// The caller must hold the lock. The returned pointer leads into a stored table, not a copy.
const char* MessageCatalog::lookup(const std::string& domain, const std::string& language, const char* msgid) const
{
    auto found = index.find({domain, language});
    if (found == index.end()) {
        return nullptr;
    }
    // Searched from the newest table back, so a catalog added later overrides single messages of
    // an earlier one.
    for (auto table = found->second.rbegin(); table != found->second.rend(); ++table) {
        auto entry = (*table)->find(msgid);
        if (entry != (*table)->end()) {
            return entry->second.c_str();
        }
    }
    return nullptr;
}

// Tries the full language, then its base ("de_AT", then "de"), and otherwise returns the msgid
// pointer itself, which lives only as long as the caller's string.
const char* MessageCatalog::translate(const char* domain, const char* msgid)
{
    if (!msgid || !*msgid || !domain) {
        return msgid;
    }
    MessageCatalog* self = instance();
    const MutexLock guard(self->lock);
    self->resolveLanguageLocked();
    if (self->currentLanguage.empty()) {
        return msgid;
    }
    if (const char* text = self->lookup(domain, self->currentLanguage, msgid)) {
        return text;
    }
    std::string base = BaseLanguage(self->currentLanguage);
    if (!base.empty()) {
        if (const char* text = self->lookup(domain, base, msgid)) {
            return text;
        }
    }
    return msgid;
}

const char* MessageCatalog::translateDefault(const char* msgid)
{
    // The domain is copied in a scope of its own, so the lock is released before translate takes
    // it.
    std::string domain;
    {
        MessageCatalog* self = instance();
        const MutexLock guard(self->lock);
        domain = self->defaultDomain;
    }
    return translate(domain.c_str(), msgid);
}

bool MessageCatalog::addCatalogData(const std::string& domain, const std::string& language, const unsigned char* data,
                                    size_t size)
{
    auto table = std::make_unique<MessageTable>();
    // Parsing happens before the lock is taken, so other threads' lookups don't wait for it.
    if (!ParseMoImage(data, size, *table)) {
        return false;
    }
    std::string key = NormalizeLanguage(language);
    MessageCatalog* self = instance();
    const MutexLock guard(self->lock);
    // The index holds a plain pointer and tables the ownership; the pointer must be taken before
    // the move empties the unique_ptr.
    self->index[{domain, key}].push_back(table.get());
    self->tables.push_back(std::move(table));
    return true;
}

bool MessageCatalog::addCatalogFile(const std::string& domain, const std::string& language, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    // An empty file gives size 0, which the parser refuses.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return addCatalogData(domain, language, bytes.data(), bytes.size());
}

bool MessageCatalog::loadDomain(const std::string& domain, const std::string& directory)
{
    std::string current = language();
    if (current.empty()) {
        return false;
    }
    bool loaded = false;
    // The two files go under separate keys, and either one alone counts as success. For plain "de"
    // the base is empty and skipped.
    for (const std::string& candidate : {BaseLanguage(current), current}) {
        if (candidate.empty()) {
            continue;
        }
        // The call stands before "|| loaded" so that a loaded base catalog doesn't short-circuit
        // the regional one.
        loaded =
            addCatalogFile(domain, candidate, directory + "/" + candidate + "/LC_MESSAGES/" + domain + ".mo") || loaded;
    }
    return loaded;
}

const char* Translate(const char* msgid)
{
    return MessageCatalog::translate(kToolkitDomain, msgid);
}

void SetLanguage(const std::string& language)
{
    MessageCatalog::setLanguage(language);
}

} // namespace zumbra
