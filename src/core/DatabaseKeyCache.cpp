// The process-wide list of database keys, most recent first. Keys are held in SecretStrings, so every
// entry that is dropped, moved or left at exit is wiped.
#include "core/DatabaseKeyCache.h"

#include <algorithm>
#include <mutex>

#include "core/SecretString.h"

namespace {

struct KeyList
{
    std::mutex mutex;
    std::vector<SecretString> keys;
};

KeyList& SharedKeys()
{
    static KeyList shared;
    return shared;
}

} // namespace

void DatabaseKeyCache::remember(const std::string& key)
{
    if (key.empty()) {
        return;
    }
    SecretString entry{std::string(key)};
    KeyList& shared = SharedKeys();
    std::lock_guard<std::mutex> lock(shared.mutex);
    const auto equal = std::find_if(shared.keys.begin(), shared.keys.end(),
                                    [&](const SecretString& cached) { return cached.bytes() == key; });
    if (equal != shared.keys.end()) {
        shared.keys.erase(equal);
    }
    shared.keys.insert(shared.keys.begin(), std::move(entry));
}

std::vector<std::string> DatabaseKeyCache::snapshot()
{
    KeyList& shared = SharedKeys();
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::vector<std::string> copy;
    copy.reserve(shared.keys.size());
    for (const SecretString& key : shared.keys) {
        copy.push_back(key.bytes());
    }
    return copy;
}

void DatabaseKeyCache::wipe()
{
    KeyList& shared = SharedKeys();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.keys.clear();
}
