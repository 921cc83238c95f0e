// The option pass: every option letter into Settings, the case rules, the
// letters that take what follows them, view sub-letters, usage errors and the
// command conflicts.
#include "front/options.h"

#include <cstring>
#include <functional>
#include <string>

#include "front/fatal.h"
#include "front_fixture.h"

namespace {

using fronttest::Args;
using fronttest::FrontTest;

// Walks the `next` chain until it reaches null, so an empty list (null head) counts as zero; used
// to check how many exclusions the pass collected.
int countNodes(const SpecNode* node) {
  int n = 0;
  for (; node; node = node->next) ++n;
  return n;
}

// One case: the command line, and either the settings it must produce or the
// usage end (16).
struct OptionCase {
  // Becomes the test's name through the instantiation's name generator, so each entry needs a
  // distinct name made only of letters, digits and underscores.
  const char* name;
  // Copied into an Args in the test body, so arguments the pass rewrites in place never change
  // this table.
  std::initializer_list<std::string> args;
  std::function<void(const Settings&)> check;  // null: the pass must end with 16
};

// Each entry runs one full option pass with the view command allowed, followed by the conflict
// check, in a freshly reset fixture.
const OptionCase kCases[] = {
    // Commands and their flags.
    {"add", {"-a"}, [](const Settings& s) { EXPECT_EQ(s.commands, CMD_ADD); }},
    {"delete",
     {"-d"},
     [](const Settings& s) {
       EXPECT_TRUE(s.deleteEntries);
       EXPECT_EQ(s.commands, CMD_DELETE);
     }},
    {"freshen",
     {"-f"},
     [](const Settings& s) {
       EXPECT_TRUE(s.freshenOnly);
       EXPECT_EQ(s.commands, CMD_FRESHEN);
     }},
    {"incremental",
     {"-i"},
     [](const Settings& s) {
       EXPECT_TRUE(s.incremental);
       EXPECT_EQ(s.commands, CMD_INCREMENTAL);
     }},
    {"move",
     {"-m"},
     [](const Settings& s) {
       EXPECT_TRUE(s.moveFiles);
       EXPECT_EQ(s.commands, CMD_MOVE);
     }},
    {"update",
     {"-u"},
     [](const Settings& s) {
       EXPECT_TRUE(s.updateNewer);
       EXPECT_EQ(s.commands, CMD_UPDATE);
     }},
    {"archiveComment",
     {"-z"},
     [](const Settings& s) {
       EXPECT_TRUE(s.editArchiveComment);
       EXPECT_EQ(s.commands, CMD_ARCHIVE_COMMENT);
     }},
    {"fileComments",
     {"-c"},
     [](const Settings& s) {
       EXPECT_TRUE(s.fileComments);
       EXPECT_FALSE(s.commentNewOnly);
       EXPECT_EQ(s.commands, CMD_FILE_COMMENTS);
     }},
    {"newFileCommentsOnly",
     {"-C"},
     [](const Settings& s) {
       EXPECT_TRUE(s.fileComments);
       EXPECT_TRUE(s.commentNewOnly);
       EXPECT_EQ(s.commands, CMD_FILE_COMMENTS);
     }},
    {"lettersAreCaseInsensitive",
     {"-AR"},
     [](const Settings& s) {
       EXPECT_EQ(s.commands, CMD_ADD);
       EXPECT_TRUE(s.recurse);
     }},
    {"combinedLetters",
     {"-arp"},
     [](const Settings& s) {
       EXPECT_EQ(s.commands, CMD_ADD);
       EXPECT_TRUE(s.recurse);
       EXPECT_TRUE(s.storePaths);
       // Lower-case p stores paths relative to the current directory; only upper-case P also sets
       // the full-path flag.
       EXPECT_FALSE(s.storeFullPaths);
     }},
    {"nonOptionsAndLoneDashSkipped",
     {"ARCHIVE", "-", "FILE", "/a"},
     [](const Settings& s) { EXPECT_EQ(s.commands, 0); }},

    // Compression choice.
    {"eAloneChangesNothing",
     {"-e"},
     [](const Settings& s) { EXPECT_TRUE(s.implodeText && s.implodeBinary && s.shrinkAllowed); }},
    {"eDigitAccepted",
     {"-e3", "-ea4"},
     [](const Settings& s) {
       // A digit from 1 to 4 after e or ea is accepted and leaves the flags as the letters set
       // them, so -ea4 still gives text-only imploding; 0 and 5 are usage errors below.
       EXPECT_TRUE(s.implodeText);
       EXPECT_FALSE(s.implodeBinary);
       EXPECT_TRUE(s.shrinkAllowed);
     }},
    {"eZeroIsUsage", {"-e0"}, nullptr},
    {"eFiveIsUsage", {"-ea5"}, nullptr},
    {"eaImplodesTextOnly",
     {"-ea"},
     [](const Settings& s) {
       EXPECT_TRUE(s.implodeText);
       EXPECT_FALSE(s.implodeBinary);
     }},
    {"ebImplodesBinaryOnly",
     {"-EB"},
     [](const Settings& s) {
       EXPECT_FALSE(s.implodeText);
       EXPECT_TRUE(s.implodeBinary);
     }},
    {"eaThenEbTurnsBothOn",
     {"-ea", "-eb"},
     [](const Settings& s) { EXPECT_TRUE(s.implodeText && s.implodeBinary); }},
    {"esThenEa",
     {"-es", "-ea"},
     [](const Settings& s) {
       EXPECT_TRUE(s.implodeText);
       EXPECT_FALSE(s.implodeBinary);
     }},
    {"esShrinksAll",
     {"-es"},
     [](const Settings& s) { EXPECT_FALSE(s.implodeText || s.implodeBinary); }},
    {"exAfterEs",
     {"-eseX"},
     [](const Settings& s) { EXPECT_TRUE(s.implodeText && s.implodeBinary); }},
    {"eiNeverShrinks", {"-ei"}, [](const Settings& s) { EXPECT_FALSE(s.shrinkAllowed); }},
    {"eOtherLetterIsNextOption",
     {"-er"},
     [](const Settings& s) {
       // r is not one of e's sub-letters, so it is read as the next option and the implode flags
       // keep their defaults.
       EXPECT_TRUE(s.recurse);
       EXPECT_TRUE(s.implodeText && s.implodeBinary);
     }},

    // Stored attributes (j, J): the variant is chosen by the argument's
    // second character.
    {"jRemovesAttributes",
     {"-jhrs"},
     [](const Settings& s) { EXPECT_EQ(s.keptAttributes, 0xFFF8); }},
    {"JRestoresThem",
     {"-jhrs", "-JHRS"},
     [](const Settings& s) { EXPECT_EQ(s.keptAttributes, 0xFFFF); }},
    {"JLaterInArgumentActsAsj",
     {"-rJh"},
     [](const Settings& s) {
       EXPECT_TRUE(s.recurse);
       // A J that is not the argument's second character behaves as j, so h is removed: 0xFFFF
       // with bit 1 cleared gives 0xFFFD.
       EXPECT_EQ(s.keptAttributes, 0xFFFD);
     }},
    {"jAfterJAddsInSameArgument",
     {"-jhrs", "-Jsjh"},
     [](const Settings& s) { EXPECT_EQ(s.keptAttributes, 0xFFFE); }},
    {"jWithoutLettersChangesNothing",
     {"-j", "-J"},
     [](const Settings& s) { EXPECT_EQ(s.keptAttributes, 0xFFFF); }},

    // Search attributes (w, W).
    {"wSearchesHiddenAndSystem",
     {"-whs"},
     [](const Settings& s) { EXPECT_EQ(s.searchAttributes, 0x0007); }},
    {"wLaterInArgumentActsAsW",
     {"-whs", "-rwhs"},
     [](const Settings& s) {
       EXPECT_TRUE(s.recurse);
       // The w in -rwhs is not the second character, so it acts as W and removes h and s again:
       // 0x0007 back to 0x0001.
       EXPECT_EQ(s.searchAttributes, 0x0001);
     }},
    {"WRemoves", {"-wh", "-Wh"}, [](const Settings& s) { EXPECT_EQ(s.searchAttributes, 1); }},
    {"wTakesNoReadOnly",
     {"-wr"},
     [](const Settings& s) {
       // r is not a search letter, so the pass reads it as the recurse option and the search mask
       // stays at 0x0001.
       EXPECT_EQ(s.searchAttributes, 0x0001);
       EXPECT_TRUE(s.recurse);
     }},

    // Archive date.
    {"kThenO",
     {"-k", "-o"},
     [](const Settings& s) {
       // k and o exclude each other; the later of the two wins, as the next case shows with the
       // order reversed.
       EXPECT_FALSE(s.keepArchiveDate);
       EXPECT_TRUE(s.archiveDateNewest);
     }},
    {"oThenK",
     {"-o", "-k"},
     [](const Settings& s) {
       EXPECT_TRUE(s.keepArchiveDate);
       EXPECT_FALSE(s.archiveDateNewest);
     }},
    {"kDashOnlyClearsK",
     {"-o", "-kk-"},
     [](const Settings& s) {
       EXPECT_FALSE(s.keepArchiveDate);
       // The first k of -kk- sets keep and clears newest, then k- clears keep, so both flags end
       // off.
       EXPECT_FALSE(s.archiveDateNewest);
     }},
    {"oDashOnlyClearsO",
     {"-k", "-o-"},
     [](const Settings& s) {
       EXPECT_TRUE(s.keepArchiveDate);
       EXPECT_FALSE(s.archiveDateNewest);
     }},

    // Paths.
    {"pRelative",
     {"-p"},
     [](const Settings& s) {
       EXPECT_TRUE(s.storePaths);
       EXPECT_FALSE(s.storeFullPaths);
     }},
    {"PFull",
     {"-P"},
     [](const Settings& s) {
       EXPECT_TRUE(s.storePaths);
       EXPECT_TRUE(s.storeFullPaths);
     }},
    {"pDashWhateverTheCase",
     {"-P", "-P-"},
     [](const Settings& s) { EXPECT_FALSE(s.storePaths || s.storeFullPaths); }},
    {"pDashSmall",
     {"-P", "-p-r"},
     [](const Settings& s) {
       EXPECT_FALSE(s.storePaths || s.storeFullPaths);
       EXPECT_TRUE(s.recurse);
     }},

    // Toggles with '-'.
    {"qAndR",
     {"-qr"},
     [](const Settings& s) {
       EXPECT_TRUE(s.showEscapes);
       EXPECT_TRUE(s.recurse);
     }},
    {"qDashRDash",
     {"-qr", "-q-r-"},
     [](const Settings& s) {
       EXPECT_FALSE(s.showEscapes);
       EXPECT_FALSE(s.recurse);
     }},
    {"secondDashIsUsage", {"-r--"}, nullptr},

    // Volume label.
    {"dollarAloneIsCurrentDrive",
     {"-$"},
     [](const Settings& s) {
       EXPECT_TRUE(s.volumeLabel);
       EXPECT_STREQ(s.volumeDrive, "");
     }},
    {"dollarKeepsDriveLetterAsTyped",
     {"-$a"},
     [](const Settings& s) {
       EXPECT_TRUE(s.volumeLabel);
       // The drive letter keeps the case it was typed in and gets a colon appended; the next case
       // shows that only one character is taken, so the r after it is a new option.
       EXPECT_STREQ(s.volumeDrive, "a:");
     }},
    {"dollarTakesOnlyOneCharacter",
     {"-$cr"},
     [](const Settings& s) {
       EXPECT_STREQ(s.volumeDrive, "c:");
       EXPECT_TRUE(s.recurse);
     }},

    // Temporary-archive directory.
    {"bEmptyIsCurrentDirectory",
     {"-b"},
     [](const Settings& s) {
       EXPECT_TRUE(s.tempArchiveDirGiven);
       EXPECT_STREQ(s.tempArchiveDir, "");
     }},
    {"bTakesRestWithSlashesAndSeparator",
     {"-rbC:\\Work\\Tmp"},
     [](const Settings& s) {
       EXPECT_TRUE(s.recurse);
       EXPECT_TRUE(s.tempArchiveDirGiven);
       // b takes the rest of its argument even after another letter, turns backslashes into
       // slashes and appends a separator when the path does not end in one.
       EXPECT_STREQ(s.tempArchiveDir, "C:/Work/Tmp/");
     }},
    {"bKeepsGivenSeparator",
     {"-b/tmp/"},
     [](const Settings& s) { EXPECT_STREQ(s.tempArchiveDir, "/tmp/"); }},
    {"bDriveOnly", {"-bD:"}, [](const Settings& s) { EXPECT_STREQ(s.tempArchiveDir, "D:"); }},
    {"bLongestThatFits",
     {"-b" + std::string(68, 'd')},
     [](const Settings& s) {
       // 68 characters plus the appended separator make 69, the most that fits; 69 characters
       // would need 70 and are refused in the case after the next.
       EXPECT_EQ(std::string(s.tempArchiveDir), std::string(68, 'd') + "/");
     }},
    {"bLongestWithOwnSeparator",
     {"-b" + std::string(68, 'd') + "/"},
     [](const Settings& s) { EXPECT_EQ(std::strlen(s.tempArchiveDir), 69u); }},
    {"bTooLongIsRefused", {"-b" + std::string(69, 'd')}, nullptr},

    // Password and exclusions.
    {"sKeepsCaseAndBackslash",
     {"-sPa\\ss Word"},
     [](const Settings& s) {
       EXPECT_TRUE(s.encrypt);
       ASSERT_NE(s.password, nullptr);
       EXPECT_STREQ(s.password, "Pa\\ss Word");
     }},
    {"sTakesRestOfArgument",
     {"-rsecret"},
     [](const Settings& s) {
       EXPECT_TRUE(s.recurse);
       // s is read as an option letter after r and takes the rest of the argument, so the password
       // is "ecret".
       EXPECT_STREQ(s.password, "ecret");
     }},
    {"lastPasswordWins",
     {"-sone", "-stwo"},
     [](const Settings& s) { EXPECT_STREQ(s.password, "two"); }},
    {"sAloneIsUsage", {"-s"}, nullptr},
    {"xAloneIsUsage", {"-x"}, nullptr},
    {"xAddsUpperCasedExclusions",
     {"-xsub\\*.o", "-x*.bak"},
     [](const Settings& s) {
       ASSERT_EQ(countNodes(s.exclusions), 2);
       // Exclusions are upper-cased with backslashes turned into slashes, and each new one goes to
       // the head of the list, so the last one given comes first.
       EXPECT_STREQ(s.exclusions->text, "*.BAK");
       EXPECT_STREQ(s.exclusions->next->text, "SUB/*.O");
     }},
    {"xTakesRestSoHIsNoHelp",
     {"-xh"},
     [](const Settings& s) { EXPECT_STREQ(s.exclusions->text, "H"); }},

    // View and its sub-letters.
    {"viewCommand",
     {"-v"},
     [](const Settings& s) {
       EXPECT_TRUE(s.viewRequested);
       EXPECT_EQ(s.commands, CMD_VIEW);
       // The view command starts with offset order as its list order.
       EXPECT_EQ(s.listOrder, ListOrder::byOffset);
     }},
    {"viewToggleTwiceCancels",
     {"-vbb"},
     [](const Settings& s) {
       EXPECT_TRUE(s.viewRequested);
       EXPECT_FALSE(s.listBrief);
     }},
    {"viewTogglesAcrossArguments",
     {"-vbct", "-VRC"},
     [](const Settings& s) {
       // Sub-letters are case-insensitive and toggle across arguments: b and t turn on, c turns on
       // and then C turns it off, and R turns reverse on.
       EXPECT_TRUE(s.listBrief);
       EXPECT_FALSE(s.listComments);
       EXPECT_TRUE(s.listTechnical);
       EXPECT_TRUE(s.listReverse);
     }},
    {"viewLastOrderWins",
     {"-vDENOPS"},
     [](const Settings& s) { EXPECT_EQ(s.listOrder, ListOrder::bySize); }},
    {"viewOrders",
     {"-vs", "-vd"},
     [](const Settings& s) { EXPECT_EQ(s.listOrder, ListOrder::byDateTime); }},
    {"viewOrderExtension",
     {"-ve"},
     [](const Settings& s) { EXPECT_EQ(s.listOrder, ListOrder::byExtension); }},
    {"viewOrderName",
     {"-vn"},
     [](const Settings& s) { EXPECT_EQ(s.listOrder, ListOrder::byName); }},
    {"viewOrderRatio",
     {"-vp"},
     [](const Settings& s) { EXPECT_EQ(s.listOrder, ListOrder::byRatio); }},
    {"viewOrderOffset",
     {"-vp", "-vo"},
     [](const Settings& s) { EXPECT_EQ(s.listOrder, ListOrder::byOffset); }},
    {"rBeforeV",
     {"-rv"},
     [](const Settings& s) {
       EXPECT_TRUE(s.recurse);
       EXPECT_TRUE(s.viewRequested);
       // Before v, r means recurse; after v it is a view sub-letter for reverse order, as the next
       // case shows.
       EXPECT_FALSE(s.listReverse);
     }},
    {"rAfterVIsReverse",
     {"-vr"},
     [](const Settings& s) {
       EXPECT_FALSE(s.recurse);
       EXPECT_TRUE(s.listReverse);
     }},
    {"viewBadSubLetter", {"-va"}, nullptr},

    // Usage errors.
    {"g", {"-g"}, nullptr},
    {"n", {"-n"}, nullptr},
    {"t", {"-t"}, nullptr},
    {"y", {"-Y"}, nullptr},
    {"hashOutsideFirstPlace", {"-a", "-#"}, nullptr},
    {"digit", {"-1"}, nullptr},
    {"nonAscii", {"-\xe1"}, nullptr},
    {"help", {"-h"}, nullptr},
    {"helpAfterOthers", {"-ar", "-H"}, nullptr},
    {"licence", {"-l"}, nullptr},
};

// Runs each table entry on the front-end fixture, so output is captured and the process end
// becomes a returned code.
class OptionTableTest : public FrontTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTableTest, ReachesSettings) {
  const OptionCase& c = GetParam();
  Args args(c.args);
  auto end = ends([&] {
    parseOptions(args.data(), true);
    // Conflicts are checked only after the whole pass, so a table entry fails on conflicts exactly
    // as the real program would.
    checkConflicts(settings.commands);
  });
  if (c.check) {
    // The streamed value is only evaluated when the assertion fails, and then `end` does hold a
    // code.
    ASSERT_FALSE(end.has_value()) << "ended with " << *end;
    c.check(settings);
  } else {
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Options, OptionTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class OptionPassTest : public FrontTest {
 protected:
  std::optional<int> parse(Args& args, bool viewAllowed = true) {
    return ends([&] { parseOptions(args.data(), viewAllowed); });
  }
};

// Both screens end the pass with 16; only the help screen shows the key prompt, since the licence
// screen does not wait for a key.
TEST_F(OptionPassTest, HelpAndLicenceShowTheirScreens) {
  Args help({"-ah"});
  EXPECT_EQ(parse(help), 16);
  std::string shown = output();
  EXPECT_NE(shown.find(text(kKeyPrompt)), std::string::npos);
  EXPECT_NE(shown.find("Usage"), std::string::npos);

  Args licence({"-la"});
  EXPECT_EQ(parse(licence), 16);
  shown = output();
  EXPECT_EQ(shown.find(text(kKeyPrompt)), std::string::npos);
  EXPECT_NE(shown.find("warranty"), std::string::npos);
}

// The pass ends at h in the first argument, before -a is reached, so no command is recorded.
TEST_F(OptionPassTest, PassStopsAtHelpAndAtTheFirstBadLetter) {
  Args helpFirst({"-rh", "-a"});
  EXPECT_EQ(parse(helpFirst), 16);
  EXPECT_EQ(settings.commands, 0);

  // The fixture resets settings only around each test, so a second pass within one test needs its
  // own reset.
  resetSettings();
  Args badFirst({"-gl"});
  EXPECT_EQ(parse(badFirst), 16);
  // g is rejected before l is read, and a bad letter shows the help screen, not the licence.
  EXPECT_NE(output().find(text(kKeyPrompt)), std::string::npos);  // help, not the licence
}

// The pass copies the password out and cuts the argument back to "-s", so nothing that shows the
// argument vector later can reveal it.
TEST_F(OptionPassTest, PasswordIsBlankedInTheArgumentVector) {
  Args args({"-sSecret", "ARCHIVE"});
  EXPECT_FALSE(parse(args).has_value());
  EXPECT_STREQ(settings.password, "Secret");
  EXPECT_EQ(args.at(0), "-s");
  EXPECT_EQ(args.at(1), "ARCHIVE");
  EXPECT_EQ(output().find("Secret"), std::string::npos);
}

// The error message names the whole path rather than a shortened one, and the setting stays empty
// instead of taking a prefix.
TEST_F(OptionPassTest, TooLongTempDirectoryIsNamedNotCut) {
  std::string path(80, 'x');
  Args args({"-b" + path});
  EXPECT_EQ(parse(args), 16);
  EXPECT_NE(output().find(path), std::string::npos);
  EXPECT_STREQ(settings.tempArchiveDir, "");
}

TEST_F(OptionPassTest, SwitchCharacterIntroducesOptions) {
  // With '/' as switch character, "/ar" is read as options, and an argument starting with '-' is
  // still accepted too; both commands are recorded as bits.
  settings.switchChar = '/';
  Args args({"/ar", "-u"});
  EXPECT_EQ(parse(args), std::nullopt);
  EXPECT_EQ(settings.commands, CMD_ADD | CMD_UPDATE);
  EXPECT_TRUE(settings.recurse);
}

// The configuration applies option strings with the view command disabled:
// the sub-options are set but no listing starts, and the command line's
// letters toggle them again.
TEST_F(OptionPassTest, ViewFromConfigurationSetsSubOptionsOnly) {
  Args config({"-vbt"});
  // With the view disabled, the sub-letters are still applied but neither the view request nor its
  // command bit is set.
  EXPECT_EQ(parse(config, false), std::nullopt);
  EXPECT_FALSE(settings.viewRequested);
  EXPECT_EQ(settings.commands, 0);
  EXPECT_TRUE(settings.listBrief);
  EXPECT_TRUE(settings.listTechnical);

  // The command-line b toggles the configuration's listBrief back off, while t from the
  // configuration stays on.
  Args commandLine({"-vb"});
  EXPECT_EQ(parse(commandLine, true), std::nullopt);
  EXPECT_TRUE(settings.viewRequested);
  EXPECT_FALSE(settings.listBrief);
  EXPECT_TRUE(settings.listTechnical);
}

// Command bits accumulate over separate passes, so a delete from the configuration conflicts with
// an add from the command line.
TEST_F(OptionPassTest, CommandFromConfigurationTakesPartInConflicts) {
  Args config({"-d"});
  EXPECT_EQ(parse(config, false), std::nullopt);
  Args commandLine({"-a"});
  EXPECT_EQ(parse(commandLine), std::nullopt);
  EXPECT_EQ(ends([] { checkConflicts(settings.commands); }), 16);
}

// Every pair of commands: they conflict exactly when either lists the other.
TEST_F(OptionPassTest, ConflictTable) {
  // Row i of notAllowedWith lists the commands that letters[i] may not be combined with; the check
  // treats the relation as symmetric.
  const char letters[] = "adfimuvzc";
  const char* notAllowedWith[] = {"dfiuv", "afimuvzc", "adiuv", "adfuv", "div",
                                  "adfiv", "adfimuzc", "dv",    "dv"};
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) {
      resetSettings();
      // Separate arguments, since v takes the rest of its own.
      std::string arg = std::string("-") + letters[i] + " -" + letters[j];
      Args args({std::string("-") + letters[i], std::string("-") + letters[j]});
      ASSERT_EQ(parse(args), std::nullopt) << arg;
      // The same command given twice is never a conflict, whatever the table says.
      bool conflict = i != j && (std::strchr(notAllowedWith[i], letters[j]) ||
                                 std::strchr(notAllowedWith[j], letters[i]));
      auto end = ends([] { checkConflicts(settings.commands); });
      EXPECT_EQ(end.has_value(), conflict) << arg;
      if (end) {
        EXPECT_EQ(*end, 16) << arg;
      }
    }
  }
  // Adding is the default: no command at all is no conflict.
  resetSettings();
  // A zero command mask passes the check without ending the process.
  EXPECT_EQ(ends([] { checkConflicts(0); }), std::nullopt);
}

TEST_F(OptionPassTest, AcceptedCombinations) {
  // Each combination is given in a single argument, and none contains v, which would take the
  // letters after it as sub-letters.
  for (const char* arg : {"-am", "-um", "-fm", "-az", "-zc", "-mz", "-cm"}) {
    resetSettings();
    Args args({arg});
    EXPECT_EQ(ends([&] {
                parseOptions(args.data(), true);
                checkConflicts(settings.commands);
              }),
              std::nullopt)
        << arg;
  }
}

}  // namespace
