// Configuration lines matched against the keyword table.
#include "front/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "front/settings.h"
#include "front/texts.h"

namespace {

class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    connectTexts();
    resetSettings();
  }
  void TearDown() override { resetSettings(); }

  void apply(const std::string& line) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%s", line.c_str());
    applyConfigLine(buffer);
  }
};

}  // namespace

TEST_F(Config, KeywordAndQualifierAnywhereInTheLineInAnyCase) {
  apply("recurse: yes");
  EXPECT_TRUE(settings.recurse);
  apply("Recurse off");
  EXPECT_FALSE(settings.recurse);
  apply("on is what I want for RECURSE");
  EXPECT_TRUE(settings.recurse);
  apply("paths full");
  EXPECT_TRUE(settings.storePaths);
  EXPECT_TRUE(settings.storeFullPaths);
}

TEST_F(Config, KeywordWithoutQualifierOrQualifierWithoutKeywordChangesNothing) {
  apply("recurse maybe");
  apply("yes yes yes");
  apply("");
  EXPECT_FALSE(settings.recurse);
  EXPECT_EQ(settings.commands, 0);
}

TEST_F(Config, BothQualifiersApplySecondPairFirst) {
  // SORT: NAME gives -vn, SIZE gives -vs; the second pair is applied first,
  // so the first qualifier's order wins.
  apply("sort by size or name");
  EXPECT_EQ(settings.listOrder, ListOrder::byName);
  apply("LIST BRIEF COMMENTS");
  EXPECT_TRUE(settings.listBrief);
  EXPECT_TRUE(settings.listComments);
  // Never a listing from the configuration.
  EXPECT_FALSE(settings.viewRequested);
}

TEST_F(Config, EntryWithOneQualifierTwiceAppliesItsOptionTwice) {
  // DATE NOW applies -k-o- twice; both date flags stay off.
  settings.keepArchiveDate = true;
  apply("date now");
  EXPECT_FALSE(settings.keepArchiveDate);
  EXPECT_FALSE(settings.archiveDateNewest);
  apply("shrink no");
  EXPECT_FALSE(settings.shrinkAllowed);
}

TEST_F(Config, EnvironmentPathThatDoesNotFitIsRefused) {
  std::string longDir(100, 'd');
  setenv("TARVO_CFG", longDir.c_str(), 1);
  readConfiguration();
  unsetenv("TARVO_CFG");
  EXPECT_EQ(settings.commands, 0);
  EXPECT_FALSE(settings.recurse);
}
