// The design documents of the open database: the catalogue of every form and view (broken ones too,
// so the user can find and repair them), the usable views in name order, and the field map through
// which a view sees a listed document. Both caches are keyed by the design fingerprint, so the
// navigation rebuild that follows most commands costs one small query while the design is unchanged.
// State: owns design; reads db.
#include "mainwindow/MainWindow.h"

#include "core/CompareNatural.h"
#include "mainwindow/DesignRules.h"
#include "mainwindow/ListRules.h"
#include "mainwindow/StoredViewValues.h"
#include "mainwindow/ViewCounting.h"
#include "mainwindow/ViewFieldKeys.h"
#include "model/DefinitionText.h"
#include "model/FieldValues.h"
#include "model/KbForm.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <iterator>
#include <set>

namespace {

// The fields viewFields makes from the list row itself; the store has nothing to read for them.
bool IsListRowField(const std::string& nameKey)
{
    // The comparison is exact, so the key must come in lower case; viewFieldNames passes names
    // that have already gone through AsciiLower.
    return nameKey == "$title" || nameKey == "$tags" || nameKey == "$author" || nameKey == "$changed" ||
           nameKey == "$size";
}

} // namespace

// Returns the cache itself, not a copy. A later call that finds another fingerprint, or no open
// database, empties that same map, so references and iterators into it must not be kept across
// calls.
const std::map<std::string, MainWindow::DesignElement>& MainWindow::designElements()
{
    if (!db.knowledgeBase) {
        design.cache.clear();
        design.cacheKey.clear();
        return design.cache;
    }
    const std::string fingerprint = db.knowledgeBase->designFingerprint();
    // An empty fingerprint does not count as a hit. Otherwise it would equal the empty key left by
    // the branch above and serve an empty catalogue; as it is, the designs are read again.
    if (!fingerprint.empty() && fingerprint == design.cacheKey) {
        return design.cache;
    }
    design.cache.clear();
    std::set<std::string> takenNames;
    for (const KbDocumentInfo& info : db.knowledgeBase->listDocuments(kKbListDesign)) {
        DesignElement element;
        // The document title stands in until a definition parses, so a broken design still has a
        // name to be listed under.
        element.name = info.title;
        KbdDocument document;
        KbDocumentInfo loaded;
        std::string error;
        if (!db.knowledgeBase->loadDocument(info.document_uuid, document, loaded, error)) {
            element.error = error;
        } else {
            const std::string* kind = SingleTextValue(document, "$Design");
            element.kind = kind ? *kind : std::string();
            const std::string* definition = SingleTextValue(document, "$Definition");
            const std::string text = definition ? *definition : std::string();
            if (element.kind == "form") {
                KbForm form;
                element.valid = ParseFormDefinition(text, form, element.error);
                if (element.valid) {
                    element.name = form.name;
                    element.isDefault = form.isDefault;
                    element.aliases = form.aliases;
                }
            } else if (element.kind == "view") {
                KbView view;
                element.valid = ParseViewDefinition(text, view, element.error);
                if (element.valid) {
                    element.name = view.name;
                }
            } else {
                // A document without a usable "$Design" value also lands here, with an empty kind
                // between the quotes.
                element.error = "unbekannte Art \"" + element.kind + "\"";
            }
        }
        if (element.valid) {
            // The kind is part of the key, so names collide only within one kind. A form "Kunde"
            // with the alias "K" yields "form\nkunde" and "form\nk"; a view "Kunde" yields
            // "view\nkunde" and does not clash with it.
            std::vector<std::string> names{element.kind + "\n" + AsciiLower(element.name)};
            for (const std::string& alias : element.aliases) {
                names.push_back(element.kind + "\n" + AsciiLower(alias));
            }
            // The names are tested against those of earlier elements before any of their own are
            // entered, so a form whose alias repeats its own name does not become its own
            // duplicate.
            for (const std::string& name : names) {
                element.duplicate = element.duplicate || takenNames.count(name) > 0;
            }
            // The first holder in list order wins, and a duplicate reserves nothing. If one form
            // "A" exists, a second "A" with the alias "B" is a duplicate, and a third form named
            // "B" is still effective because "B" was not entered.
            if (!element.duplicate) {
                takenNames.insert(names.begin(), names.end());
            }
        }
        // The map is ordered by document id, so those who walk it do not see the list order that
        // decided about duplicates.
        design.cache[info.document_uuid] = std::move(element);
    }
    // This is the fingerprint taken before the documents were read. If the design changes during
    // the reading, the next call compares a newer fingerprint with this older one and reads again.
    design.cacheKey = fingerprint;
    return design.cache;
}

// The first state that applies wins: broken, then duplicate, then default. A default form whose
// name is taken is therefore shown as ineffective, without "(Standard)". An unknown kind is shown
// as it is written.
std::string MainWindow::designLabel(const DesignElement& element)
{
    std::string label = element.kind == "form" ? "Maske" : element.kind == "view" ? "Ansicht" : element.kind;
    if (!element.valid) {
        return label + " – fehlerhaft";
    }
    if (element.duplicate) {
        return label + " – unwirksam (Name doppelt)";
    }
    return element.isDefault ? label + " (Standard)" : label;
}

// Returns the document id of a valid design of this kind whose name or alias matches without
// regard to ASCII case, or an empty string. Duplicates are found too, so a name counts as taken
// even if its holder is ineffective. With excludedId a design can be left out of the search, for
// instance when its own name is tested.
std::string MainWindow::findDesignNamed(const std::string& kind, const std::string& name, const std::string& excludedId)
{
    const std::string wanted = AsciiLower(name);
    for (const auto& [elementId, element] : designElements()) {
        if (!element.valid || element.kind != kind || (!excludedId.empty() && elementId == excludedId)) {
            continue;
        }
        if (AsciiLower(element.name) == wanted) {
            return elementId;
        }
        for (const std::string& alias : element.aliases) {
            if (AsciiLower(alias) == wanted) {
                return elementId;
            }
        }
    }
    return std::string();
}

// Gives the document a free name in both its title and its definition. If a field is missing or
// the definition cannot be rewritten, the document stays as it was.
void MainWindow::copyDesignDefinition(KbdDocument& document)
{
    const std::string* kind = SingleTextValue(document, "$Design");
    const std::string* definition = SingleTextValue(document, "$Definition");
    if (!kind || !definition) {
        return;
    }
    // The title is the fallback when the definition does not parse.
    std::string oldName = document.title;
    json parsed;
    std::string error;
    if (ParseJsonText(*definition, parsed, error)) {
        GetOptionalString(parsed, "name", oldName);
    }
    std::string candidate = DesignCopyName(oldName, 1);
    // Number 1 has been tried above. If 1 and 2 are taken, the first pass sets number 2, the
    // second sets number 3, and the test then ends the loop. No id is excluded, so the names of
    // the original block a candidate as well.
    for (int n = 2; !findDesignNamed(*kind, candidate, std::string()).empty(); ++n) {
        candidate = DesignCopyName(oldName, n);
    }
    std::string renamed;
    // The new text goes into a separate string first, so title and definition change together or
    // not at all.
    if (!SetDefinitionName(*definition, candidate, renamed)) {
        return;
    }
    document.title = candidate;
    document.setField("$Definition", "text", {renamed});
}

std::vector<KbView> MainWindow::loadViews()
{
    if (!db.knowledgeBase) {
        return {};
    }
    const std::string fingerprint = db.knowledgeBase->designFingerprint();
    if (!fingerprint.empty() && fingerprint == design.viewsCacheKey) {
        return design.viewsCache;
    }
    // The form names below are mapped through the aliases of this very design state.
    loadForms();
    std::vector<KbView> views;
    std::set<std::string> takenNames;
    for (const KbDocumentInfo& info : db.knowledgeBase->listDocuments(kKbListDesign)) {
        KbdDocument document;
        KbDocumentInfo loaded;
        std::string error;
        if (!db.knowledgeBase->loadDocument(info.document_uuid, document, loaded, error)) {
            continue;
        }
        const std::string* kind = SingleTextValue(document, "$Design");
        const std::string* definition = SingleTextValue(document, "$Definition");
        if (!kind || *kind != "view" || !definition) {
            continue;
        }
        KbView view;
        // A broken view is only logged and left out here; designElements keeps it with its error
        // text.
        if (!ParseViewDefinition(*definition, view, error)) {
            SDL_Log("Ansicht \"%s\" übergangen: %s", info.title.c_str(), error.c_str());
            continue;
        }
        view.designId = info.document_uuid;
        // A view that names a form by an alias, or by a name the form had before a rename, means the form
        // under its current name; the documents' "$Form" values are mapped the same way (viewFields).
        if (!view.form.empty()) {
            view.form = currentFormName(view.form);
        }
        if (view.hasSelect) {
            // The list holds pointers into the condition tree of this view. They stay good because
            // the walk changes only values, not the children vectors, and ends before the view is
            // moved.
            std::vector<KbViewCondition*> pending{&view.select};
            while (!pending.empty()) {
                KbViewCondition* node = pending.back();
                pending.pop_back();
                if (AsciiLower(node->field) == "$form") {
                    node->value = currentFormName(node->value);
                }
                for (KbViewCondition& child : node->children) {
                    pending.push_back(&child);
                }
            }
        }
        // This runs before the sorting, so among views of the same name the first in list order
        // stays, the same choice designElements makes between views.
        if (takenNames.insert(AsciiLower(view.name)).second) {
            views.push_back(std::move(view));
        }
    }
    std::stable_sort(views.begin(), views.end(),
                     [](const KbView& a, const KbView& b) { return zumbra::CompareNatural(a.name, b.name) < 0; });
    design.viewsCache = views;
    design.viewsCacheKey = fingerprint;
    return views;
}

void MainWindow::viewFields(const KbDocumentInfo& document, const ViewFieldMap* stored, ViewFieldMap& fields,
                            const ListRowFields& made) const
{
    MakeViewFields(document, stored, fields, made, formAliases());
}

// The result holds ascending positions in listed, not ids, so it is good only for that same,
// unchanged list. A view without a condition matches every row.
std::vector<std::size_t> MainWindow::documentsMatching(const KbView& view, const std::vector<KbDocumentInfo>& listed,
                                                       const ViewValuesByDocument& values) const
{
    std::vector<std::size_t> matching;
    matching.reserve(listed.size());
    const StoredViewValues stored(values);
    const ListRowFields made = ConditionRowFields(view);
    ViewFieldMap fields;
    // The values of 100,000 documents lie far beyond the processor's caches: each lookup is announced
    // some documents ahead.
    constexpr std::size_t kLookAhead = 16;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // With 20 rows, rows 0 to 3 announce rows 16 to 19. The first 16 rows are looked up
        // unannounced, and the last 16 have nothing left to announce.
        if (view.hasSelect && i + kLookAhead < listed.size()) {
            stored.prefetch(listed[i + kLookAhead].document_uuid);
        }
        if (view.hasSelect) {
            viewFields(listed[i], stored.find(listed[i].document_uuid), fields, made);
        }
        if (!view.hasSelect || view.matches(fields)) {
            matching.push_back(i);
        }
    }
    return matching;
}

// storedOf runs parallel to listed by position and may be shorter: with 5 rows and 3 entries, rows
// 3 and 4 are tested with a null pointer, that is without stored values.
KbListCounts MainWindow::countMatching(const KbView& view, const std::vector<KbDocumentInfo>& listed,
                                       const std::vector<const ViewFieldMap*>& storedOf) const
{
    if (!view.hasSelect) {
        return CountListRows(listed);
    }
    KbListCounts counts;
    const ListRowFields made = ConditionRowFields(view);
    ViewFieldMap fields;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        viewFields(listed[i], i < storedOf.size() ? storedOf[i] : nullptr, fields, made);
        if (view.matches(fields)) {
            ++counts.total;
            // Unread is counted only among the matching rows, so it cannot exceed the total.
            counts.unread += listed[i].unread ? 1 : 0;
        }
    }
    return counts;
}

// Collects, in lower case and without repeats, the fields that must be read from the store for all
// given views together. Condition fields are always included; categories and columns are added
// only for display.
std::set<std::string> MainWindow::viewFieldNames(const std::vector<const KbView*>& views, ViewFieldUse use) const
{
    std::set<std::string> used;
    for (const KbView* view : views) {
        std::vector<const KbViewCondition*> pending;
        if (view->hasSelect) {
            pending.push_back(&view->select);
        }
        // A tree without recursion: a condition may nest as deep as its text does.
        while (!pending.empty()) {
            const KbViewCondition* node = pending.back();
            pending.pop_back();
            // A node without a field adds no name itself, but its children are still visited
            // below.
            if (!node->field.empty()) {
                used.insert(AsciiLower(node->field));
            }
            for (const KbViewCondition& child : node->children) {
                pending.push_back(&child);
            }
        }
        if (use == ViewFieldUse::Display) {
            for (const std::string& name : view->categorize) {
                used.insert(AsciiLower(name));
            }
            for (const KbViewColumn& column : view->columns) {
                used.insert(AsciiLower(column.field));
            }
        }
    }
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns. From
    // "$title" and "status", "$title" is erased, the walk continues at "status", and that name
    // stays.
    for (auto name = used.begin(); name != used.end();) {
        name = IsListRowField(*name) ? used.erase(name) : std::next(name);
    }
    return used;
}
