// The forms of the open database and the new-document entries of the "Dokument" menu. A form is a
// design document, so the list is read from the database; the design fingerprint keys the cache, which
// makes the many calls per user action (every window, every navigation rebuild) one small query each.
// State: owns forms; reads shell, db.
#include "mainwindow/MainWindow.h"

#include "gui/GuiMenu.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/ViewCounting.h"
#include "model/FieldValues.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <set>

using namespace zumbra;

namespace {

const std::size_t kMaxFormMenuEntries = 16;

// The single text value of a design document's field, or null: anything else is not a definition.
const std::string* SingleTextValue(const KbdDocument& document, const char* name)
{
    const KbdField* field = document.findField(name);
    if (!field || field->values.size() != 1 || !field->values[0].is_string()) {
        return nullptr;
    }
    return field->values[0].get_ptr<const std::string*>();
}

} // namespace

std::vector<KbForm> MainWindow::loadForms(bool designStands)
{
    if (!db.knowledgeBase) {
        return {};
    }
    // Every change to the design ends in a rebuild, which reads the forms again; a change from
    // elsewhere not seen yet brings its own rebuild with it.
    if (designStands && !forms.cacheKey.empty()) {
        return forms.cache;
    }
    const std::string fingerprint = db.knowledgeBase->designFingerprint();
    ++forms.designReads;
    if (!fingerprint.empty() && fingerprint == forms.cacheKey) {
        return forms.cache;
    }
    std::vector<KbForm> loaded;
    std::set<std::string> takenNames;
    for (const KbDocumentInfo& info : db.knowledgeBase->listDocuments(kKbListDesign)) {
        KbdDocument document;
        KbDocumentInfo stored;
        std::string error;
        if (!db.knowledgeBase->loadDocument(info.document_uuid, document, stored, error)) {
            continue;
        }
        const std::string* kind = SingleTextValue(document, "$Design");
        const std::string* definition = SingleTextValue(document, "$Definition");
        if (!kind || *kind != "form" || !definition) {
            continue;
        }
        KbForm form;
        if (!ParseFormDefinition(*definition, form, error)) {
            SDL_Log("Maske \"%s\" übergangen: %s", info.title.c_str(), error.c_str());
            continue;
        }
        form.designId = info.document_uuid;
        std::vector<std::string> lowered;
        for (const std::string& name : form.allNames()) {
            lowered.push_back(AsciiLower(name));
        }
        // The first form in the database's order keeps a name; the design list shows the other as
        // ineffective, so the user sees why it is not offered.
        if (std::any_of(lowered.begin(), lowered.end(),
                        [&](const std::string& name) { return takenNames.count(name); })) {
            continue;
        }
        takenNames.insert(lowered.begin(), lowered.end());
        loaded.push_back(std::move(form));
    }
    std::sort(loaded.begin(), loaded.end(),
              [](const KbForm& a, const KbForm& b) { return AsciiLower(a.name) < AsciiLower(b.name); });
    forms.aliases.clear();
    for (const KbForm& form : loaded) {
        for (const std::string& name : form.allNames()) {
            forms.aliases[AsciiLower(name)] = form.name;
        }
    }
    forms.cache = loaded;
    forms.cacheKey = fingerprint;
    return loaded;
}

std::string MainWindow::currentFormName(const std::string& name) const
{
    return CurrentFormName(forms.aliases, name);
}

const FormAliases& MainWindow::formAliases() const
{
    return forms.aliases;
}

void MainWindow::buildNewDocumentMenu()
{
    GuiMenu* menu = shell.documentMenu;
    if (!menu) {
        return;
    }
    std::vector<std::string> names;
    if (db.knowledgeBase) {
        for (const KbForm& form : loadForms()) {
            if (names.size() == kMaxFormMenuEntries) {
                break;
            }
            names.push_back(form.name);
        }
    }
    if (names == forms.menuNames) {
        return;
    }
    forms.menuNames = names;
    std::set<const GuiMenuItem*> old(forms.menuItems.begin(), forms.menuItems.end());
    std::erase_if(menu->items, [&](const std::unique_ptr<GuiMenuItem>& item) { return old.count(item.get()) > 0; });
    forms.menuItems.clear();
    if (names.empty()) {
        return;
    }
    std::vector<std::unique_ptr<GuiMenuItem>> block;
    for (std::size_t i = 0; i < names.size(); ++i) {
        block.push_back(std::make_unique<GuiMenuItem>(kCmdNewWithFormFirst + int(i), "Neu: " + names[i]));
        block.back()->name = "document_new_form_" + names[i];
    }
    block.push_back(std::make_unique<GuiMenuItem>(kCmdNewWithoutForm, "Neu ohne Maske"));
    block.back()->name = "document_new_plain";
    block.push_back(std::make_unique<GuiMenuItem>(kCmdNewWithChosenForm, "Neu mit Maske ...\tStrg+Umschalt+N"));
    block.back()->name = "document_new_choose";
    for (const std::unique_ptr<GuiMenuItem>& item : block) {
        forms.menuItems.push_back(item.get());
    }
    const auto at = menu->items.empty() ? menu->items.end() : menu->items.begin() + 1;
    menu->items.insert(at, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
}

const KbForm* MainWindow::menuForm(std::uint16_t command, std::vector<KbForm>& loaded)
{
    const std::size_t index = std::size_t(command - kCmdNewWithFormFirst);
    if (!db.knowledgeBase || index >= forms.menuNames.size()) {
        return nullptr;
    }
    loaded = loadForms();
    for (const KbForm& form : loaded) {
        if (form.name == forms.menuNames[index]) {
            return &form;
        }
    }
    return nullptr;
}
