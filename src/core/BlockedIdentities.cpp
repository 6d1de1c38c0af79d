// The process-wide set of blocked IDs. Each operation holds the lock only for its own copy or lookup
// and takes no other lock meanwhile, so it cannot join a lock-order cycle.
#include "core/BlockedIdentities.h"

#include "core/IniFile.h"
#include "core/SettingsKeys.h"
#include "core/ThreadAnnotations.h"

namespace {

struct BlockedSet
{
    Mutex mutex;
    std::set<std::string> ids GUARDED_BY(mutex);
};

BlockedSet& Shared()
{
    static BlockedSet shared;
    return shared;
}

bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

std::set<std::string> BlockedIdentities::read(const IniFile& settings)
{
    std::set<std::string> blocked;
    for (const auto& [key, value] : settings.section(kSectionBlocked)) {
        if (!IsBlank(value)) {
            blocked.insert(key);
        }
    }
    return blocked;
}

void BlockedIdentities::install(const std::set<std::string>& blocked)
{
    std::set<std::string> copy = blocked;
    BlockedSet& shared = Shared();
    const MutexLock lock(shared.mutex);
    shared.ids.swap(copy);
}

bool BlockedIdentities::contains(const std::string& identityUuid)
{
    if (identityUuid.empty()) {
        return false;
    }
    BlockedSet& shared = Shared();
    const MutexLock lock(shared.mutex);
    return shared.ids.count(identityUuid) > 0;
}
