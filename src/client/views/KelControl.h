// The frame that puts one view of the viewer on screen: it makes or adopts the view, hands every event of its
// widget to the viewer, drives the view's drawing from the idle pass and turns its tool buttons into numbered
// commands. What a command does, and whether a button is available, pressed or hidden, is the view's decision.
#pragma once

#include "client/views/BasePrimaryDataControl.h"
#include "client/views/CoordinateAction.h"
#include "client/views/ToolButtons.h"

#include "viewer/api/ViewerApi.h"

#include "client/app/ItemHelpers.h"

#include <QAction>

#include <optional>
#include <vector>

class QKeyEvent;

namespace kel {

class KelControl : public BasePrimaryDataControl {
    Q_OBJECT
public:
    /// A new view of the style on the view item: createNew makes the view write its first settings into the item,
    /// else it reads them from it (a view restored from a desktop).
    KelControl(QWidget* parent, ViewServices& services, KEL_TreeItem* viewItem, int style, bool createNew);
    /// Adopts a view that the viewer made and asked a window for.
    KelControl(QWidget* parent, ViewServices& services, const ViewRequest& request);
    ~KelControl() override;

    /// What the viewer can show in the style; a map also of a data item with a classification, which the palette
    /// editor may derive in the place given (see HasClassification).
    static bool CanUseViewStyle(const KEL_TreeItem* item, int style, KEL_TreeItem* paletteEditorPlace = nullptr);
    /// Ctrl+C and Enter go to a focused view before the menus' shortcuts, with the keys that the view claims.
    static bool TakesBeforeTheMenus(const QKeyEvent& key);

    QToolBar* ToolBar() override;
    bool CheckViewItem(KEL_TreeItem*) override { return true; }
    void BeforeClose() override;
    bool AddItem(const KEL_TreeItem* item) override;
    /// Asks the view to take an item that it said it cannot contain, so that its refusal, or the failure that made
    /// it refuse, is told as for any item the view takes: for a new view that would otherwise show nothing.
    bool AddRefusedItem(const KEL_TreeItem* item);
    bool CanContain(const KEL_TreeItem* item) override;
    void StoreDesktopData() override;
    void FocusView() override;

    KEL_DataView* View() const { return m_View; }
    int Style() const { return m_Style; }
    void SendCommand(ToolCommand command);
    /// The view's answer for a command, nothing without a view.
    std::optional<std::uint32_t> CommandState(ToolCommand command);
    bool CanExport();
    QString ExportInfoText();
    /// Asks the view for the states of the buttons that follow it.
    void UpdateButtons();
    void IdleUpdate(bool& done);
    /// A button of the tool bar by its name ("sbZoomIn2"), null when it has none.
    QAction* Button(const QString& name) const;
    /// What the view last wrote on its tool bar: the world point under the mouse or of the last click.
    QString CoordText() const { return m_Coord ? m_Coord->Text() : QString(); }
    ToolCommand NextLayoutCommand() const { return m_Layout; }

protected:
    bool event(QEvent* e) override;
    /// Only without a view: the viewer paints its own window.
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    struct ToolButton {
        const ToolButtonSpec* spec;
        QAction* action;
    };
    /// A data item itself, and any item in a schema; for a container in a table the attributes of its first
    /// domain.
    std::vector<const KEL_TreeItem*> ItemsToShow(const KEL_TreeItem* item) const;
    bool Add(const KEL_TreeItem* item, bool onlyWhatItCanContain);
    /// What a drop of an item that the view cannot take tells the user: that it cannot, and, from a map, why.
    QString RefusalText(const KEL_TreeItem* item);
    void Init();
    void Register();
    void BuildToolBar();
    void Clicked(const ToolButtonSpec& spec, QAction* action, bool checked);
    void Export();
    static void StatusText(KEL_ClientHandle client, int32_t kind, const char* text) noexcept;
    /// Shows a failure of the view's handling of an event once that event is done.
    void ShowEventFailure(const QString& text);

    KEL_DataView* m_View = nullptr;
    int m_Style = 0;
    ToolCommand m_Layout = ToolCommand::LayoutMapOnly;
    ToolCommand m_LegendDetail = ToolCommand::LegendActiveOnly;
    std::vector<ToolButton> m_Buttons;
    CoordinateAction* m_Coord = nullptr;
    bool m_InvalidStyle = false;
    QStringList m_FailuresToShow; ///< failures of events, waiting for their error box
    /// Failures of the buttons' state queries already told: the idle passes ask again and again, so each is shown
    /// once while it lasts.
    QStringList m_StateFailuresShown;
    QStringList m_StateFailuresNow; ///< those of the pass that runs
};

} // namespace kel
