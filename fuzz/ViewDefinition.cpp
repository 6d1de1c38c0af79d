// Drives the view definition parser with arbitrary text; an accepted view is evaluated on a few field maps.
#include "model/KbView.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KbView view;
    std::string error;
    if (!ParseViewDefinition(text, view, error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    ViewFieldMap fields;
    (void)view.matches(fields);
    fields["status"] = ViewField{"text", {"offen", "10", "nan", ""}};
    fields["nr"] = ViewField{"number", {"3"}};
    (void)view.matches(fields);
    for (const KbViewColumn& column : view.columns) {
        if (const ViewField* entry = fields.find(column.field)) {
            (void)CompareViewValues(entry->values.front(), column.title);
        }
    }
    return 0;
}
