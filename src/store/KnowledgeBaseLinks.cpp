// Responses: a document answers the document named by the first value of its "$Ref" field, and
// answers to answers form threads. The list views, the trash, the purge and the archive ask which
// documents belong to the thread below a document; this file only reads.

#include <deque>
#include <set>

#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

namespace {

// The answer link of a document: its parent lower-cased, or empty when it has none worth following.
std::string ParentOf(const std::string& documentUuid, const std::string& refText)
{
    const std::string parent = AsciiLower(refText);
    return parent == documentUuid ? std::string() : parent;
}

} // namespace

std::vector<std::string> ResponsesFromLinks(const std::map<std::string, std::string>& links, const std::string& root)
{
    // The map walks in document UUID order, so every child list is in UUID order.
    std::map<std::string, std::vector<std::string>> children;
    for (const auto& [document, parent] : links) {
        children[parent].push_back(document);
    }
    std::vector<std::string> result;
    std::set<std::string> seen = {root};
    std::deque<std::string> queue = {root};
    while (!queue.empty()) {
        const auto found = children.find(queue.front());
        queue.pop_front();
        if (found == children.end()) {
            continue;
        }
        for (const std::string& child : found->second) {
            if (seen.insert(child).second) {
                result.push_back(child);
                queue.push_back(child);
            }
        }
    }
    return result;
}

std::map<std::string, std::string> KnowledgeBase::responseLinks()
{
    std::map<std::string, std::string> links;
    try {
        Stmt stmt(statements, "SELECT f.document_uuid, f.text_value FROM field_values f "
                              "JOIN documents d ON d.document_uuid = f.document_uuid "
                              "WHERE f.name_key = '$ref' AND f.position = 0 AND f.text_value IS NOT NULL "
                              "AND d.deleted = 0");
        while (stmt.step()) {
            const std::string document = stmt.columnText(0);
            std::string parent = ParentOf(document, stmt.columnText(1));
            if (!parent.empty()) {
                links[document] = std::move(parent);
            }
        }
    } catch (const std::exception&) {
        // The links read so far are the answer.
    }
    return links;
}

std::vector<std::string> KnowledgeBase::responsesOf(const std::string& documentUuid)
{
    return ResponsesFromLinks(responseLinks(), documentUuid);
}

std::vector<std::string> KnowledgeBase::trashedResponses(const std::string& documentUuid, bool trashedWithIt)
{
    try {
        std::vector<std::pair<std::string, std::string>> trashed;
        std::map<std::string, std::string> trashedAt;
        {
            Stmt stmt(statements, "SELECT document_uuid, revision_uuid, changed_at FROM documents WHERE deleted = 1");
            while (stmt.step()) {
                trashed.emplace_back(stmt.columnText(0), stmt.columnText(1));
                trashedAt[stmt.columnText(0)] = stmt.columnText(2);
            }
        }
        // Trashed documents have no field values, so their links come from the content they were
        // trashed with.
        std::map<std::string, std::string> links;
        for (const auto& [document, revision] : trashed) {
            KbdDocument content;
            std::string parseError;
            if (!ParseKbdDocument(contentBody(revision), content, parseError)) {
                continue;
            }
            const KbdField* ref = content.findField("$Ref");
            if (!ref || ref->values.empty() || !ref->values.front().is_string()) {
                continue;
            }
            std::string parent = ParentOf(document, ref->values.front().get<std::string>());
            if (!parent.empty()) {
                links[document] = std::move(parent);
            }
        }
        std::vector<std::string> responses = ResponsesFromLinks(links, documentUuid);
        if (!trashedWithIt) {
            return responses;
        }
        // Answers that went to the trash before the document itself stay behind.
        const auto own = trashedAt.find(documentUuid);
        const std::string threshold = own == trashedAt.end() ? std::string() : own->second;
        std::vector<std::string> kept;
        for (const std::string& response : responses) {
            if (trashedAt[response] >= threshold) {
                kept.push_back(response);
            }
        }
        return kept;
    } catch (const std::exception&) {
        return {};
    }
}
