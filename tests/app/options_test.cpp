// SPDX-License-Identifier: GPL-3.0-or-later
// The built program answers its options as Linux programs do: on the right
// stream, with the right status, without a display and without starting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// Runs the built program as a child process and checks what a shell would see of it: the exit
// status, the two output streams and the files left behind. Run starts the program with a
// temporary home and no display and returns a Result, and HomeEntries then tells whether anything
// was written. The tests hold the program to three statuses: 0 for success, 1 when the work itself
// fails and 2 for a usage error.
struct Result {
  int status = -1;  // -1 when it crashed or hung
  QString out;
  QString err;
};

// A home of its own with no display: anything that tried to start the strip
// would end with "cannot open the X display" and status 1.
class OptionsTest : public testing::Test {
 protected:
  QTemporaryDir home;

  QString ConfigHome() const { return home.filePath(QStringLiteral("config")); }
  QString EntryPath() const { return ConfigHome() + "/autostart/tolvane.desktop"; }

  // With `standardOutput` given, the child writes its output to that file and `out` stays empty.
  // The config directory is named in the environment but not made, so an option that writes
  // nothing leaves the home empty.
  Result Run(const QStringList& arguments, const QString& standardOutput = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!standardOutput.isEmpty()) process.setStandardOutputFile(standardOutput);
    process.start(QStringLiteral(TOLVANE_BINARY), arguments);
    // A program that could not be started ends up here as well as one that hangs. The second wait
    // lets the killed child finish before the QProcess is destroyed, and the empty Result carries
    // status -1.
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished();
      return {};
    }
    // QProcess's exit code means something only after a normal exit, so a crash is turned into -1
    // and cannot pass for one of the program's own statuses.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // What the program left in its home: nothing but what was asked for.
  QStringList HomeEntries() const {
    // Goes two levels deep and no further: after an autostart entry is written the list is
    // "config" and "config/autostart", without the entry itself. An entry that is a file has no
    // inner list and adds just its name.
    QStringList entries;
    QDir root(home.path());
    for (const QString& entry : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      entries << entry;
      for (const QString& inner :
           QDir(root.filePath(entry)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        entries << entry + '/' + inner;
    }
    return entries;
  }
};

TEST_F(OptionsTest, HelpGoesToStandardOutput) {
  ASSERT_TRUE(home.isValid());
  for (const char* option : {"--help", "-h"}) {
    const Result result = Run({option});
    EXPECT_EQ(result.status, 0) << option << result.err.toStdString();
    EXPECT_TRUE(result.out.startsWith("Usage: tolvane [OPTION]\n")) << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("--autostart on|off")) << result.out.toStdString();
    EXPECT_EQ(result.err, "") << option;
  }
  EXPECT_EQ(HomeEntries(), QStringList());
}

TEST_F(OptionsTest, VersionGoesToStandardOutput) {
  ASSERT_TRUE(home.isValid());
  for (const char* option : {"--version", "-V"}) {
    const Result result = Run({option});
    EXPECT_EQ(result.status, 0) << option << result.err.toStdString();
    // Only the first line is compared, so more text may follow it. TOLVANE_VERSION must be a
    // string literal, since the compiler joins it to the one before.
    EXPECT_EQ(result.out.section('\n', 0, 0), "tolvane " TOLVANE_VERSION) << option;
    EXPECT_EQ(result.err, "") << option;
  }
  EXPECT_EQ(HomeEntries(), QStringList());
}

TEST_F(OptionsTest, AnAnswerThatCannotBeWrittenFails) {
  ASSERT_TRUE(home.isValid());
  for (const char* option : {"--help", "--version"}) {
    // Every write to /dev/full fails as on a full disk. Output is usually buffered, so the error
    // may not show until the flush, and the program has to check that too before it reports
    // success.
    const Result result = Run({option}, QStringLiteral("/dev/full"));
    EXPECT_EQ(result.status, 1) << option;
    EXPECT_TRUE(result.err.startsWith("tolvane: cannot write to standard output"))
        << result.err.toStdString();
  }
}

TEST_F(OptionsTest, ABadOptionIsAUsageError) {
  ASSERT_TRUE(home.isValid());
  struct Row {
    QStringList arguments;
    QString message;
  };
  for (const Row& row : {Row{{"--bogus"}, "tolvane: unknown option '--bogus'\n"},
                         Row{{"--autostart"}, "tolvane: option '--autostart' needs on or off\n"},
                         Row{{"--autostart", "maybe"},
                             "tolvane: option '--autostart' takes on or "
                             "off, not 'maybe'\n"},
                         Row{{"file.txt"}, "tolvane: unexpected argument 'file.txt'\n"}}) {
    const Result result = Run(row.arguments);
    EXPECT_EQ(result.status, 2) << row.arguments.join(' ').toStdString();
    EXPECT_EQ(result.out, "");
    // The specific message has to open the error output and the hint has to end it.
    EXPECT_TRUE(result.err.startsWith(row.message)) << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith("Try 'tolvane --help' for more information.\n"));
  }
  EXPECT_EQ(HomeEntries(), QStringList());
}

TEST_F(OptionsTest, AutostartWritesAndRemovesTheEntryAndStartsNothing) {
  ASSERT_TRUE(home.isValid());
  const Result on = Run({"--autostart", "on"});
  EXPECT_EQ(on.status, 0) << on.err.toStdString();
  EXPECT_EQ(on.out + on.err, "");
  EXPECT_EQ(HomeEntries(), QStringList({"config", "config/autostart"}));
  QFile entry(EntryPath());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // TryExec is matched as a whole line, but in Exec the path is looked for inside the line,
  // because a build path with a space in it would stand in quotes there.
  EXPECT_TRUE(text.contains("\nTryExec=" TOLVANE_BINARY "\n")) << text.toStdString();
  EXPECT_TRUE(text.section("\nExec=", 1).section('\n', 0, 0).contains(TOLVANE_BINARY))
      << text.toStdString();

  QProcess validate;
  // Both streams are merged so that the one check for empty output covers warnings as well as
  // errors.
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start(QStringLiteral("desktop-file-validate"), {EntryPath()});
  ASSERT_TRUE(validate.waitForFinished(30000));
  EXPECT_EQ(validate.exitCode(), 0);
  EXPECT_EQ(validate.readAll(), "");

  const Result off = Run({"--autostart=off"});
  EXPECT_EQ(off.status, 0) << off.err.toStdString();
  EXPECT_FALSE(QFile::exists(EntryPath()));
  // The entry is already gone, and turning autostart off again must still succeed.
  EXPECT_EQ(Run({"--autostart", "off"}).status, 0);
}

TEST_F(OptionsTest, AutostartThatCannotWriteFails) {
  ASSERT_TRUE(home.isValid());
  // The file takes the place of the config directory itself, so the directory for the entry cannot
  // be made.
  QFile blocker(ConfigHome());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const Result result = Run({"--autostart", "on"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.startsWith("tolvane: cannot make the directory"))
      << result.err.toStdString();
}

}  // namespace
