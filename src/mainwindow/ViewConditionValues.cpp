// The views' condition values kept across rebuilds, renewed per document by its revision.
#include "mainwindow/ViewConditionValues.h"

#include "store/KnowledgeBase.h"

#include <utility>

namespace {

// A conflict may change which revision's values stand for the document without a new revision shown.
std::string ReadMark(const KbDocumentInfo& document)
{
    return document.conflict ? document.revision_uuid + "!" : document.revision_uuid;
}

// Whether `mark` is the document's ReadMark, without making one: a rebuild asks it of every document.
bool IsReadMark(const std::string& mark, const KbDocumentInfo& document)
{
    const std::string& revision = document.revision_uuid;
    return mark.size() == revision.size() + (document.conflict ? 1 : 0) &&
           mark.compare(0, revision.size(), revision) == 0 && (!document.conflict || mark.back() == '!');
}

} // namespace

const ViewValuesByDocument& ViewConditionValues::update(KnowledgeBase* base, const std::string& key,
                                                        const std::set<std::string>& names,
                                                        const std::vector<KbDocumentInfo>& documents)
{
    if (!base || names.empty()) {
        valid = false;
        values.clear();
        readAt.clear();
        return values;
    }
    if (!valid || base != readBase || key != readKey || names != readNames || names.count("$created")) {
        readBase = base;
        readKey = key;
        readNames = names;
        readAll(*base, documents);
        return values;
    }
    std::vector<std::string> changed;
    std::vector<const KbDocumentInfo*> changedDocuments;
    for (const KbDocumentInfo& document : documents) {
        auto known = readAt.find(document.document_uuid);
        if (known == readAt.end() || !IsReadMark(known->second, document)) {
            changed.push_back(document.document_uuid);
            changedDocuments.push_back(&document);
        }
    }
    if (changed.empty()) {
        return values;
    }
    ViewValuesByDocument fresh;
    if (changed.size() > documents.size() / 4 || !base->viewFieldValuesOf(names, changed, fresh)) {
        readAll(*base, documents);
        return values;
    }
    read += changed.size();
    for (const KbDocumentInfo* document : changedDocuments) {
        const ViewFieldMap* now = fresh.find(document->document_uuid);
        values[document->document_uuid] = now ? *now : ViewFieldMap();
        readAt[document->document_uuid] = ReadMark(*document);
    }
    return values;
}

bool ViewConditionValues::renewOne(KnowledgeBase* base, const std::string& key, const std::set<std::string>& names,
                                   const KbDocumentInfo& document)
{
    if (!base || !valid || base != readBase || key != readKey || names != readNames || names.count("$created")) {
        return false;
    }
    ViewValuesByDocument fresh;
    if (!base->viewFieldValuesOf(names, {document.document_uuid}, fresh)) {
        return false;
    }
    ++read;
    const ViewFieldMap* now = fresh.find(document.document_uuid);
    values[document.document_uuid] = now ? *now : ViewFieldMap();
    readAt[document.document_uuid] = ReadMark(document);
    return true;
}

void ViewConditionValues::adopt(const KnowledgeBase* base, const std::string& key, const std::set<std::string>& names,
                                ViewValuesByDocument&& taken, const std::vector<KbDocumentInfo>& marks)
{
    if (!base || names.empty() || names.count("$created")) {
        return;
    }
    readBase = base;
    readKey = key;
    readNames = names;
    values = std::move(taken);
    valid = true;
    markRead(marks);
}

void ViewConditionValues::readAll(KnowledgeBase& base, const std::vector<KbDocumentInfo>& documents)
{
    readAt.clear();
    valid = base.viewFieldValues(readNames, values);
    if (!valid) {
        values.clear();
        return;
    }
    markRead(documents);
}

void ViewConditionValues::markRead(const std::vector<KbDocumentInfo>& documents)
{
    readAt.clear();
    read += documents.size();
    readAt.reserve(documents.size());
    for (const KbDocumentInfo& document : documents) {
        readAt.emplace(document.document_uuid, ReadMark(document));
    }
}
