/*
 * Turns the argument vector into a LauncherOptions record by looking each word up in one table of
 * rules, whose small functions write the fields. Checks on combinations run after the whole line
 * is read, so the order of options does not matter to them. The install folder is resolved last,
 * because two of those checks need to know whether the caller named one. Failures leave as
 * exceptions carrying the text to show.
 */
#include "core/options.h"

#include <cctype>
#include <climits>
#include <stdexcept>
#include <string_view>

#include "install/folder_rules.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tw_build_settings.h"

namespace twlauncher {
namespace {

// A Value option consumes the next argument; a Flag stands alone.
enum class Kind { Flag, Value };

// For a Flag the second argument of apply is an empty string, which those functions ignore.
struct OptionRule {
    std::string_view name;
    Kind kind;
    void (*apply)(LauncherOptions&, const std::string&);
};

// Names must match exactly, including case. Each function only overwrites fields, so with repeated
// or opposite options the later one wins: "--stonemark --no-stonemark" ends at 0. A new option
// needs an entry here, and the arguments built for another launcher copy must use these same
// names.
const OptionRule kRules[] = {
    {"--install-dir", Kind::Value,
     [](LauncherOptions& o, const std::string& v) {
         o.installDir = v;
         o.installDirExplicit = true;
     }},
    {"--install", Kind::Flag, [](LauncherOptions& o, const std::string&) { o.install = true; }},
    {"--repair", Kind::Flag,
     [](LauncherOptions& o, const std::string&) {
         // Repair implies install, which satisfies the --quiet rule and keeps
         // HandOffToInstalledLauncher from passing the job on.
         o.install = true;
         o.repair = true;
     }},
    {"--reinstall", Kind::Flag,
     [](LauncherOptions& o, const std::string&) {
         o.install = true;
         o.reinstall = true;
         o.repair = true;
     }},
    {"--verify", Kind::Flag, [](LauncherOptions& o, const std::string&) { o.verify = true; }},
    {"--play", Kind::Flag, [](LauncherOptions& o, const std::string&) { o.play = true; }},
    {"--quiet", Kind::Flag, [](LauncherOptions& o, const std::string&) { o.quiet = true; }},
    {"--no-launch", Kind::Flag, [](LauncherOptions& o, const std::string&) { o.noLaunch = true; }},
    {"--no-shortcut", Kind::Flag,
     [](LauncherOptions& o, const std::string&) { o.noShortcut = true; }},
    {"--stonemark", Kind::Flag,
     [](LauncherOptions& o, const std::string&) { o.stonemarkWanted = 1; }},
    {"--no-stonemark", Kind::Flag,
     [](LauncherOptions& o, const std::string&) { o.stonemarkWanted = 0; }},
    {"--mossling", Kind::Flag,
     [](LauncherOptions& o, const std::string&) { o.mosslingWanted = 1; }},
    {"--no-mossling", Kind::Flag,
     [](LauncherOptions& o, const std::string&) { o.mosslingWanted = 0; }},
    {"--update", Kind::Flag, [](LauncherOptions& o, const std::string&) { o.update = true; }},
    {"--no-update", Kind::Flag, [](LauncherOptions& o, const std::string&) { o.noUpdate = true; }},
    {"--update-url", Kind::Value,
     [](LauncherOptions& o, const std::string& v) { o.updateUrl = v; }},
    {"--watch-pid", Kind::Value,
     [](LauncherOptions& o, const std::string& v) { o.watchPid = ParseWatchPid(v); }},
    {"--watch-renderer", Kind::Value,
     [](LauncherOptions& o, const std::string& v) { o.watchDx9 = (v == "dx9"); }},
    {"--replace-copy", Kind::Value,
     [](LauncherOptions& o, const std::string& v) { o.replaceCopy = v; }},
};

// A fixed list keeps the result independent of the current locale, unlike std::isspace.
bool IsStoulSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

LauncherOptions DefaultLauncherOptions() {
    LauncherOptions o;
    o.updateUrl = twbuild::kUpdateUrl;
    o.crashReportUrl = twbuild::kCrashReportUrl;
    return o;
}

// The program this launcher came from read the value with a 32-bit unsigned long: the digits
// are taken as far as they go, a value above 32 bits is out of range, and a minus sign negates
// within 32 bits ("-1" is 4294967295).
std::uint32_t ParseWatchPid(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsStoulSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // At least one digit must follow the white space and sign, so "", "-" and "+x" are refused,
    // while "12x" gives 12.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        throw std::invalid_argument("invalid stoul argument");
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > UINT32_MAX) overflow = true;  // keep scanning; the verdict stands
        // Holding the value at 4294967296 keeps the multiplication from wrapping 64 bits however
        // many digits follow. 4294967295 is still accepted, and 4294967296 is the first value
        // refused.
        if (overflow) value = UINT32_MAX + std::uint64_t{1};
    }
    if (overflow) throw std::out_of_range("stoul argument out of range");
    std::uint32_t v = static_cast<std::uint32_t>(value);
    // Unsigned subtraction wraps, so "-2" gives 4294967294 and "-0" gives 0, which means no watch
    // mode.
    return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

LauncherOptions ParseLauncherOptions(const std::vector<std::string>& argv) {
    LauncherOptions o = DefaultLauncherOptions();
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        const OptionRule* rule = nullptr;
        for (const auto& r : kRules) {
            if (arg == r.name) {
                rule = &r;
                break;
            }
        }
        if (!rule) throw std::runtime_error("Unknown launcher option.");
        if (rule->kind == Kind::Value) {
            if (i + 1 >= argv.size()) throw std::runtime_error("A launcher option is missing its value.");
            // The next word is taken as the value even when it looks like an option: "--update-url
            // --play" sets the address to "--play" and does not ask for play.
            rule->apply(o, argv[++i]);
        } else {
            rule->apply(o, std::string());
        }
    }
    if (o.quiet && !o.install && !o.verify && !o.play && !o.update) {
        throw std::runtime_error("--quiet requires --install, --verify, --update, or --play.");
    }
    if (o.update && o.noUpdate) throw std::runtime_error("--update conflicts with --no-update.");
    // The folder text is tested rather than installDirExplicit, so an empty --install-dir value is
    // refused here as well.
    if (o.quiet && o.installDir.empty()) {
        throw std::runtime_error("--quiet requires an explicit --install-dir.");
    }
    // This has to run before the folder is resolved below, which would fill in the field and hide
    // that none was named.
    if (o.watchPid != 0 && o.installDir.empty()) {
        throw std::runtime_error("--watch-pid needs --install-dir.");
    }
    if (o.installDir.empty()) {
        o.installDir = ResolveInstallDir(o.installDirFromRegistry);
    }
    return o;
}

// A launcher that carries the installed copy's name uses its own folder, before any stored path is
// looked at. The stored path counts only while an installation is detected there; otherwise the
// default folder is used. fromRegistry is only ever set to true, so the caller must pass it in as
// false.
std::string ResolveInstallDir(bool& fromRegistry) {
    const std::filesystem::path self = twplatform::OwnExePath();
    if (twplatform::AsciiEqualsIgnoreCase(self.filename().string(), "Play Tamblewick.exe")) {
        return self.parent_path().string();
    }
    if (auto stored = twplatform::ReadInstallPathSetting(); stored && !stored->empty()) {
        if (DetectInstallation(*stored)) {
            fromRegistry = true;
            return *stored;
        }
    }
    return DefaultInstallFolder().string();
}

}  // namespace twlauncher
