#include "model/ViewValuesByDocument.h"

ViewFieldMap& ViewValuesByDocument::operator[](std::string_view documentId)
{
    bool isNew = false;
    int& index = indexOf.entry(documentId, isNew);
    if (isNew) {
        index = int(documents.size());
        documents.emplace_back();
    }
    return documents[std::size_t(index)];
}

const ViewFieldMap* ViewValuesByDocument::find(std::string_view documentId) const
{
    return find(UuidTextTable::KeyOf(documentId));
}

const ViewFieldMap* ViewValuesByDocument::find(const UuidTextTable::Key& documentId) const
{
    const int* index = indexOf.find(documentId);
    return index ? &documents[std::size_t(*index)] : nullptr;
}

void ViewValuesByDocument::clear()
{
    indexOf.clear();
    documents.clear();
}
