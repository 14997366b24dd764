#include "files/dos_view.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "terminal/charset.h"
#include "files/files.h"
#include "hosts/scripted/scripted_host.h"
#include "files/unfinished_file.h"
#include "tests/unit_support.h"
#include "texts.h"

namespace {

const char* const drive_variables[] = {"VUSK_DRIVE_C", "VUSK_DRIVE_D", "VUSK_DRIVE_E"};

// A fresh directory, mapped as drive C: and made current.
class DosView : public testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_host();
    for (const char* name : drive_variables) ::unsetenv(name);
    ::setenv("VUSK_DRIVE_C", root.c_str(), 1);
    const char* path = std::getenv("PATH");
    saved_path = path ? path : "";
  }
  void TearDown() override {
    for (const char* name : drive_variables) ::unsetenv(name);
    ::setenv("PATH", saved_path.c_str(), 1);
  }
  std::string host(std::string_view dos_path) {
    std::string path;
    EXPECT_TRUE(host_path_of(dos_path, path)) << dos_path;
    return path;
  }
  void make_directory(const std::string& relative) {
    ASSERT_EQ(::mkdir((root + "/" + relative).c_str(), 0755), 0);
  }
  // The names in a directory of the drive, sorted.
  std::vector<std::string> listing(const std::string& relative = "") {
    std::vector<std::string> names;
    DIR* directory = ::opendir((root + "/" + relative).c_str());
    while (struct dirent* entry = directory ? ::readdir(directory) : nullptr) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    if (directory) ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
  }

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
  EXPECT_EQ(open_text_file("D:\\x.cfg"), nullptr);
  EXPECT_FALSE(is_existing_file("D:\\x.cfg"));
}

TEST_F(DosView, SeparatorsDotsAndRoots) {
  make_directory("a");
  make_directory("a/b");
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
      {"a\\..\\..\\x", root + "/x"},  // From C:\\, the current directory: it stays on C:.
      {".", "."},
      {"\\a\\x", root + "/a/x"},  // The root of the current directory's drive.
  };
  for (const auto& c : cases) EXPECT_EQ(host(c.dos), c.host) << c.dos;
}

TEST_F(DosView, LooksUpNamesIgnoringAsciiCase) {
  make_directory("MAC");
  put_file(root + "/MAC/ABCD.MAC", "x");
  put_file(root + "/MAC/Both", "upper");
  put_file(root + "/MAC/both", "lower");
  put_file(root + "/MAC/mIXED", "x");
  put_file(root + "/MAC/Mixed", "x");
  put_file(root + "/MAC/Ａ.txt", "x");
  put_file(root + "/MAC/Ω.txt", "x");
  EXPECT_EQ(host("C:\\mac\\abcd.mac"), root + "/MAC/ABCD.MAC");
  EXPECT_EQ(host("c:\\Mac\\AbCd.Mac"), root + "/MAC/ABCD.MAC");
  EXPECT_EQ(host("C:\\MAC\\both"), root + "/MAC/both");  // The exact name wins.
  EXPECT_EQ(host("C:\\MAC\\Both"), root + "/MAC/Both");
  EXPECT_EQ(host("C:\\MAC\\BOTH"), root + "/MAC/both");    // Else the upper or lower case form,
  EXPECT_EQ(host("C:\\MAC\\mixed"), root + "/MAC/Mixed");  // else the first in byte order.
  EXPECT_EQ(host("C:\\mac\\new\\x"), root + "/MAC/new/x");
  // Only ASCII letters fold: not full-width nor Greek ones.
  EXPECT_EQ(host("C:\\MAC\\" + cp932("ａ") + ".TXT"), root + "/MAC/ａ.TXT");
  EXPECT_EQ(host("C:\\MAC\\" + cp932("ω") + ".TXT"), root + "/MAC/ω.TXT");
  EXPECT_EQ(host("C:\\MAC\\" + cp932("Ω") + ".TXT"), root + "/MAC/Ω.txt");
  EXPECT_TRUE(is_existing_file("c:\\mac\\abcd.mac"));
}

// A directory of thousands of names (/usr/bin on PATH) is not listed to
// find a case variant of a short name: its spellings are tried instead; a
// longer name is still found by a listing.
TEST_F(DosView, CaseVariantsInALargeDirectory) {
  make_directory("big");
  for (int i = 0; i < 3000; ++i) put_file(root + "/big/program-" + std::to_string(i), "");
  struct stat info;
  ASSERT_EQ(::stat((root + "/big").c_str(), &info), 0);
  ASSERT_GT(info.st_size, 16384) << "not a large directory on this file system";
  put_file(root + "/big/Hvq.Cfg", "x");
  put_file(root + "/big/hVQ.cFG", "x");
  put_file(root + "/big/LongerName.Cfg", "x");
  EXPECT_EQ(host("C:\\big\\HVQ.CFG"), root + "/big/Hvq.Cfg");  // The first in byte order.
  EXPECT_EQ(host("c:\\big\\longername.cfg"), root + "/big/LongerName.Cfg");
  EXPECT_TRUE(is_existing_file("C:\\BIG\\hvq.cfg"));
  EXPECT_FALSE(is_existing_file("C:\\big\\vusk.cfg"));
}

TEST_F(DosView, NamesAreUtf8OnTheHost) {
  make_directory("ソフト");
  put_file(root + "/ソフト/ログ.TXT", "x");
  // 0x5C as the second byte of ソ is no separator.
  std::string dos = "C:\\" + cp932("ソフト") + "\\" + cp932("ログ") + ".txt";
  EXPECT_EQ(host(dos), root + "/ソフト/ログ.TXT");
  EXPECT_TRUE(is_existing_file(dos));
  LineText back;
  dos_path_of(root + "/ソフト/ログ.TXT", back);
  EXPECT_EQ(back.view(), "C:\\" + cp932("ソフト") + "\\" + cp932("ログ") + ".TXT");
}

TEST_F(DosView, RawNamesWhenTheLocaleIsNotUtf8) {
  set_locale_charset(LocaleCharset::other);
  std::string a = cp932("ア");
  std::string di = cp932("ヂ");
  ASSERT_EQ(a[1] + 0x20, di[1]);  // Their second bytes are "A" and "a".
  put_file(root + "/" + a, "x");
  EXPECT_EQ(host("C:\\" + a), root + "/" + a);
  EXPECT_EQ(host("C:\\" + di), root + "/" + di);
  EXPECT_FALSE(is_existing_file("C:\\" + di));
}

TEST_F(DosView, CreatingReplacesTheCaseVariant) {
  put_file(root + "/ABCD.MAC", "old");
  OutputFile file;
  ASSERT_TRUE(create_file(file, "C:\\abcd.mac", FilePrivacy::plain));
  ASSERT_TRUE(write_file(file, "new"));
  ASSERT_TRUE(finish_file(file));
  EXPECT_EQ(file_bytes(root + "/ABCD.MAC"), "new");
  struct stat info;
  EXPECT_NE(::stat((root + "/abcd.mac").c_str(), &info), 0);

  ASSERT_TRUE(create_file(file, "abcd.MBC", FilePrivacy::private_new));
  ASSERT_TRUE(finish_file(file));
  EXPECT_EQ(::stat((root + "/abcd.MBC").c_str(), &info), 0);  // A new name stays as given.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(is_existing_file("C:\\ABCD.mbc"));
}

TEST_F(DosView, ExistingFileMeansARegularFile) {
  make_directory("dir");
  put_file(root + "/file", "x");
  ASSERT_EQ(::symlink((root + "/file").c_str(), (root + "/link").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/gone").c_str(), (root + "/dangling").c_str()), 0);
  const struct {
    std::string_view dos;
    bool exists;
  } cases[] = {{"C:\\file", true}, {"C:\\FILE", true},      {"C:\\link", true},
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
      {root + "x", ""},             // Not below the drive: filled in below.
      {root + "/real/m", "E:\\m"},  // The drive's directory through its symlink.
      {"bin/tools/", "bin\\tools\\"},
  };
  for (const auto& c : cases) {
    LineText dos;
    dos_path_of(c.host, dos);
    std::string expected(c.dos);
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
  set_arguments({"vusk", "/c", "-X", "/?", "/home/me/abcd", in_c.c_str(), "abcd/x.mac", "-Llogs/a.log",
                 log.c_str(), "/Lfoo", "-l/var/log", japanese.c_str(), ""});
  const std::string expected[] = {"/c",
                                  "-X",
                                  "/?",
                                  "Z:\\home\\me\\abcd",
                                  "C:\\pc98\\abcd",
                                  "abcd\\x.mac",
                                  "-Llogs\\a.log",
                                  "-LC:\\logs\\x.log",
                                  "/Lfoo",
                                  "-lZ:\\var\\log",
                                  cp932("ログ") + "\\x",
                                  ""};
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
// a save is finished or discarded there is nothing left to remove. Where
// the file system has unnamed files, there is nothing named to begin with.
TEST_F(DosView, UnfinishedSaveIsRemovedAndFinishedOneKept) {
  put_file(root + "/abcd.MAC", "old");
  OutputFile file;
  ASSERT_TRUE(create_file(file, "abcd.MAC", FilePrivacy::private_new));
  ASSERT_TRUE(write_file(file, "half"));
  EXPECT_EQ(listing().size(), file.unnamed ? 1u : 2u);
  remove_unfinished_file();
  EXPECT_EQ(listing(), std::vector<std::string>{"abcd.MAC"});
  EXPECT_EQ(file_bytes(root + "/abcd.MAC"), "old");
  ::close(file.fd);
  ::close(file.directory);

  ASSERT_TRUE(create_file(file, "abcd.MAC", FilePrivacy::private_new));
  ASSERT_TRUE(write_file(file, "new"));
  ASSERT_TRUE(finish_file(file));
  put_file(root + "/" + file.temporary, "a later file of the same name");
  remove_unfinished_file();
  EXPECT_EQ(file_bytes(root + "/" + file.temporary), "a later file of the same name");
  EXPECT_EQ(file_bytes(root + "/abcd.MAC"), "new");
}

// An ending in the middle of a save pair (here the scripted host's
// end_program, as a signal or a runtime error on a real host) removes the
// pair's temporary files and lets the pair go: the old file is left as it
// was, and the next save goes in place at once. The save itself arranges
// that cleanup with the process seam.
TEST_F(DosView, EndingDuringASavePairLeavesTheOldFile) {
  put_file(root + "/abcd.MAC", "old");
  set_ending_cleanup(nullptr);
  begin_file_pair();
  OutputFile file;
  ASSERT_TRUE(create_file(file, "abcd.MAC", FilePrivacy::password));
  ASSERT_TRUE(write_file(file, "held"));
  ASSERT_TRUE(finish_file(file));
  EXPECT_EQ(exit_code_of([] { end_program(1); }), 1);
  EXPECT_EQ(listing(), std::vector<std::string>{"abcd.MAC"});
  EXPECT_EQ(file_bytes(root + "/abcd.MAC"), "old");

  ASSERT_TRUE(create_file(file, "abcd.MAC", FilePrivacy::password));
  ASSERT_TRUE(write_file(file, "new"));
  ASSERT_TRUE(finish_file(file));
  EXPECT_EQ(file_bytes(root + "/abcd.MAC"), "new");
  EXPECT_EQ(listing(), std::vector<std::string>{"abcd.MAC"});
}

namespace {

constexpr uid_t other_user = 1000;  // Another user of the machine, for planted files.

// A file or link as another user would have planted it.
void plant(const std::string& path, uid_t owner, mode_t mode = 0644) {
  ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
  struct stat info;
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  if (!S_ISLNK(info.st_mode)) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
}

// Another user's link named name in dir, to the user's own notes.txt.
void plant_foreign_link(const std::string& dir, const char* name) {
  put_file(dir + "/notes.txt", "mine");
  ASSERT_EQ(::symlink((dir + "/notes.txt").c_str(), (dir + "/" + name).c_str()), 0);
  plant(dir + "/" + name, other_user);
}

}  // namespace

// Run as root (the tests are), with user 1000 as the other user; the rules
// for other users are tested on the real program. Each row prepares a
// sticky shared directory, saves "abcd.MAC" and says where the bytes went,
// or why nothing was written.
TEST_F(DosView, SavesFollowOnlyTrustedLinksAndReplaceOnlyWritableFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant files of another user (CI runs it as root)";
  struct Row {
    const char* what;
    void (*prepare)(const std::string& dir);
    const char* written;   // The file that receives the bytes; nullptr: refused.
    std::string_view why;  // The refusal's line, when refused.
  };
  const Row rows[] = {
      {"another user's link by the exact name",
       [](const std::string& dir) { plant_foreign_link(dir, "abcd.MAC"); }, nullptr,
       texts::save_refused_foreign_link},
      {"root's link is followed",
       [](const std::string& dir) {
         put_file(dir + "/real.mac", "old");
         ASSERT_EQ(::symlink("real.mac", (dir + "/abcd.MAC").c_str()), 0);
       },
       "real.mac",
       {}},
      {"the own variant wins over an earlier one of another user",
       [](const std::string& dir) {
         put_file(dir + "/ABCD.MAC", "theirs");
         plant(dir + "/ABCD.MAC", other_user, 0666);
         put_file(dir + "/abcd.mac", "mine");
       },
       "abcd.mac",
       {}},
      {"root neither takes another user's variant in a shared directory",
       [](const std::string& dir) {
         put_file(dir + "/ABCD.MAC", "theirs");
         plant(dir + "/ABCD.MAC", other_user, 0666);
       },
       nullptr, texts::save_refused_foreign_variant},
      {"nor fills another user's file by the exact name",
       [](const std::string& dir) {
         put_file(dir + "/abcd.MAC", "");
         plant(dir + "/abcd.MAC", other_user, 0666);
       },
       nullptr, texts::save_refused_foreign_file},
      {"a FIFO", [](const std::string& dir) { ASSERT_EQ(::mkfifo((dir + "/abcd.MAC").c_str(), 0600), 0); },
       nullptr, texts::save_refused_not_a_file},
      {"but not follow another user's link as a variant",
       [](const std::string& dir) { plant_foreign_link(dir, "ABCD.MAC"); }, nullptr,
       texts::save_refused_foreign_link},
      {"a read-only file",
       [](const std::string& dir) {
         put_file(dir + "/abcd.MAC", "old");
         ASSERT_EQ(::chmod((dir + "/abcd.MAC").c_str(), 0444), 0);
       },
       nullptr, texts::save_refused_read_only},
      {"a read-only file behind a link",
       [](const std::string& dir) {
         put_file(dir + "/real.mac", "old");
         ASSERT_EQ(::chmod((dir + "/real.mac").c_str(), 0444), 0);
         ASSERT_EQ(::symlink("real.mac", (dir + "/abcd.MAC").c_str()), 0);
       },
       nullptr, texts::save_refused_read_only},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string dir = root + "/" + std::to_string(&row - rows);
    ASSERT_EQ(::mkdir(dir.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    row.prepare(dir);
    std::vector<std::string> before = listing(dir.substr(root.size() + 1));
    take_captured_console();
    OutputFile file;
    std::string dos = "C:\\" + dir.substr(root.size() + 1) + "\\abcd.MAC";
    bool created = create_file(file, dos, FilePrivacy::private_new);
    EXPECT_EQ(created, row.written != nullptr);
    if (created) {
      ASSERT_TRUE(write_file(file, "new"));
      ASSERT_TRUE(finish_file(file));
      EXPECT_EQ(file_bytes(dir + "/" + row.written), "new");
    } else {
      describe_file_failure(dos);  // The refusal's line, then the one naming the file.
      std::string shown = take_captured_console();
      EXPECT_TRUE(
          shown.starts_with(std::string(row.why) + "\r\n" + std::string(texts::file_described_1) + dos))
          << shown;
    }
    EXPECT_EQ(listing(dir.substr(root.size() + 1)), before);
  }
}

TEST_F(DosView, ReplacedFileKeepsModeOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (CI runs it as root)";
  put_file(root + "/abcd.MAC", "old");
  plant(root + "/abcd.MAC", other_user, 0640);
  OutputFile file;
  ASSERT_TRUE(create_file(file, "C:\\abcd.MAC", FilePrivacy::private_new));
  ASSERT_TRUE(finish_file(file));
  struct stat info;
  ASSERT_EQ(::stat((root + "/abcd.MAC").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, other_user);
  EXPECT_EQ(info.st_gid, other_user);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Temporaries that a killed save left named: the user's own of the same
// target go with the next save; another user's and other targets' stay.
TEST_F(DosView, SaveRemovesTheUsersStaleTemporariesOfItsTarget) {
  const char* stale[] = {".abcd.MAC.vusk-Ab3dE9", ".abcd.MAC.vusk-zz0000"};
  // Nothing else goes: not the user's own backups nor other programs' temporaries of the same form.
  const char* kept[] = {".abcd.MAC.vusk-Ab3dE",  ".abcd.MAC.vusk-Ab3dE9x", ".abcd.MBC.vusk-Ab3dE9",
                        ".abcd.MAC.vusk-Ab-dE9", ".abcd.MAC.backup",       ".abcd.MAC.Ab3dE9",
                        ".abcd.MAC.vusk_Ab3dE9"};
  for (const char* name : stale) put_file(root + "/" + name, "password");
  for (const char* name : kept) put_file(root + "/" + name, "something else");
  put_file(root + "/.abcd.MAC.vusk-Linked", "also somewhere else");
  ASSERT_EQ(::link((root + "/.abcd.MAC.vusk-Linked").c_str(), (root + "/elsewhere").c_str()), 0);
  if (::geteuid() == 0) {
    put_file(root + "/.abcd.MAC.vusk-Other1", "theirs");
    plant(root + "/.abcd.MAC.vusk-Other1", other_user);
  }
  std::vector<std::string> expected = listing();
  expected.push_back("abcd.MAC");
  for (const char* name : stale) expected.erase(std::find(expected.begin(), expected.end(), name));
  std::sort(expected.begin(), expected.end());
  OutputFile file;
  ASSERT_TRUE(create_file(file, "C:\\abcd.MAC", FilePrivacy::private_new));
  ASSERT_TRUE(finish_file(file));
  EXPECT_EQ(listing(), expected);
}

// Reads follow the save's rules: in a shared directory another user's file
// is as if absent, and another user's link is followed nowhere.
TEST_F(DosView, FilesPlantedByAnotherUserAreNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant files of another user (CI runs it as root)";
  make_directory("shared");
  make_directory("private");
  ASSERT_EQ(::chmod((root + "/shared").c_str(), 01777), 0);
  for (const char* dir : {"shared", "private"}) {
    std::string at = root + "/" + dir;
    put_file(at + "/theirs.cfg", "x");
    plant(at + "/theirs.cfg", other_user);
    put_file(at + "/mine.cfg", "x");
    ASSERT_EQ(::symlink((root + "/private/mine.cfg").c_str(), (at + "/their_link.cfg").c_str()), 0);
    plant(at + "/their_link.cfg", other_user);
    ASSERT_EQ(::symlink((root + "/shared/theirs.cfg").c_str(), (at + "/my_link.cfg").c_str()), 0);
  }
  const struct {
    std::string_view dos;
    bool trusted;
  } cases[] = {
      {"C:\\shared\\mine.cfg", true},        {"C:\\shared\\theirs.cfg", false},
      {"C:\\shared\\their_link.cfg", false}, {"C:\\shared\\my_link.cfg", false},
      {"C:\\private\\theirs.cfg", true},     {"C:\\private\\their_link.cfg", false},
      {"C:\\private\\my_link.cfg", false},   {"C:\\shared", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_existing_file(c.dos), c.trusted) << c.dos;
}

// Nothing is cut into another name: a path longer than a text is refused.
TEST_F(DosView, PathsTooLongForATextAreRefusedNotCut) {
  std::string long_name(300, 'x');
  LineText out;
  EXPECT_FALSE(dos_path_of("/" + long_name, out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(dos_path_of("/" + long_name.substr(0, 252), out));  // "Z:\\" and 252 bytes: 255.
  EXPECT_FALSE(dos_path_of("/" + long_name.substr(0, 253), out));
  std::string deep = root;
  while (deep.size() < root.size() + 260) {  // Beyond a text below drive C:.
    deep += "/dddddddddd";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  EXPECT_FALSE(current_directory(out));
  EXPECT_FALSE(absolute_path("vusk.cfg", out));
  EXPECT_TRUE(absolute_path("C:\\vusk.cfg", out));
  std::string log = "-L/" + long_name;
  std::string settings = "/tmp/" + long_name;
  set_arguments({"vusk", log.c_str(), settings.c_str(), ("-c" + long_name).c_str()});
  const std::string_view expected[] = {"-L", "", "-c"};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(argument_text(i, out)) << i;
    EXPECT_EQ(out.view(), expected[i - 1]) << i;
  }
}

// A PATH entry that cannot be written in DOS form is left out, not split
// at its ";" nor cut.
TEST_F(DosView, PathVariableLeavesOutEntriesWithoutADosForm) {
  std::string too_long = "/" + std::string(300, 'p');
  ::setenv("PATH", ("/a;b:/usr/bin:" + too_long + ":/bin:/c;d").c_str(), 1);
  EXPECT_EQ(path_variable(), "Z:\\usr\\bin;Z:\\bin");
  ::setenv("PATH", "/a;b:", 1);
  EXPECT_EQ(path_variable(), ".");
}

// A host name that has no CP932 form, or none that converts back to it,
// gets a DOS form that leads back to it, whatever the program does to the
// text's ASCII letters.
TEST_F(DosView, EveryHostNameLeadsBackToItself) {
  const std::string names[] = {"café", "naïve", "aéb.mac", "ā", "→x", "\xff\xfe", "\x83\x41", "\xee\x80\x80"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    make_directory(name);
    put_file(root + "/" + name + "/VUSK.CFG", "x");
    LineText dos;
    ASSERT_TRUE(dos_path_of(root + "/" + name + "/VUSK.CFG", dos));
    EXPECT_EQ(host(dos), root + "/" + name + "/VUSK.CFG");
    LineText lowered = lower_text(dos);
    EXPECT_EQ(host(lowered), root + "/" + name + "/VUSK.CFG");
    LineText absolute;
    ASSERT_TRUE(absolute_path(lowered, absolute));
    EXPECT_TRUE(is_existing_file(absolute));
    std::string_view rest = dos.view().substr(3);
    EXPECT_EQ(take_dos_component(rest).size(), dos.size() - 3 - 9);  // The separator is found.
  }
  LineText dos;
  ASSERT_TRUE(dos_path_of(root + "/ソフト", dos));  // A name with a CP932 form keeps it.
  EXPECT_EQ(dos.view(), "C:\\" + cp932("ソフト"));
}

TEST_F(DosView, DriveRelativePathsUseTheDrivesCurrentDirectory) {
  make_directory("hvq");
  make_directory("d");
  make_directory("d/sub");
  put_file(root + "/hvq/smpl.mac", "here");
  put_file(root + "/smpl.mac", "root of C:");
  ::setenv("VUSK_DRIVE_D", (root + "/d").c_str(), 1);
  ASSERT_EQ(::chdir((root + "/hvq").c_str()), 0);
  EXPECT_EQ(file_bytes(host("c:smpl.mac")), "here");
  EXPECT_EQ(file_bytes(host("C:..\\smpl.mac")), "root of C:");
  EXPECT_EQ(host("d:x"), root + "/d/x");  // The current directory is not on D:.
  const std::pair<std::string_view, std::string_view> cases[] = {{"c:smpl", "c:\\hvq\\smpl"},
                                                                 {"C:", "C:\\hvq"},
                                                                 {"c:..\\x", "c:\\x"},
                                                                 {"d:x", "d:\\x"},
                                                                 {"z:x", "z:\\x"}};
  for (const auto& [dos, absolute] : cases) {
    LineText out;
    ASSERT_TRUE(absolute_path(dos, out)) << dos;
    EXPECT_EQ(out.view(), absolute) << dos;
  }
}

// A DOS text made from a host path that was given in DOS form leads to its
// directories, not to a case variant beside one of them.
TEST_F(DosView, GivenDirectoriesWinOverTheirCaseVariants) {
  make_directory("x");
  make_directory("x/Conf");
  make_directory("x/conf");
  put_file(root + "/x/Conf/VUSK.CFG", "found");
  EXPECT_EQ(host("c:\\x\\conf\\vusk.cfg"), root + "/x/conf/vusk.cfg");  // Nothing was given yet.
  LineText dos;
  ASSERT_TRUE(dos_path_of(root + "/x/Conf", dos));
  EXPECT_EQ(file_bytes(host(std::string(lower_text(dos).view()) + "\\vusk.cfg")), "found");
  EXPECT_EQ(host("C:\\X\\CONF\\new.mac"), root + "/x/Conf/new.mac");
  EXPECT_EQ(host("C:\\x\\conf"), root + "/x/conf");  // The last name is looked up as always.
}

TEST_F(DosView, FailureLinesNameTheFileOrTheDrivesTrouble) {
  ::setenv("VUSK_DRIVE_D", (root + "/nowhere").c_str(), 1);
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\abcd.mac", std::string(texts::file_described_1) + "C:\\abcd.mac" +
                           std::string(texts::file_described_2) + root + "/abcd.mac" +
                           std::string(texts::file_described_3)},
      {"abcd.mac", std::string(texts::file_described_1) + "abcd.mac" + std::string(texts::file_described_2) +
                       root + "/abcd.mac" + std::string(texts::file_described_3)},
      {"e:\\abcd.mac", std::string(texts::drive_unmapped_1) + "E:" + std::string(texts::drive_unmapped_2) +
                           "E" + std::string(texts::drive_unmapped_3)},
      {"D:x", std::string(texts::drive_no_directory_1) + "D" + std::string(texts::drive_no_directory_2) +
                  root + "/nowhere" + std::string(texts::drive_no_directory_3)},
      {"a:x", std::string(texts::drive_unknown_1) + "A:" + std::string(texts::drive_unknown_2)},
  };
  for (const auto& [dos, line] : cases) {
    take_captured_console();
    describe_dos_path(dos);
    EXPECT_EQ(take_captured_console(), line + "\r\n") << dos;
  }
}

// What a killed save of a pair left, and what the next read of it leaves:
// a lone temporary whose partner is in place with the pair's time goes in
// place; the temporaries of a pair of which nothing was placed, and a lone
// one beside an older partner, are removed; another pattern or another
// name's temporary stays.
TEST_F(DosView, ReadingAPairFinishesWhatAKilledSaveLeft) {
  const struct timespec pair_time = {1700000000, 123456789}, older = {1600000000, 0};
  struct Entry {
    std::string name, bytes;
    const struct timespec* time;
  };
  const struct {
    const char* what;
    std::vector<Entry> left;
    std::vector<std::pair<std::string, std::string>> after;  // Name and bytes of each entry.
  } cases[] = {
      {"the .MBC's temporary after the .MAC's rename",
       {{"abcd.mac", "new mac", &pair_time},
        {"abcd.MBC", "old mbc", &older},
        {".abcd.MBC.vusk-Ab12Cd", "new mbc", &pair_time}},
       {{"abcd.MBC", "new mbc"}, {"abcd.mac", "new mac"}}},
      {"a new .MAC's temporary after the new .MBC",
       {{"abcd.MBC", "new mbc", &pair_time}, {".abcd.MAC.vusk-Zz99Zz", "new mac", &pair_time}},
       {{"abcd.MAC", "new mac"}, {"abcd.MBC", "new mbc"}}},
      {"nothing placed",
       {{"abcd.mac", "old mac", &older},
        {"abcd.MBC", "old mbc", &older},
        {".abcd.mac.vusk-Ab12Cd", "new mac", &pair_time},
        {".abcd.MBC.vusk-Ab12Cd", "new mbc", &pair_time}},
       {{"abcd.MBC", "old mbc"}, {"abcd.mac", "old mac"}}},
      {"a lone temporary beside an older partner",
       {{"abcd.mac", "old mac", &older}, {".abcd.MBC.vusk-Ab12Cd", "new mbc", &pair_time}},
       {{"abcd.mac", "old mac"}}},
      {"other patterns and names",
       {{"abcd.mac", "mac", &pair_time},
        {".abcd.MBC.backup", "backup", &pair_time},
        {".efgh.MBC.vusk-Ab12Cd", "efgh's", &pair_time}},
       {{".abcd.MBC.backup", "backup"}, {".efgh.MBC.vusk-Ab12Cd", "efgh's"}, {"abcd.mac", "mac"}}},
  };
  int number = 0;
  for (const auto& c : cases) {
    std::string directory = "case" + std::to_string(++number);
    make_directory(directory);
    for (const Entry& entry : c.left) {
      std::string path = root + "/" + directory + "/" + entry.name;
      put_file(path, entry.bytes);
      const struct timespec times[2] = {*entry.time, *entry.time};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    finish_interrupted_pair("C:\\" + directory + "\\abcd.mac");
    std::vector<std::pair<std::string, std::string>> after;
    for (const std::string& name : listing(directory))
      after.emplace_back(name, file_bytes(root + "/" + directory + "/" + name));
    EXPECT_EQ(after, c.after) << c.what;
  }
}
