// Folders given to a run: which files are found under them, in what order,
// what is passed over and why, and which folders a wipe may remove.
#include "engine/ops/folder_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/temp_dir.h"

namespace kv::test {
namespace {

// root/ a.txt  b.kvp  "new\nline.txt"  fifo  to-a -> a.txt  to-sub -> sub
//       empty/  sub/ c.txt  d.kvp  deep/ e.txt
struct Tree {
  TempDir dir;
  std::string root = dir.file("root");
  std::string at(const std::string& relative) const { return root + "/" + relative; }
  Tree() {
    for (const char* folder : {"", "/empty", "/sub", "/sub/deep"}) ::mkdir((root + folder).c_str(), 0700);
    for (const char* name : {"a.txt", "b.kvp", "new\nline.txt", "sub/c.txt", "sub/d.kvp", "sub/deep/e.txt"})
      writeFile(at(name), Bytes(10, 1));
    EXPECT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    EXPECT_EQ(::symlink("a.txt", at("to-a").c_str()), 0);
    EXPECT_EQ(::symlink("sub", at("to-sub").c_str()), 0);
  }
};

std::vector<std::string> passedOverLines(const FolderWalk& walk, const std::string& root) {
  std::vector<std::string> lines;
  for (const PassedOver& entry : walk.passedOver)
    lines.push_back(entry.path.substr(root.size() + 1) + ": " + passedOverText(entry));
  return lines;
}

TEST(FolderWalk, EachPurposeTakesItsFilesInNameOrderAndPassesOverTheRest) {
  Tree tree;
  const std::string fifo = "fifo: refused: not a regular file (a FIFO)";
  const std::string toA = "to-a: skipped: a symbolic link is not followed";
  const std::string toSub = "to-sub: skipped: a symbolic link is not followed";
  const struct {
    WalkPurpose purpose;
    std::vector<std::string> files;
    std::vector<std::string> passedOver;
  } cases[] = {
      {WalkPurpose::Encrypt,
       {"a.txt", "new\nline.txt", "sub/c.txt", "sub/deep/e.txt"},
       {"b.kvp: skipped: already encrypted", fifo, "sub/d.kvp: skipped: already encrypted", toA, toSub}},
      {WalkPurpose::Decrypt,
       {"b.kvp", "sub/d.kvp"},
       {"a.txt: skipped: not an encrypted file (.kvp)", fifo,
        "new\nline.txt: skipped: not an encrypted file (.kvp)",
        "sub/c.txt: skipped: not an encrypted file (.kvp)",
        "sub/deep/e.txt: skipped: not an encrypted file (.kvp)", toA, toSub}},
      {WalkPurpose::Wipe,
       {"a.txt", "b.kvp", "new\nline.txt", "sub/c.txt", "sub/d.kvp", "sub/deep/e.txt"},
       {fifo, toA, toSub}},
  };
  for (const auto& c : cases) {
    // A trailing slash names the same folder.
    const FolderWalk walk = walkFolders({tree.root + "/"}, c.purpose);
    std::vector<std::string> files;
    for (const std::string& file : walk.files) files.push_back(file.substr(tree.root.size() + 1));
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(walk.foundInFolder, std::vector<bool>(c.files.size(), true));
    EXPECT_EQ(walk.foundBytes, 10u * c.files.size());
    EXPECT_EQ(passedOverLines(walk, tree.root), c.passedOver);
    EXPECT_EQ(walk.refusedCount(), 1);
    EXPECT_EQ(walk.skippedCount(), static_cast<int>(c.passedOver.size()) - 1);
    ASSERT_EQ(walk.givenFolders.size(), 1u);
    EXPECT_EQ(walk.givenFolders[0].path, tree.root);
    EXPECT_EQ(walk.givenFolders[0].files, static_cast<int>(c.files.size()));
    // Every folder, each after the folders under it; none is a mount point.
    std::vector<std::string> folders;
    for (const WalkedFolder& folder : walk.folders) {
      folders.push_back(folder.path);
      EXPECT_FALSE(folder.mountPoint) << folder.path;
      EXPECT_EQ(folder.given, folder.path == tree.root) << folder.path;
    }
    EXPECT_EQ(folders,
              (std::vector<std::string>{tree.at("empty"), tree.at("sub/deep"), tree.at("sub"), tree.root}));
  }
}

TEST(FolderWalk, GivenPathsThatAreNoFoldersPassThroughAsGiven) {
  Tree tree;
  const std::string missing = tree.dir.file("missing");
  // Files (a link to one, a .kvp, a missing path, a FIFO) stay as given and
  // in order for the run's own checks; a link to a folder is not followed;
  // a file found again under a given folder is taken once.
  const FolderWalk walk = walkFolders(
      {tree.at("to-a"), missing, tree.at("fifo"), tree.at("to-sub"), tree.at("sub/c.txt"), tree.at("sub")},
      WalkPurpose::Encrypt);
  EXPECT_EQ(walk.files, (std::vector<std::string>{tree.at("to-a"), missing, tree.at("fifo"),
                                                  tree.at("sub/c.txt"), tree.at("sub/deep/e.txt")}));
  EXPECT_EQ(walk.foundInFolder, (std::vector<bool>{false, false, false, false, true}));
  EXPECT_TRUE(walk.anyFolder());
  ASSERT_EQ(walk.passedOver.size(), 2u);
  EXPECT_EQ(walk.passedOver[0].path, tree.at("to-sub"));
  EXPECT_EQ(walk.passedOver[0].reason, PassedOverReason::SymbolicLink);
  EXPECT_EQ(walk.passedOver[1].path, tree.at("sub/d.kvp"));

  const FolderWalk files = walkFolders({tree.at("a.txt"), tree.at("a.txt")}, WalkPurpose::Wipe);
  EXPECT_FALSE(files.anyFolder());
  EXPECT_EQ(files.files, (std::vector<std::string>{tree.at("a.txt"), tree.at("a.txt")}));
  // The same folder given twice is walked once.
  EXPECT_EQ(walkFolders({tree.at("sub"), tree.at("sub/")}, WalkPurpose::Wipe).files.size(), 3u);
}

// A folder the walk cannot open is refused by name with the system's
// reason, and the walk goes on with the others. A path past the system's
// length limit fails for root as for anyone.
TEST(FolderWalk, AFolderThatCannotBeOpenedIsRefusedAndTheRestIsWalked) {
  TempDir dir;
  writeFile(dir.file("kept.txt"), Bytes(3, 1));
  // A chain of folders made through descriptors, each level's kept open so
  // that it can be taken down again the same way.
  const std::string name(200, 'n');
  std::vector<int> levels{::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)};
  ASSERT_GE(levels.back(), 0);
  for (size_t length = dir.path().size(); length < 4200; length += name.size() + 1) {
    ASSERT_EQ(::mkdirat(levels.back(), name.c_str(), 0700), 0);
    levels.push_back(::openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(levels.back(), 0);
  }
  const FolderWalk walk = walkFolders({dir.path()}, WalkPurpose::Encrypt);
  EXPECT_EQ(walk.files, std::vector<std::string>{dir.file("kept.txt")});
  ASSERT_EQ(walk.passedOver.size(), 1u);
  EXPECT_EQ(walk.passedOver[0].reason, PassedOverReason::UnreadableFolder);
  EXPECT_EQ(passedOverText(walk.passedOver[0]), "refused: cannot read the folder: File name too long");
  EXPECT_EQ(walk.refusedCount(), 1);
  for (size_t i = levels.size() - 1; i > 0; --i) {
    ::close(levels[i]);
    EXPECT_EQ(::unlinkat(levels[i - 1], name.c_str(), AT_REMOVEDIR), 0);
  }
  ::close(levels[0]);
}

TEST(FolderWalk, TheWipesCleanUpRemovesOnlyFoldersLeftEmptyAndUnchanged) {
  Tree tree;
  const FolderWalk walk = walkFolders({tree.root}, WalkPurpose::Wipe);
  // sub/deep emptied; sub keeps d.kvp; a folder put in place of "empty"
  // since the walk is not the one walked.
  std::remove(tree.at("sub/deep/e.txt").c_str());
  std::remove(tree.at("sub/c.txt").c_str());
  ASSERT_EQ(::mkdir(tree.at("other").c_str(), 0700), 0);
  ASSERT_EQ(::rename(tree.at("other").c_str(), tree.at("empty").c_str()), 0);
  EXPECT_EQ(removeEmptiedFolders(walk), 1);
  EXPECT_FALSE(fileExists(tree.at("sub/deep")));
  EXPECT_TRUE(fileExists(tree.at("sub/d.kvp")));
  EXPECT_TRUE(fileExists(tree.at("empty")));
  EXPECT_TRUE(fileExists(tree.root));

  // With everything gone, the given folder goes too.
  TempDir other;
  const std::string root = other.file("r");
  ::mkdir(root.c_str(), 0700);
  ::mkdir((root + "/x").c_str(), 0700);
  writeFile(root + "/x/f", Bytes(1, 0));
  const FolderWalk all = walkFolders({root}, WalkPurpose::Wipe);
  std::remove((root + "/x/f").c_str());
  EXPECT_EQ(removeEmptiedFolders(all), 2);
  EXPECT_FALSE(fileExists(root));
}

TEST(FolderWalk, SummaryAndNames) {
  EXPECT_EQ(folderRunSummary({1, 0, 0, 0}), "1 file done, 0 skipped, 0 failed");
  EXPECT_EQ(folderRunSummary({12, 3, 1, 2}),
            "12 files done, 3 skipped, 1 failed, 2 not done (the run was stopped)");
  for (const auto& [path, encrypted] : std::vector<std::pair<std::string, bool>>{
           {"/a/b.kvp", true}, {"b.kvp", true}, {"/a/.kvp", false}, {"/a/b.KVP", false}, {"/x.kvp/b", false}})
    EXPECT_EQ(hasEncryptedName(path), encrypted) << path;
}

}  // namespace
}  // namespace kv::test
