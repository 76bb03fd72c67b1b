#include "client/app/MainWindow.h"

#include "client/app/KelSession.h"
#include "client/app/UserMessage.h"
#include "client/tree/ItemTreeModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTreeView>

namespace kel {

namespace {
constexpr int EventLogLines = 500;
constexpr int TreeWidth = 340;
constexpr int DetailWidth = 503;
constexpr int EventLogHeight = 168;
} // namespace

MainWindow::MainWindow(KelSession& session, QWidget* parent) : QMainWindow(parent), m_Session(session) {
    setWindowTitle(QStringLiteral("KELClient"));

    m_TreeModel = new ItemTreeModel(this);
    m_TreeView = new QTreeView;
    m_TreeView->setModel(m_TreeModel);
    m_TreeView->setHeaderHidden(true);
    m_TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_TreeView, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { guarded([&] { m_TreeModel->DropChildren(index); }); });

    m_MdiArea = new QMdiArea;
    m_DetailPanel = new QTextBrowser;
    m_DetailPanel->setOpenLinks(false);
    m_DetailPanel->hide();
    m_EventLog = new QListWidget;
    m_EventLog->hide();

    m_MainSplitter = new QSplitter(Qt::Horizontal);
    m_MainSplitter->addWidget(m_TreeView);
    m_MainSplitter->addWidget(m_MdiArea);
    m_MainSplitter->addWidget(m_DetailPanel);
    m_MainSplitter->setStretchFactor(1, 1);
    m_MainSplitter->setSizes({TreeWidth, 800, DetailWidth});

    m_LogSplitter = new QSplitter(Qt::Vertical);
    m_LogSplitter->addWidget(m_MainSplitter);
    m_LogSplitter->addWidget(m_EventLog);
    m_LogSplitter->setStretchFactor(0, 1);
    m_LogSplitter->setSizes({800, EventLogHeight});
    setCentralWidget(m_LogSplitter);

    for (auto& label : m_StatusLabels) {
        label = new QLabel;
        statusBar()->addWidget(label, label == m_StatusLabels[1] ? 1 : 0);
    }
    BuildMenus();

    m_Session.SetErrorSink([this](const QString& text) { QMessageBox::critical(this, QStringLiteral("Error"), text); });

    connect(&m_Session, &KelSession::message, this, [this](int severity, const QString& text) {
        if (severity != 0)
            LogMsg(text);
    });
    connect(&m_Session, &KelSession::itemStateChanged, this, [this](const KEL_TreeItem* item, unsigned code) {
        constexpr unsigned ItemDeleted = 19;
        if (code == ItemDeleted)
            m_TreeModel->ItemGoes(item);
    });
}

MainWindow::~MainWindow() {
    CloseConfiguration();
}

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* open = file->addAction(tr("&Open Configuration File"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [this] { guarded([&] { OpenConfigurationDialog(); }); });
    file->addSeparator();
    QAction* exit = file->addAction(tr("E&xit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::OpenConfigurationDialog() {
    QString file = QFileDialog::getOpenFileName(this, tr("Open configuration..."), QDir::currentPath(),
                                                tr("Configuration files (*.kel *.xml)"));
    if (!file.isEmpty())
        OpenConfiguration(file, {}, true);
}

bool MainWindow::OpenConfiguration(const QString& fileName, const QString& desktopName, bool reportErrors) {
    Q_UNUSED(desktopName);
    CloseConfiguration();
    QFileInfo info(fileName);
    QString folder = info.path();
    if (!fileName.contains(QLatin1Char('/')))
        folder.clear();
    if (!folder.isEmpty() && !QDir(folder).exists()) {
        if (reportErrors)
            ShowUserMessage(QStringLiteral("Error finding dir for configuration ") + fileName);
        return false;
    }
    if (!folder.isEmpty())
        QDir::setCurrent(folder);
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Loading configuration ") + fileName);
    try {
        m_Root = KelSession::LoadConfiguration(info.fileName());
    } catch (const LibraryError& e) {
        m_Session.ShowError(QString::fromUtf8(e.what()));
        m_Root = nullptr;
    }
    if (!m_Root) {
        if (reportErrors)
            ShowUserMessage(QStringLiteral("Error loading configuration ") + fileName);
        return false;
    }
    m_ConfigFile = QDir::current().absoluteFilePath(info.fileName());
    SetStatusText(StatusPanel::Desktop, QStringLiteral("Building treeview ..."));
    m_TreeModel->SetRoot(m_Root, false);
    QModelIndex first = m_TreeModel->index(0, 0);
    if (first.isValid()) {
        m_TreeView->expand(first);
        m_TreeView->setCurrentIndex(first);
    }
    setWindowTitle(QStringLiteral("KELClient - ") + info.fileName());
    return true;
}

bool MainWindow::CloseConfiguration() {
    if (!m_Root)
        return false;
    m_TreeModel->SetRoot(nullptr, false);
    KelSession::FreeConfiguration(std::exchange(m_Root, nullptr));
    m_ConfigFile.clear();
    setWindowTitle(QStringLiteral("KELClient"));
    return true;
}

void MainWindow::SetStatusText(StatusPanel panel, const QString& text) {
    switch (panel) {
    case StatusPanel::Hints:
    case StatusPanel::Desktop: m_StatusLabels[int(panel)]->setText(text); return;
    case StatusPanel::Progress: m_ProgressText = text; break;
    case StatusPanel::ProgressSuffix: m_ProgressSuffix = text; break;
    }
    m_StatusLabels[int(StatusPanel::Progress)]->setText(m_ProgressText + m_ProgressSuffix);
}

QString MainWindow::StatusText(StatusPanel panel) const {
    return m_StatusLabels[std::min(int(panel), 2)]->text();
}

void MainWindow::LogMsg(const QString& text) {
    if (m_EventLog->isHidden())
        return;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m_EventLog->addItem(line);
    while (m_EventLog->count() > EventLogLines)
        delete m_EventLog->takeItem(0);
    if (m_EventLog->count())
        m_EventLog->setCurrentRow(m_EventLog->count() - 1);
}

} // namespace kel
