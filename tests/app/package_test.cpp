// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package that scripts/package built: its files in their places,
// its fields, its dependencies against what the programs load, Debian's own
// checks, and the programs running from it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <string_view>

namespace {

// Examines the built Debian package from outside, with the system's own tools. SetUp finds the
// package and stops the test unless there is exactly one; tests that need its files then call
// Unpack, which extracts them into a temporary directory of that test, while others ask dpkg-deb
// for a field or the listing. Commands go through Execute, which runs them in PlainEnvironment
// unless told otherwise and returns a Result. The owner of a library is looked up in this
// machine's dpkg database, so the tests need a Debian-like system with the program's libraries
// installed from packages.
struct Result {
  int status = -1;  // -1 when it crashed or hung
  QString out;
  QString err;
};

// Without LD_LIBRARY_PATH or a display, as a fresh login would run it.
QProcessEnvironment PlainEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
  environment.remove(QStringLiteral("DISPLAY"));
  // The tests look for English words in the tools' output, such as "not found" from ldd and "Inst"
  // from apt-get, which a translated message would not contain. UTF-8 matches the decoding in
  // Execute.
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  return environment;
}

// Lintian reads a whole package; two minutes is a hang, not slowness.
Result Execute(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = PlainEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  // A tool that is not installed never starts and also gives status -1, so a missing lintian or
  // objdump fails its test rather than passing unnoticed.
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

QString PackageFile() {
  const QDir directory(QStringLiteral(TOLVANE_PACKAGE_DIR));
  const QStringList debs = directory.entryList({QStringLiteral("tolvane_*.deb")}, QDir::Files);
  // With none or several packages the answer is an empty string, which SetUp reports. A package
  // left over from an earlier version therefore stops the tests instead of being picked by chance.
  return debs.size() == 1 ? directory.filePath(debs.front()) : QString();
}

// A command that fails gives an empty text, the same as a field the package lacks; the comparisons
// with fixed values fail on either.
QString Field(const QString& deb, const QString& name) {
  return Execute(QStringLiteral("dpkg-deb"), {"--field", deb, name}).out.trimmed();
}

// The package names of a Depends or Recommends field, alternatives included.
std::set<QString> PackageNames(const QString& field) {
  // Splits at commas and bars, then cuts each piece at its first space and its first colon. "libc6
  // (>= 2.34), python3:any | perl" gives libc6, python3 and perl: the version goes with the space,
  // the ":any" with the colon.
  std::set<QString> names;
  static const QRegularExpression separator(QStringLiteral("[,|]"));
  for (const QString& relation : field.split(separator, Qt::SkipEmptyParts))
    names.insert(relation.trimmed().section(' ', 0, 0).section(':', 0, 0));
  return names;
}

// The package that installed `path`. Debian merged /lib into /usr/lib, and
// dpkg knows each library under one of the two names.
QString OwnerOf(const QString& path) {
  // Tries the path as given first, then its other name: mid(4) drops "/usr", so /usr/lib/a.so is
  // also tried as /lib/a.so. dpkg-query answers with a line like "libc6:amd64: /lib/...", of which
  // the part before the first colon is the package. An empty string means that no package owns the
  // file.
  QStringList candidates{path};
  if (path.startsWith("/usr/lib/")) candidates << path.mid(4);
  if (path.startsWith("/lib/")) candidates << "/usr" + path;
  for (const QString& candidate : candidates) {
    const Result owner = Execute(QStringLiteral("dpkg-query"), {"--search", candidate});
    if (owner.status == 0) return owner.out.section(':', 0, 0).trimmed();
  }
  return {};
}

class PackageTest : public testing::Test {
 protected:
  QString deb;
  QTemporaryDir unpacked;

  // A failed ASSERT in SetUp keeps gtest from running the test's body, so the tests can rely on
  // `deb` and `unpacked`.
  void SetUp() override {
    deb = PackageFile();
    ASSERT_FALSE(deb.isEmpty()) << "no single tolvane_*.deb in " TOLVANE_PACKAGE_DIR;
    ASSERT_TRUE(unpacked.isValid());
  }
  // An ASSERT leaves only the function it stands in. The tests therefore call this inside
  // ASSERT_NO_FATAL_FAILURE, without which they would go on with an empty directory.
  void Unpack() {
    const Result result = Execute(QStringLiteral("dpkg-deb"), {"--extract", deb, unpacked.path()});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
  }
  // The two parts are simply joined, so `path` has to start with a slash.
  QString Unpacked(const QString& path) const { return unpacked.path() + path; }
};

TEST_F(PackageTest, IsNamedAfterItsVersion) {
  const QString architecture =
      Execute(QStringLiteral("dpkg"), {"--print-architecture"}).out.trimmed();
  EXPECT_EQ(QFileInfo(deb).fileName(), "tolvane_" TOLVANE_DEB_VERSION "_" + architecture + ".deb");
}

TEST_F(PackageTest, EveryFileIsInItsPlace) {
  std::map<QString, QString> expected{
      {"./usr/bin/tolvane", "-rwxr-xr-x"},
      {"./usr/bin/tolvane-profile", "-rwxr-xr-x"},
      {"./usr/" TOLVANE_INSTALLED_LIBDIR "/tolvane/tolvane-media.so", "-rw-r--r--"},
      {"./usr/" TOLVANE_INSTALLED_LIBDIR "/tolvane/tolvane-media-catalogue", "-rwxr-xr-x"},
      {"./usr/share/applications/tolvane.desktop", "-rw-r--r--"},
      {"./usr/share/doc/tolvane/copyright", "-rw-r--r--"},
      {"./usr/share/tolvane/help/tolvane.qch", "-rw-r--r--"},
      {"./usr/share/tolvane/help/tolvane.qhc", "-rw-r--r--"},
      {"./usr/share/doc/tolvane/changelog.Debian.gz", "-rw-r--r--"},
      {"./usr/share/icons/hicolor/scalable/apps/tolvane.svg", "-rw-r--r--"},
      {"./usr/share/man/man1/tolvane.1.gz", "-rw-r--r--"},
      {"./usr/share/man/man1/tolvane-profile.1.gz", "-rw-r--r--"},
  };
  // arg replaces both occurrences of %1, so "16" gives 16x16. A new icon size has to be added here
  // and in the size test below.
  for (const char* size : {"16", "22", "24", "32", "48", "64", "128", "256"}) {
    expected[QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/tolvane.png").arg(size)] =
        "-rw-r--r--";
  }

  const Result listing = Execute(QStringLiteral("dpkg-deb"), {"--contents", deb});
  ASSERT_EQ(listing.status, 0) << listing.err.toStdString();
  std::map<QString, QString> files;
  // The listing is in tar's long form: mode, owner and group, size, date, time, path. simplified()
  // folds the padding between columns into single spaces, which makes the path column 5.
  for (const QString& line : listing.out.split('\n', Qt::SkipEmptyParts)) {
    const QStringList columns = line.simplified().split(' ');
    ASSERT_GE(columns.size(), 6) << line.toStdString();
    const QString& mode = columns[0];
    const QString& path = columns[5];
    EXPECT_EQ(columns[1], "root/root") << path.toStdString();
    // Directories are checked for their mode and not collected. Files go into the map, and
    // comparing whole maps catches a file too many as well as one missing or one with the wrong
    // mode.
    if (mode.startsWith('d')) {
      EXPECT_EQ(mode, "drwxr-xr-x") << path.toStdString();
    } else {
      files[path] = mode;
    }
  }
  EXPECT_EQ(files, expected);
}

TEST_F(PackageTest, ItsFieldsAreProper) {
  EXPECT_EQ(Field(deb, "Package"), "tolvane");
  EXPECT_EQ(Field(deb, "Version"), TOLVANE_DEB_VERSION);
  EXPECT_EQ(Field(deb, "Section"), "x11");
  EXPECT_EQ(Field(deb, "Priority"), "optional");
  // Asks for a name and then an address in angle brackets, with one @ and a dot somewhere after
  // it.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^<>]+ <[^@<> ]+@[^@<> ]+\\.[^@<> ]+>$"))
                  .match(Field(deb, "Maintainer"))
                  .hasMatch())
      << Field(deb, "Maintainer").toStdString();
  // The first line is the synopsis and the rest the long description, so at least two lines are
  // needed.
  const QStringList description = Field(deb, "Description").split('\n');
  ASSERT_GE(description.size(), 2);
  EXPECT_EQ(description.front(), "desktop utility strip for X11");
  for (const QString& line : description) EXPECT_LE(line.size(), 80) << line.toStdString();

  const std::set<QString> depends = PackageNames(Field(deb, "Depends"));
  for (const QString& name : depends) {
    EXPECT_FALSE(name.endsWith("-dev")) << "a build dependency: " << name.toStdString();
  }
  const std::set<QString> recommends = PackageNames(Field(deb, "Recommends"));
  // GStreamer's plugins and Qt's SQLite driver are loaded at run time, so the library check in the
  // next test cannot notice when one is missing; they have to be listed by hand. PackageNames
  // flattens alternatives, so a name counts on either side of a bar.
  for (const char* name :
       {"gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-ugly",
        "gstreamer1.0-x", "gstreamer1.0-libav", "timgm6mb-soundfont", "xterm",
        "x-terminal-emulator", "libqt6sql6-sqlite"}) {
    EXPECT_TRUE(recommends.count(name)) << name;
  }
}

// What the programs load is what the package depends on: a machine with the
// dependencies installed, and no build dependencies, finds every library.
TEST_F(PackageTest, DependsOnThePackageOfEveryLibraryItLoads) {
  ASSERT_NO_FATAL_FAILURE(Unpack());
  const std::set<QString> depends = PackageNames(Field(deb, "Depends"));
  ASSERT_FALSE(depends.empty());
  for (const char* program :
       {"/usr/bin/tolvane", "/usr/bin/tolvane-profile",
        "/usr/" TOLVANE_INSTALLED_LIBDIR "/tolvane/tolvane-media.so",
        "/usr/" TOLVANE_INSTALLED_LIBDIR "/tolvane/tolvane-media-catalogue"}) {
    const QString binary = Unpacked(program);
    const Result ldd = Execute(QStringLiteral("ldd"), {binary});
    ASSERT_EQ(ldd.status, 0) << program << ldd.err.toStdString();
    EXPECT_FALSE(ldd.out.contains("not found")) << ldd.out.toStdString();
    // ldd prints lines like "libc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)", where word 0
    // is the name and word 2 the path. Lines without an arrow, such as the one for the loader, are
    // passed over.
    std::map<QString, QString> resolved;  // library name -> path
    for (const QString& line : ldd.out.split('\n', Qt::SkipEmptyParts)) {
      const QStringList parts = line.simplified().split(' ');
      if (parts.size() >= 3 && parts[1] == "=>") resolved[parts[0]] = parts[2];
    }

    // ldd also lists the libraries that other libraries pull in, and those are their own packages'
    // concern. The NEEDED entries are the ones the binary asks for itself, so these are checked
    // against Depends, and ldd's map only supplies their paths.
    const Result dynamic = Execute(QStringLiteral("objdump"), {"--private-headers", binary});
    ASSERT_EQ(dynamic.status, 0) << dynamic.err.toStdString();
    int needed = 0;
    for (const QString& line : dynamic.out.split('\n')) {
      const QStringList parts = line.simplified().split(' ');
      if (parts.size() != 2 || parts[0] != "NEEDED") continue;
      ++needed;
      // The media framework is the module's, opened on first use, never the program's.
      if (std::string_view(program) == "/usr/bin/tolvane") {
        EXPECT_FALSE(parts[1].startsWith("libgst"))
            << program << " loads " << parts[1].toStdString() << " at every start";
      }
      ASSERT_TRUE(resolved.count(parts[1])) << program << " " << parts[1].toStdString();
      const QString owner = OwnerOf(resolved[parts[1]]);
      EXPECT_TRUE(depends.count(owner))
          << program << " loads " << parts[1].toStdString() << " of "
          << (owner.isEmpty() ? "no package" : owner.toStdString()) << ", not a dependency";
    }
    // Had objdump's output a form that the loop does not recognise, no library would be checked at
    // all; this makes that a failure.
    EXPECT_GT(needed, 0) << program;
  }
  // Qt loads its X11 platform plugin by name, so no library dependency finds it.
  const QString xcbPlugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqxcb.so";
  // The plugin's path comes from the Qt that this test itself runs with.
  const QString pluginOwner = OwnerOf(xcbPlugin);
  EXPECT_TRUE(depends.count(pluginOwner))
      << xcbPlugin.toStdString() << " of " << pluginOwner.toStdString() << ", not a dependency";
}

TEST_F(PackageTest, LintianFindsNoError) {
  const Result lintian = Execute(QStringLiteral("lintian"), {"--fail-on", "error", deb});
  EXPECT_EQ(lintian.status, 0) << lintian.out.toStdString() << lintian.err.toStdString();
  // The multiline option lets ^ match at the start of each line; without it an error would be seen
  // only on the first. Warnings do not fail the test.
  EXPECT_FALSE(QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)
                   .match(lintian.out)
                   .hasMatch())
      << lintian.out.toStdString();
}

TEST_F(PackageTest, TheDesktopEntryIsValidAndNamesWhatThePackageHolds) {
  ASSERT_NO_FATAL_FAILURE(Unpack());
  const QString entry = Unpacked("/usr/share/applications/tolvane.desktop");
  const Result validate = Execute(QStringLiteral("desktop-file-validate"), {entry});
  EXPECT_EQ(validate.status, 0);
  EXPECT_EQ(validate.out + validate.err, "");

  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // A TryExec that names no installed program hides the entry from the menus.
  EXPECT_TRUE(text.contains("\nTryExec=tolvane\n")) << text.toStdString();
  // The bare name, as a whole line: the program is then found through PATH, whereas a path left
  // from the build would be wrong once installed.
  EXPECT_TRUE(text.contains("\nExec=tolvane\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nIcon=tolvane\n")) << text.toStdString();
  EXPECT_TRUE(QFileInfo(Unpacked("/usr/bin/tolvane")).isExecutable());
}

TEST_F(PackageTest, IconsHaveTheSizesOfTheirDirectories) {
  ASSERT_NO_FATAL_FAILURE(Unpack());
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // A file that is missing or cannot be read gives a null image of size 0 x 0, so the size check
    // reports it.
    const QImage icon(
        Unpacked(QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/tolvane.png").arg(size)));
    EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    EXPECT_TRUE(icon.hasAlphaChannel()) << size;
  }
}

TEST_F(PackageTest, ManualPagesFormatWithoutWarnings) {
  ASSERT_NO_FATAL_FAILURE(Unpack());
  QProcessEnvironment environment = PlainEnvironment();
  // A fixed width keeps the line breaking, and with it the warnings about lines that do not fit,
  // the same whatever terminal runs the tests.
  environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
  for (const char* page : {"tolvane.1.gz", "tolvane-profile.1.gz"}) {
    const QString path = Unpacked(QStringLiteral("/usr/share/man/man1/") + page);
    const Result man =
        Execute(QStringLiteral("man"), {"--warnings", "--local-file", path}, environment);
    EXPECT_EQ(man.status, 0) << page;
    // man's --warnings option sends the formatter's complaints to the error stream, so an empty
    // stream is the real check here. The line after it expects the page to open with its name in
    // capitals: "tolvane-profile.1.gz" is cut at the first dot and gives TOLVANE-PROFILE.
    EXPECT_EQ(man.err, "") << page;
    EXPECT_TRUE(man.out.startsWith(QString(page).section('.', 0, 0).toUpper()))
        << man.out.left(200).toStdString();
  }
}

TEST_F(PackageTest, TheUnpackedProgramsRun) {
  ASSERT_NO_FATAL_FAILURE(Unpack());
  const Result version = Execute(Unpacked("/usr/bin/tolvane"), {"--version"});
  EXPECT_EQ(version.status, 0) << version.err.toStdString();
  EXPECT_TRUE(version.out.startsWith("tolvane " TOLVANE_VERSION "\n")) << version.out.toStdString();

  const QString ini = unpacked.filePath(QStringLiteral("Tolvane.Ini"));
  const QString profile = Unpacked("/usr/bin/tolvane-profile");
  // The file does not exist yet, so "put" has to create it. "get" runs as a second process, which
  // shows that the value reached the disk.
  EXPECT_EQ(Execute(profile, {ini, "put", "Restrictions", "ShutdnEnable", "False"}).status, 0);
  const Result read = Execute(profile, {ini, "get", "Restrictions", "ShutdnEnable"});
  EXPECT_EQ(read.status, 0) << read.err.toStdString();
  EXPECT_EQ(read.out, "False\n");
}

// An installed program reads nothing from where it was built.
TEST_F(PackageTest, NamesNoPathOfTheSourceOrBuildTree) {
  ASSERT_NO_FATAL_FAILURE(Unpack());
  const Result listing = Execute(QStringLiteral("find"), {unpacked.path(), "-type", "f"});
  ASSERT_EQ(listing.status, 0);
  const QStringList files = listing.out.split('\n', Qt::SkipEmptyParts);
  // An empty list would let the loop below pass without looking at a single file.
  ASSERT_FALSE(files.empty());
  for (const QString& path : files) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray contents = file.readAll();
    // The search runs over raw bytes, so it also finds a path inside a binary, such as a library
    // search path or the file name in an assertion.
    for (const char* tree : {TOLVANE_SOURCE_DIR, TOLVANE_PACKAGE_DIR}) {
      EXPECT_FALSE(contents.contains(tree)) << path.toStdString() << " names " << tree;
    }
  }
}

// dpkg itself installs the package into an empty root, checks what it
// unpacked against the package's checksums, and removes it without a trace.
// The root holds no libraries, so its dependencies are waived there; that
// they are met is the resolver's word, asked without installing.
TEST_F(PackageTest, InstallsAndPurgesCleanly) {
  // Simulating needs no root rights and changes nothing. apt-get takes an argument with a slash in
  // it for a file, and PackageFile's answer has one. In the check below, the space after the name
  // keeps a package whose name merely begins with tolvane from matching.
  const Result resolvable = Execute(QStringLiteral("apt-get"), {"--simulate", "install", deb});
  EXPECT_EQ(resolvable.status, 0) << resolvable.out.toStdString() << resolvable.err.toStdString();
  EXPECT_TRUE(resolvable.out.contains("Inst tolvane ")) << resolvable.out.toStdString();

  const QString root = unpacked.path();
  // Here the temporary directory, still empty, serves as the root, so Unpack must not run first.
  // dpkg expects its database to exist: these directories and a status file, which when empty says
  // that nothing is installed.
  for (const char* directory : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates"})
    ASSERT_TRUE(QDir().mkpath(root + directory));
  QFile status(root + "/var/lib/dpkg/status");
  ASSERT_TRUE(status.open(QIODevice::WriteOnly));
  status.close();

  // These go with each dpkg call below: the other root, no entry in the machine's own log, and
  // leave to run as an ordinary user.
  const QStringList dpkg{"--root=" + root, "--log=/dev/null", "--force-not-root"};
  const Result install =
      Execute(QStringLiteral("dpkg"), dpkg + QStringList{"--force-depends", "--install", deb});
  ASSERT_EQ(install.status, 0) << install.out.toStdString() << install.err.toStdString();
  const Result verify = Execute(QStringLiteral("dpkg"), dpkg + QStringList{"--verify", "tolvane"});
  EXPECT_EQ(verify.status, 0) << verify.out.toStdString() << verify.err.toStdString();
  // dpkg --verify prints the files that differ from their recorded checksums, so silence means
  // that all match.
  EXPECT_EQ(verify.out, "");
  // Started without changing the root, so the program finds its libraries on this machine although
  // the new root has none.
  const Result version = Execute(root + "/usr/bin/tolvane", {"--version"});
  EXPECT_EQ(version.status, 0) << version.err.toStdString();

  const Result purge = Execute(QStringLiteral("dpkg"), dpkg + QStringList{"--purge", "tolvane"});
  ASSERT_EQ(purge.status, 0) << purge.err.toStdString();
  // Only var is left, which holds dpkg's own database. A file left behind under usr would keep
  // that directory alive and fail this.
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"var"});
}

}  // namespace
