// The toolkit's file chooser: a dialog that fills its window with a path bar, the places beside the
// listing of the current folder, a file name field and a status line with OK and Cancel. Whether a
// chosen path may end the dialog is the derived chooser's decision (acceptPath): the open chooser
// wants an existing file, the save chooser a new one or a second OK for an existing one.
#pragma once

#include "gui/FilePlaces.h"
#include "gui/GuiDialog.h"

#include <string>
#include <vector>

namespace zumbra {

class GuiButton;
class GuiLabel;
class GuiListCtrl;
class GuiPathBar;
class GuiTextCtrl;

class GuiFileDialog : public GuiDialog
{
public:
    struct Entry
    {
        // The name on disk, without brackets.
        std::string name;
        bool isDir = false;
    };
    using Place = FilePlace;

    GuiFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                  const std::string& startFolder, const std::vector<std::string>& filters, const std::string& okText);

    // Makes the folder (made canonical) current and lists it; a folder that cannot be resolved leaves
    // everything as it was and says so in the status line.
    void changeDirectory(const std::string& path);
    // Lists the current folder: "[..]" and the folders first, then the files that pass the filters,
    // each group in byte order of the names. Updates the path bar, the place and the status line.
    void readDirectory();
    void fillPlaces();
    void setStatus(const std::string& text);
    const std::string& fileName() const;
    const std::string& statusText() const;

    const char* className() const override;
    // Clicks on the places and the file list (after the window's own handling).
    void handleEvent(GuiEvent* event) override;
    // Builds the path from the name field and ends with 1 when acceptPath agrees.
    void onOk() override;
    void onCancel() override;
    void onCommand(GuiEvent* event) override;
    // True lets the dialog end with result 1 (after storing chosenPath); false keeps it open with a
    // message in the status line.
    virtual bool acceptPath(const std::string& path) = 0;

    std::string folder;
    std::vector<std::string> filters;
    std::vector<Entry> entries;
    GuiPathBar* pathBar = nullptr;
    GuiListCtrl* placesList = nullptr;
    std::vector<Place> places;
    GuiListCtrl* fileList = nullptr;
    GuiTextCtrl* nameField = nullptr;
    GuiLabel* statusLabel = nullptr;
    GuiButton* okButton = nullptr;
    GuiButton* cancelButton = nullptr;
    std::string chosenPath;
    int lastClickedRow = -1;
    int lastKeyedRow = -1;

private:
    void pressOnFileList(const SDL_MouseButtonEvent& button);
};

// Wants an existing file; a folder typed or double-clicked is opened instead.
class GuiOpenFileDialog : public GuiFileDialog
{
public:
    GuiOpenFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                      const std::string& startFolder, const std::vector<std::string>& filters);

    // The name field, so that a typed path goes where the user expects it.
    GuiObject* initialFocus() override;
    const char* className() const override;
    bool acceptPath(const std::string& path) override;
};

// Takes a new file at once and an existing one only when OK is pressed again for the same path.
class GuiSaveFileDialog : public GuiFileDialog
{
public:
    GuiSaveFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                      const std::string& startFolder, const std::vector<std::string>& filters,
                      const std::string& fileName);

    const char* className() const override;
    bool acceptPath(const std::string& path) override;
    // The name field, its proposal selected: what the user types is the name saved.
    GuiObject* initialFocus() override;

    // The existing file for which the overwrite warning was shown last.
    std::string pendingOverwrite;
};

// Width of the places list in a dialog of the given width.
int PlacesWidth(int dialogWidth);

} // namespace zumbra
