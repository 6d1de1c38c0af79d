// The page of a document window: title and tag fields, the form rows, the status line with the
// attachments switch, the format tools, the editor and the list of images and attachments. Filling a
// widget never marks the document modified: the change callbacks are installed after the widgets are
// filled, and they find their window by number, so a callback of a closed window does nothing.
// State: owns documents; reads display.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiButton.h"
#include "gui/GuiDialogWindow.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiInputDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiToolBar.h"
#include "gui/GuiWindow.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/ListRules.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/KbdTitleLimit.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtBodyConversion.h"

#include <cstdlib>

using namespace zumbra;

namespace {

const SDL_Color kPageColour{212, 208, 200, 255};

// One entry of the format bar. An entry left at its defaults, written {} in the table, has id 0
// and becomes a separator.
struct FormatTool
{
    int id = 0; // 0: a separator
    const char* label = "";
    const char* tooltip = "";
    const char* name = "";
    // True for a button that shows a state of the text. UpdateFormatTools keeps its own list of
    // these commands, so a new toggle must be entered there too or its button will not follow the
    // caret.
    bool toggle = false;
};

// The order here is the order on the bar. Of these commands, documentCommand carries out saving
// and the two insertions itself; the others fall through its switch to editorCommand.
const FormatTool kFormatTools[] = {
    {kCmdSave, "Speichern", "Speichern (Strg+S)", "tool_save", false},
    {},
    {kCmdBold, "F", "Fett (Strg+B)", "tool_bold", true},
    {kCmdItalic, "K", "Kursiv (Strg+I)", "tool_italic", true},
    {kCmdUnderline, "U", "Unterstrichen (Strg+U)", "tool_underline", true},
    {kCmdInlineCode, "Code", "Code im Text", "tool_code", true},
    {},
    {kCmdParagraph, "¶", "Absatz (Strg+0)", "tool_paragraph", false},
    {kCmdHeading1, "Ü1", "Überschrift 1 (Strg+1)", "tool_heading1", false},
    {kCmdHeading2, "Ü2", "Überschrift 2 (Strg+2)", "tool_heading2", false},
    {kCmdHeading3, "Ü3", "Überschrift 3 (Strg+3)", "tool_heading3", false},
    {kCmdCodeBlock, "{ }", "Codeblock", "tool_code_block", false},
    {},
    {kCmdBullets, "•", "Aufzählung", "tool_bullets", false},
    {kCmdNumbering, "1.", "Nummerierung", "tool_numbers", false},
    {kCmdOutdent, "«", "Ausrücken (Umschalt+Tab)", "tool_outdent", false},
    {kCmdIndent, "»", "Einrücken (Tab)", "tool_indent", false},
    {},
    {kCmdLink, "Link", "Link setzen oder ändern (Strg+K)", "tool_link", false},
    {kCmdSeparator, "—", "Trennlinie einfügen", "tool_separator", false},
    {},
    {kCmdInsertImage, "Bild", "Bild einfügen (auch per Ablegen oder Strg+V)", "tool_image", false},
    {kCmdInsertAttachment, "Anhang", "Datei anhängen (auch per Ablegen)", "tool_attachment", false},
};

// The position is a placeholder until the page's sizer lays out the row. The width of 90 counts,
// because the label gets no share of the free width and so lines up the fields of the title and
// tag rows.
GuiLabel* AddRowLabel(GuiPanel* page, const std::string& text)
{
    auto* label = new GuiLabel(nullptr, -1, 0, 0, 90, 26, kPageColour, text, GuiEngine::uiFont, GuiLabel::kLeftAligned);
    page->add(label);
    return label;
}

// Returns the field already filled but without a change callback; the caller installs that later.
// The width of 300 is a starting value, since LabelledRow lets the field stretch.
GuiTextCtrl* AddPageField(GuiPanel* page, const std::string& name, const std::string& text)
{
    auto* field = new GuiTextCtrl(nullptr, -1, 0, 0, 300, 26, kWhiteColour, GuiEngine::uiFace, 0);
    page->add(field);
    field->name = name;
    field->selectionColour = SDL_Color{0, 120, 215, 255};
    field->selectedTextColour = kWhiteColour;
    field->setText(text);
    return field;
}

// The label keeps its width and the control takes the rest. In a row 600 wide, 90 for the label
// and 6 for the gap leave 504 for the control.
GuiBoxSizer* LabelledRow(GuiLabel* label, GuiObject* control)
{
    auto* row = new GuiBoxSizer(GuiBoxSizer::kRow, 0);
    row->add(label, 0, GuiBoxSizer::kBorderRight, 6);
    row->add(control, 1, GuiBoxSizer::kExpand, 0);
    return row;
}

// There is no bottom border: each row brings its own gap of 6 above it, and a bottom border would
// double the gap to 12. The editor uses kBorderAll instead.
const int kRowFlags =
    GuiBoxSizer::kBorderLeft | GuiBoxSizer::kBorderRight | GuiBoxSizer::kBorderTop | GuiBoxSizer::kExpand;

} // namespace

// Expects the record to have its window number, read-only state, document and form already.
// openDocumentWindow calls this before it puts the record into documents.open, so nothing in here
// may rely on finding the window by number.
void MainWindow::fillDocumentPage(OpenDocument& document, GuiPanel* page)
{
    // Two separate reasons block editing: the document itself, fixed when it is opened, and the
    // database, whose state can change while the window is open. applyDocumentEditability applies
    // the same rule again to open windows.
    const bool editable = !document.readOnly && databaseWritable();
    GuiLabel* titleLabel = AddRowLabel(page, "Titel");
    document.titleField = AddPageField(page, "doc_title", document.document.title);
    // A longer title could be saved but not read back; the list shows no more of it either.
    document.titleField->maxCharacters = kMaxKbdTitleLength;
    GuiLabel* tagsLabel = AddRowLabel(page, "Tags");
    document.tagsField = AddPageField(page, "doc_tags", JoinTagPaths(document.document.tags));
    document.tagsField->tooltip = "Mehrere mit \";\" trennen, Ebenen mit \"/\" (Linux/Apache; Server)";
    // Starts empty; updateDocumentStatus writes the text once the page is complete.
    document.statusLabel = new GuiLabel(nullptr, -1, 0, 0, 300, 20, kPageColour, "", GuiEngine::uiFont,
                                        GuiLabel::kLeftAligned | GuiLabel::kElideEnd);
    page->add(document.statusLabel);
    document.statusLabel->name = "doc_info";

    document.formatTools = new GuiToolBar(nullptr, -1, 0, 0, 300, 30, kPageColour, GuiEngine::uiFont);
    page->add(document.formatTools);
    document.formatTools->name = "format_tools";
    document.formatTools->setShowText(true);
    for (const FormatTool& tool : kFormatTools) {
        if (tool.id == 0) {
            document.formatTools->addSeparator();
            continue;
        }
        document.formatTools->addTool(tool.id, tool.label, "", tool.tooltip, tool.name);
        if (tool.toggle) {
            document.formatTools->setToggle(tool.id, true);
        }
        // This covers the save tool as well, just as applyDocumentEditability switches every tool
        // that is not a separator.
        if (!editable) {
            document.formatTools->setEnabled(tool.id, false);
        }
    }

    document.editor = new RichTextEditor(nullptr, -1, 0, 0, 300, 300);
    page->add(document.editor);
    document.editor->name = "editor";
    // The stored body is converted to the editor's own model. rememberSavedPage later copies that
    // model, so a difference caused by the conversion alone does not count as a change.
    document.editor->setDocument(RtDocumentFromBody(document.document.body));
    document.editor->setReadOnly(!editable);
    document.editor->setFitImages(display.fitImages);
    document.titleField->readOnly = !editable;
    document.tagsField->readOnly = !editable;

    const int number = document.windowNumber;
    document.titleField->onChange = [this, number] { pageChanged(number); };
    document.tagsField->onChange = [this, number] { pageChanged(number); };
    // An edit can add or remove images and attachments, so the list is refilled even when
    // pageChanged finds the modified state unchanged and returns early.
    document.editor->onChanged = [this, number] {
        pageChanged(number);
        if (OpenDocument* changed = documentByNumber(number)) {
            fillAttachmentList(changed->attachments, false);
        }
    };
    document.editor->onLink = [this](const RtStyle& link) { linkClicked(link, false); };
    setUpObjects(document.editor, &document);

    // The order of the calls below is the order down the page. Of the items added directly here,
    // the editor alone has a proportion of 1 and so takes up the free height.
    auto* sizer = new GuiBoxSizer(GuiBoxSizer::kColumn, 0);
    sizer->addSizer(LabelledRow(titleLabel, document.titleField), 0, kRowFlags, 6);
    sizer->addSizer(LabelledRow(tagsLabel, document.tagsField), 0, kRowFlags, 6);
    // Must come before rememberSavedPage, whose snapshot includes the text of the form rows.
    addFormRows(document, page, sizer);

    auto* toggle = new GuiButton(nullptr, -1, 0, 0, 120, 22, SDL_Color{192, 192, 192, 255}, "Anhänge",
                                 GuiEngine::uiFont, GuiButton::kToggle);
    page->add(toggle);
    toggle->name = "attachments_toggle";
    toggle->tooltip = "Liste der Bilder und Anhänge ein- oder ausblenden";
    toggle->callbacks.push_back([this](GuiButton*, bool on) { setAttachmentsVisible(on); });
    document.attachments.toggle = toggle;
    auto* statusRow = new GuiBoxSizer(GuiBoxSizer::kRow, 0);
    statusRow->add(document.statusLabel, 1, GuiBoxSizer::kExpand, 0);
    statusRow->add(toggle, 0, GuiBoxSizer::kBorderLeft, 6);
    sizer->addSizer(statusRow, 0, kRowFlags, 6);
    sizer->add(document.formatTools, 0, kRowFlags, 6);
    sizer->add(document.editor, 1, GuiBoxSizer::kBorderAll | GuiBoxSizer::kExpand, 6);
    addAttachmentList(page, sizer, document.attachments, document.editor);
    page->setSizer(sizer);
    fillAttachmentList(document.attachments, true);
    // Comes last so that the snapshot holds the final content of the widgets. Without a saved body
    // pageChanged would treat the page as modified.
    rememberSavedPage(document);
}

// Links take a path of their own because the address has to be asked for first; linkAnswered
// finishes the job. Other commands go to the editor, and if it returns false, the focus, the tools
// and the screen stay as they are.
void MainWindow::editorCommand(OpenDocument& document, int command)
{
    if (!document.editor) {
        return;
    }
    if (command == kCmdLink) {
        askLink(document);
        return;
    }
    if (!document.editor->runCommand(command)) {
        return;
    }
    // A click on the bar can take the focus away; giving it back lets the user go on typing in the
    // text.
    if (!document.editor->readOnly) {
        document.window->root->setFocus(document.editor);
    }
    UpdateFormatTools(document);
    requestRedraw();
}

// Copies the character formats reported by the editor to the toggle buttons. A read-only editor is
// skipped, as its tools are disabled.
void MainWindow::UpdateFormatTools(OpenDocument& document)
{
    if (!document.formatTools || !document.editor || document.editor->readOnly) {
        return;
    }
    // These four pairs must match the entries of kFormatTools whose toggle is true.
    const std::pair<int, RtDocument::Flag> toggles[] = {{kCmdBold, RtDocument::Bold},
                                                        {kCmdItalic, RtDocument::Italic},
                                                        {kCmdUnderline, RtDocument::Underline},
                                                        {kCmdInlineCode, RtDocument::Code}};
    for (const auto& [command, flag] : toggles) {
        document.formatTools->setChecked(command, document.editor->hasFlag(flag));
    }
}

// Only opens the dialog, filled with the link at the caret; the change to the text happens in
// linkAnswered.
void MainWindow::askLink(OpenDocument& document)
{
    if (document.readOnly || !document.editor || document.editor->readOnly) {
        return;
    }
    // linkAnswered finds its window through this number, as the window may have been closed while
    // the dialog was open.
    documents.dialogWindowNumber = document.windowNumber;
    awaitDialog(DialogKind::Link,
                ShowInputDialog("Adresse (leer: Link entfernen):", "Link", document.editor->linkAtCaret(), 0));
}

// The cast below holds because askLink opens an input dialog for this kind of question. After a
// cancel, or when the window is gone, the text stays untouched.
void MainWindow::linkAnswered(GuiWindow* dialog, int result)
{
    OpenDocument* document = documentByNumber(documents.dialogWindowNumber);
    if (result != kResultOk || !document || !document->editor) {
        return;
    }
    // Trimming turns an entry of blanks into an empty address, which the prompt announces as
    // removing the link.
    document->editor->setLink(Trimmed(static_cast<GuiInputDialog*>(dialog)->text()));
    document->window->root->setFocus(document->editor);
    requestRedraw();
}
