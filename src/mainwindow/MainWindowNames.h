// The classes the application object's header names by pointer or reference only, so that every file
// of the window does not compile the dialogs, the editor and the toolkit's widgets it never uses.
#pragma once

class KnowledgeBase;
class PasswordDialog;
class ProgressDialog;
class RtDocument;
struct ConflictVersion;

namespace zumbra {
class GuiBoxSizer;
class GuiButton;
class GuiCheckBox;
class GuiComboBox;
class GuiDialog;
class GuiLabel;
class GuiMenuBar;
class GuiPanel;
class GuiSplitterWindow;
class GuiStatusBar;
class GuiTextCtrl;
class GuiToolBar;
class GuiTreeListCtrl;
class GuiWindow;
} // namespace zumbra

class KbListDialog;
class ConflictDialog;
class FieldDialog;
class FormEditDialog;
class RichTextEditor;
struct KbListRow;
class KbInfoDialog;
class ReplicationLogDialog;
class IdentityDialog;
struct RtStyle;
struct KbdDocument;
struct RtBlock;
class GrantsDialog;
