// Each document's stored view values by its id, hashed, so that a list of 100,000 documents finds its
// rows' values without walking the ordered map's tree of ids once per row.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/KbView.h"

class StoredViewValues
{
public:
    // Refers into `values`, which must outlive it and stay unchanged.
    explicit StoredViewValues(const std::map<std::string, ViewFieldMap>& values);

    // The document's stored values, or null when it has none.
    const ViewFieldMap* find(const std::string& documentId) const;

private:
    std::unordered_map<std::string_view, const ViewFieldMap*> byId;
};
