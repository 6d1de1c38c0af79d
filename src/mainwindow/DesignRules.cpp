// The pure rules of the design and conflict dialogs.
#include "mainwindow/DesignRules.h"

#include "core/TextHelpers.h"
#include "model/FieldValues.h"

const std::string* SingleTextValue(const KbdDocument& document, const std::string& name)
{
    const KbdField* field = document.findField(name);
    if (!field || field->values.size() != 1 || !field->values[0].is_string()) {
        return nullptr;
    }
    // Points into the document, so it must not be used after the field changes or the document is
    // gone.
    return field->values[0].get_ptr<const std::string*>();
}

bool FormNameMatches(const KbViewCondition& condition, const std::string& formName)
{
    // The node itself is tested before its children, and the search stops at the first match at
    // any depth.
    if (AsciiLower(condition.field) == "$form" && AsciiLower(condition.value) == AsciiLower(formName)) {
        return true;
    }
    for (const KbViewCondition& child : condition.children) {
        if (FormNameMatches(child, formName)) {
            return true;
        }
    }
    return false;
}

std::string ConflictVersionLabel(int index)
{
    // Any index outside the alphabet, a negative one too, takes the numeric form below.
    if (index >= 0 && index < 26) {
        return std::string(1, char('A' + index));
    }
    return std::to_string(index + 1);
}

std::string DesignCopyName(const std::string& oldName, int n)
{
    // Every n below 2 gives the form without a number, so counting starts visibly at "Kopie 2 von
    // ".
    return n <= 1 ? "Kopie von " + oldName : "Kopie " + std::to_string(n) + " von " + oldName;
}

std::vector<std::string> FieldValueLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::string_view line : TextLines(text)) {
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
            // Copies the piece, since the view points into `text` and the result may outlive it.
            lines.emplace_back(line);
        }
    }
    return lines;
}
