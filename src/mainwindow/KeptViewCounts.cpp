// The views' counts kept from one rebuild of the navigation to the next.
#include "mainwindow/KeptViewCounts.h"

#include <functional>
#include <string_view>
#include <utility>

namespace {

void Mix(std::uint64_t& hash, std::uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
}

void MixText(std::uint64_t& hash, std::string_view text)
{
    Mix(hash, std::hash<std::string_view>{}(text));
    Mix(hash, text.size());
}

// The condition as text, every part with its length, so that no two conditions read alike.
void AppendCondition(const KbViewCondition& condition, std::string& text)
{
    for (const std::string* part : {&condition.op, &condition.field, &condition.value}) {
        text += std::to_string(part->size());
        text += ':';
        text += *part;
    }
    text += '(';
    for (const KbViewCondition& child : condition.children) {
        AppendCondition(child, text);
    }
    text += ')';
}

} // namespace

std::uint64_t ViewRowsFingerprint(const std::vector<KbDocumentInfo>& rows)
{
    std::uint64_t hash = rows.size();
    // The texts of 100,000 rows lie apart on the heap, beyond the caches: the walk waited on each of
    // them in turn, so those of a row some rows ahead are asked for while this one is mixed.
    constexpr std::size_t kLookAhead = 8;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + kLookAhead < rows.size()) {
            const KbDocumentInfo& ahead = rows[i + kLookAhead];
            for (const std::string* text :
                 {&ahead.document_uuid, &ahead.revision_uuid, &ahead.title, &ahead.author, &ahead.changed_at}) {
                __builtin_prefetch(text->data());
            }
        }
        const KbDocumentInfo& row = rows[i];
        MixText(hash, row.document_uuid);
        MixText(hash, row.revision_uuid);
        MixText(hash, row.title);
        MixText(hash, row.author);
        MixText(hash, row.changed_at);
        Mix(hash, std::uint64_t(row.size));
        Mix(hash, (row.conflict ? 1u : 0u) | (row.unread ? 2u : 0u) | (row.deleted ? 4u : 0u));
        Mix(hash, row.tags.size());
        for (const std::vector<std::string>& path : row.tags) {
            Mix(hash, path.size());
            for (const std::string& name : path) {
                MixText(hash, name);
            }
        }
    }
    return hash;
}

void KeptViewCounts::begin(const void* base, const std::string& key, std::uint64_t valuesGeneration,
                           const FormAliases& aliases)
{
    if (base != keptBase || key != keptKey || valuesGeneration != keptGeneration || aliases != keptAliases) {
        now.clear();
        storedNow.clear();
        keptBase = base;
        keptKey = key;
        keptGeneration = valuesGeneration;
        keptAliases = aliases;
    }
    before = std::move(now);
    now.clear();
    storedBefore = std::move(storedNow);
    storedNow.clear();
}

const KbListCounts* KeptViewCounts::find(const KbView& view, std::uint64_t rows) const
{
    const auto found = before.find(KeyOf(view, rows));
    return found == before.end() ? nullptr : &found->second;
}

void KeptViewCounts::keep(const KbView& view, std::uint64_t rows, const KbListCounts& counts)
{
    now[KeyOf(view, rows)] = counts;
}

const std::vector<const ViewFieldMap*>* KeptViewCounts::stored(std::uint64_t rows) const
{
    const auto found = storedBefore.find(rows);
    return found == storedBefore.end() ? nullptr : &found->second;
}

void KeptViewCounts::keepStored(std::uint64_t rows, const std::vector<const ViewFieldMap*>& stored)
{
    storedNow[rows] = stored;
}

std::string KeptViewCounts::KeyOf(const KbView& view, std::uint64_t rows)
{
    std::string key = std::to_string(rows) + '|';
    AppendCondition(view.select, key);
    return key;
}
