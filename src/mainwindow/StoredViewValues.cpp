/*
 * Passes each lookup, by id text or by ready-made key, on to the table it refers to, keeping
 * nothing itself.
 */
#include "mainwindow/StoredViewValues.h"

StoredViewValues::StoredViewValues(const ViewValuesByDocument& byDocument) : values(byDocument)
{
}

const ViewFieldMap* StoredViewValues::find(const std::string& documentId) const
{
    return values.find(documentId);
}

const ViewFieldMap* StoredViewValues::find(const UuidTextTable::Key& documentId) const
{
    return values.find(documentId);
}
