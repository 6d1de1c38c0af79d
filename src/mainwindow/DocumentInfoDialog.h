// The document information dialog: title, folders, the document and database ids (each with a copy
// button), the signature of the current revision and the table of system and stored fields. When the
// document may change it also offers to add, change and remove stored fields; it only closes with the
// wish, and the main window carries it out.
#pragma once

#include "gui/GuiDialog.h"
#include "model/KbdDocument.h"

#include <string>
#include <vector>

namespace zumbra {
class GuiLabel;
class GuiTreeListCtrl;
} // namespace zumbra

// Results the dialog ends with besides OK (1) and Escape (2).
constexpr int kInfoAddField = 320;
constexpr int kInfoChangeField = 321;
constexpr int kInfoRemoveField = 322;

class DocumentInfoDialog : public zumbra::GuiDialog
{
public:
    DocumentInfoDialog(zumbra::AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                       const std::string& title, const std::string& documentIdText, const std::string& databaseIdText,
                       const std::string& foldersText, const std::string& signatureText,
                       const std::vector<KbdField>& rows, const std::vector<std::string>& valueTexts, bool editable);

    const char* className() const override;
    void handleEvent(zumbra::GuiEvent* event) override;
    void onOk() override;
    void onCommand(zumbra::GuiEvent* event) override;

    // Selects the row of that name without notification; the last such row stays selected.
    void selectField(const std::string& name);
    // Ends with the result for the chosen stored field; system fields and no choice only say why not.
    void closeForField(int result);
    void copyId(const std::string& what, const std::string& id);
    void setStatus(const std::string& text);

    std::string documentIdText;
    std::string databaseIdText;
    std::vector<KbdField> rows;
    std::string chosenFieldName;
    zumbra::GuiTreeListCtrl* fieldList = nullptr;
    zumbra::GuiLabel* statusLabel = nullptr;
    bool editable = false;
    int lastPressRow = -1;
};

// Opens the dialog "Informationen" (564 × 484, centred on the main window) as the one modal dialog;
// null when no window could be made.
DocumentInfoDialog* OpenDocumentInfoDialog(const std::string& title, const std::string& documentIdText,
                                           const std::string& databaseIdText, const std::string& foldersText,
                                           const std::string& signatureText, const std::vector<KbdField>& rows,
                                           const std::vector<std::string>& valueTexts, bool editable);

// Appends a row of that name, type and values; nothing for no values, so an unknown system value never
// shows as an empty row.
void AddInfoRow(std::vector<KbdField>& rows, const std::string& name, const std::string& type,
                std::vector<json> values);
// The fields whose names begin with "$" first, each group in its order.
void OrderInfoFields(std::vector<KbdField>& fields);
// Removes the fields whose ASCII-lowered name equals the lowered name given.
void RemoveFieldsNamed(std::vector<KbdField>& fields, const std::string& loweredName);
