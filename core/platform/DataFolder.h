#pragma once
// The program's persistent data folder: match files, the log file, the screenshot. Names are
// plain file names inside the folder; a name with a path separator or ".." is refused.

#include <cstdint>
#include <string>
#include <vector>

namespace talver {

class DataFolder {
  public:
    // Uses (and creates if missing) the folder at `path`.
    explicit DataFolder(std::string path);

    // The folder followed by "/".
    const std::string& Path() const { return path_; }
    // Full path of a file in the folder; throws std::invalid_argument for an unsafe name.
    std::string FullPath(const std::string& name) const;

    // File names in the folder matching a pattern of literal text with '*' and '?', sorted.
    std::vector<std::string> List(const std::string& pattern) const;
    bool Exists(const std::string& name) const;
    // Deletes the file; a missing file is not an error.
    void Delete(const std::string& name) const;
    // Whole-file reads and writes; errors throw std::runtime_error naming the file.
    std::vector<uint8_t> ReadAll(const std::string& name) const;
    void WriteAll(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // As WriteAll, for a file readable and writable by this user only: the file is made so
    // before the bytes are written, so they are never readable by anyone else.
    void WritePrivate(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void Append(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // Replaces `to` with `from` in one step.
    void Rename(const std::string& from, const std::string& to) const;

    // Whether `name` matches `pattern` ('*' any run, '?' one character).
    static bool Matches(const std::string& pattern, const std::string& name);

  private:
    std::string path_;
};

}  // namespace talver
