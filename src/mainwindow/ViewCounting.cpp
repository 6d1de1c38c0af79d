// A view's fields of a document and the counts of the views, free of the window.
#include "mainwindow/ViewCounting.h"

#include "core/TextHelpers.h"
#include "mainwindow/ListRules.h"

#include <algorithm>
#include <system_error>
#include <thread>

std::string CurrentFormName(const FormAliases& aliases, const std::string& name)
{
    // A view names the form of each of 100,000 rows: without aliases there is nothing to look up.
    if (aliases.empty()) {
        return name;
    }
    auto found = aliases.find(AsciiLower(name));
    return found == aliases.end() ? name : found->second;
}

void MakeViewFields(const KbDocumentInfo& document, const ViewFieldMap* stored, ViewFieldMap& fields,
                    const ListRowFields& made, const FormAliases& aliases)
{
    fields.beneath = stored;
    // A document saved under an alias of its form, or under a name the form had before a rename, counts
    // as a document of the form's current name, which is the name the views' conditions carry.
    const ViewField* storedForm = made.form && fields.beneath ? fields.beneath->findKey("$form") : nullptr;
    if (storedForm) {
        ViewField& form = fields["$form"];
        form.type = storedForm->type;
        form.values.resize(storedForm->values.size());
        for (std::size_t i = 0; i < form.values.size(); ++i) {
            form.values[i] = CurrentFormName(aliases, storedForm->values[i]);
        }
    } else if (made.form) {
        fields.erase("$form");
    }
    const auto set = [&](const char* name, const char* type, const std::string& value) {
        ViewField& field = fields[name];
        field.type = type;
        field.values.resize(1);
        field.values[0] = value;
    };
    if (made.title) {
        set("$title", "text", document.title);
    }
    if (made.tags) {
        ViewField& tags = fields["$tags"];
        tags.type = "text";
        tags.values.resize(document.tags.size());
        for (std::size_t i = 0; i < document.tags.size(); ++i) {
            tags.values[i].clear();
            AppendTagPath(document.tags[i], tags.values[i]);
        }
    }
    if (made.author) {
        set("$author", "text", document.author);
    }
    if (made.changed) {
        set("$changed", "datetime", document.changed_at);
    }
    if (made.size) {
        set("$size", "number", std::to_string(document.size));
    }
}

void CountEachMatching(const std::vector<KbView>& views, const std::vector<std::size_t>& which,
                       const std::vector<KbDocumentInfo>& listed, const std::vector<const ViewFieldMap*>& storedOf,
                       const FormAliases& aliases, std::vector<KbListCounts>& counts, std::size_t begin,
                       std::size_t end)
{
    if (which.empty()) {
        return;
    }
    // A condition reads only the fields it names, so the fields every view needs serve them all.
    ListRowFields made = ListRowFields::None();
    for (std::size_t view : which) {
        const ListRowFields tested = ConditionRowFields(views[view]);
        made.title = made.title || tested.title;
        made.tags = made.tags || tested.tags;
        made.author = made.author || tested.author;
        made.changed = made.changed || tested.changed;
        made.size = made.size || tested.size;
        made.form = made.form || tested.form;
    }
    ViewFieldMap fields;
    for (std::size_t i = begin; i < end && i < listed.size(); ++i) {
        MakeViewFields(listed[i], i < storedOf.size() ? storedOf[i] : nullptr, fields, made, aliases);
        for (std::size_t view : which) {
            if (views[view].matches(fields)) {
                ++counts[view].total;
                counts[view].unread += listed[i].unread ? 1 : 0;
            }
        }
    }
}

std::vector<KbListCounts> CountViewsMatching(const std::vector<KbView>& views,
                                             const std::vector<KbDocumentInfo>& listed,
                                             const ViewValuesByDocument& values, const FormAliases& aliases,
                                             unsigned threads)
{
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (views[i].hasSelect) {
            which.push_back(i);
        }
    }
    std::vector<KbListCounts> counts(views.size());
    if (which.empty() || listed.empty()) {
        return counts;
    }
    // Each part looks up and counts its own slice into counts of its own, summed at the end: nothing
    // is written by two.
    const std::size_t parts = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(listed.size() / 4096, 1));
    const std::size_t slice = (listed.size() + parts - 1) / parts;
    std::vector<const ViewFieldMap*> storedOf(listed.size(), nullptr);
    std::vector<std::vector<KbListCounts>> partCounts(parts, std::vector<KbListCounts>(views.size()));
    const auto countPart = [&](std::size_t part) {
        const std::size_t begin = part * slice;
        const std::size_t end = std::min(listed.size(), begin + slice);
        for (std::size_t i = begin; i < end; ++i) {
            storedOf[i] = values.find(listed[i].document_uuid);
        }
        CountEachMatching(views, which, listed, storedOf, aliases, partCounts[part], begin, end);
    };
    std::vector<std::thread> helpers;
    std::vector<std::size_t> here{0};
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(countPart, part);
        } catch (const std::system_error&) {
            here.push_back(part);
        }
    }
    for (std::size_t part : here) {
        countPart(part);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (const std::vector<KbListCounts>& part : partCounts) {
        for (std::size_t view : which) {
            counts[view].total += part[view].total;
            counts[view].unread += part[view].unread;
        }
    }
    return counts;
}
