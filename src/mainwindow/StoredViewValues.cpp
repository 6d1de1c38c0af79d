#include "mainwindow/StoredViewValues.h"

StoredViewValues::StoredViewValues(const ViewValuesByDocument& byDocument) : values(byDocument)
{
}

const ViewFieldMap* StoredViewValues::find(const std::string& documentId) const
{
    const auto found = values.find(documentId);
    return found == values.end() ? nullptr : &found->second;
}
