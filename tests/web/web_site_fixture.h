// The web window's test world, made once per test program before the browser engine starts:
// a HOME of the test with an NSS database that trusts a test CA (never an accepted certificate
// error), a local HTTPS site that answers for the site's host, the payment provider and a bank
// through host-resolver rules set only here, a Secret Service keyring, and a recording stand-in
// for the desktop opener.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "keyring_session.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tw_build_settings.h"
#include "web/web_environment.h"
#include "web/web_module.h"

namespace twtest {

class WebSiteWorld : public ::testing::Environment {
  public:
    static WebSiteWorld* Get() { return instance_; }

    void SetUp() override {
        instance_ = this;
        home_ = std::make_unique<TempDir>();
        const std::string home = home_->path().string();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        MakeCertificates();
        TestServerOptions o;
        o.root = home_->path() / "files";
        std::filesystem::create_directories(o.root);
        o.tlsCert = home_->path() / "server-chain.pem";
        o.tlsKey = home_->path() / "server.key";
        o.site = true;
        server_ = std::make_unique<TestServer>(o);
        // Every host the engine asks for is this server: nothing leaves the machine.
        const std::string flags =
            "\"--host-resolver-rules=MAP * 127.0.0.1:" + std::to_string(server_->port()) + "\"";
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
        keyring_ = std::make_unique<KeyringSession>();
        opened_ = home_->path() / "opened.txt";
        const std::filesystem::path opener = home_->path() / "opener.sh";
        WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_.string() + "'\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        ::setenv("TW_OPEN_COMMAND", opener.c_str(), 1);
        ::setenv("TW_ANIMATIONS", "1", 1);

        static checkout::WebHostFunctions host;
        checkout::InstallWebHost(host);
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tw-web-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        checkout::ShutdownWebView();
        app_.reset();
        keyring_.reset();
        server_.reset();
        instance_ = nullptr;
    }

    TestServer& server() { return *server_; }
    std::filesystem::path home() const { return home_->path(); }
    // The launcher data folder the web window uses by default.
    std::filesystem::path dataFolder() const {
        return home_->path() / ".local/share/TamblewickLodestar";
    }
    // Addresses the desktop opener was given, in order.
    std::vector<std::string> Opened() const {
        std::vector<std::string> out;
        std::ifstream in(opened_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    void ClearOpened() { std::filesystem::remove(opened_); }

  private:
    void MakeCertificates() {
        const std::filesystem::path d = home_->path();
        auto run = [&](const std::vector<std::string>& argv) {
            ProcessResult r = RunProcess(argv);
            if (r.exitCode != 0) throw std::runtime_error(argv[0] + " failed: " + r.err);
        };
        const std::string site = twbuild::kSiteHost;
        const std::string ca = (d / "ca.pem").string(), caKey = (d / "ca.key").string();
        run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=Tamblewick Test CA", "-keyout", caKey, "-out", ca,
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        WriteFile(d / "san.ext", "subjectAltName=DNS:" + site + ",DNS:www." + site + ",DNS:" +
                                     twbuild::kPaymentCheckoutHost + ",DNS:bank.example\n"
                                     "extendedKeyUsage=serverAuth\n");
        run({"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + site,
             "-keyout", (d / "server.key").string(), "-out", (d / "server.csr").string()});
        run({"/usr/bin/openssl", "x509", "-req", "-in", (d / "server.csr").string(), "-CA", ca,
             "-CAkey", caKey, "-CAcreateserial", "-days", "2", "-extfile", (d / "san.ext").string(),
             "-out", (d / "server.pem").string()});
        WriteFile(d / "server-chain.pem", ReadFile(d / "server.pem") + ReadFile(ca));
        // The engine trusts what the user's NSS database trusts.
        const std::string db = "sql:" + (d / ".pki/nssdb").string();
        std::filesystem::create_directories(d / ".pki/nssdb");
        run({"/usr/bin/certutil", "-d", db, "-N", "--empty-password"});
        run({"/usr/bin/certutil", "-d", db, "-A", "-n", "tw-test-ca", "-t", "C,,", "-i", ca});
    }

    static inline WebSiteWorld* instance_ = nullptr;
    std::unique_ptr<TempDir> home_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<KeyringSession> keyring_;
    std::unique_ptr<QApplication> app_;
    std::filesystem::path opened_;
};

// Runs the event loop until cond holds or ms pass; true when it held.
template <typename Cond>
bool PumpUntil(Cond cond, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs a script in the page's own world and waits for its value.
inline QVariant RunScript(QWebEnginePage* page, const QString& script) {
    QVariant value;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    PumpUntil([&] { return done; }, 10000);
    return value;
}

inline QString SiteUrl(const char* path) {
    return QStringLiteral("https://") + QString::fromUtf8(twbuild::kSiteHost) + QString::fromUtf8(path);
}

}  // namespace twtest
