// The views' counts of one rebuild of the navigation, taken again by the next while nothing they were
// made from changed: storing a new view, or any commit that leaves the counted documents as they were,
// then counts the new or changed views alone instead of every view over 100,000 documents.
#pragma once

#include "mainwindow/ViewCounting.h"
#include "model/KbView.h"
#include "store/KbTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A number for everything a view's condition can see of the rows, in their order: ids, revisions,
// the fields made from a row, conflicts and read marks. Equal rows give equal numbers.
std::uint64_t ViewRowsFingerprint(const std::vector<KbDocumentInfo>& rows);

class KeptViewCounts
{
public:
    // Starts a rebuild: the counts kept are given up when the base, its key, the stored values (by
    // their generation) or the forms' aliases differ from the last rebuild's. What the rebuild keeps
    // replaces what the one before kept.
    void begin(const void* base, const std::string& key, std::uint64_t valuesGeneration, const FormAliases& aliases);
    // The last rebuild's count of a view with this condition over rows of this fingerprint, or null.
    const KbListCounts* find(const KbView& view, std::uint64_t rows) const;
    void keep(const KbView& view, std::uint64_t rows, const KbListCounts& counts);
    // The stored values of each of the rows of this fingerprint as the last rebuild looked them up,
    // or null; they stay valid while the values' generation does.
    const std::vector<const ViewFieldMap*>* stored(std::uint64_t rows) const;
    void keepStored(std::uint64_t rows, const std::vector<const ViewFieldMap*>& stored);

private:
    static std::string KeyOf(const KbView& view, std::uint64_t rows);

    const void* keptBase = nullptr;
    std::string keptKey;
    std::uint64_t keptGeneration = 0;
    FormAliases keptAliases;
    std::map<std::string, KbListCounts> before;
    std::map<std::string, KbListCounts> now;
    std::map<std::uint64_t, std::vector<const ViewFieldMap*>> storedBefore;
    std::map<std::uint64_t, std::vector<const ViewFieldMap*>> storedNow;
};
