// The settings of the main window: reading them at start, writing them back after a change, the paths
// derived from them and the display settings. A settings file that exists but cannot be read is never
// overwritten: it holds grants, partners and the ID file's name, which an empty store would erase.
// State: owns config, display; reads shell, admin.
#include "mainwindow/MainWindow.h"

#include "core/IdFile.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "gui/GuiMenu.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KbDirectory.h"

using namespace zumbra;

namespace {

// The value, or the default written into the store when the value is missing or empty.
std::string SettingOrDefault(IniFile& settings, const char* section, const char* key, const char* defaultValue)
{
    // Passing an empty default makes a missing key and an empty one look the same, so both take
    // the default. Only the store in memory changes here; the file gets the value with the next
    // saveSettings that succeeds.
    std::string value = settings.get(section, key, "");
    if (value.empty()) {
        settings.set(section, key, defaultValue);
        value = defaultValue;
    }
    return value;
}

} // namespace

// Sets fields of config only and puts nothing into the settings store. loadSettings assigns
// chooserFolder again when it finds a usable folder, so a call made before it can lose that value.
void MainWindow::useScreenplayFolder(const std::string& folder)
{
    config.chooserFolder = folder;
    config.fileDialogFolder = folder;
    config.openWithSystem = false;
}

// The order of steps matters: settingsPath comes first because saveSettings gives up without it,
// and databaseFolder must be known before the chooser fallback, the scan and applyNetworkSettings
// use it.
void MainWindow::loadSettings(const std::string& settingsFile)
{
    config.settingsPath = settingsFile;
    admin.replicationLog.setPath(ReplicationLogPath(settingsFile));
    loadColumnWidthCache(settingsFile);
    // Kept apart from the result of the load, because an unreadable file must block saving while a
    // missing one holds nothing to lose.
    const bool exists = PathExists(settingsFile);
    if (exists && config.settings.load(settingsFile)) {
        SDL_Log("Einstellungen: %s", settingsFile.c_str());
        // The search goes by key, so a Port entry with an empty value counts as present and is
        // left alone.
        bool hasPort = false;
        for (const auto& [key, value] : config.settings.section(kSectionNetwork)) {
            hasPort = hasPort || key == "Port";
        }
        if (!hasPort) {
            config.settings.set(kSectionNetwork, "Port", "auto");
            saveSettings();
        }
    } else {
        // Whatever a failed load left in the store is dropped, so the reads below all fall back to
        // their defaults.
        config.settings = IniFile();
        SDL_Log("Einstellungen nicht lesbar: %s", settingsFile.c_str());
        if (exists) {
            // From here on each saveSettings stops with a log line; changes still reach the store,
            // but last only for this run.
            config.savingAllowed = false;
            SDL_Log("Einstellungen werden in diesem Lauf nicht gespeichert: %s", settingsFile.c_str());
            config.startNotice = "Einstellungen nicht lesbar, werden in diesem Lauf nicht gespeichert: " + settingsFile;
        } else {
            config.startNotice =
                "Einstellungen werden nicht gespeichert: das aktuelle Verzeichnis ist schreibgeschützt";
        }
    }
    config.showAttachments = config.settings.getBool(kSectionWindow, "Attachments", true);
    config.databaseFolder =
        KbDirectory::resolveFolder(settingsFile, config.settings.get(kSectionKnowledgeBase, "Folder"));
    std::string chooser = ResolveSettingsPath(settingsFile, config.settings.get(kSectionKnowledgeBase, "Directory"));
    // With an error code is_directory returns false instead of throwing, so an unreachable path
    // simply counts as no folder.
    std::error_code error;
    const bool isFolder = !chooser.empty() && std::filesystem::is_directory(Utf8ToPath(chooser), error);
    if (!chooser.empty() && !isFolder) {
        SDL_Log("Directory= ist kein Ordner: %s", chooser.c_str());
    }
    if (!isFolder) {
        chooser = config.databaseFolder;
    }
    // databaseFolder may have been put in as the fallback and is not checked yet. If it is no
    // folder either, chooserFolder keeps the value it had.
    if (!chooser.empty() && std::filesystem::is_directory(Utf8ToPath(chooser), error)) {
        config.chooserFolder = chooser;
    }
    if (!config.databaseFolder.empty()) {
        // Comes before the scan, so that the copies it removes are not among the files counted and
        // logged.
        KbDirectory::removeUnfinishedCopies(config.databaseFolder);
        const KbDirectory directory = KbDirectory::scan(config.databaseFolder);
        SDL_Log("Tovix-Verzeichnis: %s (%d Datenbanken, %d übers Netz erlaubt)", config.databaseFolder.c_str(),
                int(directory.files.size()), int(directory.offered.size()));
        for (const std::string& message : directory.messages) {
            SDL_Log("Tovix-Verzeichnis: %s", message.c_str());
        }
    }
    config.autoReplication = config.settings.getBool(kSectionReplication, "Auto", true);
    readDisplaySettings();
    applyNetworkSettings();
}

// A failed write is only logged; the store keeps its values, so the next call tries to write them
// again.
void MainWindow::saveSettings()
{
    if (config.settingsPath.empty()) {
        return;
    }
    if (!config.savingAllowed) {
        SDL_Log("Einstellungen nicht gespeichert: %s war beim Start nicht lesbar", config.settingsPath.c_str());
        return;
    }
    std::string error;
    if (!config.settings.save(config.settingsPath, error)) {
        SDL_Log("Einstellungen: %s", error.c_str());
    }
}

// An unknown Counts value is logged and leaves countsMode as it was. The bad text also stays in
// the store, since SettingOrDefault replaces only empty values.
void MainWindow::readDisplaySettings()
{
    IniFile& settings = config.settings;
    const std::string counts = SettingOrDefault(settings, kSectionNavigation, "Counts", "both");
    const int mode = ParseCountsMode(counts);
    if (mode >= 0) {
        display.countsMode = mode;
    } else {
        std::string lowered = counts;
        // Folds ASCII letters for the log line only, "Foo" to "foo"; the bytes of umlauts pass
        // unchanged.
        for (char& c : lowered) {
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        SDL_Log("Einstellungen: [Navigation] Counts=%s unbekannt (none, total, unread, both)", lowered.c_str());
    }
    const std::string colour = SettingOrDefault(settings, kSectionNavigation, "UnreadColor", "#C00000");
    if (!ParseUnreadColour(colour, display.unreadColour)) {
        SDL_Log("Einstellungen: [Navigation] UnreadColor=%s ist keine Farbe (#RRGGBB)", colour.c_str());
    }
    // Only the exact text "0" switches this off: "false" or "no" count as on. The same holds for
    // PreviewFitImage.
    display.unreadBold = SettingOrDefault(settings, kSectionDocuments, "UnreadBold", "1") != "0";
    display.fitImages = SettingOrDefault(settings, kSectionDocuments, "PreviewFitImage", "1") != "0";
    // The check lets the settings be read while there is no such menu item; otherwise its tick
    // follows the value just read.
    if (shell.fitImagesItem) {
        shell.fitImagesItem->checkable = true;
        shell.fitImagesItem->checked = display.fitImages;
    }
    const std::string readAfter = SettingOrDefault(settings, kSectionDocuments, "PreviewMarksReadAfter", "2");
    if (!ParseReadAfterSeconds(readAfter, display.readAfterMs)) {
        SDL_Log("Einstellungen: [Documents] PreviewMarksReadAfter=%s ungültig (Sekunden)", readAfter.c_str());
    }
}

// Without a settings file there is no path to resolve the name against, so the result is empty and
// callers must expect that.
std::string MainWindow::identityFilePath() const
{
    if (config.settingsPath.empty()) {
        return std::string();
    }
    return IdentityFilePath(config.settingsPath, config.settings.get(kSectionIdentity, "File"));
}

std::string MainWindow::lastDatabasePath() const
{
    return ResolveSettingsPath(config.settingsPath, config.settings.get(kSectionKnowledgeBase, "Last"));
}
