/*
 * Runs the DOS path functions, and the file, directory, argument and PATH functions that use them,
 * against real files in a scratch directory. The fixture maps that directory as drive C:, so
 * expected host paths are built from root and expected DOS paths start with "C:\\". Tests create
 * the names they need, then compare the converted text or look at the disk with stat. They share
 * the process's environment and current directory, so the fixture sets the mappings afresh before
 * each test and unsets them afterwards.
 */
#include "platform/dos_view.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/charset.h"
#include "platform/host.h"
#include "platform/host_scripted.h"
#include "platform/unfinished_file.h"
#include "tests/unit_support.h"

namespace {

// SetUp and TearDown clear just these mappings. A test that maps another drive needs its variable
// added here, or the mapping stays set for the tests that follow.
const char* const drive_variables[] = {"VUSK_DRIVE_C", "VUSK_DRIVE_D", "VUSK_DRIVE_E"};

// A fresh directory, mapped as drive C: and made current.
class DosView : public testing::Test {
 protected:
  void SetUp() override {
    // Mappings inherited from the shell go first: a leftover D: below the scratch directory would
    // be the longer prefix and change the DOS forms.
    reset_scripted_host();
    for (const char* name : drive_variables) ::unsetenv(name);
    ::setenv("VUSK_DRIVE_C", root.c_str(), 1);
    // PathVariableInDosForm overwrites PATH, so TearDown needs a copy. getenv gives null for an
    // unset variable, which a std::string must not be built from.
    const char* path = std::getenv("PATH");
    saved_path = path ? path : "";
  }
  void TearDown() override {
    for (const char* name : drive_variables) ::unsetenv(name);
    ::setenv("PATH", saved_path.c_str(), 1);
  }
  // EXPECT rather than ASSERT, since gtest's fatal checks work only in functions returning void;
  // after a failure the caller still compares whatever path holds.
  std::string host(std::string_view dos_path) {
    std::string path;
    EXPECT_TRUE(host_path_of(dos_path, path)) << dos_path;
    return path;
  }
  // mkdir makes one level only, so "a" has to be made before "a/b". A failed ASSERT leaves this
  // helper, not the test that called it.
  void make_directory(const std::string& relative) { ASSERT_EQ(::mkdir((root + "/" + relative).c_str(), 0755), 0); }

  // Must stay declared before root, whose initialiser calls it: members are initialised in the
  // order of their declaration.
  ScratchDirectory scratch;
  const std::string& root = scratch.path();
  std::string saved_path;
};

TEST_F(DosView, DrivesAndUnmappedDrives) {
  EXPECT_EQ(host("Z:\\"), "/");
  EXPECT_EQ(host("z:\\etc\\hostname"), "/etc/hostname");
  EXPECT_EQ(host("C:\\"), root);
  EXPECT_EQ(host("c:\\new.cfg"), root + "/new.cfg");
  std::string path;
  for (std::string_view unmapped : {"D:\\x.cfg", "A:\\x", "b:x", ""})
    EXPECT_FALSE(host_path_of(unmapped, path)) << unmapped;
  ::setenv("VUSK_DRIVE_D", "", 1);
  EXPECT_FALSE(host_path_of("D:\\x.cfg", path));
  // Both calls resolve the path through host_path_of first, so an unmapped drive fails before any
  // file is touched, and file needs no closing.
  InputFile file;
  EXPECT_FALSE(open_text_file(file, "D:\\x.cfg"));
  EXPECT_FALSE(is_existing_file("D:\\x.cfg"));
}

TEST_F(DosView, SeparatorsDotsAndRoots) {
  make_directory("a");
  make_directory("a/b");
  // With a drive or a leading separator, ".." stops at the drive's root. A relative path has no
  // such limit: in "a\\..\\..\\x" the first ".." cancels "a" and the second is kept, giving
  // "../x".
  const struct {
    std::string_view dos;
    std::string host;
  } cases[] = {
      {"C:\\a\\b\\x.mac", root + "/a/b/x.mac"},
      {"C:/a/b/x.mac", root + "/a/b/x.mac"},
      {"C:\\a\\.\\b\\..\\x", root + "/a/x"},
      {"C:\\..\\..\\x", root + "/x"},  // Above the drive's root stays at its root.
      {"C:\\a\\\\b\\", root + "/a/b"},
      {"a\\b\\x", "a/b/x"},
      {"a\\..\\..\\x", "../x"},
      {".", "."},
      {"\\a\\x", root + "/a/x"},  // The root of the current directory's drive.
  };
  for (const auto& c : cases) EXPECT_EQ(host(c.dos), c.host) << c.dos;
}

TEST_F(DosView, LooksUpNamesIgnoringAsciiCase) {
  make_directory("MAC");
  put_file(root + "/MAC/ABCD.MAC", "x");
  // These two names differ only in case, so the test needs a host file system that tells them
  // apart.
  put_file(root + "/MAC/Both", "upper");
  put_file(root + "/MAC/both", "lower");
  put_file(root + "/MAC/Ａ.txt", "x");
  put_file(root + "/MAC/Ω.txt", "x");
  EXPECT_EQ(host("C:\\mac\\abcd.mac"), root + "/MAC/ABCD.MAC");
  EXPECT_EQ(host("c:\\Mac\\AbCd.Mac"), root + "/MAC/ABCD.MAC");
  EXPECT_EQ(host("C:\\MAC\\both"), root + "/MAC/both");  // The exact name wins.
  EXPECT_EQ(host("C:\\MAC\\Both"), root + "/MAC/Both");
  EXPECT_EQ(host("C:\\MAC\\BOTH"), root + "/MAC/Both");  // Else the first in byte order.
  // "mac" is still matched to the existing MAC; from the missing "new" on, the names stay as
  // written.
  EXPECT_EQ(host("C:\\mac\\new\\x"), root + "/MAC/new/x");
  // Only ASCII letters fold: not full-width nor Greek ones.
  EXPECT_EQ(host("C:\\MAC\\" + cp932("ａ") + ".TXT"), root + "/MAC/ａ.TXT");
  // No file matches, so even the extension keeps its given case; in the next line Ω matches itself
  // and ".TXT" finds ".txt".
  EXPECT_EQ(host("C:\\MAC\\" + cp932("ω") + ".TXT"), root + "/MAC/ω.TXT");
  EXPECT_EQ(host("C:\\MAC\\" + cp932("Ω") + ".TXT"), root + "/MAC/Ω.txt");
  EXPECT_TRUE(is_existing_file("c:\\mac\\abcd.mac"));
}

TEST_F(DosView, NamesAreUtf8OnTheHost) {
  make_directory("ソフト");
  put_file(root + "/ソフト/ログ.TXT", "x");
  // 0x5C as the second byte of ソ is no separator.
  std::string dos = "C:\\" + cp932("ソフト") + "\\" + cp932("ログ") + ".txt";
  EXPECT_EQ(host(dos), root + "/ソフト/ログ.TXT");
  EXPECT_TRUE(is_existing_file(dos));
  LineText back;
  // The DOS form keeps the case of the host path, so ".TXT" comes back although the lookup above
  // asked for ".txt".
  dos_path_of(root + "/ソフト/ログ.TXT", back);
  EXPECT_EQ(back.view(), "C:\\" + cp932("ソフト") + "\\" + cp932("ログ") + ".TXT");
}

TEST_F(DosView, RawNamesWhenTheLocaleIsNotUtf8) {
  set_locale_charset(LocaleCharset::other);
  std::string a = cp932("ア");
  std::string di = cp932("ヂ");
  // 0x41 + 0x20 is 0x61. Folding case byte by byte would take the two characters for one name, and
  // the lookup of the second would find the first one's file.
  ASSERT_EQ(a[1] + 0x20, di[1]);  // Their second bytes are "A" and "a".
  put_file(root + "/" + a, "x");
  EXPECT_EQ(host("C:\\" + a), root + "/" + a);
  EXPECT_EQ(host("C:\\" + di), root + "/" + di);
  EXPECT_FALSE(is_existing_file("C:\\" + di));
}

TEST_F(DosView, CreatingReplacesTheCaseVariant) {
  put_file(root + "/ABCD.MAC", "old");
  OutputFile file;
  ASSERT_TRUE(create_file(file, "C:\\abcd.mac", false));
  ASSERT_TRUE(write_file(file, "new"));
  ASSERT_TRUE(finish_file(file));
  EXPECT_EQ(file_bytes(root + "/ABCD.MAC"), "new");
  struct stat info;
  // The save was renamed over the name found on disk, so no second file in the given case may
  // appear.
  EXPECT_NE(::stat((root + "/abcd.mac").c_str(), &info), 0);

  // The private flag sets the mode of a new file only; an existing target keeps its own.
  // create_file resets the OutputFile, so it can be used again.
  ASSERT_TRUE(create_file(file, "abcd.MBC", true));
  ASSERT_TRUE(finish_file(file));
  EXPECT_EQ(::stat((root + "/abcd.MBC").c_str(), &info), 0);  // A new name stays as given.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(is_existing_file("C:\\ABCD.mbc"));
}

TEST_F(DosView, ExistingFileMeansARegularFile) {
  make_directory("dir");
  put_file(root + "/file", "x");
  ASSERT_EQ(::symlink((root + "/file").c_str(), (root + "/link").c_str()), 0);
  // stat follows links: this one leads nowhere and fails, while the link above counts as the
  // regular file behind it.
  ASSERT_EQ(::symlink((root + "/gone").c_str(), (root + "/dangling").c_str()), 0);
  const struct {
    std::string_view dos;
    bool exists;
  } cases[] = {{"C:\\file", true}, {"C:\\FILE", true}, {"C:\\link", true},
               {"C:\\dir", false}, {"C:\\dangling", false}, {"C:\\missing", false}};
  for (const auto& c : cases) EXPECT_EQ(is_existing_file(c.dos), c.exists) << c.dos;
}

TEST_F(DosView, HostPathsInDosForm) {
  make_directory("sub");
  make_directory("real");
  ASSERT_EQ(::symlink((root + "/real").c_str(), (root + "/alias").c_str()), 0);
  ::setenv("VUSK_DRIVE_D", (root + "/sub/").c_str(), 1);
  ::setenv("VUSK_DRIVE_E", (root + "/alias").c_str(), 1);
  const struct {
    std::string host;
    std::string_view dos;
  } cases[] = {
      {"/", "Z:\\"},
      {"/usr//bin/", "Z:\\usr\\bin"},
      {root, "C:\\"},
      {root + "/x/y.cfg", "C:\\x\\y.cfg"},
      {root + "/sub/x", "D:\\x"},  // The longest mapped prefix.
      {root + "/subway", "C:\\subway"},
      {root + "x", ""},  // Not below the drive: filled in below.
      {root + "/real/m", "E:\\m"},  // The drive's directory through its symlink.
      {"bin/tools/", "bin\\tools\\"},
  };
  for (const auto& c : cases) {
    LineText dos;
    dos_path_of(c.host, dos);
    std::string expected(c.dos);
    // This path shares the drive's text but not a whole component: with root "/tmp/ab" it is
    // "/tmp/abx", which belongs to Z: as "Z:\\tmp\\abx".
    if (expected.empty()) {
      expected = "Z:";
      for (char ch : c.host) expected += ch == '/' ? '\\' : ch;
    }
    EXPECT_EQ(dos.view(), expected) << c.host;
  }
}

TEST_F(DosView, CurrentDirectoryAndAbsolutePaths) {
  make_directory("A");
  make_directory("A/B");
  ASSERT_EQ(::chdir((root + "/A/B").c_str()), 0);
  LineText here;
  current_directory(here);
  EXPECT_EQ(here.view(), "C:\\A\\B");
  // absolute_path works on the text alone, so D: needs no mapping here. From A\\B, four ".."
  // remove two names and the others have no effect.
  const struct {
    std::string_view dos;
    std::string_view absolute;
  } cases[] = {
      {"..\\x.cfg", "C:\\A\\x.cfg"},
      {"x.cfg", "C:\\A\\B\\x.cfg"},
      {".\\y\\..\\x.cfg", "C:\\A\\B\\x.cfg"},
      {"\\x.cfg", "C:\\x.cfg"},
      {"..\\..\\..\\..\\x", "C:\\x"},
      {"D:x", "D:\\x"},
      {"d:\\a/b\\", "d:\\a\\b"},
      {"Z:\\", "Z:\\"},
  };
  for (const auto& c : cases) {
    LineText out;
    absolute_path(c.dos, out);
    EXPECT_EQ(out.view(), c.absolute) << c.dos;
  }
  LineText out;
  std::string with_trail = "C:\\" + cp932("ソ") + "\\..\\x";
  absolute_path(with_trail, out);
  EXPECT_EQ(out.view(), "C:\\x");
}

TEST_F(DosView, PathVariableInDosForm) {
  make_directory("bin");
  ::setenv("PATH", ("/usr/bin::" + root + "/bin:rel/dir").c_str(), 1);
  EXPECT_EQ(path_variable(), "Z:\\usr\\bin;.;C:\\bin;rel\\dir");
  ::setenv("PATH", "", 1);
  EXPECT_EQ(path_variable(), "");
}

TEST_F(DosView, ArgumentsByTheHostRules) {
  std::string in_c = root + "/pc98/abcd";
  std::string log = "-L" + root + "/logs/x.log";
  std::string japanese = "ログ/x";
  // The first entry is the program's name, so 13 entries make 12 arguments and argument i is
  // compared with expected[i - 1]. "/c" and "/Lfoo" have a single "/" and stay options; the second
  // "/" in "/home/me/abcd" makes it a path.
  set_arguments({"vusk", "/c", "-X", "/?", "/home/me/abcd", in_c.c_str(), "abcd/x.mac", "-Llogs/a.log",
                 log.c_str(), "/Lfoo", "-l/var/log", japanese.c_str(), ""});
  const std::string expected[] = {"/c", "-X", "/?", "Z:\\home\\me\\abcd", "C:\\pc98\\abcd",
                                  "abcd\\x.mac", "-Llogs\\a.log", "-LC:\\logs\\x.log", "/Lfoo",
                                  "-lZ:\\var\\log", cp932("ログ") + "\\x", ""};
  ASSERT_EQ(argument_count(), 12);
  for (int i = 1; i <= argument_count(); ++i) {
    LineText argument;
    argument_text(i, argument);
    EXPECT_EQ(argument.view(), expected[i - 1]) << i;
  }
}

}  // namespace

// A signal that ends the program during a save removes the temporary file
// (found missing when the fault tests killed saves at random moments); once
// a save is finished or discarded there is nothing left to remove.
TEST_F(DosView, UnfinishedSaveIsRemovedAndFinishedOneKept) {
  put_file(root + "/abcd.MAC", "old");
  OutputFile file;
  ASSERT_TRUE(create_file(file, "abcd.MAC", true));
  ASSERT_TRUE(write_file(file, "half"));
  struct stat info;
  ASSERT_EQ(::stat(file.temporary, &info), 0);
  // Called directly, as no signal is raised here. The target still holds "old" because only
  // finish_file renames the temporary file over it.
  remove_unfinished_file();
  EXPECT_NE(::stat(file.temporary, &info), 0);
  EXPECT_EQ(file_bytes(root + "/abcd.MAC"), "old");
  ::close(file.fd);

  ASSERT_TRUE(create_file(file, "abcd.MAC", true));
  ASSERT_TRUE(write_file(file, "new"));
  ASSERT_TRUE(finish_file(file));
  // The rename freed the temporary name. A file now put there must survive, which shows that
  // finish_file cleared the record of the unfinished save.
  put_file(file.temporary, "a later file of the same name");
  remove_unfinished_file();
  EXPECT_EQ(file_bytes(file.temporary), "a later file of the same name");
  EXPECT_EQ(file_bytes(root + "/abcd.MAC"), "new");
}
