/*
 * Checks how ParseLauncherOptions turns a command line into LauncherOptions: which lines it
 * refuses and with what text, what the options set, and which install folder it picks when none is
 * named. Each test first creates a UserFolders, which redirects the XDG data and config folders,
 * then builds an argument vector with Args and hands it to the parser. The environment is shared
 * by the whole process, so that object must exist before the parser runs. Refusals arrive as
 * exceptions, and the tests compare their what() text.
 */
#include "core/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <typeinfo>

#include "tests/support/temp_dir.h"

namespace {

using twlauncher::LauncherOptions;
using twlauncher::ParseLauncherOptions;

// Points the user folders at a private temporary tree for the test's lifetime.
class UserFolders {
public:
    // The last argument 1 replaces values already set where the tests run. setenv copies the text,
    // so the temporary path behind c_str() may end with the statement.
    UserFolders() {
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    // Removes the variables instead of putting earlier values back, so a later test needs its own
    // UserFolders. This body runs before dir_ is destroyed.
    ~UserFolders() {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path data() const { return dir_ / "data"; }
    std::filesystem::path config() const { return dir_ / "config"; }

private:
    twtest::TempDir dir_;
};

// Puts a program path at index 0, as in argv. The parser does not judge that element: the bare
// word "install" is refused below while this path is not.
std::vector<std::string> Args(std::initializer_list<const char*> rest) {
    std::vector<std::string> v{"/opt/launcher/TamblewickLauncher"};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

// One refused command line; text must equal the whole exception message, and name only labels a
// failure.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string text;
};

// Several rows break two rules at once to pin the order of checks. "--quiet --update --no-update"
// also lacks a folder, yet the conflict is reported; "--watch-pid 42 --quiet --play" breaks both
// folder rules, and the quiet one wins.
TEST(ParseLauncherOptions, RefusesBadCommandLinesWithTheFirstRuleThatFails) {
    UserFolders folders;
    const RefusalCase cases[] = {
        {"unknown option", Args({"--bogus"}), "Unknown launcher option."},
        {"bare word", Args({"install"}), "Unknown launcher option."},
        {"other letter case", Args({"--Install"}), "Unknown launcher option."},
        {"option= form is not an option", Args({"--install-dir=/x"}), "Unknown launcher option."},
        {"value missing", Args({"--install-dir"}), "A launcher option is missing its value."},
        {"value missing at the end", Args({"--play", "--update-url"}),
         "A launcher option is missing its value."},
        {"unknown before a missing value", Args({"--nope", "--install-dir"}),
         "Unknown launcher option."},
        {"quiet alone", Args({"--quiet"}),
         "--quiet requires --install, --verify, --update, or --play."},
        {"quiet with only no-launch", Args({"--quiet", "--no-launch", "--install-dir", "/g"}),
         "--quiet requires --install, --verify, --update, or --play."},
        {"conflict before folder", Args({"--quiet", "--update", "--no-update"}),
         "--update conflicts with --no-update."},
        {"conflict without quiet", Args({"--update", "--no-update", "--install-dir", "/g"}),
         "--update conflicts with --no-update."},
        {"quiet without folder", Args({"--quiet", "--verify"}),
         "--quiet requires an explicit --install-dir."},
        {"quiet with an empty folder", Args({"--quiet", "--play", "--install-dir", ""}),
         "--quiet requires an explicit --install-dir."},
        {"watch without folder", Args({"--watch-pid", "42"}), "--watch-pid needs --install-dir."},
        {"quiet rule before watch rule", Args({"--watch-pid", "42", "--quiet", "--play"}),
         "--quiet requires an explicit --install-dir."},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE records the failure without throwing, so a wrongly accepted row does not
        // stop the ones after it.
        try {
            ParseLauncherOptions(c.args);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text) << c.name;
        }
    }
}

TEST(ParseLauncherOptions, ReadsEveryOptionAndLaterOnesWin) {
    UserFolders folders;
    LauncherOptions o = ParseLauncherOptions(
        Args({"--install-dir", "/games/tw", "--repair", "--verify", "--play", "--no-launch",
              "--no-shortcut", "--stonemark", "--no-stonemark", "--no-mossling", "--mossling",
              "--update-url", "--no-update", "--replace-copy", "/tmp/old launcher",
              "--watch-renderer", "dx9", "--install-dir", "/games/tw2"}));
    // "--install-dir" appears twice and the last value, /games/tw2, stays.
    EXPECT_TRUE(o.installDirExplicit);
    EXPECT_EQ(o.installDir, "/games/tw2");
    // The arguments hold "--repair" but no "--install": a repair is an install that leaves
    // reinstall false.
    EXPECT_TRUE(o.install);
    EXPECT_FALSE(o.reinstall);
    EXPECT_TRUE(o.verify);
    EXPECT_TRUE(o.play);
    EXPECT_TRUE(o.noLaunch);
    EXPECT_TRUE(o.noShortcut);
    EXPECT_FALSE(o.noUpdate) << "a value is consumed whatever it looks like";
    EXPECT_EQ(o.updateUrl, "--no-update");
    // The wanted fields have three states: -1 when not mentioned, 0 for the "--no-" form, 1 for
    // the plain form. "--stonemark --no-stonemark" ends at 0, "--no-mossling --mossling" at 1.
    EXPECT_EQ(o.stonemarkWanted, 0);
    EXPECT_EQ(o.mosslingWanted, 1);
    EXPECT_EQ(o.replaceCopy, "/tmp/old launcher");
    EXPECT_TRUE(o.watchDx9);
    EXPECT_FALSE(o.installDirFromRegistry);

    LauncherOptions r = ParseLauncherOptions(Args({"--reinstall", "--install-dir", "/g",
                                                   "--watch-renderer", "DX9"}));
    // "--reinstall" sets install as well, so code that looks at install alone also sees a
    // reinstall.
    EXPECT_TRUE(r.install);
    EXPECT_TRUE(r.reinstall);
    EXPECT_FALSE(r.watchDx9) << "only \"dx9\" exactly";
}

TEST(ParseLauncherOptions, DefaultsComeFromTheBuild) {
    UserFolders folders;
    LauncherOptions o = ParseLauncherOptions(Args({"--install-dir", "/g"}));
    EXPECT_EQ(o.updateUrl, "https://tamblewick.example/play/desktop/");
    EXPECT_EQ(o.crashReportUrl, "https://tamblewick.example/api/crash-report");
    EXPECT_EQ(o.stonemarkWanted, -1);
    EXPECT_EQ(o.mosslingWanted, -1);
    EXPECT_EQ(o.watchPid, 0u);
}

// outOfRange tells which of the two exception classes a refused text must raise.
struct PidCase {
    const char* text;
    std::uint32_t value;      // when accepted
    const char* error;        // nullptr when accepted
    bool outOfRange;
};

// Blanks and a sign may lead, and reading stops at the first non-digit. A minus wraps in 32 bits:
// "-4294967295" gives 4294967296 - 4294967295 = 1. The limit is on the value, not the digit count,
// so leading zeros pass. 4294967296 must fail even where unsigned long has 64 bits and std::stoul
// alone would take it.
TEST(ParseLauncherOptions, WatchPidReadsLikeA32BitStoul) {
    UserFolders folders;
    const PidCase cases[] = {
        {"12", 12, nullptr, false},
        {"12abc", 12, nullptr, false},
        {"  7", 7, nullptr, false},
        {"+9", 9, nullptr, false},
        {"-1", 4294967295u, nullptr, false},
        {"-4294967295", 1, nullptr, false},
        {"4294967295", 4294967295u, nullptr, false},
        {"0004294967295", 4294967295u, nullptr, false},
        {"4294967296", 0, "stoul argument out of range", true},
        {"18446744073709551615", 0, "stoul argument out of range", true},
        {"99999999999999999999999", 0, "stoul argument out of range", true},
        {"", 0, "invalid stoul argument", false},
        {"abc", 0, "invalid stoul argument", false},
        {"-", 0, "invalid stoul argument", false},
        {" +x", 0, "invalid stoul argument", false},
    };
    for (const auto& c : cases) {
        auto args = Args({"--install-dir", "/g", "--watch-pid", c.text});
        if (!c.error) {
            EXPECT_EQ(ParseLauncherOptions(args).watchPid, c.value) << c.text;
            continue;
        }
        try {
            ParseLauncherOptions(args);
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.outOfRange) << c.text;
            EXPECT_STREQ(e.what(), c.error);
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.outOfRange) << c.text;
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// A pid of 0 equals the default and counts as no watch, so the rule that "--watch-pid" needs a
// folder does not apply.
TEST(ParseLauncherOptions, WatchPidZeroNeedsNoFolder) {
    UserFolders folders;
    LauncherOptions o = ParseLauncherOptions(Args({"--watch-pid", "0"}));
    EXPECT_EQ(o.watchPid, 0u);
    EXPECT_EQ(o.installDir, (folders.data() / "TamblewickLodestar").string());
}

TEST(ResolveInstallDir, UsesTheStoredFolderOnlyWhenAGameIsInstalledThere) {
    UserFolders folders;
    twtest::TempDir game;
    const auto settings = folders.config() / "TamblewickLodestar" / "launcher.ini";

    // An empty "--install-dir" counts as no folder.
    LauncherOptions none = ParseLauncherOptions(Args({"--install-dir", ""}));
    EXPECT_TRUE(none.installDirExplicit);
    EXPECT_EQ(none.installDir, (folders.data() / "TamblewickLodestar").string());
    EXPECT_FALSE(none.installDirFromRegistry);

    // Written only after the first parse, which therefore had no stored folder to find. The game
    // folder exists here but is still empty.
    twtest::WriteFile(settings, "[Launcher]\nInstallPath=" + game.path().string() + "\n");
    LauncherOptions empty = ParseLauncherOptions(Args({}));
    EXPECT_EQ(empty.installDir, (folders.data() / "TamblewickLodestar").string())
        << "a stored folder without a game falls back to the default";
    EXPECT_FALSE(empty.installDirFromRegistry);

    // An empty TamblewickDemo directory is enough for the stored folder to count as holding a
    // game.
    std::filesystem::create_directories(game.path() / "TamblewickDemo");
    LauncherOptions stored = ParseLauncherOptions(Args({}));
    EXPECT_EQ(stored.installDir, game.path().string());
    EXPECT_TRUE(stored.installDirFromRegistry);
    // A stored folder is not an explicit one.
    EXPECT_FALSE(stored.installDirExplicit);
}

TEST(ResolveInstallDir, WithoutAnyUserFolderTheDefaultFails) {
    UserFolders folders;
    // Undoes part of UserFolders, so the data folder has to be derived from the home directory.
    unsetenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    // Copied before the setenv below, which may invalidate the pointer getenv returned.
    std::string saved = home ? home : "";
    setenv("HOME", "", 1);
    // getpwuid still finds a home for a real user; only check that no exception other than the
    // documented one can leave the parser.
    try {
        ParseLauncherOptions(Args({}));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot find Local AppData.");
    }
    setenv("HOME", saved.c_str(), 1);
}

}  // namespace
