// The information dialog of the open database.
#include "mainwindow/KbInfoDialog.h"

#include "mainwindow/AppDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"
#include "model/Attachments.h"

using namespace zumbra;

namespace {

// Shows figures about a database in one table and its unassigned blobs in a second, with a check
// box for replication. The owner pushes data in through setStatistics(), setNetAllow() and
// setStatus(), and hears of user actions through the callbacks onNetAllow, onCleanUp and
// onOpenUnused. unusedRows mirrors the lower table, so that a selected item can be turned back
// into its blob. The dialog changes no stored data itself, and after an action it shows new
// figures only when setStatistics() is called again.
const int kCleanUpButton = 385;
const int kOpenUnusedButton = 386;

std::string CountAndSize(std::int64_t count, std::int64_t bytes)
{
    return std::to_string(count) + ", " + SizeText(bytes);
}

} // namespace

// Only exactly 1 takes the singular; 0 gives the plural, as in "0 Konflikte".
std::string CountText(std::int64_t count, const std::string& singular, const std::string& plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

KbInfoDialog::KbInfoDialog(AppWindow* window, int w, int h, const std::string& message)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    add(new GuiLabel(nullptr, -1, 12, 12, w - 24, 20, kBlack, message, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    infoTable = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, 230, kWhite, GuiEngine::uiFont);
    infoTable->name = "kb_info";
    infoTable->addColumn("Angabe", 330);
    infoTable->addColumn("Wert", w - 374);
    add(infoTable);
    netAllowBox = new GuiCheckBox(nullptr, -1, 12, 278, w - 24, 25, kBlack,
                                  "Mit anderen Rechnern replizieren (übers Netz)", GuiEngine::uiFont, 0);
    netAllowBox->name = "kb_net_allow";
    netAllowBox->callbacks.push_back([this](GuiButton*, bool state) {
        // setNetAllow() raises settingCheckBox while it sets the box, so a change made by the
        // program is not reported as the user's choice. An unset callback is skipped.
        if (!settingCheckBox && onNetAllow) {
            onNetAllow(state);
        }
    });
    add(netAllowBox);
    // Starts empty; setStatistics() writes the text, which depends on whether there are unassigned
    // blobs.
    unusedHeading =
        new GuiLabel(nullptr, -1, 12, 311, w - 24, 20, kBlack, "", GuiEngine::uiFont, GuiLabel::kLeftAligned);
    add(unusedHeading);
    // At a height of 655 this table covers y 339 to 582, the status line follows at 590 and the
    // buttons at 618. Only this table grows with the dialog, as the upper one has a fixed height
    // of 230.
    unusedTable = new GuiTreeListCtrl(nullptr, -1, 12, 339, w - 24, h - 412, kWhite, GuiEngine::uiFont);
    unusedTable->name = "kb_unused";
    unusedTable->addColumn("Art", 170);
    unusedTable->addColumn("Größe", 110);
    unusedTable->addColumn("Kennung", w - 324);
    add(unusedTable);
    statusLabel =
        new GuiLabel(nullptr, -1, 12, h - 65, w - 24, 20, kBlack, "", GuiEngine::uiFont, GuiLabel::kLeftAligned);
    statusLabel->name = "kb_info_status";
    add(statusLabel);
    const SDL_Color buttonColour = ColourFromWord(0xffc0c0c0);
    cleanUpButton =
        new GuiButton(nullptr, kCleanUpButton, 12, h - 37, 150, 25, buttonColour, "Aufräumen", GuiEngine::uiFont, 0);
    cleanUpButton->name = "kb_cleanup";
    add(cleanUpButton);
    auto* openButton =
        new GuiButton(nullptr, kOpenUnusedButton, 170, h - 37, 150, 25, buttonColour, "Ansehen", GuiEngine::uiFont, 0);
    openButton->name = "kb_unused_open";
    add(openButton);
    auto* close = new GuiButton(nullptr, 1, w - 162, h - 37, 150, 25, buttonColour, "Schließen", GuiEngine::uiFont, 0);
    close->name = "close";
    add(close);
}

KbInfoDialog* KbInfoDialog::open(const std::string& message)
{
    // The size is given to both the window and the dialog; the two must agree, since the controls
    // are placed from the dialog's width and height.
    return ShowAppDialog<KbInfoDialog>("Informationen zur Datenbank", 760, 655,
                                       [&](AppWindow* made) { return new KbInfoDialog(made, 760, 655, message); });
}

// Can be called repeatedly: both tables are cleared and rebuilt, and the heading is set anew. The
// selection in the lower table is not carried over.
void KbInfoDialog::setStatistics(const KbStatistics& stats, std::int64_t designDocuments)
{
    // The shown size is the database file plus its write-ahead log, and the log's share is named
    // only when it is not empty.
    std::string fileSize = SizeText(stats.fileBytes + stats.walBytes);
    if (stats.walBytes >= 1) {
        fileSize += " (davon Protokoll " + SizeText(stats.walBytes) + ")";
    }
    // Forms and views are documents too, but the lists show them only under "Design": the count says
    // how many of it they are, so it matches what the user sees.
    std::vector<std::string> parts;
    if (designDocuments >= 1) {
        parts.push_back(CountText(designDocuments, "Maske oder Ansicht", "Masken und Ansichten") + " (Design)");
    }
    if (stats.conflictDocuments >= 1) {
        parts.push_back(CountText(stats.conflictDocuments, "Konflikt", "Konflikte"));
    }
    std::string documents = std::to_string(stats.liveDocuments);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The first part opens with "davon", later ones follow after a comma. With 12 live
        // documents, 3 of them design and 1 in conflict, the text is "12, davon 3 Masken und
        // Ansichten (Design), 1 Konflikt"; with no parts it is just "12".
        documents += (i == 0 ? ", davon " : ", ") + parts[i];
    }
    // The statistics carry the unassigned blobs as a list, so their total is added up here, while
    // the other blob rows come with ready sums.
    std::int64_t unusedBytes = 0;
    for (const KbUnusedBlob& blob : stats.unused) {
        unusedBytes += blob.size;
    }
    // The leading blanks in the last three labels indent them as a breakdown of the row "Bilder
    // und Anhänge".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Datei", stats.encrypted ? "verschlüsselt (ChaCha20-Poly1305, Schlüssel aus der ID)"
                                  : "unverschlüsselt (gewöhnliche SQLite-Datei)"},
        {"Größe der Datei", fileSize},
        {"Ungenutzter Platz in der Datei", SizeText(stats.freeBytes)},
        {"Dokumente", documents},
        {"Im Papierkorb", CountText(stats.trashedDocuments, "Dokument", "Dokumente")},
        {"Fassungen (alle Revisionen)", std::to_string(stats.revisions)},
        {"Bilder und Anhänge", CountAndSize(stats.blobCount, stats.blobBytes)},
        {"    in den Dokumenten", CountAndSize(stats.liveBlobCount, stats.liveBlobBytes)},
        {"    nur in alten Fassungen/Papierkorb", CountAndSize(stats.oldBlobCount, stats.oldBlobBytes)},
        {"    keinem Dokument zugewiesen", CountAndSize(std::int64_t(stats.unused.size()), unusedBytes)},
    };
    infoTable->clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        infoTable->addItem(-1, int(i) + 1, {rows[i].first, rows[i].second});
    }
    infoTable->invalidate();
    unusedHeading->setValueText(stats.unused.empty() ? "Keinem Dokument zugewiesen: keine Bilder oder Anhänge"
                                                     : "Keinem Dokument zugewiesen (Aufräumen löscht sie endgültig):");
    unusedHeading->invalidate();
    // Replaced together with the table, because onCommand() finds the blob by item id minus 1. If
    // the two drifted apart, the button would open a different blob from the one selected.
    unusedRows = stats.unused;
    unusedTable->clear();
    for (std::size_t i = 0; i < unusedRows.size(); ++i) {
        const KbUnusedBlob& blob = unusedRows[i];
        unusedTable->addItem(-1, int(i) + 1, {blob.kind, SizeText(blob.size), blob.blobId});
    }
    unusedTable->invalidate();
}

void KbInfoDialog::setNetAllow(bool allowed)
{
    // Must be raised before the value is set and lowered after it; left raised, it would silence
    // the user's own clicks.
    settingCheckBox = true;
    netAllowBox->setValueText(allowed ? "1" : "0");
    netAllowBox->invalidate();
    settingCheckBox = false;
}

void KbInfoDialog::setStatus(const std::string& text)
{
    statusLabel->setValueText(text);
    statusLabel->invalidate();
}

const char* KbInfoDialog::className() const
{
    return "KbInfoDialog";
}

void KbInfoDialog::onCommand(GuiEvent* event)
{
    if (event->command != kCommandButton) {
        return;
    }
    // Cleaning up concerns no single row, so no selection is needed; the owner decides in the
    // callback what happens.
    if (event->controlId == kCleanUpButton) {
        if (onCleanUp) {
            onCleanUp();
        }
        return;
    }
    if (event->controlId == kOpenUnusedButton) {
        // Id 0 stands for no selection. With 2 blobs, ids 1 and 2 pass and map to positions 0 and
        // 1, while 0 or 3 leads to the status text instead of the callback.
        const int selected = unusedTable->selectedCount() > 0 ? unusedTable->selectedId() : 0;
        if (selected < 1 || selected > int(unusedRows.size())) {
            setStatus("Erst ein Bild bzw. einen Anhang in der unteren Liste wählen");
            return;
        }
        if (onOpenUnused) {
            onOpenUnused(unusedRows[std::size_t(selected - 1)]);
        }
    }
}
