// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_help_viewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace tolvane {

namespace {

constexpr char kHelpFileName[] = "tolvane.qch";

// Topics and their style sheet come out of the help file.
class HelpBrowser final : public QTextBrowser {
 public:
  HelpBrowser(QHelpEngineCore& engine, QWidget* parent) : QTextBrowser(parent), engine_(engine) {}

  QVariant loadResource(int type, const QUrl& name) override {
    if (name.scheme() == QLatin1String("qthelp")) return engine_.fileData(name);
    return QTextBrowser::loadResource(type, name);
  }

 private:
  QHelpEngineCore& engine_;
};

// The collection is the viewer's own: it must be writable, so it lives in
// the user's cache rather than beside the installed manual.
QString CollectionFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/tolvane/help/tolvane.qhc");
}

}  // namespace

class QtHelpViewer::Window final : public QWidget {
 public:
  explicit Window(const QString& helpFile)
      : helpFile_(helpFile), engine_(std::make_unique<QHelpEngine>(CollectionFile())) {
    setObjectName(QStringLiteral("TolvaneHelp"));
    setWindowTitle(QStringLiteral("Tolvane Help"));
    resize(760, 480);

    auto* splitter = new QSplitter(this);
    auto* search = new QWidget(splitter);
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    auto* label = new QLabel(QStringLiteral("&Type a word to search for:"), search);
    filter_ = new QLineEdit(search);
    filter_->setObjectName(QStringLiteral("keywordFilter"));
    label->setBuddy(filter_);
    index_ = engine_->indexWidget();
    index_->setParent(search);
    index_->setObjectName(QStringLiteral("keywordIndex"));
    searchLayout->addWidget(label);
    searchLayout->addWidget(filter_);
    searchLayout->addWidget(index_);
    browser_ = new HelpBrowser(*engine_, splitter);
    browser_->setObjectName(QStringLiteral("topic"));
    splitter->addWidget(search);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(filter_, &QLineEdit::textChanged, index_,
            [this](const QString& text) { index_->filterIndices(text); });
    connect(filter_, &QLineEdit::returnPressed, index_, &QHelpIndexWidget::activateCurrentItem);
    // The index fills in a thread of its own: the words typed meanwhile
    // are looked up once it is there.
    connect(engine_->indexModel(), &QHelpIndexModel::indexCreated, index_,
            [this] { index_->filterIndices(filter_->text()); });
    connect(index_, &QHelpIndexWidget::documentActivated, browser_,
            [this](const QHelpLink& document) { browser_->setSource(document.url); });
    connect(index_, &QHelpIndexWidget::documentsActivated, browser_,
            [this](const QList<QHelpLink>& documents) {
              if (!documents.isEmpty()) browser_->setSource(documents.first().url);
            });
    // The title names the topic shown.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
      setWindowTitle(QStringLiteral("Tolvane Help - ") + browser_->documentTitle());
    });
    filter_->installEventFilter(this);
  }

  ~Window() override {
    // The engine goes first: the index widget it made is ours to delete.
    engine_.reset();
  }

  const QString& helpFile() const { return helpFile_; }

  // Opens the collection and registers the manual in it by its absolute
  // path; a relative one finds the keywords but not the topics.
  bool Open() {
    const QString absolute = QFileInfo(helpFile_).absoluteFilePath();
    const QString name = QHelpEngineCore::namespaceName(absolute);
    if (name.isEmpty()) return false;
    QDir().mkpath(QFileInfo(CollectionFile()).path());
    // Read-only, the engine would neither make the collection nor register in it.
    engine_->setReadOnly(false);
    if (!engine_->setupData()) return false;
    if (engine_->registeredDocumentations().contains(name) &&
        engine_->documentationFileName(name) != absolute)
      engine_->unregisterDocumentation(name);
    if (!engine_->registeredDocumentations().contains(name) &&
        !engine_->registerDocumentation(absolute))
      return false;
    return true;
  }

  void Search(const QString& key) {
    filter_->setText(key);
    index_->filterIndices(key);
    show();
    raise();
    activateWindow();
    filter_->setFocus();
  }

 protected:
  // The arrow keys in the filter line move through the index.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
          QCoreApplication::sendEvent(index_, event);
          return true;
        default:
          break;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  QString helpFile_;
  std::unique_ptr<QHelpEngine> engine_;
  QLineEdit* filter_ = nullptr;
  QHelpIndexWidget* index_ = nullptr;
  HelpBrowser* browser_ = nullptr;
};

QtHelpViewer::QtHelpViewer(QString programDirectory)
    : programDirectory_(std::move(programDirectory)) {}

QtHelpViewer::~QtHelpViewer() = default;

std::string QtHelpViewer::ApplicationHelpFile() {
  const QDir program(programDirectory_);
  const QString beside = program.filePath(QString::fromLatin1(kHelpFileName));
  if (QFileInfo::exists(beside)) return beside.toStdString();
  const QString installed = QDir::cleanPath(
      program.filePath(QStringLiteral(TOLVANE_INSTALLED_HELP_DIR "/") + kHelpFileName));
  return installed.toStdString();
}

bool QtHelpViewer::WinHelp(const std::string& helpFile, unsigned command, const QString& key) {
  const QString file = QString::fromStdString(helpFile);
  switch (command) {
    case help::kQuit:
      if (window_ && window_->helpFile() == file) window_.reset();
      return true;
    case help::kPartialKey:
      if (!window_ || window_->helpFile() != file) {
        window_.reset();
        auto window = std::make_unique<Window>(file);
        if (!window->Open()) return false;
        window_ = std::move(window);
      }
      window_->Search(key);
      return true;
    default:
      return false;
  }
}

}  // namespace tolvane
