// SPDX-License-Identifier: GPL-3.0-or-later
// The manual as the build makes it, and the help viewer on it (on Qt's
// offscreen platform, with a cache directory of its own).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEngineCore>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QXmlStreamReader>
#include <map>
#include <set>

#include "desktop_tools.h"
#include "qt_help_viewer.h"

namespace tolvane {
namespace {

using desktop::ScopedEnvironment;
using desktop::WaitFor;

// The path is compiled in by the build.
const QString kHelpFile = QStringLiteral(TOLVANE_HELP_FILE);

// What the help project lists: its files, and the file each keyword and
// each entry of the contents refers to.
struct HelpProject {
  std::set<QString> files;
  // A multimap, because one keyword may lead to several topics.
  std::multimap<QString, QString> keywords;  // keyword -> file
  std::set<QString> sections;                // files of the contents
};

// Collects the three lists in one pass over the XML. The checks in here are EXPECT and not ASSERT,
// since a fatal assertion can be used only in a function returning void.
HelpProject ReadProject() {
  HelpProject project;
  QFile file(QStringLiteral(TOLVANE_HELP_PROJECT));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("file")) {
      project.files.insert(xml.readElementText());
    } else if (xml.name() == QLatin1String("keyword")) {
      project.keywords.emplace(xml.attributes().value("name").toString(),
                               xml.attributes().value("ref").toString());
    } else if (xml.name() == QLatin1String("section")) {
      project.sections.insert(xml.attributes().value("ref").toString());
    }
  }
  // atEnd is also true after a parse error, so a malformed project would otherwise pass for a
  // short one.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return project;
}

// Topics are named relative to the project file, so its directory is where they are looked up.
QString SourceDirectory() { return QFileInfo(QStringLiteral(TOLVANE_HELP_PROJECT)).path(); }

TEST(HelpProject, ListsEveryTopicTheBuildDependsOnAndEveryLinkFindsOne) {
  const HelpProject project = ReadProject();
  const QStringList built = QStringLiteral(TOLVANE_HELP_TOPICS).split(',');
  // Comparing whole sets catches both a topic the build does not know and one that the project
  // leaves out.
  EXPECT_EQ(project.files, std::set<QString>(built.begin(), built.end()));
  for (const auto& [keyword, ref] : project.keywords)
    EXPECT_TRUE(project.files.contains(ref))
        << keyword.toStdString() << " -> " << ref.toStdString();
  for (const QString& ref : project.sections)
    EXPECT_TRUE(project.files.contains(ref)) << ref.toStdString();

  // The capture ends at a quote, # or colon: "a.html#part" gives "a.html", and "#part" alone does
  // not match. A link with a scheme is cut down to the scheme, which is no file of the project, so
  // the test fails on it.
  const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#:]+)"));
  for (const QString& name : project.files) {
    QFile topic(SourceDirectory() + '/' + name);
    ASSERT_TRUE(topic.open(QIODevice::ReadOnly)) << name.toStdString();
    // Other files, such as style sheets, need only exist and be readable; they have no title,
    // contents entry or links to check.
    if (!name.endsWith(".html")) continue;
    const QString text = QString::fromUtf8(topic.readAll());
    EXPECT_TRUE(project.sections.contains(name)) << name.toStdString() << " is not in the contents";
    EXPECT_TRUE(QRegularExpression("<title>[^<]+</title>").match(text).hasMatch())
        << name.toStdString();
    for (auto m = link.globalMatch(text); m.hasNext();) {
      const QString target = m.next().captured(1);
      EXPECT_TRUE(project.files.contains(target))
          << name.toStdString() << " links to " << target.toStdString();
    }
  }
}

TEST(HelpCollection, EveryKeywordFindsATitledTopicOfTheManual) {
  // A copy, as the collection names the manual relative to itself.
  QTemporaryDir directory;
  ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_HELP_COLLECTION), directory.filePath("c.qhc")));
  ASSERT_TRUE(QFile::copy(kHelpFile, directory.filePath("tolvane.qch")));
  QHelpEngineCore engine(directory.filePath("c.qhc"));
  ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
  ASSERT_EQ(engine.registeredDocumentations(), QStringList{"tolvane.manual"});

  const HelpProject project = ReadProject();
  // Keeps the loop below from passing merely because few or no keywords were read.
  ASSERT_GT(project.keywords.size(), 100u);
  for (const auto& [keyword, ref] : project.keywords) {
    SCOPED_TRACE(keyword.toStdString());
    const QList<QHelpLink> documents = engine.documentsForKeyword(keyword);
    ASSERT_FALSE(documents.isEmpty());
    // A keyword with several topics comes up once for each of them in the project. Every pass gets
    // the full list of documents and requires its own topic to be among them.
    std::set<QString> files;
    for (const QHelpLink& document : documents) {
      EXPECT_FALSE(document.title.isEmpty()) << document.url.toString().toStdString();
      EXPECT_FALSE(engine.fileData(document.url).isEmpty());
      // Just the last part of the URL is kept, so the refs in the project have to be plain file
      // names, without a directory or an anchor.
      files.insert(document.url.fileName());
    }
    EXPECT_TRUE(files.contains(ref));
  }
}

// The viewer's window and its parts, while it is open.
struct ViewerWindow {
  QWidget* window = nullptr;
  QLineEdit* filter = nullptr;
  QHelpIndexWidget* index = nullptr;
  QTextBrowser* topic = nullptr;
};

// Goes by object names, so renaming the window or its parts in the viewer breaks these tests.
// Hidden windows are among the top-level widgets too: an empty result means that the window is
// gone, not merely hidden.
ViewerWindow FindViewer() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() != QLatin1String("TolvaneHelp")) continue;
    return {widget, widget->findChild<QLineEdit*>("keywordFilter"),
            widget->findChild<QHelpIndexWidget*>("keywordIndex"),
            widget->findChild<QTextBrowser*>("topic")};
  }
  return {};
}

// Reads what the list holds at this moment; while the index is still being made, that may be
// nothing.
QStringList Rows(const QHelpIndexWidget& index) {
  QStringList rows;
  for (int row = 0; row < index.model()->rowCount(); ++row)
    rows << index.model()->index(row, 0).data().toString();
  return rows;
}

class HelpViewerTest : public testing::Test {
 protected:
  QTemporaryDir cache;
  ScopedEnvironment environment;
  // Has to be set before a test makes its viewer, so that the collection lands in the temporary
  // directory and not in the user's own cache.
  void SetUp() override { environment.Set("XDG_CACHE_HOME", cache.path().toStdString()); }
  QString CollectionFile() const { return cache.filePath("tolvane/help/tolvane.qhc"); }
  // The file the collection in the cache has registered for the manual.
  QString RegisteredFile() const {
    // A separate engine reads the collection from disk, so the answer does not depend on what a
    // viewer holds in memory. If the manual is not registered the name is empty, and the
    // comparisons in the tests fail.
    QHelpEngineCore engine(CollectionFile());
    engine.setupData();
    return engine.documentationFileName("tolvane.manual");
  }
};

TEST_F(HelpViewerTest, TheKeywordSearchNarrowsAsYouTypeAndEnterShowsTheTopic) {
  QtHelpViewer viewer(QFileInfo(kHelpFile).path());
  ASSERT_EQ(viewer.ApplicationHelpFile(), kHelpFile.toStdString());
  // An empty keyword opens the viewer with the index unfiltered.
  ASSERT_TRUE(viewer.WinHelp(kHelpFile.toStdString(), help::kPartialKey, QString()));
  const ViewerWindow v = FindViewer();
  ASSERT_TRUE(v.window && v.filter && v.index && v.topic);
  EXPECT_TRUE(v.window->isVisible());
  EXPECT_EQ(v.window->windowTitle(), "Tolvane Help");
  EXPECT_EQ(v.window->focusWidget(), v.filter);
  // The index is made in a thread of its own.
  ASSERT_TRUE(WaitFor([&] { return v.index->model()->rowCount() > 100; }));
  // Kept as the measure for the narrowed list further down.
  const int everyKeyword = v.index->model()->rowCount();
  EXPECT_TRUE(QFileInfo::exists(CollectionFile()));
  EXPECT_EQ(RegisteredFile().toStdString(), kHelpFile.toStdString());

  QTest::keyClicks(v.filter, "restr");
  // Read without waiting: the list has to be narrowed by the time the key events have been
  // handled.
  const QStringList narrowed = Rows(*v.index);
  EXPECT_FALSE(narrowed.isEmpty());
  EXPECT_LT(narrowed.size(), everyKeyword);
  for (const QString& row : narrowed)
    EXPECT_TRUE(row.contains("restr", Qt::CaseInsensitive)) << row.toStdString();

  // Return goes to the filter field itself, so the user need not move to the list first.
  QTest::keyClick(v.filter, Qt::Key_Return);
  EXPECT_EQ(v.topic->source().fileName(), "settings-file.html");
  EXPECT_EQ(v.window->windowTitle(), "Tolvane Help - The settings file Tolvane.Ini");
  // The topic's style sheet comes out of the help file too: headings are navy.
  const QTextCharFormat heading = v.topic->document()->begin().charFormat();
  // The first block of the topic is its heading. Without the style sheet it would not have this
  // colour.
  EXPECT_EQ(heading.foreground().color(), QColor(0x00, 0x00, 0x80));

  ASSERT_TRUE(viewer.WinHelp(kHelpFile.toStdString(), help::kQuit, QString()));
  // Looked for straight after the call, with no event loop in between, so quitting has to destroy
  // the window at once and not leave it for later deletion.
  EXPECT_EQ(FindViewer().window, nullptr);
}

TEST_F(HelpViewerTest, TheCollectionFollowsTheManualToWhereverItIsNow) {
  QTemporaryDir first, second;
  ASSERT_TRUE(QFile::copy(kHelpFile, first.filePath("tolvane.qch")));
  {
    // The inner scope ends this viewer before the next one starts. The second then meets a
    // collection in the same cache that already names the first copy.
    QtHelpViewer viewer(first.path());
    ASSERT_TRUE(viewer.WinHelp(viewer.ApplicationHelpFile(), help::kPartialKey, QString()));
  }
  EXPECT_EQ(RegisteredFile().toStdString(), first.filePath("tolvane.qch").toStdString());

  // Another copy (an installed one beside a build tree's, say), named
  // relative to the current directory: it takes the first one's place,
  // registered by its absolute path.
  ASSERT_TRUE(QFile::copy(first.filePath("tolvane.qch"), second.filePath("tolvane.qch")));
  const QString current = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(second.path()));
  QtHelpViewer viewer(QStringLiteral("."));
  const bool opened = viewer.WinHelp("tolvane.qch", help::kPartialKey, "tolvane-pro");
  // The current directory belongs to the whole process, so it is put back before anything is
  // asserted. A failure would otherwise leave later tests in a directory that is about to be
  // removed.
  QDir::setCurrent(current);
  ASSERT_TRUE(opened);
  EXPECT_EQ(RegisteredFile().toStdString(), second.filePath("tolvane.qch").toStdString());
  const ViewerWindow v = FindViewer();
  ASSERT_TRUE(v.filter);
  EXPECT_EQ(v.filter->text(), "tolvane-pro");
  // The index is filled in the background, so the filter set by the call has to take effect on
  // rows that arrive after it. Of all keywords just one matches "tolvane-pro".
  ASSERT_TRUE(WaitFor([&] { return Rows(*v.index) == QStringList{"tolvane-profile"}; }))
      << Rows(*v.index).join(", ").toStdString();
  QTest::keyClick(v.filter, Qt::Key_Return);
  EXPECT_EQ(v.topic->documentTitle(), "tolvane-profile");
  EXPECT_FALSE(v.topic->toPlainText().isEmpty());
}

TEST_F(HelpViewerTest, WhatIsNoHelpFileIsRefusedAndOpensNoWindow) {
  QTemporaryDir directory;
  // It bears the right name, so nothing but its contents can give it away.
  QFile text(directory.filePath("tolvane.qch"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a help file\n");
  text.close();
  QtHelpViewer viewer(directory.path());
  for (const QString& file : {directory.filePath("missing.qch"), text.fileName()}) {
    EXPECT_FALSE(viewer.WinHelp(file.toStdString(), help::kPartialKey, QString()))
        << file.toStdString();
    EXPECT_EQ(FindViewer().window, nullptr);
  }
  // Quitting succeeds even when the file named is no help file and no window is open.
  EXPECT_TRUE(viewer.WinHelp(text.fileName().toStdString(), help::kQuit, QString()));
}

TEST(HelpFileOfTheProgram, LiesBesideItInABuildTreeElseInTheInstalledData) {
  QTemporaryDir prefix;
  ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
  QtHelpViewer installed(prefix.filePath("bin"));
  // Nothing has been put there yet: the installed path is the answer whether or not the file
  // exists.
  EXPECT_EQ(installed.ApplicationHelpFile(),
            prefix.filePath("share/tolvane/help/tolvane.qch").toStdString());
  ASSERT_TRUE(QFile::copy(kHelpFile, prefix.filePath("bin/tolvane.qch")));
  // The same viewer now answers differently, so the place is looked up on each call and not
  // settled when the viewer is made.
  EXPECT_EQ(installed.ApplicationHelpFile(), prefix.filePath("bin/tolvane.qch").toStdString());
}

}  // namespace
}  // namespace tolvane
