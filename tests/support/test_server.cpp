/*
 * Runs the Python test server as a child process, lets a test steer it and reads back what it
 * received. Start launches it with a fresh work folder, and from then on the two sides talk
 * through files there: the server writes its port and a request log, the test writes the fault
 * plan. Requests parses the log with the small JSON and base64 readers below, and RequestsFor and
 * CountRequests build on it, so each call rereads the file. Stop ends the child and is also what
 * the destructor calls.
 */
#include "tests/support/test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

namespace twtest {
namespace fs = std::filesystem;
namespace {

// Just enough JSON for the server's log lines: objects, arrays, strings, numbers, literals.
struct JsonValue {
    // The kind tells which field counts: number for Number and for Bool (1 or 0), text for String,
    // items for Array, members for Object.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // Returns the first member with this key. A value that is not an object has no members, so it
    // gives nullptr just like a missing key. The pointer is valid only while this value lives
    // unchanged.
    const JsonValue* Find(std::string_view key) const {
        for (const auto& [k, v] : members) {
            if (k == key) return &v;
        }
        return nullptr;
    }
};

// A recursive descent parser: Value calls itself for nested arrays and objects. It only views the
// text, which must outlive it, and i_ is the index of the next unread character. Malformed input
// ends in an exception, so no method returns an error.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    JsonValue Parse() {
        JsonValue v = Value();
        Skip();
        // Only whitespace may follow the value, so "{} x" is rejected.
        if (i_ != s_.size()) Fail();
        return v;
    }

  private:
    [[noreturn]] void Fail() { throw std::runtime_error("test server: unreadable log line"); }
    void Skip() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    // Consumes c if it is the next character after any whitespace. On false just the whitespace is
    // gone, so the caller can try another character.
    bool Eat(char c) {
        Skip();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Writes one code point as one to four bytes: the first marks the length, and each further
    // byte carries six bits. U+20AC takes the three-byte branch and becomes E2 82 AC.
    void AppendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    unsigned Hex4() {
        if (i_ + 4 > s_.size()) Fail();
        unsigned v = std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16);
        i_ += 4;
        return v;
    }
    // Whitespace before the opening quote is skipped by Eat; after it, characters are copied as
    // they come until an unescaped quote.
    std::string Str() {
        if (!Eat('"')) Fail();
        std::string out;
        while (true) {
            if (i_ >= s_.size()) Fail();
            char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) Fail();
            char e = s_[i_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    unsigned cp = Hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
                        i_ += 2;
                        unsigned lo = Hex4();
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                // A quote, backslash or slash after the backslash stands for itself.
                default:
                    out += e;
            }
        }
    }
    JsonValue Value() {
        Skip();
        if (i_ >= s_.size()) Fail();
        JsonValue v;
        char c = s_[i_];
        if (c == '{') {
            ++i_;
            v.kind = JsonValue::Object;
            // The empty object is handled first because the loop below insists on a key.
            if (Eat('}')) return v;
            do {
                std::string key = Str();
                if (!Eat(':')) Fail();
                v.members.emplace_back(std::move(key), Value());
            } while (Eat(','));
            if (!Eat('}')) Fail();
        } else if (c == '[') {
            ++i_;
            v.kind = JsonValue::Array;
            if (Eat(']')) return v;
            do {
                v.items.push_back(Value());
            } while (Eat(','));
            if (!Eat(']')) Fail();
        } else if (c == '"') {
            v.kind = JsonValue::String;
            v.text = Str();
        } else if (s_.substr(i_, 4) == "true" || s_.substr(i_, 5) == "false") {
            v.kind = JsonValue::Bool;
            v.number = s_[i_] == 't';
            i_ += s_[i_] == 't' ? 4 : 5;
        } else if (s_.substr(i_, 4) == "null") {
            // Nothing else to set, as kind starts out as Null.
            i_ += 4;
        } else {
            // Collects the characters a number may contain and leaves the conversion to strtod,
            // which needs the null-terminated copy. If none was found, the text is no JSON value
            // at all.
            size_t start = i_;
            while (i_ < s_.size() &&
                   std::string_view("+-.eE0123456789").find(s_[i_]) != std::string_view::npos)
                ++i_;
            if (start == i_) Fail();
            v.kind = JsonValue::Number;
            v.number = std::strtod(std::string(s_.substr(start, i_ - start)).c_str(), nullptr);
        }
        return v;
    }

    std::string_view s_;
    size_t i_ = 0;
};

// Gathers six bits per character in acc and takes out a byte whenever eight are waiting. For
// "TWE=", T and W (19, 22) give 12 bits, so 'M' comes out and 4 bits stay; E (4) makes 10, so 'a'
// comes out and 2 bits are dropped at the end. Characters outside the alphabet, such as '=' and
// line breaks, are skipped.
std::string DecodeBase64(std::string_view in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = value(c);
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// A file that is missing gives an empty string, which Start relies on while it waits for the port
// file to appear.
std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Resolved before fork: the child of a threaded test may only make plain system calls.
std::string FindPython() {
    // execv does no PATH search, so it is done here: the first folder with an executable python3
    // wins, and an empty entry means the current folder. If none has one, the fixed path is
    // returned unchecked, and a failed execv then shows up in Start as a server that exited.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / "python3";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "/usr/bin/python3";
}

}  // namespace

// Matches the name exactly as the log spells it. An absent header and one with an empty value both
// give an empty string.
std::string LoggedRequest::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

TestServer::TestServer(const fs::path& root) {
    TestServerOptions options;
    options.root = root;
    Start(options);
}

TestServer::TestServer(const TestServerOptions& options) { Start(options); }

TestServer::~TestServer() { Stop(); }

// Returns once the server has reported its port, so a constructed object can be used at once; if
// the server exits or takes more than 20 seconds, it throws with the server's stderr in the
// message.
void TestServer::Start(const TestServerOptions& options) {
    // A new folder for each start means no port file from an earlier server can be mistaken for
    // this one's.
    work_ = std::make_unique<TempDir>();
    root_ = options.root;
    tls_ = !options.tlsCert.empty();
    const fs::path portFile = *work_ / "port";
    const fs::path errFile = *work_ / "stderr";
    {
        // The plan and the log exist before the server starts, so Requests finds an empty log
        // rather than none.
        std::ofstream(*work_ / "faults.json") << "{}";
        std::ofstream(*work_ / "log.jsonl");
    }
    std::vector<std::string> argv = {FindPython(),  SourcePath("tools/test_server.py").string(),
                                     "--root",      root_.string(),
                                     "--port-file", portFile.string(),
                                     "--faults",    (*work_ / "faults.json").string(),
                                     "--log",       (*work_ / "log.jsonl").string()};
    if (tls_) {
        argv.insert(argv.end(),
                    {"--tls-cert", options.tlsCert.string(), "--tls-key", options.tlsKey.string()});
    }
    if (options.site) {
        argv.push_back("--site");
    }
    // These pointers refer to the strings in argv, which must not change from here until the exec.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("test server: fork failed");
    if (pid_ == 0) {
        // The server must not outlive a test that crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // id reveals that case. On Linux the signal is tied to the thread that forked, so that
        // thread has to live as long as the server is needed.
        if (getppid() != parent) _exit(127);
        int devnull = open("/dev/null", O_RDWR);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
        }
        if (err >= 0) dup2(err, 2);
        execv(args[0], args.data());
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        std::string text = ReadWhole(portFile);
        // The newline shows that the number is complete. Without this check, a half-written "80"
        // of "8080" could pass for the port.
        if (!text.empty() && text.back() == '\n') {
            port_ = std::atoi(text.c_str());
            if (port_ > 0) return;
        }
        int status = 0;
        // WNOHANG gives 0 while the child runs and its pid once it has ended and been reaped.
        // Clearing pid_ keeps Stop from signalling a number the system may have given to another
        // process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("test server exited at start: " + ReadWhole(errFile));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // An exception from a constructor means the destructor does not run, so the child has
            // to be ended here.
            Stop();
            throw std::runtime_error("test server did not start: " + ReadWhole(errFile));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks with SIGTERM first and uses SIGKILL if the server is still there after 3 seconds. Either
// way the child is reaped and pid_ becomes -1, which makes a further call do nothing.
void TestServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

// The scheme follows from whether a certificate was given at the start. The result ends in a
// slash, so a path is appended without its leading one.
std::string TestServer::Url(std::string_view host) const {
    return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" +
           std::to_string(port_) + "/";
}

void TestServer::SetFaults(std::string_view planJson) {
    // Written beside the plan and renamed over it, so the server never reads half a plan;
    // the generation note makes every plan a change, even one equal to the last.
    std::string text(planJson);
    const size_t open = text.find('{');
    if (open == std::string::npos) throw std::runtime_error("test server: a plan is a JSON object");
    // True when the first non-blank character after the opening brace is the closing one; a comma
    // would then make the JSON invalid. At generation 5, {} becomes {"#generation": 5} and {"a":1}
    // becomes {"#generation": 5, "a":1}.
    const bool empty = text.find_first_not_of(" \t\r\n", open + 1) == text.find('}', open + 1);
    text.insert(open + 1,
                "\"#generation\": " + std::to_string(++generation_) + (empty ? "" : ", "));
    const fs::path tmp = *work_ / "faults.json.tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename puts the file in
        // place.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("test server: cannot write the fault plan");
    }
    fs::rename(tmp, *work_ / "faults.json");
}

std::vector<LoggedRequest> TestServer::Requests() const {
    std::vector<LoggedRequest> out;
    std::string text = ReadWhole(*work_ / "log.jsonl");
    // A line still being written by the server is left for the next read.
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // A complete line that is not valid JSON throws here and ends the whole call.
        JsonValue v = JsonReader(line).Parse();
        // Keys the line lacks leave their fields at the defaults, so a request without a body or
        // parts needs no special case.
        LoggedRequest r;
        if (auto* x = v.Find("seq")) r.seq = static_cast<int>(x->number);
        if (auto* x = v.Find("time")) r.time = x->number;
        if (auto* x = v.Find("method")) r.method = x->text;
        if (auto* x = v.Find("path")) r.path = x->text;
        if (auto* x = v.Find("headers")) {
            for (const auto& [k, h] : x->members) r.headers[k] = h.text;
        }
        if (auto* x = v.Find("body_b64")) r.body = DecodeBase64(x->text);
        if (auto* x = v.Find("multipart_error")) r.multipartError = x->text;
        if (auto* x = v.Find("parts")) {
            for (const auto& p : x->items) {
                FormPart part;
                if (auto* f = p.Find("name")) part.name = f->text;
                if (auto* f = p.Find("filename")) part.filename = f->text;
                if (auto* f = p.Find("type")) part.type = f->text;
                if (auto* f = p.Find("content_b64")) part.content = DecodeBase64(f->text);
                r.parts.push_back(std::move(part));
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<LoggedRequest> TestServer::RequestsFor(std::string_view path) const {
    std::vector<LoggedRequest> out;
    // Requests returns a new vector that lives until the loop ends, so its entries can be moved
    // out instead of copied.
    for (auto& r : Requests()) {
        if (r.path == path) out.push_back(std::move(r));
    }
    return out;
}

// Counts from a fresh read of the log, so a test may call it repeatedly to wait for a request to
// arrive.
int TestServer::CountRequests(std::string_view path) const {
    return static_cast<int>(RequestsFor(path).size());
}

void TestServer::ClearLog() {
    // The server appends, so a truncated file simply starts over.
    std::ofstream(*work_ / "log.jsonl", std::ios::trunc);
}

}  // namespace twtest
