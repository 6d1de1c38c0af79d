// The process-wide list of database keys, most recent first. Keys are held in SecretStrings, so every
// entry that is dropped, moved or left at exit is wiped.
#include "core/DatabaseKeyCache.h"

#include <algorithm>

#include "core/SecretString.h"
#include "core/ThreadAnnotations.h"

namespace {

struct KeyList
{
    Mutex mutex;
    std::vector<SecretString> keys GUARDED_BY(mutex);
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
    const MutexLock lock(shared.mutex);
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
    const MutexLock lock(shared.mutex);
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
    const MutexLock lock(shared.mutex);
    shared.keys.clear();
}
