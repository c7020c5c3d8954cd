// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's parsing and the autostart entry it writes.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tolvane::CommandAction;

// Tests the command line from pure functions down to the disk: ParseCommandLine turns arguments
// into an action, AutostartEntryPath and AutostartEntry work out where the autostart entry stands
// and what it says, and SetAutostart writes or removes it. The pure functions are driven by
// tables: each row is a struct that passes through one TEST_P body, and its PrintTo names the row
// when a test fails. The SetAutostart tests work in a temporary directory and compare the written
// file with AutostartEntry's text, so the tables pin the wording and these tests pin what happens
// to the file.
struct ParseCase {
  const char* name;
  // Views, not copies: the rows give string literals, which last for the whole run. A row made
  // from a temporary std::string would dangle, because gtest keeps the rows and runs the tests
  // later.
  std::vector<std::string_view> arguments;
  CommandAction action;
  std::string error;  // a part of the message, for usage errors
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ParseCase.
// Without it a failure would show the row as raw bytes.
void PrintTo(const ParseCase& row, std::ostream* os) { *os << row.name; }

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesTheAction) {
  const ParseCase& row = GetParam();
  const tolvane::CommandLine command = tolvane::ParseCommandLine(row.arguments);
  EXPECT_EQ(command.action, row.action);
  // A usage error is matched by a part of its message, so the words around that part may change.
  // With any other action the message must be empty, which is why those rows carry "" there.
  if (row.action == CommandAction::kUsageError) {
    EXPECT_NE(command.error.find(row.error), std::string::npos) << command.error;
  } else {
    EXPECT_EQ(command.error, "");
  }
}

// No name generator is given, so gtest numbers the rows: the first is
// Arguments/ParseCommandLineTest.GivesTheAction/0. A row put in the middle shifts the numbers
// after it, and a test filter that names one by number then picks another.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCommandLineTest,
    testing::Values(
        ParseCase{"Nothing", {}, CommandAction::kRun, ""},
        ParseCase{"Help", {"--help"}, CommandAction::kHelp, ""},
        ParseCase{"HelpShort", {"-h"}, CommandAction::kHelp, ""},
        ParseCase{"Version", {"--version"}, CommandAction::kVersion, ""},
        ParseCase{"VersionShort", {"-V"}, CommandAction::kVersion, ""},
        ParseCase{"AutostartOn", {"--autostart", "on"}, CommandAction::kAutostartOn, ""},
        ParseCase{"AutostartOff", {"--autostart", "off"}, CommandAction::kAutostartOff, ""},
        ParseCase{"AutostartIsOn", {"--autostart=on"}, CommandAction::kAutostartOn, ""},
        ParseCase{"AutostartIsOff", {"--autostart=off"}, CommandAction::kAutostartOff, ""},
        // Help and version answer whatever else is asked; the last autostart counts.
        ParseCase{"HelpAfterAutostart", {"--autostart", "on", "--help"}, CommandAction::kHelp, ""},
        ParseCase{"HelpAfterVersion", {"--version", "--help"}, CommandAction::kHelp, ""},
        ParseCase{
            "VersionAfterAutostart", {"--autostart=on", "--version"}, CommandAction::kVersion, ""},
        ParseCase{"LastAutostart",
                  {"--autostart", "on", "--autostart=off"},
                  CommandAction::kAutostartOff,
                  ""},
        // Usage errors win over everything, so a typo never starts or writes anything.
        ParseCase{"AutostartWithoutValue",
                  {"--autostart"},
                  CommandAction::kUsageError,
                  "'--autostart' needs on or off"},
        ParseCase{"AutostartYes",
                  {"--autostart", "yes"},
                  CommandAction::kUsageError,
                  "on or off, not 'yes'"},
        ParseCase{
            "AutostartEmpty", {"--autostart="}, CommandAction::kUsageError, "on or off, not ''"},
        ParseCase{
            "AutostartUpperCase", {"--autostart", "ON"}, CommandAction::kUsageError, "not 'ON'"},
        ParseCase{"UnknownAfterHelp",
                  {"--help", "--bogus"},
                  CommandAction::kUsageError,
                  "unknown option '--bogus'"},
        ParseCase{"QtOption",
                  {"-display", ":1"},
                  CommandAction::kUsageError,
                  "unknown option '-display'"},
        ParseCase{"LongerOption",
                  {"--autostarts"},
                  CommandAction::kUsageError,
                  "unknown option '--autostarts'"},
        ParseCase{"Operand",
                  {"--version", "extra"},
                  CommandAction::kUsageError,
                  "unexpected argument 'extra'"}));

// The two inputs are C strings because they stand for environment variables, where nullptr is a
// variable that is not set and "" one that is set but empty. The rows expect both to count as
// absent: "" with the home "/home/a" gives the path under /home/a/.config, and "" for both gives
// no path.
struct EntryPathCase {
  const char* name;
  const char* configHome;
  const char* home;
  std::optional<std::string> path;
};
void PrintTo(const EntryPathCase& row, std::ostream* os) { *os << row.name; }

class AutostartEntryPathTest : public testing::TestWithParam<EntryPathCase> {};

TEST_P(AutostartEntryPathTest, FollowsTheBaseDirectoryRules) {
  const EntryPathCase& row = GetParam();
  // Optionals are compared, so a row with std::nullopt demands that there be no path at all; an
  // empty string would fail it.
  EXPECT_EQ(tolvane::AutostartEntryPath(row.configHome, row.home), row.path);
}

INSTANTIATE_TEST_SUITE_P(Environment, AutostartEntryPathTest,
                         testing::Values(EntryPathCase{"ConfigHome", "/x/config", "/home/a",
                                                       "/x/config/autostart/tolvane.desktop"},
                                         EntryPathCase{"HomeOnly", nullptr, "/home/a",
                                                       "/home/a/.config/autostart/tolvane.desktop"},
                                         EntryPathCase{"EmptyConfigHome", "", "/home/a",
                                                       "/home/a/.config/autostart/tolvane.desktop"},
                                         // A relative XDG_CONFIG_HOME is invalid and ignored.
                                         EntryPathCase{"RelativeConfigHome", "config", "/home/a",
                                                       "/home/a/.config/autostart/tolvane.desktop"},
                                         EntryPathCase{"ConfigHomeOnly", "/x/config", nullptr,
                                                       "/x/config/autostart/tolvane.desktop"},
                                         EntryPathCase{"Neither", nullptr, nullptr, std::nullopt},
                                         EntryPathCase{"BothEmpty", "", "", std::nullopt}));

// One program path and the two forms it takes in the entry. TryExec gets the value's own escaping
// alone, while Exec is quoted first and then escaped. For /opt/a\b/tolvane, TryExec holds two
// backslashes; in Exec the quoting makes two of the one and the escaping four of the two, which
// the C++ literal spells with eight.
struct ExecCase {
  const char* name;
  std::string program;
  std::string tryExec;  // as the entry's lines stand, escapes and all
  std::string exec;
};
void PrintTo(const ExecCase& row, std::ostream* os) { *os << row.name; }

class AutostartEntryTest : public testing::TestWithParam<ExecCase> {};

TEST_P(AutostartEntryTest, NamesTheProgramInItsExecLine) {
  const ExecCase& row = GetParam();
  const std::optional<std::string> entry = tolvane::AutostartEntry(row.program);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->starts_with("[Desktop Entry]\nType=Application\n")) << *entry;
  // The line breaks on both sides make this a match of a whole line. The one in front keeps
  // "Exec=" from being found inside "TryExec=", and the one behind makes the test fail if
  // anything, such as an argument, follows the path.
  EXPECT_NE(entry->find("\nTryExec=" + row.tryExec + "\n"), std::string::npos) << *entry;
  EXPECT_NE(entry->find("\nExec=" + row.exec + "\n"), std::string::npos) << *entry;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartEntryTest,
    testing::Values(
        ExecCase{"Plain", "/usr/bin/tolvane", "/usr/bin/tolvane", "/usr/bin/tolvane"},
        // A reserved character quotes the whole argument.
        ExecCase{"Space", "/opt/my apps/tolvane", "/opt/my apps/tolvane",
                 "\"/opt/my apps/tolvane\""},
        ExecCase{"Semicolon", "/opt/a;b/tolvane", "/opt/a;b/tolvane", "\"/opt/a;b/tolvane\""},
        ExecCase{"Apostrophe", "/opt/it's/tolvane", "/opt/it's/tolvane", "\"/opt/it's/tolvane\""},
        // Inside the quotes ", `, $ and \ take a backslash; then the value's
        // own escaping doubles every backslash.
        ExecCase{"Dollar", "/opt/$HOME/tolvane", "/opt/$HOME/tolvane",
                 "\"/opt/\\\\$HOME/tolvane\""},
        ExecCase{"DoubleQuote", "/opt/a\"b/tolvane", "/opt/a\"b/tolvane",
                 "\"/opt/a\\\\\"b/tolvane\""},
        ExecCase{"Backtick", "/opt/a`b/tolvane", "/opt/a`b/tolvane", "\"/opt/a\\\\`b/tolvane\""},
        ExecCase{"Backslash", "/opt/a\\b/tolvane", "/opt/a\\\\b/tolvane",
                 "\"/opt/a\\\\\\\\b/tolvane\""},
        // A percent sign would start a field code.
        ExecCase{"Percent", "/opt/100%/tolvane", "/opt/100%/tolvane", "/opt/100%%/tolvane"},
        ExecCase{"NonAscii", "/opt/ünïcode/tolvane", "/opt/ünïcode/tolvane",
                 "/opt/ünïcode/tolvane"}));

// The rows above are registered as Paths/AutostartEntryTest, so this plain TEST can share the name
// without two fixture classes meeting in one suite.
TEST(AutostartEntryTest, RefusesPathsNoExecLineCanName) {
  // In order: a relative path, a line break, a tab, the DEL character, and bytes that are not
  // UTF-8. A hex escape takes in all the hex digits that follow it, so the slash after \x7f and
  // \xfe is what ends them; a letter from a to f there would change the byte.
  for (const std::string_view program :
       {std::string_view("tolvane"), std::string_view("/opt/a\nb/tolvane"),
        std::string_view("/opt/a\tb/tolvane"), std::string_view("/opt/a\x7f/tolvane"),
        std::string_view("/opt/\xff\xfe/tolvane")}) {
    EXPECT_EQ(tolvane::AutostartEntry(program), std::nullopt) << program;
  }
}

class SetAutostartTest : public testing::Test {
 protected:
  // gtest builds the fixture anew for each test, so no test sees another's entry, and the
  // directory goes with its contents when the fixture is destroyed. Creating it can fail, hence
  // the isValid check that opens the tests.
  QTemporaryDir directory;
  // Two levels, config and autostart, lie between the temporary directory and the entry. The
  // fixture makes neither, so a test either leaves them to SetAutostart or puts something in their
  // place.
  std::string EntryPath() const {
    return directory.filePath(QStringLiteral("config/autostart/tolvane.desktop")).toStdString();
  }
  QByteArray ReadEntry() const {
    QFile file(QString::fromStdString(EntryPath()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(SetAutostartTest, OnWritesTheEntryInPrivateNewDirectories) {
  ASSERT_TRUE(directory.isValid());
  EXPECT_EQ(tolvane::SetAutostart(true, EntryPath(), "/usr/bin/tolvane"), std::nullopt);
  // A string equals an optional only when the optional holds that same text. A file that is
  // missing reads as "" here, and that would not pass even if AutostartEntry gave std::nullopt.
  EXPECT_EQ(ReadEntry().toStdString(), tolvane::AutostartEntry("/usr/bin/tolvane"));
  for (const char* made : {"config", "config/autostart"}) {
    // The mask `all` is 0777 and leaves out the set-ID and sticky bits, which a directory can
    // inherit from its parent. What remains must be exactly 0700, so the 0755 that a usual umask
    // of 022 gives would fail.
    const std::filesystem::perms mode =
        std::filesystem::status(directory.filePath(made).toStdString()).permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all) << made;
  }
}

TEST_F(SetAutostartTest, OnReplacesAnEntryOfAnotherPath) {
  ASSERT_TRUE(directory.isValid());
  ASSERT_EQ(tolvane::SetAutostart(true, EntryPath(), "/old/tolvane"), std::nullopt);
  EXPECT_EQ(tolvane::SetAutostart(true, EntryPath(), "/usr/bin/tolvane"), std::nullopt);
  EXPECT_EQ(ReadEntry().toStdString(), tolvane::AutostartEntry("/usr/bin/tolvane"));
}

TEST_F(SetAutostartTest, OffRemovesTheEntryAndIsContentWithoutOne) {
  ASSERT_TRUE(directory.isValid());
  ASSERT_EQ(tolvane::SetAutostart(true, EntryPath(), "/usr/bin/tolvane"), std::nullopt);
  EXPECT_EQ(tolvane::SetAutostart(false, EntryPath(), "/usr/bin/tolvane"), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(EntryPath())));
  EXPECT_EQ(tolvane::SetAutostart(false, EntryPath(), "/usr/bin/tolvane"), std::nullopt);
}

// A plain file in the way stops the directory from being made whatever the user's rights, so the
// test also works for root, whom missing write permission would not stop.
TEST_F(SetAutostartTest, FailuresAreReported) {
  ASSERT_TRUE(directory.isValid());
  // A file stands where the directory would be made.
  QFile blocker(directory.filePath(QStringLiteral("config")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const std::optional<std::string> made = tolvane::SetAutostart(true, EntryPath(), "/usr/bin/t");
  ASSERT_TRUE(made);
  EXPECT_NE(made->find("cannot make the directory"), std::string::npos) << *made;

  // The blocking file still stands, yet the message must be about the path: the program's path has
  // to be checked before any directory is made.
  const std::optional<std::string> named =
      tolvane::SetAutostart(true, EntryPath(), "/opt/a\nb/tolvane");
  ASSERT_TRUE(named);
  EXPECT_NE(named->find("cannot name the program's path"), std::string::npos) << *named;
}

TEST_F(SetAutostartTest, ADirectoryInTheEntrysPlaceIsNeitherWrittenNorRemoved) {
  ASSERT_TRUE(directory.isValid());
  // mkpath makes the last part of the path a directory too, so tolvane.desktop itself is one here.
  // Its parents exist, so the failure has to come from writing the entry and not from making
  // directories.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(EntryPath())));
  const std::optional<std::string> written = tolvane::SetAutostart(true, EntryPath(), "/usr/bin/t");
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("cannot write " + EntryPath()), std::string::npos) << *written;
  // The directory is empty, and std::filesystem::remove would delete an empty directory without
  // complaint. SetAutostart has to refuse it instead, and the last check makes sure it is still
  // there.
  const std::optional<std::string> removed =
      tolvane::SetAutostart(false, EntryPath(), "/usr/bin/t");
  ASSERT_TRUE(removed);
  EXPECT_NE(removed->find("cannot remove " + EntryPath()), std::string::npos) << *removed;
  EXPECT_TRUE(QFileInfo(QString::fromStdString(EntryPath())).isDir());
}

}  // namespace
