// What a view sees of a document and how many documents each view's condition matches, made from what
// the caller hands in alone: the start counts the views beside the window, on threads that must not
// touch the window's state, and the window counts them the same way, so both give the same numbers.
#pragma once

#include "mainwindow/ViewFieldKeys.h"
#include "model/KbView.h"
#include "model/ViewValuesByDocument.h"
#include "store/KbTypes.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// By an alias or earlier name of a form in ASCII lower case, the form's current name.
using FormAliases = std::map<std::string, std::string>;

// The form's current name for `name`: what `aliases` maps it to, else `name` itself.
std::string CurrentFormName(const FormAliases& aliases, const std::string& name);

// Makes `fields` what a view sees of the document: the fields of its list row in `made` and its
// "$form" under the forms' current names lie over its stored values (null: none), which are read in
// place (fields.beneath). Reuses the entries `fields` already has, so one map serves a loop of
// documents that pass the same `made`.
void MakeViewFields(const KbDocumentInfo& document, const ViewFieldMap* stored, ViewFieldMap& fields,
                    const ListRowFields& made, const FormAliases& aliases);

// Adds to counts[v], for each index v of `which` into `views`, the documents of listed[begin, end)
// that views[v] matches, storedOf[i] holding listed[i]'s stored values (null, or missing, for none).
// Each document's fields are made once for all the views.
void CountEachMatching(const std::vector<KbView>& views, const std::vector<std::size_t>& which,
                       const std::vector<KbDocumentInfo>& listed, const std::vector<const ViewFieldMap*>& storedOf,
                       const FormAliases& aliases, std::vector<KbListCounts>& counts, std::size_t begin,
                       std::size_t end);

// As CountEachMatching over the whole of `listed` for every view with a condition, `values` giving
// the stored values by document, split over up to `threads` threads; counts[v] of a view without a
// condition stays zero.
std::vector<KbListCounts> CountViewsMatching(const std::vector<KbView>& views,
                                             const std::vector<KbDocumentInfo>& listed,
                                             const ViewValuesByDocument& values, const FormAliases& aliases,
                                             unsigned threads);
