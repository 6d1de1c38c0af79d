#include "mainwindow/StoredViewValues.h"

StoredViewValues::StoredViewValues(const std::map<std::string, ViewFieldMap>& values)
{
    byId.reserve(values.size());
    for (const auto& [documentId, fields] : values) {
        byId.emplace(documentId, &fields);
    }
}

const ViewFieldMap* StoredViewValues::find(const std::string& documentId) const
{
    const auto found = byId.find(documentId);
    return found == byId.end() ? nullptr : found->second;
}
