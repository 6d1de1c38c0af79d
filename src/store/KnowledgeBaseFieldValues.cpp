// Field values of many documents at once, for views, forms and choice lists, and the marks of the
// documents the views count: read from the derived field_values rows instead of parsing bodies. Only
// live documents have such rows, so documents in the trash never appear here.

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CompareNatural.h"
#include "model/FieldValues.h"
#include "model/KbView.h"
#include "model/ViewValuesByDocument.h"
#include "store/KnowledgeBase.h"

namespace {

// Sets `text` to a stored number in the form views show it: as printf's "%.15g" writes it, without
// the locale and format parsing printf costs per value.
void AssignNumberText(double number, std::string& text)
{
    char digits[64];
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, number, std::chars_format::general, 15);
    text.assign(digits, written.ptr);
}

// The text of a stored value: text_value as written, or the number in the form views show it.
// Columns: text_value at `column`, number_value right after it.
std::string ValueText(const Stmt& stmt, int column)
{
    if (!stmt.columnIsNull(column)) {
        return stmt.columnText(column);
    }
    std::string text;
    AssignNumberText(stmt.columnDouble(column + 1), text);
    return text;
}

// Adds the rows of a statement that selects document_uuid, name_key, type, text_value and number_value
// in the order of document, name and position. The rows come in key order, so each new document goes
// in at the end of the map without a search down the tree, and each field at the end of its document's.
void AppendViewFieldRows(Stmt& stmt, std::map<std::string, ViewFieldMap>& out)
{
    ViewFieldMap* document = nullptr;
    ViewField* field = nullptr;
    std::string documentId;
    std::string name;
    while (stmt.step()) {
        std::string nextId = stmt.columnText(0);
        if (!document || nextId != documentId) {
            documentId = std::move(nextId);
            document = &out.try_emplace(out.end(), documentId)->second;
            field = nullptr;
        }
        std::string nextName = stmt.columnText(1);
        if (!field || nextName != name) {
            name = std::move(nextName);
            field = &(*document)[name];
        }
        field->type = stmt.columnText(2);
        field->values.push_back(ValueText(stmt, 3));
    }
}

// Documents in the order one name's rows gave them, each with its values.
class DocumentRun
{
public:
    void clear()
    {
        ids.clear();
        ends.clear();
        maps.clear();
    }
    void add(std::string_view id, ViewFieldMap* map)
    {
        ids.append(id);
        ends.push_back(ids.size());
        maps.push_back(map);
    }
    std::size_t size() const { return maps.size(); }
    std::string_view id(std::size_t i) const
    {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(ids).substr(start, ends[i] - start);
    }
    ViewFieldMap* map(std::size_t i) const { return maps[i]; }

private:
    std::string ids; // side by side, not a string each
    std::vector<std::size_t> ends;
    std::vector<ViewFieldMap*> maps;
};

// The documents of `a` and `b`, two runs in id order without an id in common, in id order.
void MergeRuns(const DocumentRun& a, const DocumentRun& b, DocumentRun& merged)
{
    merged.clear();
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a.id(i) < b.id(j))) {
            merged.add(a.id(i), a.map(i));
            ++i;
        } else {
            merged.add(b.id(j), b.map(j));
            ++j;
        }
    }
}

// Adds the rows of one name's statement, which selects document_uuid, type, text_value and number_value in
// the order of document and position, as the index on names gives them without a sort. The rows of one
// document's field follow each other, so only a new field looks its document up; and as every name's
// documents come in the same order, that is a walk along the documents the names before had (`known`,
// in id order), so the table is never asked. Documents new to the read are appended (`added`, in id
// order) and indexed together afterwards.
void AppendNameRows(Stmt& stmt, const std::string& name, std::size_t names, ViewValuesByDocument& out,
                    const DocumentRun& known, DocumentRun& added)
{
    added.clear();
    ViewField* field = nullptr;
    std::string documentId;
    std::size_t walked = 0;
    while (stmt.step()) {
        const std::string_view nextId = stmt.columnViewOrNull(0).value_or(std::string_view());
        if (!field || nextId != documentId) {
            documentId.assign(nextId);
            while (walked < known.size() && known.id(walked) < nextId) {
                ++walked;
            }
            ViewFieldMap* document = nullptr;
            if (walked < known.size() && known.id(walked) == nextId) {
                document = known.map(walked);
            } else {
                document = &out.append(documentId);
                document->reserve(names);
                added.add(nextId, document);
            }
            field = &(*document)[name];
        }
        field->type.assign(stmt.columnViewOrNull(1).value_or(std::string_view()));
        std::string& value = field->values.emplace_back();
        if (const std::optional<std::string_view> text = stmt.columnViewOrNull(2)) {
            value.assign(*text);
        } else {
            AssignNumberText(stmt.columnDouble(3), value);
        }
    }
    out.indexAppended();
}

// Adds the rows of `sql`, a statement of document_uuid, type, text_value and number_value whose first
// parameter is the name and whose others `bindRest` binds, for each name in turn. `out` must hold none
// of the documents the statement gives.
template <typename BindRest>
void AppendRowsByName(StatementCache& statements, const std::string& sql, const std::vector<const std::string*>& names,
                      ViewValuesByDocument& out, BindRest bindRest)
{
    DocumentRun known;
    DocumentRun added;
    DocumentRun merged;
    Stmt stmt(statements, sql);
    for (const std::string* name : names) {
        stmt.bindText(1, *name);
        bindRest(stmt);
        AppendNameRows(stmt, *name, names.size(), out, known, added);
        stmt.reset();
        if (known.size() == 0) {
            std::swap(known, added);
        } else if (added.size() != 0) {
            MergeRuns(known, added, merged);
            std::swap(known, merged);
        }
    }
}

// Adds "$created" to every live document: the time of its first revision.
template <typename DocumentMap> void AppendCreatedTimes(StatementCache& statements, DocumentMap& out)
{
    Stmt created(statements, "SELECT d.document_uuid, (SELECT MIN(NULLIF(r.created_at, '')) FROM revisions r "
                             "WHERE r.document_uuid = d.document_uuid) FROM documents d WHERE d.deleted = 0");
    while (created.step()) {
        out[created.columnText(0)]["$created"] = ViewField{"datetime", {created.columnText(1)}};
    }
}

} // namespace

bool KnowledgeBase::viewFieldValues(std::map<std::string, ViewFieldMap>& out)
{
    out.clear();
    try {
        {
            Stmt stmt(statements, "SELECT document_uuid, name_key, type, text_value, number_value FROM field_values "
                                  "ORDER BY document_uuid, name_key, position");
            AppendViewFieldRows(stmt, out);
        }
        AppendCreatedTimes(statements, out);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool KnowledgeBase::viewFieldValues(const std::set<std::string>& nameKeys, ViewValuesByDocument& out)
{
    out.clear();
    try {
        std::vector<const std::string*> stored;
        for (const std::string& name : nameKeys) {
            if (name != "$created") {
                stored.push_back(&name);
            }
        }
        // One state of the file for every name's statement and the creation times.
        const ReadTransaction snapshot(handle());
        if (!stored.empty()) {
            // Room for every document at once: growing the table step by step rehashes it each time.
            Stmt documents(statements, "SELECT COUNT(*) FROM documents");
            out.reserve(documents.step() ? std::size_t(documents.columnInt64(0)) : 0);
            AppendRowsByName(statements,
                             "SELECT document_uuid, type, text_value, number_value FROM field_values "
                             "WHERE name_key = ? ORDER BY document_uuid, position",
                             stored, out, [](Stmt&) {});
        }
        if (nameKeys.count("$created")) {
            AppendCreatedTimes(statements, out);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool KnowledgeBase::viewFieldValuesOf(const std::set<std::string>& nameKeys,
                                      const std::vector<std::string>& documentUuids, ViewValuesByDocument& out)
{
    out.clear();
    if (nameKeys.count("$created")) {
        return false;
    }
    try {
        std::vector<const std::string*> names;
        for (const std::string& name : nameKeys) {
            names.push_back(&name);
        }
        // One state of the file for every name's statement and every chunk.
        const ReadTransaction snapshot(handle());
        // Each document once, so that no two statements below give the same one.
        std::vector<const std::string*> asked;
        for (const std::string& document : documentUuids) {
            asked.push_back(&document);
        }
        std::sort(asked.begin(), asked.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        asked.erase(std::unique(asked.begin(), asked.end(),
                                [](const std::string* a, const std::string* b) { return *a == *b; }),
                    asked.end());
        // A few hundred documents per statement keep it below the limit of bound values.
        constexpr std::size_t kChunk = 500;
        for (std::size_t from = 0; from < asked.size(); from += kChunk) {
            const std::size_t to = std::min(asked.size(), from + kChunk);
            std::string documents;
            for (std::size_t i = from; i < to; ++i) {
                documents += i > from ? ", ?" : "?";
            }
            AppendRowsByName(statements,
                             "SELECT document_uuid, type, text_value, number_value FROM field_values "
                             "WHERE name_key = ? AND document_uuid IN (" +
                                 documents + ") ORDER BY document_uuid, position",
                             names, out, [&](Stmt& stmt) {
                                 int bound = 1;
                                 for (std::size_t i = from; i < to; ++i) {
                                     stmt.bindText(++bound, *asked[i]);
                                 }
                             });
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool KnowledgeBase::formFieldValues(const std::vector<std::string>& formNames,
                                    std::map<std::string, std::map<std::string, std::string>>& firstValues,
                                    std::map<std::string, std::string>& createdAt)
{
    firstValues.clear();
    createdAt.clear();
    if (formNames.empty()) {
        return true;
    }
    try {
        // One placeholder per name; the names themselves are only ever bound.
        std::string placeholders;
        for (std::size_t i = 0; i < formNames.size(); ++i) {
            placeholders += i ? ", lower(?)" : "lower(?)";
        }
        std::vector<std::string> selected;
        {
            Stmt stmt(statements, "SELECT DISTINCT document_uuid FROM field_values WHERE name_key = '$form' "
                                  "AND position = 0 AND lower(text_value) IN (" +
                                      placeholders + ") ORDER BY document_uuid");
            for (std::size_t i = 0; i < formNames.size(); ++i) {
                stmt.bindText(static_cast<int>(i) + 1, formNames[i]);
            }
            while (stmt.step()) {
                selected.push_back(stmt.columnText(0));
            }
        }
        Stmt values(statements, "SELECT name_key, text_value, number_value FROM field_values "
                                "WHERE document_uuid = ? AND position = 0 ORDER BY name_key");
        Stmt created(statements, "SELECT MIN(NULLIF(created_at, '')) FROM revisions WHERE document_uuid = ?");
        for (const std::string& document : selected) {
            std::map<std::string, std::string>& first = firstValues[document];
            values.bindText(1, document);
            while (values.step()) {
                first[values.columnText(0)] = ValueText(values, 1);
            }
            values.reset();
            created.bindText(1, document);
            createdAt[document] = created.step() ? created.columnText(0) : std::string();
            created.reset();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> KnowledgeBase::distinctValues(const std::string& fieldName)
{
    // Each value with its natural key, so that a field of many values sorts by bytes.
    std::vector<std::pair<std::string, std::string>> keyed;
    try {
        Stmt stmt(statements, "SELECT DISTINCT COALESCE(text_value, CAST(number_value AS TEXT)) FROM field_values "
                              "WHERE name_key = ? AND COALESCE(text_value, CAST(number_value AS TEXT)) IS NOT NULL");
        stmt.bindText(1, AsciiLower(fieldName));
        while (stmt.step()) {
            std::string value = stmt.columnText(0);
            std::string key = zumbra::NaturalSortKey(value);
            keyed.emplace_back(std::move(key), std::move(value));
        }
    } catch (const std::exception&) {
        // The values read so far are the answer.
    }
    // In the order of names everywhere else; values that order leaves equal ("Müller", "muller") by
    // their bytes, so the choices always come alike.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> result;
    result.reserve(keyed.size());
    for (auto& [key, value] : keyed) {
        result.push_back(std::move(value));
    }
    return result;
}

std::vector<KbDocumentInfo> KnowledgeBase::listDocumentMarks()
{
    std::vector<KbDocumentInfo> rows;
    try {
        // The rows of the list of all documents: live ones that are no design elements, unread without
        // a read mark of the current revision.
        Stmt stmt(statements,
                  "SELECT d.document_uuid, d.revision_uuid, d.title, d.conflict, "
                  "(r.revision_uuid IS NULL OR r.revision_uuid <> d.revision_uuid) FROM documents d "
                  "LEFT JOIN read_marks r ON r.document_uuid = d.document_uuid WHERE d.deleted = 0 AND "
                  "d.document_uuid NOT IN (SELECT document_uuid FROM field_values WHERE name_key = '$design')");
        while (stmt.step()) {
            KbDocumentInfo& row = rows.emplace_back();
            row.document_uuid.assign(stmt.columnView(0));
            row.revision_uuid.assign(stmt.columnView(1));
            row.title.assign(stmt.columnView(2));
            row.conflict = stmt.columnInt64(3) != 0;
            row.unread = stmt.columnInt64(4) != 0;
        }
    } catch (const std::exception&) {
        rows.clear();
    }
    return rows;
}

std::string KnowledgeBase::designFingerprint()
{
    try {
        std::string fingerprint = filePath;
        Stmt stmt(statements,
                  "SELECT d.document_uuid, d.revision_uuid FROM documents d WHERE d.deleted = 0 "
                  "AND d.document_uuid IN (SELECT document_uuid FROM field_values WHERE name_key = '$design') "
                  "ORDER BY d.document_uuid");
        while (stmt.step()) {
            fingerprint.append("|").append(stmt.columnText(0)).append(":").append(stmt.columnText(1));
        }
        return fingerprint;
    } catch (const std::exception&) {
        return {};
    }
}
