// Sample databases written by zrk-sample-db into a temporary folder, for the source tests.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace tickora::test {

// A folder of its own below the temporary folder, removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() /
            (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the generator; throws with its exit status when it fails.
inline void RunSampleDb(const std::string& tool, const std::vector<std::string>& args) {
  std::string command = "'" + tool + "'";
  for (const auto& a : args)
    command += " '" + a + "'";
  command += " >/dev/null";
  const int status = std::system(command.c_str());
  if (status != 0)
    throw std::runtime_error(command + " failed with status " + std::to_string(status));
}

// Read access to the generated file, to compare what the session reads with what was written.
class SqliteFile {
 public:
  explicit SqliteFile(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file);
  }
  ~SqliteFile() { sqlite3_close(db_); }
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  // Every row of the statement, each column as bytes (NULL as an empty optional-like marker).
  struct Cell {
    bool Null = true;
    std::string Bytes;
  };
  std::vector<std::vector<Cell>> Rows(const std::string& sql) const {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    std::vector<std::vector<Cell>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<Cell> row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        Cell cell;
        cell.Null = sqlite3_column_type(stmt, c) == SQLITE_NULL;
        const void* data = sqlite3_column_blob(stmt, c);
        cell.Bytes.assign(static_cast<const char*>(data ? data : ""),
                          static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
        row.push_back(std::move(cell));
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
  }
  int64_t Number(const std::string& sql) const {
    const auto rows = Rows(sql);
    if (rows.size() != 1 || rows[0].empty()) throw std::runtime_error("not one value: " + sql);
    return std::stoll(rows[0][0].Bytes);
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tickora::test
