// A second running copy for the hive tests: does one job on the hive of its
// XDG_CONFIG_HOME and says by its exit status whether every call succeeded.
//
//   registry_child stress PREFIX COUNT   COUNT saves of PREFIXi, and a shared counter
//                                         raised in a transaction after every fifth;
//                                         starts once the file "go" is in the config folder
//   registry_child get KEY NAME          prints the text value
//   registry_child put KEY NAME TEXT
//   registry_child diskfull              fills a tiny private file system (exit 3: cannot)
//   registry_child serve                 a copy that keeps running: reads lines
//                                         "put<TAB>KEY<TAB>NAME<TAB>TEXT" and
//                                         "get<TAB>KEY<TAB>NAME", answers each with one line
//                                         ("ok", "value TEXT" or "status N"), ends at EOF
//   registry_child hold MS               holds the hive's write lock as sqlite3 would
//                                         ('BEGIN IMMEDIATE'), says "held", lets go after
//                                         MS milliseconds
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hive.h"
#include "platform/registry.h"
#include "platform/xdg_paths.h"

namespace {

LONG Save(const std::string& subKey, const std::string& name, const std::string& text) {
    HKEY key = 0;
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, 0x3F, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS)
        status =
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                           static_cast<DWORD>(text.size()));
    RegCloseKey(key);
    return status;
}

LONG Load(const std::string& subKey, const std::string& name, std::string* text) {
    HKEY key = 0;
    LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, 0x3F, &key);
    DWORD size = 0;
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        text->assign(size, '\0');
        status = RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(text->data()), &size);
        text->resize(size);
    }
    RegCloseKey(key);
    return status;
}

int Stress(const std::string& prefix, int count) {
    // Both copies start together, so that their calls really interleave.
    const std::string go = lt::ConfigHome() + "/go";
    for (int waited = 0; ::access(go.c_str(), F_OK) != 0; ++waited) {
        if (waited > 10000) return 1;
        ::usleep(1000);
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        if (const LONG status = Save("Software\\Stress", name, "value " + name); status != 0) {
            std::fprintf(stderr, "save %s: status %d\n", name.c_str(), status);
            return 1;
        }
        if (i % 5 != 4) continue;
        LONG inner = ERROR_SUCCESS;
        const LONG status = lt::RegRunInTransaction([&] {
            std::string total;
            inner = Load("Software\\Stress", "Counter", &total);
            if (inner == ERROR_FILE_NOT_FOUND) total = "0", inner = ERROR_SUCCESS;
            ::usleep(200);  // some work between the read and the write that depends on it
            if (inner == ERROR_SUCCESS)
                inner = Save("Software\\Stress", "Counter", std::to_string(std::stoi(total) + 1));
        });
        if (status != ERROR_SUCCESS || inner != ERROR_SUCCESS) {
            std::fprintf(stderr, "counter: status %d, %d\n", status, inner);
            return 1;
        }
    }
    return 0;
}

int DiskFull() {
    const std::string home = lt::ConfigHome();
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", home.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0) {
        std::printf("no private file system: %s\n", std::strerror(errno));
        return 3;
    }
    const std::string big(3000, 'x');
    int saved = 0;
    LONG status = ERROR_SUCCESS;
    for (; saved < 1000; ++saved) {
        status = Save("Software\\Fill", "v" + std::to_string(saved), big + std::to_string(saved));
        if (status != ERROR_SUCCESS) break;
    }
    if (status != ERROR_DISK_FULL) {
        std::printf("after %d values the status was %d, not ERROR_DISK_FULL\n", saved, status);
        return 1;
    }
    // Everything committed before the disk filled is still there, now and after a
    // fresh open.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < saved; ++i) {
            std::string text;
            if (Load("Software\\Fill", "v" + std::to_string(i), &text) != ERROR_SUCCESS ||
                text != big + std::to_string(i)) {
                std::printf("value %d of %d lost (pass %d)\n", i, saved, pass);
                return 1;
            }
        }
        lt::CloseHive();
    }
    std::printf("kept %d values\n", saved);
    return 0;
}

int Serve() {
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string rest(line);
        if (!rest.empty() && rest.back() == '\n') rest.pop_back();
        std::vector<std::string> fields;
        for (std::size_t tab; (tab = rest.find('\t')) != std::string::npos; rest.erase(0, tab + 1))
            fields.push_back(rest.substr(0, tab));
        fields.push_back(rest);
        LONG status = ERROR_INVALID_PARAMETER;
        std::string text;
        if (fields.size() == 4 && fields[0] == "put") {
            status = Save(fields[1], fields[2], fields[3]);
        } else if (fields.size() == 3 && fields[0] == "get") {
            status = Load(fields[1], fields[2], &text);
        }
        if (status != ERROR_SUCCESS)
            std::printf("status %d\n", status);
        else if (fields[0] == "get")
            std::printf("value %s\n", text.c_str());
        else
            std::printf("ok\n");
        std::fflush(stdout);
    }
    return 0;
}

int Hold(int milliseconds) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(lt::HivePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "cannot hold the hive: %s\n", sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return rc == SQLITE_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string job = argc > 1 ? argv[1] : "";
    if (job == "stress" && argc == 4) return Stress(argv[2], std::atoi(argv[3]));
    if (job == "get" && argc == 4) {
        std::string text;
        if (Load(argv[2], argv[3], &text) != ERROR_SUCCESS) return 1;
        std::printf("%s", text.c_str());
        return 0;
    }
    if (job == "put" && argc == 5) return Save(argv[2], argv[3], argv[4]) == ERROR_SUCCESS ? 0 : 1;
    if (job == "diskfull" && argc == 2) return DiskFull();
    if (job == "hold" && argc == 3) return Hold(std::atoi(argv[2]));
    if (job == "serve" && argc == 2) return Serve();
    std::fprintf(stderr, "usage: registry_child stress|get|put|diskfull|serve|hold ...\n");
    return 2;
}
