#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calibration/cal_in_window.h"
#include "calibration/cal_out_window.h"

#include "session/session.h"
#include "session/support_bundle.h"

class QAction;
class QSplitter;
class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

namespace zr80::ui {

class CommissioningPane;
class ConfigTreeView;
class EditorPanels;
class LogPane;
class TFcontextTree;
class TFcom;
class TFhextohhx;
class WindowTransferPort;

// The main window. It shows the session it is given and owns nothing of it;
// the session's log is the window's log memo once the window is built.
class TFZR80 : public QMainWindow {
    Q_OBJECT

  public:
    TFZR80(zr80::Session& session, LogPane& log, QWidget* parent = nullptr);
    ~TFZR80() override;
    TFZR80(const TFZR80&) = delete;
    TFZR80& operator=(const TFZR80&) = delete;

    // The default system, its tree and the start settings; without start
    // settings the window takes its default place. Starts the device search.
    void startUp();
    // Service mode shows the hidden service entries: the HEX converter's
    // menu entry, the tree's column "test" and the calibration windows'
    // diagnostics. Set before startUp.
    void setServiceMode(bool on) { serviceMode_ = on; }

    ConfigTreeView* tree() const { return vtData_; }

    // Writes the commissioning report of the configuration as a PDF to
    // `path` and logs it; the reason when it could not be written.
    QString writeReport(const QString& path);
    EditorPanels* editorPanels() const { return editorPanels_; }
    TFcontextTree* contextTree() const { return contextTree_; }
    TFcom* transferWindow() const { return tfCom_; }
    QWidget* hexConverter() const;

    // State, position and size as the files keep them.
    zr80::WindowPlacement placement() const;
    // Takes what the start settings said, brought inside the screen it
    // lands on.
    void applyPlacement(const zr80::HthParseResult& settings);

    // The file hint beside the file panel while the configuration does not
    // fit this version (pointer over the panel).
    void showFileHint();
    // The version hint beside the USB panel while the versions do not fit.
    void showVersionHint();
    void hideHint();
    QWidget* hintWindow() const;

    // What the support bundle needs of the program: its facts, and the
    // report on the connection (unset: what the status bar knows).
    void setSupportBundle(zr80::SupportFacts facts, zr80::ConnectionReportText report = {});
    // Writes the support bundle to `path` (with the configuration file and
    // the kept traces when `withConfiguration`) and logs it; an existing
    // file only when `overwrite`. The reason when it could not be written.
    QString writeSupportBundle(const QString& path, bool withConfiguration, bool overwrite);

    // The caption, with " *" while changes are unsaved.
    QString titleText() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    // The first show gives the splitters the sizes the start settings kept,
    // or sizes that fit the window.
    void showEvent(QShowEvent* event) override;
    // Wakes the window at the deadline of the update's running wait (for
    // the boot loader, or for the application after a written firmware).
    void armDeviceWaits();
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void newFileClick();
    void loadFileClick();
    void saveFileClick();
    void clearInfoClick();
    // Looks for a device on the USB port; the search is added with the device link.
    void TimUSBconTimer();
    // "read" and "write": the configuration of the device chosen for USB.
    void BreadClick();
    // The firmware tab: load a firmware file, start the update.
    void BloadhhxClick();
    void BstartUpdateFirmwareClick();
    void BwriteClick();
    // The calibration buttons of the input and output editors.
    void BincalClick();
    void BCalAnaOutClick();
    void reportPdfClick();
    // "Support-Paket speichern...": where, and whether with the configuration.
    void supportBundleClick();
    // "Verbindung prüfen": the connection check's findings in a window.
    void connectionCheckClick();
    void dropTyping();
    // "Bearbeiten": take back or do again the last step.
    void undoClick();
    void redoClick();

  private:
    // The hint window above `panel` of the status bar, `aboveBottom` pixels
    // above the window's bottom edge, with `lines`.
    // `growToFit`: lines that need more than `height` make the window grow
    // upwards instead of being cut off.
    void showHint(const QLabel& panel, int height, int aboveBottom,
                  const std::vector<std::string>& lines, bool growToFit = false);
    class StatusListener;

    void buildMenu();
    QWidget* buildConfigPage();
    QWidget* buildFirmwarePage();
    QWidget* buildUsbTestPage();
    QWidget* buildBottomArea();
    void buildStatusBar();
    void placeByDefault();
    // Moves and shrinks the window so that its frame lies inside the screen
    // it is on; a maximized or full-screen window is left to the system.
    void keepFrameInsideScreen();
    void updateStatus();
    // Title and the texts of undo and redo after a step.
    void updateHistory();
    // The window's splitters by the names the start settings keep them under.
    std::vector<std::pair<std::string, QSplitter*>> splitters() const;
    void fitSplittersToWindow();
    // A device that came becomes the USB device when it holds one of this system.
    void recognizeDevice();
    // Takes the bus's arrivals and removals (from the watch).
    void takeDeviceEvents();
    // After a firmware update the device back in its application is asked
    // the same, once the window is idle, so that the update is noted for
    // the device of this system it holds.
    void recognizeUpdatedDevice();
    // Tab: tree, editor, read and write, check, log.
    void setTabOrderTreeEditorButtons();
    // The texts of the tree's actions in "Bearbeiten" and which may be
    // picked, for the node in the editor.
    void updateTreeActions();
    static constexpr int kTreeActions = 7;

    zr80::Session& session_;
    std::unique_ptr<StatusListener> statusListener_;

    QAction* actHexToHhx_ = nullptr;
    QAction* actUndo_ = nullptr;
    QAction* actRedo_ = nullptr;
    std::array<QAction*, kTreeActions> treeActions_{};
    QTabWidget* pageControl_ = nullptr;
    QSplitter* splitterData_ = nullptr;
    QSplitter* splitterCheck_ = nullptr;
    QSplitter* splitterLog_ = nullptr;
    std::vector<zr80::SplitterSizes> keptSplitters_;
    bool splittersPlaced_ = false;
    // The window was placed from the start settings: brought inside the
    // screen once more when it shows (keepFrameInsideScreen).
    bool keepInsideAtShow_ = false;
    ConfigTreeView* vtData_ = nullptr;
    EditorPanels* editorPanels_ = nullptr;
    CommissioningPane* commissioning_ = nullptr;
    TFcontextTree* contextTree_ = nullptr;
    QPlainTextEdit* minfo_ = nullptr;
    QTimer* timUsbCon_ = nullptr;
    QLabel* pStatFile_ = nullptr;
    QLabel* pStatUsb_ = nullptr;
    QPushButton* bRead_ = nullptr;
    QPushButton* bWrite_ = nullptr;
    QPushButton* bStartUpdate_ = nullptr;
    std::unique_ptr<HidEventWatch> hidEvents_;
    TFcom* tfCom_ = nullptr;
    TFhextohhx* hexConverter_ = nullptr;
    QTimer* deviceWait_ = nullptr;
    std::unique_ptr<WindowTransferPort> transferPort_;
    // The calibration windows' values last through the run.
    bool serviceMode_ = false;
    zr80::SupportFacts supportFacts_{"zr80-config", {}, {}, {}};
    zr80::ConnectionReportText connectionReport_;
    class TFmymsg;
    TFmymsg* fmymsg_ = nullptr;
};

}  // namespace zr80::ui
