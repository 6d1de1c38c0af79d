// Translation of the toolkit's own English texts through message catalogs in the GNU MO format,
// looked up by text domain and language as gettext does. The German catalog of the domain
// "zumbragui" is built in; the language comes from the locale variables unless one is set.
// Process-wide and thread-safe; returned texts stay valid to the end of the process.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ThreadAnnotations.h"

namespace zumbra {

// One catalog: msgid to msgstr, both UTF-8.
using MessageTable = std::unordered_map<std::string, std::string>;

class MessageCatalog
{
public:
    static MessageCatalog* instance();

    static void setLanguage(const std::string& language);
    // Resolves the language from the system on first use.
    static std::string language();
    static void setDefaultDomain(const std::string& domain);
    // Forgets the language, the default domain and which tables are registered (the tables stay alive).
    static void reset();
    // The translation, or msgid itself when there is none (also for a null or empty msgid or domain).
    static const char* translate(const char* domain, const char* msgid);
    static const char* translateDefault(const char* msgid);
    // Parses an MO image and registers it under (domain, normalised language); false, with nothing
    // registered, when the image is malformed or not UTF-8.
    static bool addCatalogData(const std::string& domain, const std::string& language, const unsigned char* data,
                               size_t size);
    static bool addCatalogFile(const std::string& domain, const std::string& language, const std::string& path);
    // Loads directory/<lang>/LC_MESSAGES/<domain>.mo for the base language and the full language.
    static bool loadDomain(const std::string& domain, const std::string& directory);

private:
    MessageCatalog() = default;
    const char* lookup(const std::string& domain, const std::string& language, const char* msgid) const REQUIRES(lock);
    void resolveLanguageLocked() REQUIRES(lock);

    Mutex lock;
    std::string currentLanguage GUARDED_BY(lock);
    bool languageResolved GUARDED_BY(lock) = false;
    std::string defaultDomain GUARDED_BY(lock);
    std::deque<std::unique_ptr<MessageTable>> tables GUARDED_BY(lock);
    std::map<std::pair<std::string, std::string>, std::vector<MessageTable*>> index GUARDED_BY(lock);
};

// Parses an MO image into a table; false for a malformed image or a charset other than UTF-8.
bool ParseMoImage(const unsigned char* data, size_t size, MessageTable& table);
// de_DE.UTF-8 → de_DE, EN-us → en_US, "C" and "POSIX" → "".
std::string NormalizeLanguage(const std::string& language);
// The user's language from LANGUAGE (its first entry), LC_ALL, LC_MESSAGES or LANG, normalised.
std::string SystemLanguage();
// The part before the first "_", or "" when there is none.
std::string BaseLanguage(const std::string& language);

// The toolkit's translation of an English message id (domain "zumbragui").
const char* Translate(const char* msgid);
inline const char* tr(const char* msgid)
{
    return Translate(msgid);
}
void SetLanguage(const std::string& language);

} // namespace zumbra
