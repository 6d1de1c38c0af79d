// Small pure rules of the design and conflict dialogs: whether a view's condition still names a form,
// the labels of the versions of a conflict, the name a copied design element gets and how the field
// dialog cuts its values into lines. None touches a widget or a database, so each has a table test.
#pragma once

#include "model/KbView.h"
#include "model/KbdDocument.h"

#include <string>
#include <vector>

// The value of a field (ASCII case ignored) that has exactly one value, a text; null otherwise.
const std::string* SingleTextValue(const KbdDocument& document, const std::string& name);

// Whether the condition or any node below it compares the field "$Form" (ASCII case ignored) with
// `formName` (ASCII case ignored), whatever the node's operator.
bool FormNameMatches(const KbViewCondition& condition, const std::string& formName);

// "A" to "Z" for 0 to 25, then the decimal number index + 1 ("27" for 26).
std::string ConflictVersionLabel(int index);

// The n-th name a copy may take: "Kopie von " + name for 1, "Kopie " + n + " von " + name from 2 on.
std::string DesignCopyName(const std::string& oldName, int n);

// The values field's text cut at line feeds, one trailing carriage return taken off each line; lines
// that are empty or hold only blanks and tabs are dropped, the others kept exactly as typed.
std::vector<std::string> FieldValueLines(const std::string& text);
