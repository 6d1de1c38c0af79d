// Drives the form definition parser and the layout-keeping rewrite with arbitrary text. A rewrite that
// reports success must yield JSON holding the new name; an accepted form must stamp and title a document.
#include "model/DefinitionText.h"
#include "model/KbForm.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KbForm form;
    std::string error;
    if (ParseFormDefinition(text, form, error)) {
        KbdDocument doc;
        form.assignTo(doc);
        (void)form.windowTitle(doc, "Titel");
        for (const KbFormField& field : form.fields) {
            const RuleGroup key = RuleGroupKey(doc, field.sequencePer);
            (void)NextSequenceValue(field, {{"a", {{AsciiLower(field.name), "7"}}}}, key, "");
        }
    } else if (error.empty()) {
        std::abort();
    }
    std::string renamed;
    if (SetDefinitionName(text, "Neu", renamed)) {
        json read;
        if (!ParseJsonText(renamed, read, error) || !read.is_object() || read["name"] != "Neu") {
            std::abort();
        }
    }
    return 0;
}
