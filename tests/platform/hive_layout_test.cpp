// The hive's layout: a hive an older Linetick wrote is brought up to this build's and
// keeps every key and value; a hive a newer Linetick wrote is left alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStringList>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hive.h"
#include "platform/registry.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kAccess = 0x3F;
constexpr const char* kCosts = "Software\\VB and VBA Program Settings\\Linetick\\Costs";

// A connection of the test's own to the hive file.
class File {
  public:
    // The folder is made first because sqlite3_open creates a missing file but not a missing
    // folder. The handle goes to db_ whatever the result, since SQLite usually gives one even when
    // opening fails and it still has to be closed.
    File() {
        sqlite3* raw = nullptr;
        fs::create_directories(fs::path(lt::test::HiveFile()).parent_path());
        EXPECT_EQ(sqlite3_open(lt::test::HiveFile().c_str(), &raw), SQLITE_OK);
        db_.reset(raw);
    }
    // Runs several statements separated by semicolons in one call and stops at the first that
    // fails. The message is allocated by SQLite, so it goes back through sqlite3_free, which
    // accepts the null left by a success.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // Every row a query gives, its columns apart by "|", blobs in hexadecimal.
    std::vector<std::string> Rows(const char* sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* stmt = nullptr;
        // If the query cannot be prepared, stmt stays null: the loop below does not run,
        // sqlite3_finalize accepts the null, and the caller gets no rows besides the failed
        // expectation.
        EXPECT_EQ(sqlite3_prepare_v2(db_.get(), sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::ostringstream row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row << '|';
                // The type is asked before any text is fetched, because sqlite3_column_text may
                // convert the column. Each blob byte gives two digits, high half first: x'00ff00'
                // becomes "00ff00", and an empty blob becomes an empty column rather than "NULL".
                if (sqlite3_column_type(stmt, i) == SQLITE_BLOB) {
                    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
                    for (int b = 0; b < sqlite3_column_bytes(stmt, i); ++b)
                        row << "0123456789abcdef"[p[b] >> 4] << "0123456789abcdef"[p[b] & 15];
                } else if (const unsigned char* text = sqlite3_column_text(stmt, i)) {
                    row << text;
                } else {
                    // Only an SQL NULL is expected here, such as the parent of the topmost key,
                    // whose row reads "1|NULL|HKEY_CURRENT_USER".
                    row << "NULL";
                }
            }
            rows.push_back(row.str());
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    // Gives the first row only. No rows, or a query that failed to prepare, gives an empty string,
    // so comparing with a non-empty value fails in both cases.
    std::string One(const char* sql) {
        const auto rows = Rows(sql);
        return rows.empty() ? "" : rows[0];
    }

  private:
    struct Close {
        // sqlite3_close refuses while a statement is still open, so Rows must finalize its
        // statement before it returns.
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

// Reads the main file only, not a write-ahead log beside it, so connections have to be closed
// before the bytes mean the whole hive. A file that cannot be opened gives an empty string.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Both queries are ordered, so two snapshots can be compared as plain lists. Ids are part of the
// rows, so a key that was renumbered counts as a difference even if its name is the same: Costs
// reads "9|8|Costs" and its total "9|Total|1|31323334".
std::vector<std::string> KeysAndValues(File& file) {
    std::vector<std::string> all = file.Rows("SELECT id, parent, name FROM keys ORDER BY id");
    for (const std::string& v :
         file.Rows("SELECT key, name, type, data FROM vals ORDER BY key, name"))
        all.push_back(v);
    return all;
}

class HiveLayout : public testing::Test {
  protected:
    // Runs even when an ASSERT ended the test early, so an open hive is not carried into the next
    // test.
    void TearDown() override { lt::CloseHive(); }
};

TEST_F(HiveLayout, AHiveOfTheFirstLayoutIsBroughtUpAndKeepsEveryKeyAndValue) {
    std::vector<std::string> before;
    {
        // As the first layout's Linetick made it, with settings of every kind stored.
        File file;
        // This layout has no calls table and says user_version 1; both are checked again after the
        // upgrade. The casts store text as blobs without a terminating zero, and the value with an
        // empty name and empty data covers the smallest row the upgrade has to carry over.
        file.Exec(
            "PRAGMA journal_mode=WAL;"
            "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER,"
            "  name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
            "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
            "  type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
            "INSERT INTO keys(id, parent, name) VALUES(1, NULL, 'HKEY_CURRENT_USER');"
            "INSERT INTO keys(id, parent, name) VALUES(2, 1, 'Software');"
            "INSERT INTO keys(id, parent, name) VALUES(3, 2, 'Microsoft');"
            "INSERT INTO keys(id, parent, name) VALUES(4, 3, 'Windows');"
            "INSERT INTO keys(id, parent, name) VALUES(5, 4, 'CurrentVersion');"
            "INSERT INTO keys(id, parent, name) VALUES(6, 5, 'Run');"
            "INSERT INTO keys(id, parent, name) VALUES(7, 2, 'VB and VBA Program Settings');"
            "INSERT INTO keys(id, parent, name) VALUES(8, 7, 'Linetick');"
            "INSERT INTO keys(id, parent, name) VALUES(9, 8, 'Costs');"
            "INSERT INTO keys(id, parent, name) VALUES(10, 8, 'Options');"
            "INSERT INTO vals VALUES(9, 'Total', 1, CAST('1234' AS BLOB));"
            "INSERT INTO vals VALUES(9, 'WE', 1, CAST('1.5' AS BLOB));"
            "INSERT INTO vals VALUES(10, 'AmIon', 4, x'01000000');"
            "INSERT INTO vals VALUES(10, 'Blob', 3, x'00ff00');"
            "INSERT INTO vals VALUES(10, '', 1, x'');"
            "INSERT INTO vals VALUES(6, 'Other', 1, CAST('\"/usr/bin/other\"' AS BLOB));"
            "PRAGMA application_id=1280598891;"
            "PRAGMA user_version=1;");
        // The snapshot is read back through the same queries used after the upgrade, so both sides
        // have the same format. The block then closes this connection before the program opens the
        // hive.
        before = KeysAndValues(file);
    }

    // The first call of the program opens it, and finds every value as it was.
    HKEY costs = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kCosts, 0, kAccess, &costs), ERROR_SUCCESS);
    // The stored total is four bytes with no terminator, so the zeroed buffer supplies the one
    // that EXPECT_STREQ needs.
    char total[16] = {};
    DWORD size = sizeof total;
    EXPECT_EQ(
        RegQueryValueExA(costs, "Total", nullptr, nullptr, reinterpret_cast<BYTE*>(total), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(total, "1234");
    RegCloseKey(costs);
    lt::CloseHive();

    File file;
    EXPECT_EQ(KeysAndValues(file), before);
    EXPECT_EQ(file.One("PRAGMA user_version"), "2");
    EXPECT_EQ(file.One("PRAGMA application_id"), "1280598891");
    // The "0" also proves that the table exists: without it the query would fail to prepare and
    // One would give an empty string.
    EXPECT_EQ(file.One("SELECT count(*) FROM calls"), "0");
    // Months are looked up by the end of their calls.
    EXPECT_EQ(file.Rows("SELECT name FROM pragma_index_info('calls_by_end')"),
              std::vector<std::string>{"end_utc"});
    EXPECT_EQ(file.One("PRAGMA integrity_check"), "ok");
}

TEST_F(HiveLayout, ANewHiveIsMadeInThisBuildsLayout) {
    HKEY key = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kCosts, 0, nullptr, 0, kAccess, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    lt::CloseHive();
    // Opened only after the program has closed the hive. Were there no hive at the path, SQLite
    // would make an empty one with user_version 0, and the checks below would fail.
    File file;
    EXPECT_EQ(file.One("PRAGMA user_version"), "2");
    EXPECT_EQ(file.Rows("SELECT name FROM pragma_index_info('calls_by_end')"),
              std::vector<std::string>{"end_utc"});
}

TEST_F(HiveLayout, AHiveOfANewerLayoutIsLeftAloneAndReported) {
    HKEY key = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kCosts, 0, nullptr, 0, kAccess, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Total", 0, REG_SZ, reinterpret_cast<const BYTE*>("5"), 1),
              ERROR_SUCCESS);
    RegCloseKey(key);
    lt::CloseHive();
    {
        // The version is raised in a real hive with a value in it, so only the number marks it as
        // newer. The block closes the connection before the bytes are taken, leaving no change of
        // the test's own to reach the file later.
        File file;
        file.Exec("PRAGMA user_version=3");
    }
    const fs::path hive = lt::test::HiveFile();
    const std::string bytes = FileBytes(hive);

    // Capturing starts before the hive is opened again, so that the report of the refusal is among
    // the lines.
    const lt::test::LogCapture log;
    HKEY opened = 0;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kCosts, 0, kAccess, &opened), ERROR_SUCCESS);
    // Creating a key is tried as well as opening one, since it is the call that would have to
    // write.
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, kAccess, nullptr,
                              &opened, nullptr),
              ERROR_SUCCESS);
    // Closed before the comparison, so that anything written while closing would show up too.
    lt::CloseHive();

    // Compared inside EXPECT_TRUE so that a failure prints the message and not two binary files.
    EXPECT_TRUE(FileBytes(hive) == bytes) << "the newer hive was changed";
    for (const auto& entry : fs::directory_iterator(hive.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("registry.db.damaged-"))
            << "a newer hive is not damage";
    // The report must name the hive's path; a line that does not contain it is not enough.
    EXPECT_FALSE(log.lines().filter(QString::fromStdString(hive.string())).isEmpty())
        << log.lines().join('\n').toStdString();
    File file;
    EXPECT_EQ(file.One("PRAGMA user_version"), "3");
}

}  // namespace
