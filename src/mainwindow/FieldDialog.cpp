// The field dialog.
#include "mainwindow/FieldDialog.h"

#include "core/TextHelpers.h"
#include "gui/GuiComboBox.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTextCtrl.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/DesignRules.h"
#include "mainwindow/MonoFont.h"
#include "model/FieldValues.h"

using namespace zumbra;

namespace {

// Edits one field's name, type and values on top of CheckingDialog. The constructor fills the
// controls and sets multiLineField and messageLabel, the members through which the base class
// handles Enter and refusals. The accessors read the controls afresh on each call, so a validator
// run by onOk sees what has been typed; with no validator set, OK accepts any input.
const int kFieldDialogWidth = 480;
const int kFieldDialogHeight = 303;

void AddLabel(GuiDialog* dialog, int x, int y, int w, int h, const std::string& text)
{
    dialog->add(new GuiLabel(nullptr, -1, x, y, w, h, kBlack, text, GuiEngine::uiFont, GuiLabel::kLeftAligned));
}

} // namespace

FieldDialog::FieldDialog(AppWindow* window, int w, int h, const std::string& name, const std::string& type,
                         const std::vector<std::string>& values)
    : CheckingDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    AddLabel(this, 12, 12, 110, 26, "Name");
    nameField = new GuiTextCtrl(nullptr, -1, 122, 12, w - 134, 26, kWhite, GuiEngine::uiFace, 0);
    nameField->name = "field_name";
    add(nameField);
    nameField->setText(name);
    AddLabel(this, 12, 46, 110, 26, "Typ");
    typeBox = new GuiComboBox(nullptr, -1, 122, 46, 160, 26, kWhite, kBlack, GuiEngine::uiFont, 150);
    typeBox->name = "field_type";
    const std::vector<std::string>& types = FieldTypeNames();
    // A type that is not among the names leaves the first entry selected, and fieldType then
    // returns that entry instead of the type given.
    int selected = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        typeBox->addItem(int(i), types[i]);
        if (types[i] == type) {
            selected = int(i);
        }
    }
    typeBox->select(selected, false);
    add(typeBox);
    AddLabel(this, 12, 80, w - 24, 20, "Werte, je Zeile einer (24.12.2026, 2026-12-24 18:30, ja/nein):");
    // Kept in the base class's member, because onOk compares the focus with it to make Enter a
    // line break here.
    multiLineField = new GuiTextCtrl(nullptr, -1, 12, 100, w - 24, 130, kWhite, MonoFont(), GuiTextCtrl::kMultiLine);
    multiLineField->name = "field_values";
    add(multiLineField);
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The break goes before every value but the first, so the text does not gain an empty last
        // line.
        joined += (i ? "\n" : "") + values[i];
    }
    multiLineField->setText(joined);
    // onOk writes a refusal into this label without a null check, so it has to exist before a
    // validator can refuse.
    messageLabel = AddMessageLine(this, 12, 238, w - 24, "field_message");
    addOkCancelButtons(this, w, h);
}

FieldDialog* FieldDialog::open(const std::string& title, const std::string& name, const std::string& type,
                               const std::vector<std::string>& values)
{
    FieldDialog* dialog =
        ShowAppDialog<FieldDialog>(title, kFieldDialogWidth, kFieldDialogHeight, [&](AppWindow* made) {
            return new FieldDialog(made, kFieldDialogWidth, kFieldDialogHeight, name, type, values);
        });
    if (dialog) {
        dialog->setFocus(dialog->nameField);
    }
    return dialog;
}

std::string FieldDialog::fieldName() const
{
    return Trimmed(nameField->text);
}

std::string FieldDialog::fieldType() const
{
    // A negative selection means no entry is chosen, and the type comes back empty.
    return typeBox->selected >= 0 ? typeBox->selectedText() : std::string();
}

std::vector<std::string> FieldDialog::values() const
{
    return FieldValueLines(multiLineField->text);
}

const char* FieldDialog::className() const
{
    return "FieldDialog";
}
