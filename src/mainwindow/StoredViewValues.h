// Each document's stored view values by its id, found without copying the id: a list of 100,000
// documents looks up every row's values.
#pragma once

#include <string>
#include <string_view>

#include "model/ViewValuesByDocument.h"

class StoredViewValues
{
public:
    // Refers to `byDocument`, which must outlive it and stay unchanged.
    explicit StoredViewValues(const ViewValuesByDocument& byDocument);

    // The document's stored values, or null when it has none.
    const ViewFieldMap* find(const std::string& documentId) const;
    const ViewFieldMap* find(const UuidTextTable::Key& documentId) const;
    // Starts loading what a find of the document reads first.
    void prefetch(std::string_view documentId) const { values.prefetch(documentId); }
    void prefetch(const UuidTextTable::Key& documentId) const { values.prefetch(documentId); }

private:
    const ViewValuesByDocument& values;
};
